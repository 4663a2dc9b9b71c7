// The room at 800 x 600: painted once in its evening light (the base) and
// once with the fire's light added; the lit picture keeps, as its alpha, how
// much of the fire's light reaches each pixel.
#include "tools/scenepaint/Scene.h"

namespace ScenePaint {
namespace {

// The fire's centre in room pixels; FireReach measures from here.
constexpr float kFireX = 400, kFireY = 405;

// Fire light as a fraction in [0, 1]: an ellipse reaching 430 px sideways and 330 px up and down
// from the fire, 1 at the centre and 0 at its rim.
float FireReach(float x, float y) {
    const float dx = (x - kFireX) / 430, dy = (y - kFireY) / 330;
    float t = Clamp01(1 - std::sqrt(dx * dx + dy * dy));
    // The mantel shelf keeps the light off the wall straight above it.
    if (y < 250 && x > 240 && x < 560) t *= 0.35f + 0.65f * Smooth(200, 250, y);
    // Bends the falloff: t 1 stays 1, while t 0.5 gives 0.25 × 1.2 = 0.3.
    return t * t * (1.4f - 0.4f * t);
}

// Light reaching a point without the fire: a fixed base plus the lamp, the tree and both windows,
// each falling off with distance; channels may add up past 1.
Color Ambient(float x, float y) {
    Color light{0.36f, 0.30f, 0.27f, 1};
    // The floor lamp in the left corner.
    const float lamp = Clamp01(1 - std::hypot(x - 55, y - 310) / 420);
    light.r += 0.62f * lamp * lamp;
    light.g += 0.46f * lamp * lamp;
    light.b += 0.26f * lamp * lamp;
    // The tree's lights.
    const float tree = Clamp01(1 - std::hypot(x - 680, y - 420) / 260);
    light.r += 0.22f * tree * tree;
    light.g += 0.17f * tree * tree;
    light.b += 0.12f * tree * tree;
    // Moonlight by the windows.
    for (float wx : {135.0f, 665.0f}) {
        const float moon = Clamp01(1 - std::hypot(x - wx, (y - 200) * 0.8f) / 220);
        light.r += 0.05f * moon;
        light.g += 0.08f * moon;
        light.b += 0.16f * moon;
    }
    return light;
}

// Paints the whole room onto a canvas it borrows. Surface fills multiply their colour by Lit, so
// they change when m_Fire is set; Emit fills keep their own colour and Glow calls add light
// directly, so lights and the view look the same in both paintings.
class RoomPainter {
public:
    // `view`, when given, is the one colour seen through the windows.
    RoomPainter(Canvas& canvas, bool fire, const Color* view = nullptr)
        : m_Canvas(canvas), m_Fire(fire), m_View(view) {}

    // A surface of this colour as the room's light shows it.
    Color Lit(Color albedo, float x, float y) const {
        Color light = Ambient(x, y);
        if (m_Fire) {
            // At the fire's centre f is 1.5, adding 1.575 to red, 0.87 to green and 0.33 to blue.
            const float f = FireReach(x, y) * 1.5f;
            light.r += 1.05f * f;
            light.g += 0.58f * f;
            light.b += 0.22f * f;
        }
        // The albedo's alpha passes through unchanged, so a Paint may still return a
        // part-transparent colour.
        return Color{albedo.r * light.r, albedo.g * light.g, albedo.b * light.b, albedo.a};
    }
    void Surface(const Shape& shape, Color albedo, float soft = 0, Bounds bounds = {}) {
        m_Canvas.Fill(shape, [this, albedo](float x, float y) { return Lit(albedo, x, y); }, soft, bounds);
    }
    void Surface(const Shape& shape, const Paint& albedo, float soft = 0, Bounds bounds = {}) {
        m_Canvas.Fill(shape, [this, albedo](float x, float y) { return Lit(albedo(x, y), x, y); }, soft, bounds);
    }
    void Emit(const Shape& shape, const Paint& paint, float soft = 0, Bounds bounds = {}) {
        m_Canvas.Fill(shape, paint, soft, bounds);
    }

