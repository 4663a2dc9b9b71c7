// Pixel tests on small targets; expected values are worked out by hand from the
// rules in Rasterizer.h (pixel centres on integers, top-left fill rule, 8-bit
// products rounded to nearest).

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <tuple>

#include "D3D9Fixture.h"

namespace D3D9Test {
namespace {

// Pixel tests that draw into small render targets through a Direct3D 9 device and compare every
// read-back pixel with values worked out by hand. Each test builds its device and states with
// fixture helpers, draws with Quad or Draw, then compares ReadTarget against an expected vector,
// often built by Expect from a per-pixel rule. Device state carries over between the cases of a
// loop, so each case sets again every state it varies and refills the target. The counting setup
// adds 0x10 per channel with ONE/ONE blending over opaque black, so each pixel's value counts how
// often it was drawn.
constexpr D3DCOLOR kBlack = 0xFF000000;
constexpr D3DCOLOR kMark = 0xFF101010;

class RasterTest : public D3D9Fixture {
protected:
    // Additive drawing of 0x10 per channel: a pixel drawn twice shows 0x20.
    void CountingSetup() {
        RendererStates();
        Untextured();
        Blend(D3DBLEND_ONE, D3DBLEND_ONE);
        FillTarget(kBlack);
    }

    // Builds a row-major w x h image from a per-pixel rule; a rule result of 0 means "outside", so
    // an expected pixel of exactly 0x00000000 cannot be expressed, and the rule is evaluated twice
    // per pixel.
    static std::vector<uint32_t> Expect(int w, int h, D3DCOLOR outside,
                                        const std::function<D3DCOLOR(int, int)>& inside) {
        std::vector<uint32_t> out(w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) out[y * w + x] = inside(x, y) ? inside(x, y) : outside;
        return out;
    }
};

struct CoverageCase {
    const char* name;
    float x0, y0, x1, y1;
    // Two pixel ranges in which a left or top edge exactly on a centre covers it and a right or
    // bottom edge on a centre does not. For example, edges at 1 and 5 cover centres 1 to 4. The
    // "no centre" case sets px0 = 1 > px1 = 0 so the range test never passes.
    int px0, py0, px1, py1;  // covered pixel centres, inclusive; px0 > px1 for none
};

TEST_F(RasterTest, QuadsCoverPixelCentresByTheTopLeftRule) {
    MakeDevice();
    const CoverageCase cases[] = {
        {"half-pixel aligned", -0.5f, -0.5f, 3.5f, 3.5f, 0, 0, 3, 3},
        {"edges through centres", 1, 1, 5, 5, 1, 1, 4, 4},
        {"centres inside", 0.5f, 0.5f, 2.5f, 2.5f, 1, 1, 2, 2},
        {"thin, left and top edge on a centre", 2, 2, 2.4f, 2.6f, 2, 2, 2, 2},
        {"no centre inside", 2.2f, 2, 2.8f, 3, 1, 0, 0, 0},
        {"beyond the right and bottom", 13.5f, 12.5f, 40, 40, 14, 13, 15, 15},
    };
    for (const CoverageCase& c : cases) {
        SCOPED_TRACE(c.name);
        CountingSetup();
        // The vertex colour has alpha 0, so ONE/ONE blending adds only to the colour channels and
        // the target's alpha stays at 0xFF from kBlack.
        Quad(c.x0, c.y0, c.x1, c.y1, 0x00101010);
        // Pixels covered once read kMark (0x10 per channel) and uncovered ones read kBlack. A
        // pixel covered twice would read 0x20, so this also catches double coverage. The last case
        // clips at 16: x 13.5..40 covers centres 14 and 15 only.
        EXPECT_EQ(Expect(16, 16, kBlack,
                         [&](int x, int y) {
                             return x >= c.px0 && x <= c.px1 && y >= c.py0 && y <= c.py1 ? kMark : 0u;
                         }),
                  ReadTarget());
    }
}

TEST_F(RasterTest, SharedEdgesOfAFanAreDrawnOnce) {
    MakeDevice();
    CountingSetup();
    // Eight triangles around a vertex on a pixel centre, covering the target.
    const D3DCOLOR c = 0x00101010;
    // The fan's hub sits on centre (8,8) and its rim visits the four corners and four edge
    // midpoints, then repeats the first rim vertex to close the eighth triangle. All eight
    // triangles meet at that centre, so the fill rule must give it to exactly one of them.
    Draw(D3DPT_TRIANGLEFAN, {{8, 8, 0, c, 0, 0},
                             {-0.5f, -0.5f, 0, c, 0, 0},
                             {8, -0.5f, 0, c, 0, 0},
                             {15.5f, -0.5f, 0, c, 0, 0},
                             {15.5f, 8, 0, c, 0, 0},
                             {15.5f, 15.5f, 0, c, 0, 0},
                             {8, 15.5f, 0, c, 0, 0},
                             {-0.5f, 15.5f, 0, c, 0, 0},
                             {-0.5f, 8, 0, c, 0, 0},
                             {-0.5f, -0.5f, 0, c, 0, 0}});
    // Every pixel drawn exactly once shows 0x10 per channel. A shared edge drawn by both
    // neighbouring triangles would leave 0x20 somewhere.
    EXPECT_EQ(std::vector<uint32_t>(256, kMark), ReadTarget());
}

struct SpriteCase {
    const char* name;
    DWORD filter;
    bool blend;
    int x, y;
};

TEST_F(RasterTest, UnscaledSpritesCopyTheirTexelsExactly) {
    MakeDevice(16, 16, D3DFMT_A8R8G8B8);
    RendererStates();
    // 5 x 3 texels, opaque, every channel different.
    std::vector<uint32_t> texels(15);
    // Step 0x0B1D37 per texel keeps the channels apart. The opaque alpha makes
    // SRCALPHA/INVSRCALPHA blending reproduce each texel unchanged, so blended and unblended cases
    // expect the same pixels.
    for (int i = 0; i < 15; ++i) texels[i] = 0xFF000000u | uint32_t(i * 0x0B1D37 + 0x102030);
    IDirect3DTexture9* texture = MakeTexture(5, 3, texels);
    m_Device->SetTexture(0, texture);
    const SpriteCase cases[] = {
        {"bilinear", D3DTEXF_LINEAR, false, 3, 4},
        {"point", D3DTEXF_POINT, false, 3, 4},
        {"bilinear, blended", D3DTEXF_LINEAR, true, 6, 1},
        {"clipped at the top left", D3DTEXF_LINEAR, true, -2, -1},
        {"clipped at the bottom right", D3DTEXF_LINEAR, false, 13, 14},
    };
    for (const SpriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        FillTarget(0x11223344);
        m_Device->SetSamplerState(0, D3DSAMP_MAGFILTER, c.filter);
        m_Device->SetSamplerState(0, D3DSAMP_MINFILTER, c.filter);
        if (c.blend)
            Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
        else
            m_Device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
        // The half-pixel shift the graphics context applies.
        Quad(c.x - 0.5f, c.y - 0.5f, c.x + 4.5f, c.y + 2.5f, 0xFFFFFFFF);
        EXPECT_EQ(Expect(16, 16, 0x11223344,
                         [&](int x, int y) {
                             int tx = x - c.x, ty = y - c.y;
                             // Pixels outside the sprite keep the fill colour; the clipped cases
                             // check that only the on-screen part of the sprite is drawn and that
                             // the texels keep their positions.
                             return tx >= 0 && tx < 5 && ty >= 0 && ty < 3 ? texels[ty * 5 + tx] : 0u;
                         }),
                  ReadTarget());
    }
    texture->Release();
}

struct BlendCase {
    const char* name;
    DWORD src, dest, op;
    D3DCOLOR onA8, onX8;
    // When set, alpha is blended separately with MAX while colour uses the case's factors.
    // Example: max(0x40, 0x80) gives the 0x80 alpha of the last case.
    bool separateMax = false;
};

// Worked example for "blend": red is round(255 * 64 / 255) = 64 plus round(0x40 * 191 / 255) = 48,
// giving 112 = 0x70. Alpha is round(64 * 64 / 255) = 16 plus round(128 * 191 / 255) = 96, giving
// 0x70 too.
TEST_F(RasterTest, BlendModes) {
    // Source 0x40FF8000 drawn over 0x80402010; worked out per channel as
    // min(255, round(s * fs / 255) + round(d * fd / 255)) for ADD.
    const BlendCase cases[] = {
        {"blend", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 0x7070380C, 0xFF70380C},
        {"additive", D3DBLEND_SRCALPHA, D3DBLEND_ONE, D3DBLENDOP_ADD, 0x90804010, 0xFF804010},
        {"multiply (one, one)", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_ADD, 0xC0FFA010, 0xFFFFA010},
        {"copy (dest colour, zero)", D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x20401000, 0xFF401000},
        {"copy_color (one, zero)", D3DBLEND_ONE, D3DBLEND_ZERO, D3DBLENDOP_ADD, 0x40FF8000, 0xFFFF8000},
        {"subtract", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_SUBTRACT, 0x00BF6000, 0xFFBF6000},
        {"reverse subtract", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_REVSUBTRACT, 0x40000010, 0xFF000010},
        {"min", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MIN, 0x40402000, 0xFF402000},
        {"max", D3DBLEND_ONE, D3DBLEND_ONE, D3DBLENDOP_MAX, 0x80FF8010, 0xFFFF8010},
        {"inverse source colour, source colour", D3DBLEND_INVSRCCOLOR, D3DBLEND_SRCCOLOR, D3DBLENDOP_ADD, 0x50405000,
         0xFF405000},
        {"destination alpha (X8 reads 1)", D3DBLEND_DESTALPHA, D3DBLEND_INVDESTALPHA, D3DBLENDOP_ADD, 0x60A05008,
         0xFFFF8000},
        {"source alpha saturated", D3DBLEND_SRCALPHASAT, D3DBLEND_ONE, D3DBLENDOP_ADD, 0xC0804010, 0xFF402010},
        {"separate alpha, max", D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA, D3DBLENDOP_ADD, 0x8070380C, 0xFF70380C,
         true},
    };
    for (D3DFORMAT format : {D3DFMT_A8R8G8B8, D3DFMT_X8R8G8B8}) {
        // Each format gets a fresh device of that format. The teardown below must release
        // everything the device holds so that its final Release reports zero references before the
        // next one is made.
        MakeDevice(4, 4, format);
        RendererStates();
        Untextured();
        for (const BlendCase& c : cases) {
            // On X8R8G8B8 the destination alpha reads as 0xFF and written alpha is lost. So the
            // "destination alpha" case copies the source colour 0xFF8000, and every X8 result
            // shows alpha 0xFF.
            SCOPED_TRACE(std::string(c.name) + (format == D3DFMT_X8R8G8B8 ? " on X8R8G8B8" : " on A8R8G8B8"));
            FillTarget(0x80402010);
            Blend(c.src, c.dest, c.op);
            m_Device->SetRenderState(D3DRS_SEPARATEALPHABLENDENABLE, c.separateMax);
            m_Device->SetRenderState(D3DRS_BLENDOPALPHA, c.separateMax ? D3DBLENDOP_MAX : D3DBLENDOP_ADD);
            // The quad spans the whole 4 x 4 target, so all 16 pixels must equal the single
            // expected value.
            Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0x40FF8000);
            EXPECT_EQ(std::vector<uint32_t>(16, format == D3DFMT_A8R8G8B8 ? c.onA8 : c.onX8), ReadTarget());
        }
        Unbind(m_Device);
        m_Buffer->Release();
        m_Declaration->Release();
        m_Buffer = nullptr;
        m_Declaration = nullptr;
        // Zero remaining references shows that no resource created on this device during the cases
        // is still held.
        EXPECT_EQ(0u, m_Device->Release());
        m_Device = nullptr;
    }
}

TEST_F(RasterTest, TexelsAreModulatedByTheVertexColour) {
    MakeDevice(4, 4, D3DFMT_A8R8G8B8);
    RendererStates();
    IDirect3DTexture9* texture = MakeTexture(1, 1, {0x80FF8040});
    m_Device->SetTexture(0, texture);
    // Stage 0 multiplies texel by vertex colour per channel; half-grey 0x80 roughly halves each
    // channel of the texel.
    Quad(-0.5f, -0.5f, 3.5f, 3.5f, 0x80808080);
    // a: 128*128/255 = 64.25; r: 255*128/255 = 128; g: 64.25; b: 64*128/255 = 32.1.
    EXPECT_EQ(std::vector<uint32_t>(16, 0x40804020), ReadTarget());
    texture->Release();
}

TEST_F(RasterTest, ColoursAreInterpolatedAtPixelCentres) {
    MakeDevice(16, 4, D3DFMT_A8R8G8B8);
    RendererStates();
    Untextured();
    // Two quads in one draw, the second shaded the other way: each triangle
    // is shaded by its own colours.
    const D3DCOLOR black = 0xFF000000, white = 0xFFFFFFFF;
    std::vector<Vertex> list;
    // The first quad covers rows 0 and 1 (y -0.5..1.5) shaded black to white left to right. The
    // second covers rows 2 and 3 (y 1.5..3.5) shaded white to black.
    for (auto [top, left, right] : {std::tuple{-0.5f, black, white}, {1.5f, white, black}}) {
        const Vertex tl{-0.5f, top, 0, left, 0, 0}, tr{15.5f, top, 0, right, 0, 0};
        const Vertex bl{-0.5f, top + 2, 0, left, 0, 0}, br{15.5f, top + 2, 0, right, 0, 0};
        // Two triangles per quad in list order tl, tr, bl and bl, tr, br; both share the tr-bl
        // diagonal.
        for (const Vertex& v : {tl, tr, bl, bl, tr, br}) list.push_back(v);
    }
    Draw(D3DPT_TRIANGLELIST, list);
    std::vector<uint32_t> pixels = ReadTarget();
    // Pixel i lies (i + 0.5) / 16 of the way: 7.97 -> 8, ..., 247.03 -> 247.
    EXPECT_EQ(0xFF080808u, pixels[0]);
    EXPECT_EQ(0xFF787878u, pixels[7]);
    EXPECT_EQ(0xFFF7F7F7u, pixels[15]);
    for (int x = 0; x < 16; ++x) {
        // Interpolation at centre x + 0.5 of a 16-pixel span: x = 7 gives 255 * 7.5 / 16 = 119.5,
        // which lround makes 120 = 0x78.
        uint32_t v = uint32_t(std::lround(255.0 * (x + 0.5) / 16));
        EXPECT_EQ(0xFF000000u | v * 0x010101u, pixels[x]) << x;
        EXPECT_EQ(pixels[x], pixels[16 + x]);
        // Rows 2 and 3 are the mirror image of row 0, which shows that each quad is shaded by its
        // own vertex colours.
        EXPECT_EQ(pixels[15 - x], pixels[32 + x]) << x;
        EXPECT_EQ(pixels[15 - x], pixels[48 + x]) << x;
    }
}

struct SamplingCase {
    const char* name;
    DWORD filter, address;
    uint8_t expected[4];
};

TEST_F(RasterTest, BilinearSamplingWrapsAndClamps) {
    MakeDevice(4, 1, D3DFMT_A8R8G8B8);
    RendererStates();
    // Two texels, black then white. A 4-pixel-wide quad magnifies them by 2, so each pixel centre
    // falls a quarter or three quarters between texels.
    IDirect3DTexture9* texture = MakeTexture(2, 1, {0xFF000000, 0xFFFFFFFF});
    m_Device->SetTexture(0, texture);
    // Texel coordinate of pixel i: s = (i + 0.5) / 2 - 0.5 = -0.25, 0.25, 0.75, 1.25.
    // Weight 0.25 of white: (255 * 64 + 128) >> 8 = 64; 0.75: 191.
    const SamplingCase cases[] = {
        {"bilinear, wrap", D3DTEXF_LINEAR, D3DTADDRESS_WRAP, {64, 64, 191, 191}},
        {"bilinear, clamp", D3DTEXF_LINEAR, D3DTADDRESS_CLAMP, {0, 64, 191, 255}},
        {"point", D3DTEXF_POINT, D3DTADDRESS_WRAP, {0, 0, 255, 255}},
    };
    for (const SamplingCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_Device->SetSamplerState(0, D3DSAMP_MAGFILTER, c.filter);
        m_Device->SetSamplerState(0, D3DSAMP_MINFILTER, c.filter);
        // Filter and address state persist into the next case, so every case sets all four sampler
        // states.
        m_Device->SetSamplerState(0, D3DSAMP_ADDRESSU, c.address);
        m_Device->SetSamplerState(0, D3DSAMP_ADDRESSV, c.address);
        Quad(-0.5f, -0.5f, 3.5f, 0.5f, 0xFFFFFFFF);
        std::vector<uint32_t> pixels = ReadTarget();
        for (int i = 0; i < 4; ++i) EXPECT_EQ(0xFF000000u | c.expected[i] * 0x010101u, pixels[i]) << i;
    }
    texture->Release();
}

TEST_F(RasterTest, BilinearSamplingWrapsTexturesOfAnyWidth) {
    MakeDevice(6, 1, D3DFMT_A8R8G8B8);
    RendererStates();
    // Three texels, white, black, black, spread over six pixels: s = -0.25, 0.25, 0.75, 1.25,
    // 1.75, 2.25. An odd width checks that wrapping is not done by masking the coordinate.
    IDirect3DTexture9* texture = MakeTexture(3, 1, {0xFFFFFFFF, 0xFF000000, 0xFF000000});
    m_Device->SetTexture(0, texture);
    // s = (i + 0.5) / 2 - 0.5: -0.25 mixes texel 2 (wrapped) or 0 (clamped) with texel 0, ...
    const struct {
        const char* name;
        DWORD address;
        uint8_t expected[6];
    } cases[] = {
        {"wrap", D3DTADDRESS_WRAP, {191, 191, 64, 0, 0, 64}},
        {"clamp", D3DTADDRESS_CLAMP, {255, 191, 64, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_Device->SetSamplerState(0, D3DSAMP_ADDRESSU, c.address);
        Quad(-0.5f, -0.5f, 5.5f, 0.5f, 0xFFFFFFFF);
        std::vector<uint32_t> pixels = ReadTarget();
        for (int i = 0; i < 6; ++i) EXPECT_EQ(0xFF000000u | c.expected[i] * 0x010101u, pixels[i]) << i;
    }
    texture->Release();
}

TEST_F(RasterTest, GeometryFarOutsideIsClipped) {
    MakeDevice();
    // The triangle's long edge lies on x + y = 2 * far, so it covers the whole target. At 1.0e7
    // the corners are far beyond any fixed-point screen range, and the covered pixels must still
    // come out right after clipping.
    for (float far : {1024.0f, 1.0e7f}) {
        SCOPED_TRACE(far);
        CountingSetup();
        Draw(D3DPT_TRIANGLELIST, {{-far, -far, 0, 0x00101010, 0, 0},
                                  {3 * far, -far, 0, 0x00101010, 0, 0},
                                  {-far, 3 * far, 0, 0x00101010, 0, 0}});
        // Each pixel is drawn once whatever the triangle's size, so the result equals one kMark
        // everywhere.
        EXPECT_EQ(std::vector<uint32_t>(256, kMark), ReadTarget());
    }
}

// A corner that is not finite, in x, y or z, drops its own primitive and no other.
TEST_F(RasterTest, PrimitivesWithCornersNotFiniteAreDropped) {
    MakeDevice();
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const D3DCOLOR c = 0x00101010;
    const std::vector<Vertex> kept = {{0, 0, 0, c, 0, 0}, {8, 0, 0, c, 0, 0}, {0, 8, 0, c, 0, 0}};
    CountingSetup();
    Draw(D3DPT_TRIANGLELIST, kept);
    // The reference image is the kept triangle drawn alone.
    const std::vector<uint32_t> expected = ReadTarget();
    for (const Vertex& bad : {Vertex{inf, 8, 0, c, 0, 0}, {8, nan, 0, c, 0, 0}, {8, 8, -inf, c, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << bad.x << " " << bad.y << " " << bad.z);
        CountingSetup();
        std::vector<Vertex> list = kept;
        // The appended triangle shares the kept triangle's (0,8)-(8,0) edge and has one bad
        // corner, so it checks that dropping it leaves the kept triangle intact. The line from
        // (0,12) to the bad corner must also draw nothing.
        for (const Vertex& v : {Vertex{0, 8, 0, c, 0, 0}, {8, 0, 0, c, 0, 0}, bad}) list.push_back(v);
        Draw(D3DPT_TRIANGLELIST, list);
        Draw(D3DPT_LINELIST, {{0, 12, 0, c, 0, 0}, bad});
        EXPECT_EQ(expected, ReadTarget());
    }
}

TEST_F(RasterTest, LinesLightCentresFromStartToBeforeTheEnd) {
    MakeDevice();
    CountingSetup();
    const D3DCOLOR c = 0x00101010;
    // A line lights the centre of its start pixel and each pixel up to, not including, its end.
    // The backwards line therefore lights x 4 down to 1, and a y of exactly 10.5 rounds up to row
    // 11.
    Draw(D3DPT_LINELIST, {{0, 0, 0, c, 0, 0},    {4, 0, 0, c, 0, 0},       // x 0..3
                          {4, 2, 0, c, 0, 0},    {0, 2, 0, c, 0, 0},       // x 4..1, backwards
                          {5, 1, 0, c, 0, 0},    {5, 4, 0, c, 0, 0},       // y 1..3
                          {0, 5, 0, c, 0, 0},    {3, 8, 0, c, 0, 0},       // diagonal
                          {0, 10.5f, 0, c, 0, 0}, {3, 10.5f, 0, c, 0, 0}});  // half rounds up: row 11
    // In a strip, the shared vertex (12,8) is the end of the first segment and the start of the
    // second, so it is lit once, by the second segment.
    Draw(D3DPT_LINESTRIP, {{8, 8, 0, c, 0, 0}, {12, 8, 0, c, 0, 0}, {12, 12, 0, c, 0, 0}});
    const std::vector<std::pair<int, int>> lit = {
        {0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 2}, {3, 2}, {2, 2}, {1, 2}, {5, 1}, {5, 2}, {5, 3}, {0, 5}, {1, 6},
        {2, 7}, {0, 11}, {1, 11}, {2, 11}, {8, 8}, {9, 8}, {10, 8}, {11, 8}, {12, 8}, {12, 9}, {12, 10}, {12, 11}};
    std::vector<uint32_t> expected(256, kBlack);
    for (auto [x, y] : lit) expected[y * 16 + x] = kMark;
    EXPECT_EQ(expected, ReadTarget());
}

TEST_F(RasterTest, X8R8G8B8SamplesOpaqueAndIgnoresAlphaOnWrite) {
    MakeDevice(2, 2, D3DFMT_A8R8G8B8);
    RendererStates();
    Blend(D3DBLEND_SRCALPHA, D3DBLEND_INVSRCALPHA);
    for (D3DFORMAT format : {D3DFMT_X8R8G8B8, D3DFMT_A8R8G8B8}) {
        FillTarget(0xFF000000);
        // The texel's alpha is 0. Sampled as X8R8G8B8 it reads as opaque, so SRCALPHA blending
        // draws pure red. Sampled as A8R8G8B8 it is fully transparent and the black target shows
        // through.
        IDirect3DTexture9* texture = MakeTexture(1, 1, {0x00FF0000}, format);
        m_Device->SetTexture(0, texture);
        Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0xFFFFFFFF);
        EXPECT_EQ(std::vector<uint32_t>(4, format == D3DFMT_X8R8G8B8 ? 0xFFFF0000 : 0xFF000000), ReadTarget());
        texture->Release();
    }
    // The render target side: X8R8G8B8 keeps no alpha.
    IDirect3DTexture9* target = nullptr;
    ASSERT_EQ(D3D_OK, m_Device->CreateTexture(2, 2, 1, D3DUSAGE_RENDERTARGET, D3DFMT_X8R8G8B8, D3DPOOL_DEFAULT,
                                              &target, nullptr));
    IDirect3DSurface9* surface = nullptr;
    target->GetSurfaceLevel(0, &surface);
    m_Device->SetRenderTarget(0, surface);
    Untextured();
    m_Device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    // Alpha 0x10 is written into an X8R8G8B8 target and reads back as 0xFF, while the colour
    // channels are kept.
    Quad(-0.5f, -0.5f, 1.5f, 1.5f, 0x10203040);
    EXPECT_EQ(std::vector<uint32_t>(4, 0xFF203040), ReadTarget());
    IDirect3DSurface9* back = nullptr;
    // GetBackBuffer adds a reference, released once the back buffer is the render target again so
    // the device can later be freed.
    m_Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back);
    m_Device->SetRenderTarget(0, back);
    back->Release();
    surface->Release();
    target->Release();
}

TEST_F(RasterTest, RenderToTextureThenDrawIt) {
    MakeDevice();
    RendererStates();
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(D3D_OK, m_Device->CreateTexture(8, 8, 1, D3DUSAGE_RENDERTARGET, D3DFMT_A8R8G8B8, D3DPOOL_DEFAULT,
                                              &texture, nullptr));
    IDirect3DSurface9* surface = nullptr;
    IDirect3DSurface9* back = nullptr;
    texture->GetSurfaceLevel(0, &surface);
    // GetRenderTarget also adds a reference, to the back buffer kept for restoring; it is released
    // at the end.
    m_Device->GetRenderTarget(0, &back);
    ASSERT_EQ(D3D_OK, m_Device->SetRenderTarget(0, surface));
    D3DVIEWPORT9 viewport;
    // Setting a render target resets the viewport to the new target's full size, so here it
    // becomes 8 x 8.
    m_Device->GetViewport(&viewport);
    EXPECT_EQ(8u, viewport.Width);
    EXPECT_EQ(8u, viewport.Height);
    SetPixelProjection(8, 8);
    FillTarget(0x80FF0000);
    Untextured();
    // Green covers texture columns 0 to 3 and leaves the red fill in columns 4 to 7.
    Quad(-0.5f, -0.5f, 3.5f, 7.5f, 0xFF00FF00);

    m_Device->SetRenderTarget(0, back);
    SetPixelProjection(16, 16);
    FillTarget(kBlack);
    m_Device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    m_Device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    m_Device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    m_Device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    m_Device->SetTexture(0, texture);
    // The texture is drawn onto pixels 4 to 11 one texel per pixel, with white vertices so
    // modulation leaves the texels as they are. Columns 4 to 7 show green and 8 to 11 show red.
    Quad(3.5f, 3.5f, 11.5f, 11.5f, 0xFFFFFFFF);
    EXPECT_EQ(Expect(16, 16, kBlack,
                     [](int x, int y) -> D3DCOLOR {
                         if (x < 4 || x >= 12 || y < 4 || y >= 12) return 0;
                         return x < 8 ? 0xFF00FF00 : 0xFFFF0000;
                     }),
              ReadTarget());
    back->Release();
    surface->Release();
    texture->Release();
}

TEST_F(RasterTest, CullingAndLighting) {
    MakeDevice(4, 4, D3DFMT_A8R8G8B8);
    Untextured();
    // Taken in screen space with y downward, the corners run top-left, bottom-left, top-right,
    // which is counterclockwise. Pixel 0 lies inside the triangle.
    const std::vector<Vertex> counterClockwise = {
        {-0.5f, -0.5f, 0, 0x80FF00FF, 0, 0}, {-0.5f, 3.5f, 0, 0x80FF00FF, 0, 0}, {3.5f, -0.5f, 0, 0x80FF00FF, 0, 0}};
    struct {
        const char* name;
        DWORD cull, lighting;
        D3DCOLOR expected;
    } cases[] = {
        {"culled by default", D3DCULL_CCW, FALSE, 0},
        {"not culled", D3DCULL_NONE, FALSE, 0x80FF00FF},
        {"lit without lights", D3DCULL_NONE, TRUE, 0x80000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FillTarget(0);
        // Cull mode and lighting persist between cases, so each case sets both.
        m_Device->SetRenderState(D3DRS_CULLMODE, c.cull);
        m_Device->SetRenderState(D3DRS_LIGHTING, c.lighting);
        Draw(D3DPT_TRIANGLELIST, counterClockwise);
        EXPECT_EQ(c.expected, ReadTarget()[0]);
    }
}

TEST_F(RasterTest, PretransformedVerticesAsTheHardwareCheckDrawsThem) {
    MakeDevice(4, 4, D3DFMT_A8R8G8B8);
    RendererStates();
    std::vector<uint32_t> texels(16);
    // Sixteen grey levels in steps of 0x11, one per pixel of the 4 x 4 target.
    for (int i = 0; i < 16; ++i) texels[i] = 0xFF000000u | uint32_t(i * 0x111111);
    IDirect3DTexture9* texture = MakeTexture(4, 4, texels);
    struct Tl {
        float x, y, z, rhw;
        D3DCOLOR color;
        float u, v;
    } quad[] = {{-0.5f, -0.5f, 0, 1, 0xFFFFFFFF, 0, 0},
                {3.5f, -0.5f, 0, 1, 0xFFFFFFFF, 1, 0},
                {-0.5f, 3.5f, 0, 1, 0xFFFFFFFF, 0, 1},
                {3.5f, 3.5f, 0, 1, 0xFFFFFFFF, 1, 1}};
    IDirect3DVertexBuffer9* buffer = nullptr;
    ASSERT_EQ(D3D_OK, m_Device->CreateVertexBuffer(sizeof(quad), D3DUSAGE_WRITEONLY | D3DUSAGE_DYNAMIC,
                                                   D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1, D3DPOOL_DEFAULT,
                                                   &buffer, nullptr));
    void* data;
    ASSERT_EQ(D3D_OK, buffer->Lock(0, 0, &data, D3DLOCK_DISCARD));
    std::memcpy(data, quad, sizeof(quad));
    buffer->Unlock();
    ASSERT_EQ(D3D_OK, m_Device->SetFVF(D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1));
    // The stride must be sizeof(Tl), which matches the FVF layout: position with rhw, diffuse
    // colour, one coordinate pair.
    m_Device->SetStreamSource(0, buffer, 0, sizeof(Tl));
    m_Device->SetTexture(0, texture);
    m_Device->BeginScene();
    // A two-triangle strip over the four corners, in the order top-left, top-right, bottom-left,
    // bottom-right.
    EXPECT_EQ(D3D_OK, m_Device->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2));
    m_Device->EndScene();
    // Each pixel must equal its texel exactly, showing no filtering blur at the texel-to-pixel
    // mapping.
    EXPECT_EQ(texels, ReadTarget());
    buffer->Release();
    texture->Release();
}

}  // namespace
}  // namespace D3D9Test
