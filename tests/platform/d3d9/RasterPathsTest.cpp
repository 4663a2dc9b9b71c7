// Every path the rasterizer may take (rectangles filled as one, vector
// kernels, rows split across threads) must give the pixels of the plain one:
// scenes of many shapes are drawn both ways and compared pixel for pixel.

#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d9/Rasterizer.h"

namespace D3D9Test {
namespace {

using namespace D3D9Layer;

// D3DBLEND and D3DBLENDOP values.
enum { kZero = 1, kOne, kSrcColor, kInvSrcColor, kSrcAlpha, kInvSrcAlpha };
enum { kAdd = 1, kSubtract };

// Unlike the kernels test, Next keeps the top 24 bits of the state. Real spreads Next() % 65536
// over lo to hi, both included. Colour shifts one 24-bit draw up by 8 and XORs in a second draw,
// so all 32 bits vary, alpha included.
class Random {
public:
    explicit Random(uint32_t seed) : m_State(seed) {}
    uint32_t Next() {
        m_State = m_State * 1664525u + 1013904223u;
        return m_State >> 8;
    }
    int Int(int lo, int hi) { return lo + int(Next() % uint32_t(hi - lo + 1)); }
    float Real(float lo, float hi) { return lo + (hi - lo) * float(Next() % 65536) / 65535.0f; }
    uint32_t Colour() { return (Next() << 8) ^ Next(); }

private:
    uint32_t m_State;
};

// Buffer returns a view whose pitch is the width and that points into pixels, so it is valid only
// while this Image lives and its vector is neither resized nor replaced.
struct Image {
    int width = 0, height = 0;
    bool alpha = true;
    std::vector<uint32_t> pixels;
    PixelBuffer Buffer() { return PixelBuffer{pixels.data(), width, height, width, alpha}; }
};

// Texels in blocks of eight that are clear, opaque or mixed, as sprites are.
Image MakeTexture(int w, int h, bool alpha, Random& random) {
    // The alpha flag marks only the buffer; the texels' alpha bytes are filled either way.
    Image t{w, h, alpha, std::vector<uint32_t>(size_t(w) * h)};
    // Blocks run through the texels without regard to rows, so on a width such as 13 a block can
    // cross from one row to the next.
    for (size_t i = 0; i < t.pixels.size(); i += 8) {
        const int kind = random.Int(0, 2);
        for (size_t k = i; k < std::min(i + 8, t.pixels.size()); ++k) {
            const uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : random.Next() & 255;
            t.pixels[k] = (a << 24) | (random.Next() & 0xFFFFFF);
        }
    }
    return t;
}

enum class Shapes { Sprites, SubPixelRects, Scaled, Rotated, RotatedFar, Triangles, SideSplit };

// Quad corners in the order top left, top right, bottom left, bottom right.
void AddQuad(std::vector<RasterVertex>& out, const RasterVertex (&q)[4], Random& random) {
    // Either diagonal, either winding.
    static const int orders[4][6] = {{0, 1, 2, 2, 1, 3}, {0, 1, 3, 0, 3, 2}, {0, 2, 1, 2, 3, 1}, {0, 3, 1, 0, 2, 3}};
    // Each list draws the quad as two triangles: lists 0 and 2 cut along the top-right to
    // bottom-left diagonal, and lists 1 and 3 along the other one, each in one of two windings.
    for (int i : orders[random.Int(0, 3)]) out.push_back(q[i]);
}

// Vertices come out in threes, one triangle each, with the fields x, y, colour, u and v, and the
// shapes use w, h, tw and th as divisors and bounds.
std::vector<RasterVertex> MakeShapes(Shapes shapes, int w, int h, int tw, int th, Random& random) {
    std::vector<RasterVertex> v;
    // One quad over everything first, so that batches span many bands.
    const uint32_t back = random.Colour();
    // Corners at -0.5 and w - 0.5 put the quad's edges half a pixel outside the integer pixel
    // centres, so it covers every pixel, with u and v from 0 to 1.
    AddQuad(v, {{-0.5f, -0.5f, back, 0, 0}, {w - 0.5f, -0.5f, back, 1, 0}, {-0.5f, h - 0.5f, back, 0, 1},
                {w - 0.5f, h - 0.5f, back, 1, 1}},
            random);
    for (int n = 0; n < 40; ++n) {
        // About a third of the shapes are opaque white, and the rest take a random colour that
        // includes a random alpha.
        const uint32_t c = random.Int(0, 2) == 0 ? 0xFFFFFFFFu : random.Colour();
        switch (shapes) {
        case Shapes::Sprites: {
            // Texel for pixel, with the half-pixel shift; offsets and sizes beyond the texture wrap or clamp.
            const float x = float(random.Int(-20, w)) - 0.5f, y = float(random.Int(-20, h)) - 0.5f;
            const int sw = random.Int(1, 40), sh = random.Int(1, 40), ou = random.Int(-5, 5), ov = random.Int(-5, 5);
            // The offset is from -5 to 5 texels, and u1 - u0 is sw / tw, one texel a pixel; with
            // tw = 16, ou = -2 and sw = 20, u runs from -0.125 to 1.125, so wrapping or clamping
            // is used.
            const float u0 = float(ou) / float(tw), v0 = float(ov) / float(th);
            const float u1 = float(ou + sw) / float(tw), v1 = float(ov + sh) / float(th);
            // Now and then a lone triangle, or one of no area, first: the
            // halves of the next quad must still find each other.
            const int lone = random.Int(0, 5);
            // When lone is 0, a right triangle with legs of sw comes before the quad; when it is
            // 1, all three vertices fall on one point. Either way the quad's two triangles still
            // start on a multiple of three.
            if (lone < 2) {
                const float d = lone == 0 ? float(sw) : 0.0f;
                for (const RasterVertex& p : {RasterVertex{x, y, c, u0, v0}, {x + d, y + d / 2, c, u1, v0},
                                              {x + d / 2, y + d, c, u0, v1}})
                    v.push_back(p);
            }
            // When lone is 2, the second triangle's u is one texel ahead of the first's, so the
            // halves do not map one texel grid.
            if (lone == 2) {
                // Halves a texel apart on the texture: two triangles, not a rectangle.
                const float du = 1.0f / float(tw);
                for (const RasterVertex& p : {RasterVertex{x, y, c, u0, v0}, {x + sw, y, c, u1, v0}, {x, y + sh, c, u0, v1},
                                              {x, y + sh, c, u0 + du, v1}, {x + sw, y, c, u1 + du, v0},
                                              {x + sw, y + sh, c, u1 + du, v1}})
                    v.push_back(p);
                break;
            }
            AddQuad(v, {{x, y, c, u0, v0}, {x + sw, y, c, u1, v0}, {x, y + sh, c, u0, v1}, {x + sw, y + sh, c, u1, v1}},
                    random);
            break;
        }
        case Shapes::SubPixelRects:
        case Shapes::Scaled: {
            // On the 1/256 grid or anywhere, some on pixel centres.
            const int grid = random.Int(0, 2);
            auto at = [&](float lo, float hi) {
                const float p = random.Real(lo, hi);
                return grid == 0 ? std::round(p) : grid == 1 ? std::round(p * 256) / 256 : p;
            };
            const float x0 = at(-10, float(w)), y0 = at(-10, float(h));
            // Widths and heights run from 0.1 to 60 pixels.
            const float x1 = x0 + at(0.1f, 60), y1 = y0 + at(0.1f, 60);
            const float u0 = random.Real(-1, 1), v0 = random.Real(-1, 1);
            // From 1/5 to 2 texels a pixel, some mirrored.
            auto texels = [&](float pixels, int size) {
                // For example, 30 pixels at a scale of 0.5 on a texture of size 24 gives 30 * 0.5
                // / 24 = 0.625 in texture coordinates, negated one time in four.
                return pixels * random.Real(0.2f, 2) / float(size) * (random.Int(0, 3) == 0 ? -1 : 1);
            };
            const float u1 = u0 + texels(x1 - x0, tw), v1 = v0 + texels(y1 - y0, th);
            AddQuad(v, {{x0, y0, c, u0, v0}, {x1, y0, c, u1, v0}, {x0, y1, c, u0, v1}, {x1, y1, c, u1, v1}}, random);
            break;
        }
        case Shapes::Rotated:
        case Shapes::RotatedFar: {
            const float cx = random.Real(0, float(w)), cy = random.Real(0, float(h));
            const float side = random.Real(4, 50), angle = random.Real(0, 6.3f);
            // dx and dy are half a side turned by angle. Each corner is the centre plus or minus
            // that vector and its perpendicular, and angle runs a little past a full turn.
            const float dx = std::cos(angle) * side / 2, dy = std::sin(angle) * side / 2;
            // Far off: texel coordinates beyond 32 bits in 1/65536 texel.
            const float u = shapes == Shapes::RotatedFar ? -3000.0f : 0, t = shapes == Shapes::RotatedFar ? 2500.0f : 0;
            AddQuad(v, {{cx - dx + dy, cy - dy - dx, c, u, t}, {cx + dx + dy, cy + dy - dx, c, u + 1, t},
                        {cx - dx - dy, cy - dy + dx, c, u, t + 1}, {cx + dx - dy, cy + dy + dx, c, u + 1, t + 1}},
                    random);
            break;
        }
        case Shapes::Triangles:
            // Each vertex gets its own colour and lands up to 20 pixels off the target, with u and
            // v from -2 to 2.
            for (int k = 0; k < 3; ++k)
                v.push_back({random.Real(-20, float(w) + 20), random.Real(-20, float(h) + 20), random.Colour(),
                             random.Real(-2, 2), random.Real(-2, 2)});
            break;
        case Shapes::SideSplit: {
            // Two halves sharing a side overlap: merging them would draw the overlap once.
            const float x0 = float(random.Int(0, w)) - 0.5f, y0 = float(random.Int(0, h)) - 0.5f;
            const float x1 = x0 + float(random.Int(1, 30)), y1 = y0 + float(random.Int(1, 30));
            const RasterVertex tl{x0, y0, c, 0, 0}, tr{x1, y0, c, 1, 0}, bl{x0, y1, c, 0, 1}, br{x1, y1, c, 1, 1};
            // Both triangles hold the side from tl to tr, so they cover part of the rectangle
            // twice, and additive blending shows that double cover in the pixels.
            for (const RasterVertex& p : {tl, tr, bl, tl, tr, br}) v.push_back(p);
            break;
        }
        }
    }
    return v;
}

// merges and filters are the outcomes this scene must show in the counts of the variants that turn
// on merging or filter-and-blend.
struct Scene {
    const char* name;
    Shapes shapes;
    bool targetAlpha;
    int textureWidth, textureHeight;  // 0: untextured
    bool textureAlpha;
    Source color, alpha;
    bool linear, wrap;
    bool blend;
    int src, dest, op;
    bool merges;   // the scene's quads fill as rectangles
    bool filters;  // some of its rows are filtered and blended in one pass
};

struct Variant {
    const char* name;
    RasterPaths paths;
    bool list = false;  // drawn as one triangle list, not triangle by triangle
};

// Alpha is forced to 255 so images of X8R8G8B8 targets show their colour. PNG_FORMAT_BGRA matches
// a 0xAARRGGBB word laid out little-endian, and each row is w * 4 bytes. The write's result is
// ignored.
void WritePng(const std::string& path, const std::vector<uint32_t>& pixels, int w, int h) {
    std::vector<uint32_t> opaque(pixels);
    for (uint32_t& p : opaque) p |= 0xFF000000u;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = PNG_FORMAT_BGRA;
    png_image_write_to_file(&image, path.c_str(), 0, opaque.data(), w * 4, nullptr);
}

// On a mismatch: the frame we got, the expected one and the differing pixels
// in red, written beside the test; their names go into the failure.
std::string WriteMismatch(const std::string& stem, const Image& got, const Image& expected) {
    // Matching pixels are kept at a quarter of their brightness with alpha cleared, so 0xFF80C040
    // becomes 0x203010; differing ones become pure red.
    std::vector<uint32_t> diff(got.pixels.size());
    for (size_t i = 0; i < diff.size(); ++i)
        diff[i] = got.pixels[i] == expected.pixels[i] ? (expected.pixels[i] >> 2) & 0x3F3F3F : 0xFF0000u;
    std::string names;
    // All three images take their size from got.
    for (auto [suffix, pixels] : {std::pair{"got", &got.pixels}, {"expected", &expected.pixels}, {"diff", &diff}}) {
        const std::string name = stem + "-" + suffix + ".png";
        WritePng(name, *pixels, got.width, got.height);
        names += " " + name;
    }
    return names;
}

// Alphanumerics are kept, each run of other characters becomes one '-', and leading ones are
// dropped, so "1:1 sprites, blended" gives "1-1-sprites-blended"; a name ending in punctuation
// keeps a trailing '-'. The cast to unsigned char keeps isalnum defined for negative chars.
std::string FileStem(const std::string& text) {
    std::string out;
    for (char c : text) {
        const bool word = std::isalnum(static_cast<unsigned char>(c));
        if (word || (!out.empty() && out.back() != '-')) out += word ? c : '-';
    }
    return out;
}

TEST(RasterPathsTest, EveryPathGivesThePixelsOfThePlainOne) {
    // The fields follow Scene's order: shape kind, target alpha, texture size and alpha, colour
    // and alpha sources, linear, wrap, blend, factors and op, then the merges and filters
    // outcomes.
    const Scene scenes[] = {
        {"1:1 sprites, blended onto A8R8G8B8", Shapes::Sprites, true, 16, 16, true, Source::Texture, Source::Texture,
         true, true, true, kSrcAlpha, kInvSrcAlpha, kAdd, true, true},
        {"1:1 sprites, modulated, additive, clamped", Shapes::Sprites, false, 13, 9, true, Source::Modulate,
         Source::Modulate, true, false, true, kSrcAlpha, kOne, kAdd, true, true},
        {"1:1 sprites of a wide clamped texture, blended", Shapes::Sprites, true, 64, 9, true, Source::Texture,
         Source::Texture, false, false, true, kSrcAlpha, kInvSrcAlpha, kAdd, true, false},
        {"1:1 sprites of an X8R8G8B8 texture, copied", Shapes::Sprites, false, 16, 8, false, Source::Texture,
         Source::Texture, false, true, false, kOne, kZero, kAdd, true, false},
        {"1:1 sprites fading: texel colour, modulated alpha, blended", Shapes::Sprites, true, 16, 16, true,
         Source::Texture, Source::Modulate, false, true, true, kSrcAlpha, kInvSrcAlpha, kAdd, true, false},
        {"1:1 sprites of an X8R8G8B8 texture, modulated colour, diffuse alpha, additive", Shapes::Sprites, false, 16,
         8, false, Source::Modulate, Source::Diffuse, false, false, true, kSrcAlpha, kOne, kAdd, true, false},
        {"scaled, point sampled, X8R8G8B8 texture, texel colour, modulated alpha, blended", Shapes::Scaled, true, 13,
         7, false, Source::Texture, Source::Modulate, false, true, true, kSrcAlpha, kInvSrcAlpha, kAdd, false, false},
        {"scaled, bilinear, diffuse colour, modulated alpha, blended", Shapes::Scaled, false, 24, 20, true,
         Source::Diffuse, Source::Modulate, true, false, true, kSrcAlpha, kInvSrcAlpha, kAdd, false, false},
        {"sub-pixel rectangles, untextured, additive", Shapes::SubPixelRects, true, 0, 0, true, Source::Diffuse,
         Source::Diffuse, false, true, true, kOne, kOne, kAdd, true, false},
        {"scaled, bilinear, wrapped odd sizes, blended", Shapes::Scaled, false, 13, 7, true, Source::Modulate,
         Source::Texture, true, true, true, kSrcAlpha, kInvSrcAlpha, kAdd, false, true},
        {"scaled, bilinear, clamped", Shapes::Scaled, true, 32, 32, true, Source::Texture, Source::Modulate, true,
         false, true, kSrcAlpha, kInvSrcAlpha, kAdd, false, true},
        {"scaled, bilinear, modulated, blended", Shapes::Scaled, false, 24, 20, true, Source::Modulate,
         Source::Modulate, true, true, true, kSrcAlpha, kInvSrcAlpha, kAdd, false, true},
        {"scaled, bilinear, clamped, additive", Shapes::Scaled, true, 40, 24, true, Source::Modulate, Source::Modulate,
         true, false, true, kSrcAlpha, kOne, kAdd, false, true},
        {"scaled, bilinear, X8 texture too large for a border, wrapped, copied", Shapes::Scaled, false, 150, 120, false,
         Source::Modulate, Source::Modulate, true, true, false, kOne, kZero, kAdd, false, true},
        {"scaled, bilinear, clamped, other blend factors", Shapes::Scaled, true, 140, 9, true, Source::Modulate,
         Source::Texture, true, false, true, kInvSrcColor, kSrcColor, kAdd, false, false},
        {"rotated particles, bilinear, modulated, additive", Shapes::Rotated, false, 32, 32, true, Source::Modulate,
         Source::Modulate, true, true, true, kSrcAlpha, kOne, kAdd, false, true},
        {"rotated, point sampled", Shapes::Rotated, true, 8, 8, true, Source::Texture, Source::Texture, false, true,
         true, kSrcAlpha, kInvSrcAlpha, kAdd, false, false},
        {"shaded triangles, textured, other blend factors", Shapes::Triangles, true, 16, 16, true, Source::Modulate,
         Source::Diffuse, true, true, true, kInvSrcColor, kSrcColor, kAdd, false, false},
        {"shaded triangles, subtracted", Shapes::Triangles, false, 0, 0, true, Source::Diffuse, Source::Diffuse, false,
         true, true, kOne, kOne, kSubtract, false, false},
        {"quads split along a side, additive", Shapes::SideSplit, true, 0, 0, true, Source::Diffuse, Source::Diffuse,
         false, true, true, kOne, kOne, kAdd, false, false},
        {"rotated, bilinear, far texture coordinates wrapped, additive", Shapes::RotatedFar, true, 32, 16, true,
         Source::Modulate, Source::Modulate, true, true, true, kSrcAlpha, kOne, kAdd, false, true},
        {"rotated, bilinear, clamped odd sizes, blended", Shapes::Rotated, true, 13, 11, true, Source::Texture,
         Source::Texture, true, false, true, kSrcAlpha, kInvSrcAlpha, kAdd, false, true},
        {"rotated, bilinear, X8 texture of odd sizes wrapped, copied", Shapes::Rotated, false, 7, 5, false,
         Source::Modulate, Source::Modulate, true, true, false, kOne, kZero, kAdd, false, true},
        {"rotated, bilinear, a texture too large for a border, additive", Shapes::Rotated, true, 150, 120, true,
         Source::Modulate, Source::Modulate, true, true, true, kSrcAlpha, kOne, kAdd, false, true},
    };
    // The reference path merges no quads, uses no vector kernels, runs on one thread and does not
    // filter and blend in one pass; each variant turns on some of these. A fifth field is given
    // only by the two 256-bit variants.
    const RasterPaths plain{false, false, 1, false};
    const Variant variants[] = {
        {"merged rectangles", {true, false, 1, false}},
        {"merged rectangles, a triangle list", {true, false, 1, false}, true},
        {"vector kernels", {false, true, 1, false}},
        {"256-bit vector kernels", {false, true, 1, false, false}},
        // Machines without AVX-512 take the 256-bit kernels on every path.
        {"256-bit vector kernels, all paths", {true, true, 1, true, false}},
        {"filtered and blended in one pass", {false, false, 1, true}},
        {"4 threads", {false, false, 4, false}},
        {"3 threads, all paths", {true, true, 3, true}, true},
    };
    // For example, 251 = 15 * 16 + 11, so each row of a 16-wide kernel ends in an 11-pixel tail.
    const int w = 251, h = 163;  // odd sizes leave vector tails everywhere
    // Each scene gets its own seed, and the draws come in a fixed order (texture, target, shapes),
    // so a scene gives the same pixels however many scenes come before it.
    uint32_t seed = 1;
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        Random random(seed++);
        Image texture;
        RasterState state;
        if (scene.textureWidth > 0) {
            texture = MakeTexture(scene.textureWidth, scene.textureHeight, scene.textureAlpha, random);
            state.texture = texture.Buffer();
        }
        Image start{w, h, scene.targetAlpha, std::vector<uint32_t>(size_t(w) * h)};
        // Random start pixels, alpha included, make the blends read a different destination at
        // each pixel.
        for (uint32_t& p : start.pixels) p = random.Colour();
        state.clipX1 = w;
        state.clipY1 = h;
        // 1 is D3DCULL_NONE, so both windings that AddQuad picks are drawn.
        state.cullMode = 1;
        state.colorSource = scene.color;
        state.alphaSource = scene.alpha;
        state.magLinear = state.minLinear = scene.linear;
        state.wrapU = state.wrapV = scene.wrap;
        state.blend = scene.blend;
        state.srcBlend = state.srcBlendAlpha = scene.src;
        state.destBlend = state.destBlendAlpha = scene.dest;
        state.blendOp = state.blendOpAlpha = scene.op;
        const std::vector<RasterVertex> shapes =
            MakeShapes(scene.shapes, w, h, std::max(1, scene.textureWidth), std::max(1, scene.textureHeight), random);
        // Each call draws into its own copy of start with a new Rasterizer, so every path begins
        // from the same pixels. target is pointed at that copy before SetState, and Flush comes
        // before the counts and pixels are read.
        auto draw = [&](const RasterPaths& paths, bool list, Rasterizer::Counts& counts) {
            Image target = start;
            Rasterizer r;
            r.SetPaths(paths);
            state.target = target.Buffer();
            r.SetState(state);
            if (list)
                r.TriangleList(shapes.data(), nullptr, uint32_t(shapes.size() / 3));
            else
                for (size_t i = 0; i + 2 < shapes.size(); i += 3) r.Triangle(shapes[i], shapes[i + 1], shapes[i + 2]);
            r.Flush();
            counts = r.GetCounts();
            return target;
        };
        Rasterizer::Counts counts;
        const Image expected = draw(plain, false, counts);
        Rasterizer::Counts merged;
        // These counts come from merging one triangle at a time, and the rectangle count of every
        // merging variant is compared with them.
        draw(variants[0].paths, false, merged);
        // If the plain path changed no pixel, the comparison could show nothing; this assertion
        // ends the whole test, not only the scene.
        ASSERT_NE(start.pixels, expected.pixels);
        for (const Variant& variant : variants) {
            SCOPED_TRACE(variant.name);
            // counts is overwritten by each draw, so the checks below read this variant's counts.
            const Image got = draw(variant.paths, variant.list, counts);
            if (got.pixels != expected.pixels) {
                size_t differ = 0;
                for (size_t i = 0; i < got.pixels.size(); ++i) differ += got.pixels[i] != expected.pixels[i];
                ADD_FAILURE() << differ << " pixels differ; written:"
                              << WriteMismatch("raster-paths-" + FileStem(scene.name) + "-" + FileStem(variant.name),
                                               got, expected);
            }
            // Each path must have run, or the comparison shows nothing. The
            // quad behind an untextured scene is a rectangle of its own.
            if (variant.paths.mergeQuads) {
                // The quad behind an untextured scene is merged too, so a scene that merges must
                // show more than one rectangle.
                EXPECT_EQ(scene.merges, counts.rectangles > 1) << counts.rectangles;
                // A list pairs the triangles that one at a time would pair.
                EXPECT_EQ(merged.rectangles, counts.rectangles);
            }
            if (variant.paths.filterAndBlend) {
                EXPECT_EQ(scene.filters, counts.filteredTriangles > 0) << counts.filteredTriangles;
                // The halves of filtered quads go out row by row together.
                if (scene.filters && (scene.shapes == Shapes::Rotated || scene.shapes == Shapes::Scaled)) {
                    EXPECT_GT(counts.filteredPairs, 0u);
                }
            }
            if (variant.paths.threads > 1) {
                // With more than one thread, at least one batch must have gone to the pool.
                EXPECT_GT(counts.pooledBatches, 0u);
            }
        }
    }
}

}  // namespace
}  // namespace D3D9Test