    // Order matters: each step is drawn over the ones before, so the mantel covers the stone's top
    // edge, the rug lies on the floor and the presents stand in front of the tree.
    void Paint() {
        Wall();
        Windows();
        Fireplace();
        Mantel();
        Wreath();
        Floor();
        Rug();
        Lamp();
        Tree();
        Presents();
    }

private:
    void Wall() {
        const Color paper = Rgb(0x7c2c30), stripe = Rgb(0x6c2429), dot = Rgb(0xb5874a);
        Surface(Box(0, 0, 800, 330), [=](float x, float y) {
            // Position within the 48 px repeat; its first 16 px are the darker stripe, with thin
            // gold lines at 16 and 30.
            const float s = std::fmod(x, 48.0f);
            Color c = s < 16 ? stripe : paper;
            if (s >= 16 && s < 17.5f) c = Mix(paper, dot, 0.35f);
            if (s >= 30 && s < 31.5f) c = Mix(paper, dot, 0.35f);
            // Small gold diamonds down the middle of each wide band.
            const float cx = s - 32 + 8, cy = std::fmod(y, 36.0f) - 18;
            if (std::fabs(cx) + std::fabs(cy) * 0.6f < 3.2f) c = Mix(c, dot, 0.55f);
            // Darkens the top of the wall by 15%, reaching full brightness at y 330.
            return Scale(c, 0.85f + 0.15f * Smooth(0, 330, y));
        }, 0, {0, 0, 800, 330});
        // Crown moulding.
        Surface(Box(0, 0, 800, 18), [](float, float y) {
            return Mix(Rgb(0xe3d3b5), Rgb(0xa8977c), Smooth(4, 18, y));
        }, 0, {0, 0, 800, 18});
        Surface(Box(0, 18, 800, 21), Rgb(0x5d4636), 0, {0, 18, 800, 21});
        // Wainscot with raised panels and a chair rail.
        Surface(Box(0, 330, 800, 455), Rgb(0x5b361f), 0, {0, 330, 800, 455});
        // Ten panels 64 px wide on an 80 px step: the first spans 12 to 76, the last 732 to 796.
        for (int i = 0; i < 10; ++i) {
            const float x0 = 12 + i * 80.0f, x1 = x0 + 64;
            Surface(Box(x0, 350, x1, 438, 3), Rgb(0x45281a), 0, {x0, 350, x1, 438});
            // The raised inner panel, 4 px inside the dark frame, lighter at its top.
            Surface(Box(x0 + 4, 354, x1 - 4, 434, 2), [=](float, float y) {
                return Mix(Rgb(0x6e4428), Rgb(0x5b361f), Smooth(354, 434, y));
            }, 0, {x0, 354, x1, 438});
        }
        // The chair rail is drawn after the wainscot so it covers the wall's lower edge at 330.
        Surface(Box(0, 322, 800, 334, 2), [](float, float y) {
            return Mix(Rgb(0x8a5a34), Rgb(0x4a2b19), Smooth(322, 334, y));
        }, 0, {0, 320, 800, 336});
        Surface(Box(0, 448, 800, 458), Rgb(0x3c2215), 0, {0, 446, 800, 460});
    }

    void Windows() {
        for (float x0 : {60.0f, 590.0f}) Window(x0, 80, x0 + 150, 280);
    }

    void Window(float x0, float y0, float x1, float y1) {
        // The night outside is light of its own.
        const Color* view = m_View;
        // m_View is copied into the lambda as a pointer; when it is null, the night scene is
        // painted instead.
        Emit(Box(x0, y0, x1, y1), [view](float x, float y) { return view ? *view : Night(x, y); }, 0, {x0, y0, x1, y1});
        const Color frame = Rgb(0xe6dac2);
        // Each bar is a slightly rounded box bounded to its own rectangle.
        auto bar = [&](float a, float b, float c, float d) { Surface(Box(a, b, c, d, 1), frame, 0, {a, b, c, d}); };
        bar(x0 - 8, y0 - 8, x1 + 8, y0 + 2);
        bar(x0 - 8, y1 - 2, x1 + 8, y1 + 6);
        bar(x0 - 8, y0 - 8, x0 + 3, y1 + 6);
        bar(x1 - 3, y0 - 8, x1 + 8, y1 + 6);
        // The cross of muntins sits at the window's middle.
        const float mx = (x0 + x1) / 2, my = (y0 + y1) / 2;
        bar(mx - 3, y0, mx + 3, y1);
        bar(x0, my - 3, x1, my + 3);
        // The sill.
        Surface(Box(x0 - 16, y1 + 4, x1 + 16, y1 + 14, 2), [](float, float y) {
            // The fixed gradient ends 284 and 294 are y1 + 4 and y1 + 14 for the y1 of 280 that
            // Windows passes.
            return Mix(Rgb(0xf0e6d2), Rgb(0xa99c86), Smooth(284, 294, y));
        }, 0, {x0 - 18, y1 + 2, x1 + 18, y1 + 16});
        // A rod and velvet curtains gathered at the sides.
        Surface(Capsule(x0 - 34, y0 - 18, x1 + 34, y0 - 18, 3.5f), Rgb(0xb08a4a), 0, {x0 - 40, y0 - 24, x1 + 40, y0 - 12});
        // k -1 hangs the left curtain 30 px out from x0, k 1 the right one 30 px out from x1.
        for (float k : {-1.0f, 1.0f}) Curtain(k < 0 ? x0 - 30 : x1 + 30, y0 - 16, y1 + 40, k);
    }

