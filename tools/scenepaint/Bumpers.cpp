// The bumpers (a sleeping cat, a snow globe, a lantern, a toy train), each in
// a few frames of a gentle loop, and their dreams in thought bubbles.
#include "tools/scenepaint/Scene.h"

namespace ScenePaint {
namespace {

// A full turn in radians. Frames use step·kTau/4, so every motion repeats after four steps.
constexpr float kTau = 6.2831853f;

// A soft (4 px) translucent dark ellipse under an object. The bounds are the ellipse's box, and
// Fill widens them to cover the soft edge.
void Shadow(Canvas& c, float cx, float cy, float rx, float ry) {
    c.Fill(Ellipse(cx, cy, rx, ry), Color{0.05f, 0.02f, 0.01f, 0.4f}, 4, {cx - rx, cy - ry, cx + rx, cy + ry});
}

// Light from the fire to the right of whatever is drawn.
Paint WarmSide(Color base, float x0, float x1) {
    // The shade depends on x only: a darkened copy of base near x0, blending towards a warm tint
    // near x1.
    return [=](float x, float) { return Mix(Scale(base, 0.72f), Mix(base, Rgb(0xffc890), 0.25f), Smooth(x0, x1, x)); };
}

// A 150×86 sleeping cat. Drawing order decides overlap: shadow, body, tail, paws, ears, head, then
// face.
Canvas CatFrame(int step) {
    Canvas c(150, 86);
    // Breath swings between 0.95 and 1.05: step 0 gives 1, step 1 gives 1.05, step 3 gives 0.95.
    const float breath = 1 + 0.05f * std::sin(step * kTau / 4);
    const Color fur = Rgb(0xd98a45), dark = Rgb(0x9a5527), cream = Rgb(0xf3dcb8);
    Shadow(c, 78, 76, 68, 9);
    // Tabby fur: the dark colour wherever the diagonal sine band exceeds 0.45, otherwise the light
    // fur. Either is then shaded between a darkened and a warmed copy according to position.
    auto tabby = [=](float x, float y) {
        const float band = std::sin(x * 0.21f + y * 0.07f);
        Color base = band > 0.45f ? dark : fur;
        return Mix(Scale(base, 0.78f), Mix(base, Rgb(0xffd2a0), 0.3f), Smooth(40, 140, x) * Smooth(80, 30, y));
    };
    // Haunch and body rise and fall with each breath.
    c.Fill(Ellipse(82, 76 - 25 * breath, 56, 25 * breath), tabby, 0, {20, 20, 140, 80});
    // The body above keeps its lowest point at y 76, since its centre is 76 − 25·breath and its
    // height 25·breath. This ellipse stays close to that line: at breath 1.05 its bottom is 50.7 +
    // 25.2 = 75.9.
    c.Fill(Ellipse(110, 78 - 26 * breath, 27, 24 * breath), tabby, 0, {80, 20, 140, 80});
    // The tail curls round the front.
    for (int i = 0; i < 14; ++i) {
        // Fourteen segments along one curve; each capsule joins the points at t0 and t1.
        const float t0 = i / 14.0f, t1 = (i + 1) / 14.0f;
        // The curve runs from x 132 to x 32 and sags up to 8 px below y 70 in the middle (t = 0.5
        // gives y 78).
        auto at = [](float t, float& x, float& y) {
            x = 132 - 100 * t;
            y = 70 + 8 * std::sin(t * 3.14159f);
        };
        float ax, ay, bx, by;
        at(t0, ax, ay);
        at(t1, bx, by);
        // The last two segments form a dark tip; elsewhere every third segment is dark, which
        // makes stripes.
        const Color tone = i >= 12 ? dark : (i % 3 == 0 ? dark : fur);
        // The radius tapers from 6.5 to about 4.6. The bounds pad each segment by 8, more than its
        // radius.
        c.Fill(Capsule(ax, ay, bx, by, 6.5f - 2.0f * t0), WarmSide(tone, 20, 140), 0,
               {std::min(ax, bx) - 8, std::min(ay, by) - 8, std::max(ax, bx) + 8, std::max(ay, by) + 8});
    }
    // Paws tucked in, then the head resting on them.
    c.Fill(Ellipse(34, 73, 12, 5), cream, 0, {20, 66, 48, 80});
    // Second paw; the head drawn later overlaps both.
    c.Fill(Ellipse(54, 74, 11, 5), cream, 0, {42, 67, 66, 80});
    // Outer ears as triangles, then pink inner ears on top of them.
    c.Fill(Polygon({17, 50, 21, 27, 35, 43}), WarmSide(fur, 15, 40), 0, {14, 24, 38, 52});
    c.Fill(Polygon({38, 42, 49, 26, 55, 47}), WarmSide(fur, 35, 58), 0, {35, 23, 58, 50});
    c.Fill(Polygon({21, 44, 23, 33, 30, 42}), Rgb(0xe49a9a), 0, {19, 31, 32, 46});
    c.Fill(Polygon({42, 42, 48, 32, 51, 44}), Rgb(0xe49a9a), 0, {40, 30, 53, 46});
    // The head goes over the paws, followed by the cream muzzle.
    c.Fill(Ellipse(36, 56, 21, 17), tabby, 0, {14, 38, 58, 74});
    c.Fill(Ellipse(32, 63, 10, 6.5f), cream, 0, {20, 55, 44, 71});
    // Closed eyes drawn as short dark capsules, then a small triangular nose.
    c.Fill(Capsule(22, 54, 29, 56, 1.1f), Rgb(0x3a2418), 0, {19, 51, 32, 59});
    c.Fill(Capsule(37, 56, 44, 54, 1.1f), Rgb(0x3a2418), 0, {34, 51, 47, 59});
    c.Fill(Polygon({30, 60, 35, 60, 32.5f, 63}), Rgb(0xc9707a), 0, {28, 58, 37, 65});
    return c;
}

// A 64×80 snow globe.
Canvas GlobeFrame(int step) {
    Canvas c(64, 80);
    Shadow(c, 32, 77, 30, 3);
    // The glass, the little world inside, the snow, then the shine.
    const Shape glass = Circle(32, 34, 28);
    // Translucent blue glass that deepens lower down, so the scene inside shows through.
    c.Fill(glass, [](float, float y) { return Mix(Rgb(0x9cc4e8, 0.55f), Rgb(0x3b6a9a, 0.6f), Smooth(8, 60, y)); }, 0,
           {2, 4, 62, 64});
    // Snow ground: the ellipse is clipped to the glass so it never spills outside.
    c.Fill(Intersect(Ellipse(32, 60, 26, 12), glass), Rgb(0xf4f8ff), 0, {4, 46, 60, 64});
    // A tree, its trunk, and a gold star at the top.
    c.Fill(Polygon({32, 24, 22, 52, 42, 52}), Rgb(0x2f6b3e), 0, {20, 22, 44, 54});
    c.Fill(Box(30, 52, 34, 56), Rgb(0x5a3a22), 0, {28, 50, 36, 58});
    c.Fill(Circle(32, 24, 2.2f), Rgb(0xffd770), 0, {28, 20, 36, 28});
    for (int i = 0; i < 30; ++i) {
        // Noise lies in 0..1, so flakes spread over x 8..56. The inputs depend only on i, so each
        // flake keeps its column in every frame.
        const float x = 8 + 48 * Noise(i * 1.37f, 2.2f, 81);
        // Each flake falls within a band 28 pixels tall: four steps of 7 bring it back.
        const float y = std::fmod(28 * Noise(i * 2.71f, 7.4f, 83) + step * 7.0f, 28.0f) + 6 + 28 * (i % 2);
        // Even flakes fall within y 6..34 and odd ones within 34..62. Flakes more than 25 px from
        // the centre are skipped, which keeps them all inside the glass. Example: noise 0.5 at
        // step 2 gives fmod(14 + 14, 28) = 0, putting an even flake at y 6.
        if (std::hypot(x - 32, y - 34) > 25) continue;
        c.Fill(Circle(x, y, 1.1f), Rgb(0xffffff, 0.95f), 0, {x - 2, y - 2, x + 2, y + 2});
    }
    // A 1.2 px ring along the glass edge.
    c.Fill(Subtract(Circle(32, 34, 28), Circle(32, 34, 26.8f)), Rgb(0xe8f4ff, 0.5f), 0, {2, 4, 62, 64});
    // A soft highlight stroke on the upper left of the glass.
    c.Fill(Capsule(16, 22, 24, 13, 2.2f), Rgb(0xffffff, 0.55f), 1, {10, 8, 30, 28});
    // The wooden base with a gold band.
    c.Fill(Polygon({9, 58, 55, 58, 60, 78, 4, 78}), WarmSide(Rgb(0x7a2e1c), 4, 60), 0, {2, 56, 62, 80});
    // The gold band across the base.
    c.Fill(Box(7, 63, 57, 66), Rgb(0xd2a64a), 0, {5, 61, 59, 68});
    return c;
}

// An 80×100 lantern.
Canvas LanternFrame(int step) {
    Canvas c(80, 100);
    // Sway moves the flame ±1.2 px. Flicker runs from 0.7 to 1.0 on its own phase; both repeat
    // every four steps.
    const float sway = 1.2f * std::sin(step * kTau / 4), flicker = 0.85f + 0.15f * std::cos(step * kTau / 4 + 1);
    const Color metal = Rgb(0x2e2822);
    // The glow is painted first, so the glass and frame composite over it.
    c.Glow(40, 56, 40, Rgb(0xffb25a), 0.55f * flicker);
    Shadow(c, 40, 93, 28, 3);
    // Warm glass, the candle and its flame.
    c.Fill(Box(16, 28, 64, 86), [=](float x, float y) {
        // Distance from the flame, scaled by 40. Dividing by flicker makes the glass darken sooner
        // when the flame is dim: at 20 px and flicker 0.7 the blend is 0.5/0.7 ≈ 0.71.
        const float d = std::hypot(x - 40, y - 52) / 40;
        return Mix(Rgb(0xffe0a0, 0.85f), Rgb(0xc9762a, 0.55f), Clamp01(d / flicker));
    }, 0, {14, 26, 66, 88});
    // The candle body, with corners rounded by 1.5 px.
    c.Fill(Box(34, 58, 46, 84, 1.5f), Rgb(0xf4e8d0), 0, {32, 56, 48, 86});
    // A brighter, tighter glow follows the swaying flame.
    c.Glow(40 + sway, 50, 16, Rgb(0xffd27a), 0.8f * flicker);
    // The flame is pale at the top and turns orange towards its base, with a 0.8 soft edge.
    c.Fill(Ellipse(40 + sway, 50, 3.4f, 8.5f), [](float, float y) {
        return Mix(Rgb(0xfffbe0), Rgb(0xff9a34), Smooth(48, 58, y));
    }, 0.8f, {34, 40, 46, 60});
    // The frame: posts, bars, roof, ring and foot.
    for (float x : {14.0f, 38.5f, 63.0f}) c.Fill(Box(x, 28, x + 3, 86), metal, 0, {x - 1, 26, x + 4, 88});
    // The top bar, the roof triangle, a 2 px hanging ring, then the foot.
    c.Fill(Box(12, 24, 68, 30, 1), metal, 0, {10, 22, 70, 32});
    c.Fill(Polygon({14, 25, 66, 25, 40, 8}), WarmSide(Rgb(0x3c342c), 14, 66), 0, {12, 6, 68, 27});
    c.Fill(Subtract(Circle(40, 6, 5), Circle(40, 6, 3)), metal, 0, {34, 0, 46, 12});
    c.Fill(Box(10, 84, 70, 92, 2), metal, 0, {8, 82, 72, 94});
    return c;
}

// A 170×70 toy train.
Canvas TrainFrame(int step) {
    Canvas c(170, 70);
    Shadow(c, 88, 64, 84, 5);
    const float turn = step * kTau / 4 / 3;  // a third of a spoke each frame
    // Draws one wheel: a dark tyre, a red disc 2 px smaller, three spokes and a gold hub. It
    // captures c by reference.
    auto wheel = [&](float cx, float cy, float r) {
        c.Fill(Circle(cx, cy, r), Rgb(0x1c1a18), 0, {cx - r - 1, cy - r - 1, cx + r + 1, cy + r + 1});
        c.Fill(Circle(cx, cy, r - 2), Rgb(0xb8262e), 0, {cx - r, cy - r, cx + r, cy + r});
        for (int s = 0; s < 3; ++s) {
            // Three capsules through the centre, 60° apart, give six spoke arms. turn adds 30° per
            // step, so four steps rotate the wheel 120°; that maps the spokes onto themselves, and
            // the loop closes.
            const float a = turn + s * kTau / 6;
            c.Fill(Capsule(cx - (r - 3) * std::cos(a), cy - (r - 3) * std::sin(a), cx + (r - 3) * std::cos(a),
                           cy + (r - 3) * std::sin(a), 1.1f),
                   Rgb(0xe8c24a), 0, {cx - r, cy - r, cx + r, cy + r});
        }
        c.Fill(Circle(cx, cy, 2), Rgb(0xe8c24a), 0, {cx - 3, cy - 3, cx + 3, cy + 3});
    };
    // The wagon with a parcel on board.
    c.Fill(Box(100, 30, 164, 54, 3), WarmSide(Rgb(0x1f6a3e), 100, 164), 0, {98, 28, 166, 56});
    // Gold trim along the top of the wagon, then the blue parcel with its white string and the
    // coupling.
    c.Fill(Box(100, 30, 164, 34), Rgb(0xd9b04a), 0, {98, 28, 166, 36});
    c.Fill(Box(112, 16, 134, 30, 1), Rgb(0x2a5fa8), 0, {110, 14, 136, 32});
    c.Fill(Box(121, 16, 125, 30), Rgb(0xf2ede4), 0, {119, 14, 127, 32});
    c.Fill(Box(92, 44, 102, 47), Rgb(0x1c1a18), 0, {90, 42, 104, 49});
    // The engine: boiler, cab, chimney, cowcatcher.
    c.Fill(Box(12, 28, 70, 52, 8), WarmSide(Rgb(0x26282c), 12, 70), 0, {10, 26, 72, 54});
    // Two gold bands on the boiler.
    for (float x : {30.0f, 50.0f}) c.Fill(Box(x, 28, x + 3, 52), Rgb(0xd9b04a), 0, {x - 1, 26, x + 4, 54});
    // The cab, its roof, and a lit window.
    c.Fill(Box(62, 12, 94, 54, 2), WarmSide(Rgb(0xb8262e), 62, 94), 0, {60, 10, 96, 56});
    c.Fill(Box(58, 8, 98, 14, 2), Rgb(0x26282c), 0, {56, 6, 100, 16});
    c.Fill(Box(70, 18, 86, 32, 2), Rgb(0xffd98a), 0, {68, 16, 88, 34});
    // The chimney with a gold cap, the cowcatcher, and the headlamp.
    c.Fill(Polygon({18, 28, 30, 28, 28, 14, 20, 14}), Rgb(0x26282c), 0, {16, 12, 32, 30});
    c.Fill(Box(15, 10, 33, 15, 2), Rgb(0xd9b04a), 0, {13, 8, 35, 17});
    c.Fill(Polygon({2, 56, 14, 40, 14, 56}), Rgb(0xd9b04a), 0, {0, 38, 16, 58});
    c.Fill(Circle(12, 38, 3.5f), Rgb(0xfff0b0), 0, {7, 33, 17, 43});
    // Wheels are drawn last so they sit in front of both the engine and the wagon.
    for (float x : {26.0f, 50.0f, 80.0f, 112.0f, 152.0f}) wheel(x, 56, 9);
    // Puffs of steam drift up and fade.
    for (int p = 0; p < 3; ++p) {
        // Over four steps, puff p's t runs from p/3 to (p + 0.75)/3. At step 4 puff p would reach
        // where puff p+1 began, so the three puffs cycle as one. Example: p=1 at step 2 gives t
        // 0.5, centre (39, 8), radius 7, alpha 0.35.
        const float t = (p + step / 4.0f) / 3;
        const float x = 24 + 30 * t, y = 8 - 16 * t + 2, r = 4 + 6 * t;
        // Soft edge 2; alpha shrinks towards zero as t approaches 1.
        c.Fill(Circle(x, y + 6, r), Rgb(0xf4f1ec, 0.7f * (1 - t)), 2, {x - r - 3, y + 6 - r - 3, x + r + 3, y + 6 + r + 3});
    }
    return c;
}

// A 120×96 thought bubble. tailX only picks the side of the trail of small circles: left below 60,
// right otherwise.
Canvas Bubble(float tailX) {
    Canvas c(120, 96);
    Shape cloud = Ellipse(60, 42, 48, 28);
    const float bumps[][3] = {{30, 30, 18}, {54, 20, 20}, {82, 24, 18}, {96, 44, 15}, {28, 54, 15}, {62, 60, 16}, {88, 58, 14}};
    // The cloud outline is the union of one ellipse and seven circles.
    for (const auto& b : bumps) cloud = Union(cloud, Circle(b[0], b[1], b[2]));
    const Paint paint = [](float, float y) { return Mix(Rgb(0xffffff, 0.9f), Rgb(0xdfe8f6, 0.9f), Smooth(10, 80, y)); };
    c.Fill(cloud, paint, 2.5f);
    const float dir = tailX < 60 ? -1.0f : 1.0f;
    c.Fill(Circle(60 + dir * 20, 80, 6), paint, 1.5f);
    c.Fill(Circle(60 + dir * 30, 90, 3.5f), paint, 1.2f);
    return c;
}

// Fish for the cat; Bubble(90) puts the trail on the right. The tail fin is drawn first so the
// body overlaps it.
Canvas FishDream() {
    Canvas c = Bubble(90);
    c.Fill(Polygon({78, 40, 94, 28, 92, 52}), Rgb(0x2e8aa6), 0, {74, 24, 98, 56});
    c.Fill(Ellipse(58, 40, 24, 12), [](float, float y) { return Mix(Rgb(0x3fb2cc), Rgb(0xbfe8f0), Smooth(36, 52, y)); },
           0, {32, 26, 84, 54});
    c.Fill(Circle(44, 37, 2.6f), Rgb(0x1b2a33), 0, {40, 33, 48, 41});
    c.Fill(Polygon({54, 30, 66, 22, 68, 32}), Rgb(0x2e8aa6), 0, {52, 20, 70, 34});
    // Three rising bubbles, each smaller and further up-left, with radius 2.2, 1.8 and 1.4.
    for (int i = 0; i < 3; ++i) c.Fill(Circle(28 - i * 5, 30 - i * 7, 2.2f - i * 0.4f), Rgb(0x8fc8e8, 0.8f), 0.5f);
    return c;
}

// Snowman for the snow globe; Bubble(90) puts the trail on the right.
Canvas SnowmanDream() {
    Canvas c = Bubble(90);
    const Paint snow = [](float x, float) { return Mix(Rgb(0xffffff), Rgb(0xb9cce6), Smooth(52, 74, x)); };
    c.Fill(Circle(60, 54, 14), snow, 0, {44, 38, 76, 70});
    c.Fill(Circle(60, 33, 10), snow, 0, {48, 21, 72, 45});
    // 1 px outlines, made by subtracting a circle one pixel smaller from each ball.
    c.Fill(Subtract(Circle(60, 54, 14), Circle(60, 54, 13)), Rgb(0x9fb4d4), 0, {44, 38, 76, 70});
    c.Fill(Subtract(Circle(60, 33, 10), Circle(60, 33, 9)), Rgb(0x9fb4d4), 0, {48, 21, 72, 45});
    // Hat crown and brim, then the carrot nose, red scarf and eyes.
    c.Fill(Box(52, 12, 68, 24, 1), Rgb(0x26282c), 0, {50, 10, 70, 26});
    c.Fill(Box(48, 23, 72, 26, 1), Rgb(0x26282c), 0, {46, 21, 74, 28});
    c.Fill(Polygon({60, 34, 71, 36, 60, 37}), Rgb(0xf08a2a), 0, {58, 32, 73, 39});
    c.Fill(Box(50, 41, 70, 45, 2), Rgb(0xc4262e), 0, {48, 39, 72, 47});
    for (float x : {56.0f, 64.0f}) c.Fill(Circle(x, 30, 1.4f), Rgb(0x26282c), 0, {x - 2, 28, x + 2, 32});
    return c;
}

// Star for the lantern; Bubble(30) puts the trail on the left.
Canvas StarDream() {
    Canvas c = Bubble(30);
    std::vector<float> star;
    for (int i = 0; i < 10; ++i) {
        // Ten vertices alternate between radius 24 (tips) and 10 (notches), 36° apart and starting
        // straight up, which makes a five-pointed star; i=0 gives the tip at (60, 19).
        const float r = i % 2 ? 10.0f : 24.0f, a = -1.5708f + i * 0.62832f;
        star.push_back(60 + r * std::cos(a));
        star.push_back(43 + r * std::sin(a));
    }
    c.Glow(60, 43, 34, Rgb(0xffe08a), 0.5f);
    c.Fill(Polygon(star), [](float, float y) { return Mix(Rgb(0xfff3b0), Rgb(0xf0a83a), Smooth(20, 66, y)); }, 0,
           {34, 18, 86, 68});
    // Three sparkles, each a tall and a wide thin diamond crossing at one point.
    for (const auto& s : {std::pair<float, float>{30, 26}, {90, 30}, {86, 62}}) {
        c.Fill(Polygon({s.first, s.second - 5, s.first + 1.5f, s.second, s.first, s.second + 5, s.first - 1.5f, s.second}),
               Rgb(0xf0b840), 0, {s.first - 3, s.second - 6, s.first + 3, s.second + 6});
        c.Fill(Polygon({s.first - 5, s.second, s.first, s.second - 1.5f, s.first + 5, s.second, s.first, s.second + 1.5f}),
               Rgb(0xf0b840), 0, {s.first - 6, s.second - 3, s.first + 6, s.second + 3});
    }
    return c;
}

// Gift for the train; Bubble(30) puts the trail on the left.
Canvas GiftDream() {
    Canvas c = Bubble(30);
    c.Fill(Box(42, 34, 78, 64, 2), [](float x, float) { return Mix(Rgb(0xd0303a), Rgb(0x9a1c24), Smooth(42, 78, x)); }, 0,
           {40, 32, 80, 66});
    // A lid wider than the box, a gold ribbon, two bow loops and a darker knot.
    c.Fill(Box(38, 28, 82, 36, 2), Rgb(0xe0404a), 0, {36, 26, 84, 38});
    c.Fill(Box(57, 28, 63, 64), Rgb(0xf2c84a), 0, {55, 26, 65, 66});
    c.Fill(Ellipse(52, 23, 8, 5), Rgb(0xf2c84a), 0, {42, 16, 62, 30});
    c.Fill(Ellipse(68, 23, 8, 5), Rgb(0xf2c84a), 0, {58, 16, 78, 30});
    c.Fill(Circle(60, 26, 3.5f), Rgb(0xd9a93a), 0, {55, 21, 65, 31});
    return c;
}

// Lays frames 0..frames−1 side by side, each at x = i·width. Frame 0 is painted once extra only to
// learn the size; every frame function here returns one fixed size.
Canvas Strip(Canvas (*frame)(int), int frames) {
    Canvas first = frame(0);
    Canvas strip(first.Width() * frames, first.Height());
    for (int i = 0; i < frames; ++i) strip.Draw(frame(i), i * first.Width(), 0);
    return strip;
}

}  // namespace

// Paints each bumper's strip with the given frame count, plus its dream. The motions repeat every
// four steps, so a count of four loops without a jump. The remaining numbers go into Bumper as
// they stand.
std::vector<Bumper> PaintBumpers(int frames) {
    return {
        {"cat", Strip(CatFrame, frames), FishDream(), 232, 486, 210, 392},
        {"snowglobe", Strip(GlobeFrame, frames), SnowmanDream(), 302, 164, 196, 70},
        {"lantern", Strip(LanternFrame, frames), StarDream(), 94, 192, 150, 96},
        {"train", Strip(TrainFrame, frames), GiftDream(), 440, 502, 468, 394},
    };
}

}  // namespace ScenePaint