    void Curtain(float outer, float top, float bottom, float side) {
        // `side` -1: hangs on the left edge, folds toward the window.
        const float width = 42;
        // Box-like distance: the larger of the horizontal and vertical distances to a strip whose
        // inner edge moves with the pinch; it is negative inside, as Fill needs.
        Shape shape = [=](float x, float y) {
            const float t = Clamp01((y - top) / (bottom - top));
            // Tied back a little below the middle.
            const float pinch = 1 - 0.45f * std::exp(-std::pow((t - 0.62f) / 0.16f, 2.0f));
            const float w = width * pinch;
            // With side -1 the inner edge lies right of outer, so the cloth reaches toward the
            // window; lo and hi order the two edges for either side.
            const float inner = outer - side * w;
            const float lo = std::min(outer, inner), hi = std::max(outer, inner);
            const float dx = std::max(lo - x, x - hi);
            const float dy = std::max(top - y, y - bottom);
            return std::max(dx, dy);
        };
        Surface(shape, [=](float x, float y) {
            // Vertical folds about 15 px apart (2π / 0.42), swaying slowly down the curtain.
            const float fold = 0.5f + 0.5f * std::cos((x - outer) * 0.42f + std::sin(y * 0.02f) * 0.8f);
            return Mix(Rgb(0x1f4a33), Rgb(0x3d7a55), fold * 0.8f);
        }, 0, {std::min(outer, outer - side * width) - 2, top - 2, std::max(outer, outer - side * width) + 2, bottom + 2});
        // The tie.
        const float ty = top + (bottom - top) * 0.62f, tx = outer - side * width * 0.3f;
        Surface(Ellipse(tx, ty, 14, 4), Rgb(0xc9a25a), 0, {tx - 16, ty - 6, tx + 16, ty + 6});
    }

    // Static and depending only on the point, so both windows and both paintings get the same
    // night.
    static Color Night(float x, float y) {
        Color sky = Mix(Rgb(0x0a1230), Rgb(0x33507f), Smooth(80, 250, y));
        // Stars on a hashed grid, brighter ones rarer.
        const float cell = 9;
        // Each 9 px cell hashes to h; only cells with h above 0.8 and above y 210 hold a star.
        const float gx = std::floor(x / cell), gy = std::floor(y / cell);
        const float h = Noise(gx * 7.31f, gy * 3.17f, 5);
        if (h > 0.8f && y < 210) {
            const float sx = (gx + 0.2f + 0.6f * Noise(gx, gy, 9)) * cell, sy = (gy + 0.2f + 0.6f * Noise(gy, gx, 11)) * cell;
            const float d = std::hypot(x - sx, y - sy);
            // Brightness falls over 1.2 px from the star's point and scales with rarity: h 0.9 at
            // the point gives 1 × 0.5 = 0.5.
            const float b = Clamp01(1.2f - d) * (h - 0.8f) * 5;
            sky = Mix(sky, Rgb(0xfff6e0), b);
        }
        // The moon and its halo.
        const float md = std::hypot(x - 112, y - 122);
        // The halo fades with the square of distance out to 60 px, at most 35%.
        sky = Mix(sky, Rgb(0x8da3c9), 0.35f * Clamp01(1 - md / 60) * Clamp01(1 - md / 60));
        if (md < 17) {
            const float shade = 0.9f + 0.1f * Noise(x * 0.3f, y * 0.3f, 3);
            // Clamp01(17 - md) softens the disc's rim across 1 px.
            sky = Mix(sky, Scale(Rgb(0xfdf3d8), shade), Clamp01(17 - md));
        }
        // Far hills with pines, then the near slope.
        const float far = 218 + 10 * std::sin(x / 46.0f) + 6 * std::sin(x / 17.0f + 1);
        if (y > far) sky = Mix(Rgb(0x7c90b8), Rgb(0x9fb2d4), Smooth(far, far + 40, y));
        for (int i = 0; i < 40; ++i) {
            const float px = i * 20.0f + 7 * Noise(i * 1.7f, 0, 4), base = 218 + 10 * std::sin(px / 46.0f) + 6 * std::sin(px / 17.0f + 1) + 4;
            const float h2 = 14 + 12 * Noise(i * 3.1f, 1, 6);
            // t is 0 at a pine's base and 1 at its tip; half its width there is (1 - t) × h2 ×
            // 0.32.
            const float t = (base - y) / h2;
            if (t > 0 && t < 1 && std::fabs(x - px) < (1 - t) * h2 * 0.32f) sky = Mix(Rgb(0x1d2b47), Rgb(0x3a4c6e), t * 0.3f);
        }
        const float nearHill = 248 + 14 * std::sin(x / 61.0f + 2) + 5 * std::sin(x / 23.0f);
        // The near slope is drawn after the pines, so it covers the far hills and pines below its
        // line.
        if (y > nearHill) sky = Mix(Rgb(0xd7e2f2), Rgb(0xb3c4de), Smooth(nearHill, 285, y));
        // A cabin with a lit window far off.
        if (x > 612 && x < 630 && y > 231 && y < 242) sky = Rgb(0x3a2a2a);
        if (y > 223 && y <= 231 && std::fabs(x - 621) < (y - 223) * 1.4f) sky = Rgb(0xe8eef8);
        if (x > 618 && x < 623 && y > 234 && y < 239) sky = Rgb(0xffc36a);
        // Snow drifting past the glass.
        const float fx = std::floor(x / 13), fy = std::floor(y / 13);
        // Snowflakes on a 13 px grid, in cells whose hash exceeds 0.78, each jittered up to 2 px
        // sideways.
        if (Noise(fx * 5.1f, fy * 2.3f, 91) > 0.78f) {
            const float cx = (fx + 0.5f) * 13 + 4 * (Noise(fx, fy, 93) - 0.5f), cy = (fy + 0.5f) * 13;
            sky = Mix(sky, Rgb(0xf4f8ff), 0.8f * Clamp01(1.6f - std::hypot(x - cx, y - cy)));
        }
        return sky;
    }

    void Fireplace() {
        const float x0 = 268, x1 = 532, top = 262, bottom = 455;
        // Stone blocks with mortar between them.
        Surface(Box(x0, top, x1, bottom), [=](float x, float y) {
            // 24 px rows; odd rows shift by 26 px, half a 52 px block, so the joints alternate.
            const float row = std::floor((y - top) / 24);
            const float offset = std::fmod(row, 2.0f) * 26;
            const float bx = std::fmod(x - x0 + offset, 52.0f), by = std::fmod(y - top, 24.0f);
            const bool mortar = bx < 2.5f || by < 2.5f;
            // One tone per block: the block index feeds the noise, not the pixel.
            const float tone = Noise(std::floor((x - x0 + offset) / 52) * 3.3f, row * 1.9f, 21);
            const Color stone = Mix(Rgb(0x8a7c70), Rgb(0xa69685), tone);
            // Mortar is the first 2.5 px of each block; the last 10 px of a block darken by up to
            // half.
            return mortar ? Rgb(0x4e453e) : Mix(stone, Rgb(0x6e6258), Smooth(14, 24, by) * 0.5f);
        }, 0, {x0, top, x1, bottom});
        // The firebox: an arch, dark and sooty, warm at the back.
        Shape opening = Union(Box(332, 350, 468, 455), Ellipse(400, 350, 68, 34));
        // Emitted rather than lit, so the fire light never brightens the dark firebox.
        Emit(opening, [](float x, float y) {
            const float heat = Clamp01(1 - std::hypot(x - 400, (y - 440) * 1.6f) / 110);
            return Mix(Rgb(0x120a08), Rgb(0x6a2a10), heat * heat);
        }, 0, {330, 314, 470, 455});
        // Arch stones framing the opening.
        Surface(Subtract(Union(Box(322, 350, 478, 455), Ellipse(400, 350, 78, 44)), opening), Rgb(0x6f625a), 0,
                {320, 304, 480, 455});
        // Logs on the grate, glowing where they burn.
        Surface(Capsule(356, 440, 446, 432, 8), Rgb(0x5a3a22), 0, {344, 420, 458, 452});
        Surface(Capsule(370, 446, 452, 446, 7), Rgb(0x4a2e1a), 0, {360, 436, 462, 456});
        // The burning seam lies inside the upper log, with a 1.5 px soft edge and alpha between
        // 0.55 and 0.9 from noise.
        Emit(Capsule(360, 440, 442, 434, 3.5f), [](float x, float) {
            return Rgb(0xff7a22, 0.55f + 0.35f * Noise(x * 0.2f, 2, 8));
        }, 1.5f, {350, 426, 452, 448});
        // The hearth.
        Surface(Box(246, 455, 554, 480, 2), [](float, float y) {
            return Mix(Rgb(0xa39383), Rgb(0x6e6157), Smooth(455, 480, y));
        }, 0, {244, 453, 556, 482});
    }

    void Mantel() {
        // Corbels, then the shelf.
        for (float cx : {284.0f, 516.0f}) Surface(Box(cx - 10, 262, cx + 10, 300, 3), Rgb(0x4d2c1a), 0, {cx - 12, 260, cx + 12, 302});
        Surface(Box(248, 242, 552, 266, 3), [](float, float y) {
            return Mix(Rgb(0x8a5632), Rgb(0x4a2a17), Smooth(242, 266, y));
        }, 0, {246, 240, 554, 268});
        // A garland along the front, with small lights.
        Shape garland = [](float x, float y) {
            // The garland's centre line: three half waves over 300 px around y 268; the bulbs
            // below use the same formula so they sit on it.
            const float sag = 268 + 7 * std::sin((x - 250) / 300 * 3.14159f * 3);
            // Distance to the line minus a 5.5 px half thickness, roughened by up to 1.5 px of
            // noise.
            return std::fabs(y - sag) - 5.5f + 1.5f * Noise(x * 0.35f, y * 0.35f, 13);
        };
        Surface(garland, [](float x, float y) {
            return Mix(Rgb(0x173d24), Rgb(0x2f6b3e), Noise(x * 0.4f, y * 0.4f, 17));
        }, 0, {250, 256, 550, 282});
        const uint32_t bulbs[] = {0xffd36b, 0xff5a4a, 0x8fd0ff, 0xffd36b, 0x9bff8a};
        // 15 bulbs 19.3 px apart, from x 262 to about 532, cycling through the five colours.
        for (int i = 0; i < 15; ++i) {
            const float x = 262 + i * 19.3f, y = 268 + 7 * std::sin((x - 250) / 300 * 3.14159f * 3);
            const Color c = Rgb(bulbs[i % 5]);
            // The glow goes first so the bulb's own disc is drawn over it.
            m_Canvas.Glow(x, y, 9, c, 0.5f);
            Emit(Circle(x, y, 1.8f), [c](float, float) { return c; }, 0, {x - 3, y - 3, x + 3, y + 3});
        }
        // Stockings.
        const uint32_t socks[] = {0xa8242a, 0x1f5e3a, 0xa8242a};
        const float sx[] = {318, 400, 482};
        for (int i = 0; i < 3; ++i) Stocking(sx[i], 270, Rgb(socks[i]));
        // Candles at the ends of the shelf.
        for (float cx : {262.0f, 538.0f}) {
            Surface(Box(cx - 6, 214, cx + 6, 242, 2), Rgb(0xf1e6cc), 0, {cx - 8, 212, cx + 8, 244});
            Surface(Ellipse(cx, 242, 11, 3), Rgb(0xb8924a), 0, {cx - 12, 238, cx + 12, 246});
            // The candle glow is centred just above the flame and drawn before it.
            m_Canvas.Glow(cx, 204, 34, Rgb(0xffb25a), 0.45f);
            Emit(Ellipse(cx, 206, 2.6f, 6), [](float, float y) {
                return Mix(Rgb(0xfff3c0), Rgb(0xff9a3a), Smooth(204, 212, y));
            }, 0.6f, {cx - 4, 198, cx + 4, 214});
        }
    }

    void Stocking(float cx, float top, Color color) {
        // A rounded box for the leg and an ellipse offset right for the foot.
        Shape leg = Union(Box(cx - 11, top, cx + 11, top + 46, 4), Ellipse(cx + 9, top + 46, 18, 11));
        Surface(leg, [=](float x, float) { return Mix(color, Scale(color, 0.75f), Smooth(cx - 11, cx + 14, x)); }, 0,
                {cx - 14, top, cx + 30, top + 60});
        // The cuff is drawn after the leg so it covers the leg's top.
        Surface(Box(cx - 13, top - 2, cx + 13, top + 11, 4), Rgb(0xf2ede4), 0, {cx - 15, top - 4, cx + 15, top + 13});
    }

    void Wreath() {
        Shape ring = Subtract(Circle(400, 148, 56), Circle(400, 148, 30));
        Surface(ring, [](float x, float y) {
            const float n = Noise(x * 0.22f, y * 0.22f, 31);
            return Mix(Rgb(0x16391f), Rgb(0x3a7a46), n);
        }, 0, {340, 88, 460, 208});
        for (int i = 0; i < 9; ++i) {
            // Nine berries on a 43 px circle, 0.698 rad (2π / 9) apart, so they go round once.
            const float a = i * 0.698f + 0.3f, x = 400 + 43 * std::cos(a), y = 148 + 43 * std::sin(a);
            Surface(Circle(x, y, 3.6f), Rgb(0xc4262e), 0, {x - 5, y - 5, x + 5, y + 5});
        }
        // The bow.
        Surface(Polygon({400, 196, 376, 184, 378, 208}), Rgb(0xb3222a), 0, {370, 180, 402, 212});
        Surface(Polygon({400, 196, 424, 184, 422, 208}), Rgb(0xb3222a), 0, {398, 180, 430, 212});
        Surface(Polygon({397, 198, 388, 226, 396, 224}), Rgb(0x9a1c24), 0, {386, 196, 400, 228});
        Surface(Polygon({403, 198, 412, 226, 404, 224}), Rgb(0x9a1c24), 0, {400, 196, 414, 228});
        Surface(Circle(400, 196, 5), Rgb(0xc92a32), 0, {394, 190, 406, 202});
    }

    void Floor() {
        Surface(Box(0, 458, 800, 600), [](float x, float y) {
            // Boards run toward the fireplace; their seams meet far behind it.
            const float vx = 400, vy = 140;
            // Perspective: every line through (400, 140) keeps one u, scaled to 160 px per unit of
            // depth; at y 300, x 446 gives u 46, one board width.
            const float u = (x - vx) / (y - vy) * 160;
            // Adding 1000 keeps fmod's argument positive left of the centre, where u is negative.
            const float board = std::fmod(u + 1000, 46.0f);
            // Distance to the nearest seam, turned back from u into pixels by (y - vy) / 160;
            // within about 1.5 px the seam darkens.
            const float seam = Clamp01(1.4f - std::min(board, 46 - board) * (y - vy) / 160 * 0.9f);
            const float tone = Noise(std::floor((u + 1000) / 46) * 2.7f, 0.5f, 41);
            Color wood = Mix(Rgb(0x6a4226), Rgb(0x845532), tone);
            wood = Mix(wood, Rgb(0x3a2314), seam * 0.8f);
            return wood;
        }, 0, {0, 458, 800, 600});
    }

    void Rug() {
        const float cx = 400, cy = 538;
        Surface(Ellipse(cx, cy, 262, 50), [=](float x, float y) {
            // r is 1 on the ellipse's rim; the rug's bands are chosen by r from the rim inward.
            const float r = std::hypot((x - cx) / 262, (y - cy) / 50);
            Color c = Rgb(0x7d1f24);
            // Outer rim, gold band, dark band, then a gold ring near r 0.42 and a lighter centre
            // below 0.2.
            if (r > 0.86f) c = Rgb(0x5a1519);
            else if (r > 0.78f) c = Rgb(0xc29a52);
            else if (r > 0.72f) c = Rgb(0x5a1519);
            else if (std::fabs(r - 0.42f) < 0.03f) c = Rgb(0xc29a52);
            else if (r < 0.2f) c = Rgb(0x9a3a2c);
            return c;
        }, 0.6f, {cx - 266, cy - 54, cx + 266, cy + 54});
    }

    void Lamp() {
        Surface(Ellipse(52, 588, 26, 6), Rgb(0x2e2a26), 0, {24, 580, 80, 596});
        Surface(Box(49, 322, 55, 588), Rgb(0x8c7048), 0, {46, 320, 58, 590});
        Shape shade = Polygon({24, 334, 80, 334, 68, 282, 36, 282});
        // The lamp's glow is drawn before the shade so the shade sits on top of it.
        m_Canvas.Glow(52, 320, 120, Rgb(0xffc27a), 0.35f);
        Emit(shade, [](float, float y) { return Mix(Rgb(0xffe3b0), Rgb(0xf2b56a), Smooth(282, 334, y)); }, 0,
             {22, 280, 82, 336});
    }

    void Tree() {
        const float cx = 682;
        // Three tiers, each a wide skirt of needles.
        const float tiers[][3] = {{330, 560, 92}, {290, 470, 70}, {236, 380, 48}};
        for (const auto& tier : tiers) {
            const float top = tier[0], bottom = tier[1], half = tier[2];
            Shape shape = [=](float x, float y) {
                const float t = (y - top) / (bottom - top);
                // Width grows from 0 at the top to half at the bottom, with a 4 px sine wiggle
                // that grows with it.
                const float w = half * t + 4 * std::sin(x * 0.5f) * t;
                // A scalloped hem: the bottom rises up to 6 px between points.
                const float edge = bottom - 6 * std::fabs(std::sin((x - cx) * 0.09f));
                return std::max(std::fabs(x - cx) - w, std::max(top - y, y - edge));
            };
            Surface(shape, [=](float x, float y) {
                const float n = Noise(x * 0.18f, y * 0.18f, 51);
                // Edges are passed high then low, so side is 1 at the left edge and 0 at the
                // right, lighting the left.
                const float side = Smooth(cx + half, cx - half, x);
                return Mix(Rgb(0x12331e), Rgb(0x2d6b3c), n * 0.6f + side * 0.4f);
            }, 0, {cx - half - 6, top, cx + half + 6, bottom});
        }
        Surface(Box(672, 556, 692, 572), Rgb(0x4a2c18), 0, {670, 554, 694, 574});
        // Ornaments, then the lights.
        const float balls[][3] = {{662, 350, 0}, {700, 392, 1}, {650, 430, 2}, {716, 470, 0}, {640, 505, 1},
                                  {690, 525, 2}, {676, 300, 1}, {730, 530, 0}, {622, 540, 2}};
        const uint32_t ballColors[] = {0xc0262e, 0xd9a93a, 0x3a6cc4};
        for (const auto& b : balls) {
            const Color c = Rgb(ballColors[static_cast<int>(b[2])]);
            Surface(Circle(b[0], b[1], 6), [=](float x, float y) {
                // A highlight fading out 4 px from a point 2 px up and left of the ball's middle.
                return Mix(c, Rgb(0xffffff), 0.6f * Clamp01(1 - std::hypot(x - b[0] + 2, y - b[1] + 2) / 4));
            }, 0, {b[0] - 8, b[1] - 8, b[0] + 8, b[1] + 8});
        }
        const uint32_t lightColors[] = {0xffd98a, 0xff6a5a, 0x9ad4ff, 0xfff0c0};
        // 38 lights on a spiral: each steps 1/38 down the tree, its half-width growing from 10
        // toward 90, and turns 2.4 rad round the trunk.
        for (int i = 0; i < 38; ++i) {
            const float t = (i + 0.5f) / 38;
            const float y = 250 + t * 300;
            const float half = 10 + t * 80;
            const float x = cx + half * std::sin(i * 2.4f) * 0.92f;
            const Color c = Rgb(lightColors[i % 4]);
            m_Canvas.Glow(x, y, 10, c, 0.55f);
            Emit(Circle(x, y, 1.7f), [c](float, float) { return c; }, 0, {x - 3, y - 3, x + 3, y + 3});
        }
        // The star.
        std::vector<float> star;
        for (int i = 0; i < 10; ++i) {
            // Ten points alternating radius 14 and 6, starting straight up (-π/2) and stepping
            // π/5, make a five-pointed star.
            const float r = i % 2 ? 6.0f : 14.0f, a = -1.5708f + i * 0.62832f;
            star.push_back(cx + r * std::cos(a));
            star.push_back(226 + r * std::sin(a));
        }
        m_Canvas.Glow(cx, 226, 46, Rgb(0xffd770), 0.6f);
        Emit(Polygon(star), [](float, float y) { return Mix(Rgb(0xfff6c8), Rgb(0xf0b83a), Smooth(214, 238, y)); }, 0,
             {cx - 16, 210, cx + 16, 242});
    }

    void Presents() {
        Present(612, 548, 40, 34, Rgb(0x2a5fa8), Rgb(0xe8c24a));
        Present(724, 540, 46, 40, Rgb(0xb8262e), Rgb(0xf2ede4));
        Present(660, 566, 34, 24, Rgb(0xe2c24a), Rgb(0xb8262e));
    }

    void Present(float x, float y, float w, float h, Color box, Color ribbon) {
        Surface(Box(x, y, x + w, y + h, 2), [=](float px, float) {
            // Each box darkens to 72% across its width, left to right.
            return Mix(box, Scale(box, 0.72f), Smooth(x, x + w, px));
        }, 0, {x - 2, y - 2, x + w + 2, y + h + 2});
        // Ribbons are bounded to the box, so they stop at its edges.
        Surface(Box(x + w / 2 - 3, y, x + w / 2 + 3, y + h), ribbon, 0, {x, y, x + w, y + h});
        Surface(Box(x, y + h / 2 - 3, x + w, y + h / 2 + 3), ribbon, 0, {x, y, x + w, y + h});
        // Two loops of the bow just above the box's top, each kept to its own side of the middle.
        Surface(Ellipse(x + w / 2 - 6, y - 3, 7, 4), ribbon, 0, {x + w / 2 - 14, y - 8, x + w / 2, y + 2});
        Surface(Ellipse(x + w / 2 + 6, y - 3, 7, 4), ribbon, 0, {x + w / 2, y - 8, x + w / 2 + 14, y + 2});
    }

    // Borrowed, not owned; the canvas must outlive the painter.
    Canvas& m_Canvas;
    bool m_Fire;
    // Not owned; the colour it points to must outlive the painter, and null means the night view.
    const Color* m_View;
};

}  // namespace

// Returns only [x0, x1) x [y0, y1) of the room without fire: transparent where the window view
// shows, covered elsewhere, with the room colour unpremultiplied.
Canvas PaintWindowFront(int x0, int y0, int x1, int y1) {
    // Painted over black and over white, a pixel differs by how much of the
    // view shows through it; what covers the rest is the room's own colour.
    const Color black = Rgb(0x000000), white = Rgb(0xffffff);
    // Both canvases start black; the two paintings differ only in the view colour.
    Canvas overBlack(800, 600, black), overWhite(800, 600, black);
    RoomPainter(overBlack, false, &black).Paint();
    RoomPainter(overWhite, false, &white).Paint();
    Canvas front(x1 - x0, y1 - y0);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            const Color& b = overBlack.At(x, y);
            const Color& w = overWhite.At(x, y);
            // A pixel showing the whole view differs by 1 between the paintings, one the room
            // fully covers by 0, one half covered by 0.5.
            const float view = Clamp01((w.r - b.r + w.g - b.g + w.b - b.b) / 3);
            // Above 0.996 the pixel counts as pure view and stays transparent.
            const float cover = view > 0.996f ? 0 : 1 - view;
            Color& out = front.At(x - x0, y - y0);
            // Skipping leaves the pixel as Canvas's default fill, transparent black.
            if (cover == 0) continue;
            // The over-black pixel is the room colour times cover, so dividing undoes it: b.r 0.3
            // with cover 0.5 gives 0.6.
            out = Color{Clamp01(b.r / cover), Clamp01(b.g / cover), Clamp01(b.b / cover), cover};
        }
    }
    return front;
}

Canvas PaintRoom() {
    // No view is given, so the windows show the night.
    Canvas canvas(800, 600, Rgb(0x000000));
    RoomPainter(canvas, false).Paint();
    return canvas;
}

Canvas PaintRoomFireLight() {
    Canvas lit(800, 600, Rgb(0x000000));
    // Painted with fire light, then every alpha is replaced by the fire's reach.
    RoomPainter(lit, true).Paint();
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            // Sampled at the pixel's centre and boosted by 1.6 before clamping; reach under 3/255
            // becomes 0, so the far room gets alpha 0 instead of a trace.
            const float reach = Clamp01(FireReach(x + 0.5f, y + 0.5f) * 1.6f);
            lit.At(x, y).a = reach < 3.0f / 255 ? 0 : reach;
        }
    }
    return lit;
}

}  // namespace ScenePaint
