/*
 * Tests of the particle device that serves the kit's graphics interface on top of the engine
 * renderer. Textures are packed into 1024-pixel-wide atlases, each picture with a one-pixel border
 * of repeated edge pixels. Buffers of kit quads become engine vertices when drawn inside a
 * graphics batch, and the kit's blend factors and render states become engine settings. The
 * fixture pairs a recording renderer with a device built without a particle manager. Render
 * brackets each draw with BeginBatch and EndBatch and attaches the main graphics to the device
 * only for the call, because the device draws nothing without one. The renderer keeps each drawn
 * slice so the tests can read back positions, colours, texture coordinates and indices.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/ImageFrame.h"
#include "engine/particles/ParticleDevice.h"
#include "engine/particles/ParticleManager.h"
#include "tests/support/RecordingRenderer.h"
#include "tests/support/ReportCapture.h"

namespace {

using EmberParticles::EmberGraphics::CBitmap;
using EmberParticles::EmberGraphics::ITexture;
using EmberParticles::EmberGraphics::IVertexBuffer2;
using KX2::ParticleDevice;
using KX2Test::DrawnSlice;
using KX2Test::MemoryImageData;
using KX2Test::RecordingRenderer;

// The vertex format the quad buffers in these tests declare; Quads writes its vertices in this
// layout.
constexpr unsigned kQuadFormat =
    IVertexBuffer2::VF_POSITION | IVertexBuffer2::VF_RHW | IVertexBuffer2::VF_DIFFUSE | IVertexBuffer2::VF_TEXTURE0;

// Mirrors that layout byte for byte: four floats, four colour bytes and two floats give the
// 28-byte stride passed to CreateVertexBuffer2 and CopyData.
struct KitVertex {
    float x, y, z, rhw;
    uint8_t rgba[4];
    float u, v;
};

class ParticleDeviceTest : public ::testing::Test {
protected:
    // The vertex count sizes the renderer's batch; the small-batch fixture passes 6, too few for
    // two quads.
    explicit ParticleDeviceTest(int32_t vertexCount = 40000)
        : m_Renderer(RecordingRenderer::Create(vertexCount)),
          m_Device(boost::make_shared<ParticleDevice>(boost::shared_ptr<KX2::ParticleManager>(), m_Renderer)) {
        m_Renderer->SetRenderTarget(m_Renderer->GetMainRenderTarget());
    }

    // A texture of w x h pixels of one RGBA colour; null when refused.
    std::unique_ptr<ITexture> Texture(int w, int h, std::vector<uint8_t> rgba = {255, 255, 255, 255}) {
        std::vector<uint8_t> pixels;
        // Repeats the colour w*h times; a vector that already holds 4*w*h bytes is taken as the
        // whole picture instead, as in the 3x2 picture below.
        for (int i = 0; i < w * h; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
        if (rgba.size() == static_cast<size_t>(4 * w * h)) pixels = rgba;
        CBitmap bitmap(pixels.data(), w, h, 0);
        ITexture* texture = nullptr;
        const int made = m_Device->CreateTexture(&texture, &bitmap, 0);
        // CreateTexture must return 1 exactly when it hands back a texture and 0 when it refuses.
        EXPECT_EQ(made, texture != nullptr ? 1 : 0);
        return std::unique_ptr<ITexture>(texture);
    }
    static boost::shared_ptr<KX2::ImageFrame> FrameOf(const std::unique_ptr<ITexture>& texture) {
        // The reference dynamic_cast throws std::bad_cast if the texture is not a
        // ParticleImageData.
        return dynamic_cast<KX2::ParticleImageData&>(*texture).GetFrame();
    }
    // Index of the atlas that holds the frame, -1 for none.
    int AtlasOf(const boost::shared_ptr<KX2::ImageFrame>& frame) const {
        // Atlases are matched on image data, the pixel store shared by every frame on an atlas,
        // through each atlas's first frame.
        const auto atlases = m_Device->GetAtlases();
        for (size_t i = 0; i < atlases.size(); ++i) {
            if (atlases[i]->GetFirstFrame()->GetImageData() == frame->GetImageData()) return static_cast<int>(i);
        }
        return -1;
    }
    // (x, y) of the frame's atlas.
    static uint32_t PixelAt(const boost::shared_ptr<KX2::ImageFrame>& frame, int x, int y) {
        // Coordinates are in atlas pixels, so a frame's border lies one pixel outside its x and y.
        return static_cast<MemoryImageData&>(*frame->GetImageData()).Pixel(x, y);
    }

    // One quad of the kit, corners clockwise from (x, y) with side 10, in the kit's colour bytes.
    std::unique_ptr<IVertexBuffer2> Quads(int count, std::vector<uint8_t> rgba) {
        IVertexBuffer2* buffer = nullptr;
        // Four vertices per quad at the 28-byte stride; 1 means the buffer was made.
        EXPECT_EQ(m_Device->CreateVertexBuffer2(&buffer, 4 * count, 28, kQuadFormat, 0), 1);
        std::vector<KitVertex> vertices;
        const float corners[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
        for (int q = 0; q < count; ++q) {
            for (const auto& corner : corners) {
                // Quad q is moved 20 units right so the quads don't overlap, and its texture
                // coordinates run from 0 to 1 across it.
                KitVertex v{corner[0] + 20.0f * q, corner[1], 0.0f, 1.0f, {rgba[0], rgba[1], rgba[2], rgba[3]},
                            corner[0] / 10.0f, corner[1] / 10.0f};
                vertices.push_back(v);
            }
        }
        // CopyData returns 0 on success; here it fills the whole buffer from offset 0.
        EXPECT_EQ(buffer->CopyData(vertices.data(), 0, static_cast<int>(vertices.size() * 28), 1), 0);
        return std::unique_ptr<IVertexBuffer2>(buffer);
    }

    // What RenderQuads2 returns for the quads inside one batch, and the slices drawn.
    template <class Prepare>
    int Render(IVertexBuffer2* quads, int count, Prepare prepare, std::vector<DrawnSlice>& drawn) {
        KX2::Graphics& g = *m_Renderer->GetMainGraphics();
        // Clearing first leaves drawn with only this call's slices.
        m_Renderer->m_Drawn.clear();
        g.BeginBatch();
        g.ResetSettings();
        // The graphics is attached after ResetSettings, so prepare's texture and blend calls reach
        // freshly reset settings, and it is detached again before EndBatch.
        m_Device->SetGraphics(m_Renderer->GetMainGraphics());
        prepare(g);
        const int result = m_Device->RenderQuads2(quads, 0, count, 0);
        m_Device->SetGraphics(boost::shared_ptr<KX2::Graphics>());
        g.SetSettingsDirty(true);
        g.EndBatch();
        drawn = m_Renderer->m_Drawn;
        return result;
    }

    boost::shared_ptr<RecordingRenderer> m_Renderer;
    boost::shared_ptr<ParticleDevice> m_Device;
};

TEST_F(ParticleDeviceTest, PicturesArePackedIntoAtlasesWithRoomForTheirBorders) {
    struct Placed {
        int w, h, atlas, x, y;
    };
    // A w-wide picture takes w + 2 columns: the second 100x100 sits at 1 + 100 + 2 = 103, and 1022
    // pixels fill the 1024-wide atlas exactly. A new row starts below its tallest picture: 1 + 100
    // + 2 = 103 after the 500x100 one.
    const std::vector<std::vector<Placed>> cases = {
        {{1022, 1022, 0, 1, 1}},
        {{100, 100, 0, 1, 1}, {100, 100, 0, 103, 1}},
        // A full row starts again at the left, below the frames it would meet.
        {{300, 50, 0, 1, 1}, {300, 50, 0, 303, 1}, {300, 50, 0, 605, 1}, {300, 50, 0, 1, 53}},
        {{500, 100, 0, 1, 1}, {500, 40, 0, 503, 1}, {300, 30, 0, 1, 103}},
        // No room below: the next atlas.
        {{1000, 600, 0, 1, 1}, {1000, 600, 1, 1, 1}},
    };
    for (const auto& sequence : cases) {
        SCOPED_TRACE(testing::Message() << sequence.size() << " pictures, first " << sequence[0].w << "x"
                                        << sequence[0].h);
        // A fresh device for each sequence starts with no atlases, so atlas indices count from 0.
        m_Device = boost::make_shared<ParticleDevice>(boost::shared_ptr<KX2::ParticleManager>(), m_Renderer);
        std::vector<std::unique_ptr<ITexture>> textures;
        for (const Placed& p : sequence) {
            textures.push_back(Texture(p.w, p.h));
            ASSERT_TRUE(textures.back());
            const auto frame = FrameOf(textures.back());
            EXPECT_EQ(AtlasOf(frame), p.atlas);
            EXPECT_EQ(frame->GetX(), p.x);
            EXPECT_EQ(frame->GetY(), p.y);
            EXPECT_EQ(frame->GetWidth(), p.w);
            EXPECT_EQ(frame->GetImageData()->GetName(), "Ember texture");
            EXPECT_EQ(frame->GetImageData()->GetWidth(), 1024);
        }
    }
}

TEST_F(ParticleDeviceTest, PicturesWithoutRoomForABorderAreRefused) {
    // 1023 pixels leave no room for a border on both sides within 1024, and a zero width is
    // refused too; each refusal adds exactly one report.
    for (const auto& size : {std::make_pair(1023, 10), std::make_pair(10, 1023), std::make_pair(0, 4)}) {
        KX2Test::ExpectReports reports;
        EXPECT_FALSE(Texture(size.first, size.second));
        ASSERT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.Reports()[0].message, "Particle image too large");
    }
    // A non-null marker shows that a null bitmap leaves the out pointer as it was instead of
    // clearing it.
    ITexture* untouched = reinterpret_cast<ITexture*>(&m_Device);
    EXPECT_EQ(m_Device->CreateTexture(&untouched, nullptr, 0), 0);
    EXPECT_EQ(untouched, reinterpret_cast<ITexture*>(&m_Device));
    // Refused pictures create no atlas.
    EXPECT_TRUE(m_Device->GetAtlases().empty());
}

TEST_F(ParticleDeviceTest, AnAtlasGoesWithItsLastTexture) {
    auto first = Texture(100, 100);
    auto second = Texture(100, 100);
    // The weak pointer watches the atlas's image data without keeping it alive.
    const boost::weak_ptr<KX2::ImageData> data = FrameOf(first)->GetImageData();
    first.reset();
    // Releasing one texture drops the frame count to 1; releasing the last one removes the atlas
    // and frees its image data.
    ASSERT_EQ(m_Device->GetAtlases().size(), 1u);
    EXPECT_EQ(m_Device->GetAtlases()[0]->GetFrameCount(), 1);
    second.reset();
    EXPECT_TRUE(m_Device->GetAtlases().empty());
    EXPECT_TRUE(data.expired());
    // A texture that outlives its device lets go quietly.
    auto orphan = Texture(8, 8);
    // The device goes first, so the texture is released with no device behind it.
    m_Device.reset();
    orphan.reset();
}

TEST_F(ParticleDeviceTest, PixelsArriveAsEnginePixelsWithTheirEdgesRepeatedAround) {
    // Red, green, blue, alpha; the top middle pixel is transparent.
    const auto texture = Texture(3, 2, {10, 20, 30, 255, 0, 0, 0, 0, 40, 50, 60, 255,  //
                                        70, 80, 90, 255, 70, 80, 90, 255, 70, 80, 90, 255});
    const auto frame = FrameOf(texture);
    ASSERT_EQ(frame->GetX(), 1);
    EXPECT_EQ(PixelAt(frame, 1, 1), 0xFF0A141Eu);
    EXPECT_EQ(PixelAt(frame, 3, 1), 0xFF28323Cu);
    EXPECT_EQ(PixelAt(frame, 2, 2), 0xFF46505Au);
    EXPECT_EQ(PixelAt(frame, 0, 1), 0xFF0A141Eu) << "left border";
    EXPECT_EQ(PixelAt(frame, 2, 3), 0xFF46505Au) << "bottom border";
    // The transparent pixel keeps alpha 0 while its colour bits are not zero.
    const uint32_t transparent = PixelAt(frame, 2, 1);
    EXPECT_EQ(transparent >> 24, 0u);
    EXPECT_NE(transparent & 0xFFFFFF, 0u) << "a transparent pixel takes a neighbour's colour";
}

TEST_F(ParticleDeviceTest, PicturesFromAnotherThreadWaitForTheNextDraw) {
    // The loader thread makes its texture while no graphics is attached. It shares the existing
    // atlas at once, but its pixels arrive only at the next SetGraphics with a graphics; until
    // then its first pixel reads alpha 0.
    auto before = Texture(2, 2, {1, 2, 3, 255});
    m_Device->SetGraphics(m_Renderer->GetMainGraphics());
    m_Device->SetGraphics(boost::shared_ptr<KX2::Graphics>());
    std::unique_ptr<ITexture> loaded;
    std::thread loader([&] { loaded = Texture(2, 2, {4, 5, 6, 255}); });
    loader.join();
    const auto frame = FrameOf(loaded);
    EXPECT_EQ(frame->GetImageData(), FrameOf(before)->GetImageData()) << "the same atlas";
    EXPECT_EQ(PixelAt(frame, frame->GetX(), frame->GetY()) >> 24, 0u) << "the renderer may be reading the atlas";
    m_Device->SetGraphics(m_Renderer->GetMainGraphics());
    EXPECT_EQ(PixelAt(frame, frame->GetX(), frame->GetY()), 0xFF040506u);
    m_Device->SetGraphics(boost::shared_ptr<KX2::Graphics>());
}

TEST_F(ParticleDeviceTest, QuadsTakeTheContextsColourTransformAndFrame) {
    const auto texture = Texture(4, 4);
    const auto frame = FrameOf(texture);
    struct Case {
        KX2::Color color;
        std::vector<uint8_t> kit;
        uint32_t expected;
        bool alpha;
    };
    // The context's 1 acts as 255 and 0.5 as 128: 255 * 128 / 256 gives 0x7F, and 0x44 * 128 / 256
    // gives 0x22. In the last case the first Color argument 1 takes alpha 255 to 254, 0 clears red
    // 200, 1 takes green 100 to 99 (0x63) and 0.5 takes blue 50 to 25 (0x19).
    const Case cases[] = {
        // Opaque white keeps the kit's colour; red and blue only change places.
        {KX2::Color(), {0x11, 0x22, 0x33, 0x44}, 0x44112233u, false},
        // Each channel times the context's over 256, truncated: 255 x 255 gives 254.
        {KX2::Color(0.5f, 1.0f, 1.0f, 1.0f), {255, 255, 255, 255}, 0x7FFEFEFEu, true},
        {KX2::Color(0.5f, 1.0f, 1.0f, 1.0f), {0x11, 0x22, 0x33, 0x44}, 0x22102132u, true},
        {KX2::Color(1.0f, 0.0f, 1.0f, 0.5f), {200, 100, 50, 255}, 0xFE006319u, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.expected);
        const auto quads = Quads(1, c.kit);
        std::vector<DrawnSlice> drawn;
        const int result = Render(quads.get(), 1,
                                  [&](KX2::Graphics& g) {
                                      g.PushTranslation(100.0f, 50.0f);
                                      g.SetColor(c.color);
                                      m_Device->SetTexture(0, texture.get());
                                      m_Device->SetBlendMode(4, 5);
                                  },
                                  drawn);
        EXPECT_EQ(result, 1);
        ASSERT_EQ(drawn.size(), 1u);
        const DrawnSlice& slice = drawn[0];
        EXPECT_EQ(slice.slice.texture, frame->GetImageData());
        EXPECT_EQ(slice.slice.blendMode, KX2::kBlendMode_Blend);
        // Alpha is expected where the first Color argument is below 1 (cases two and three) or
        // where the image data itself blends.
        EXPECT_EQ(slice.slice.alpha, c.alpha || frame->GetImageData()->HasAlphaBlending());
        ASSERT_EQ(slice.vertices.size(), 4u);
        EXPECT_EQ(slice.indices, std::vector<uint16_t>({0, 1, 2, 0, 2, 3}));
        for (const KX2::Vertex& v : slice.vertices) EXPECT_EQ(v.color, c.expected);
        // Vertex 2 is the kit corner (10,10) moved by (100,50). Its u of 5/1024 is the frame's
        // right edge, x = 1 plus width 4, in atlas units, and v = 1/1024 at vertex 0 is the
        // frame's top.
        EXPECT_FLOAT_EQ(slice.vertices[2].x, 110.0f);
        EXPECT_FLOAT_EQ(slice.vertices[2].y, 60.0f);
        EXPECT_FLOAT_EQ(slice.vertices[2].u, 5.0f / 1024.0f);
        EXPECT_FLOAT_EQ(slice.vertices[0].v, 1.0f / 1024.0f);
        // Pops the translation pushed in prepare, so the next case starts untranslated.
        m_Renderer->GetMainGraphics()->PopTransformation();
    }
}

TEST_F(ParticleDeviceTest, NothingToSeeDrawsNothing) {
    const auto quads = Quads(2, {255, 255, 255, 255});
    const auto texture = Texture(4, 4);
    std::vector<DrawnSlice> drawn;
    // A count of 0, and then a context alpha of 0, each return 1 but draw nothing.
    EXPECT_EQ(Render(quads.get(), 0, [&](KX2::Graphics&) { m_Device->SetTexture(0, texture.get()); }, drawn), 1);
    EXPECT_TRUE(drawn.empty());
    EXPECT_EQ(Render(quads.get(), 2,
                     [&](KX2::Graphics& g) {
                         m_Device->SetTexture(0, texture.get());
                         g.SetAlpha(0.0f);
                     },
                     drawn),
              1);
    EXPECT_TRUE(drawn.empty());
    // Without a texture the quads are filled with their colours.
    EXPECT_EQ(Render(quads.get(), 2,
                     [&](KX2::Graphics& g) {
                         m_Device->SetTexture(0, nullptr);
                         EXPECT_EQ(g.GetDrawMode(), KX2::kDrawMode_Color);
                     },
                     drawn),
              1);
    // With no texture both quads go into one untextured slice of 8 vertices; texture coordinates
    // still run from 0 to 1, and the second quad's indices start at 4.
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_FALSE(drawn[0].slice.texture);
    EXPECT_EQ(drawn[0].vertices.size(), 8u);
    EXPECT_FLOAT_EQ(drawn[0].vertices[7].u, 0.0f);
    EXPECT_FLOAT_EQ(drawn[0].vertices[6].v, 1.0f);
    EXPECT_EQ(drawn[0].indices[6], 4);
    // Without a context the device draws nothing at all.
    EXPECT_EQ(m_Device->SetTexture(0, texture.get()), 0);
    // Render detached the graphics, so both calls return 0.
    EXPECT_EQ(m_Device->RenderQuads2(quads.get(), 0, 2, 0), 0);
}

class ParticleDeviceSmallBatch : public ParticleDeviceTest {
protected:
    // A 6-vertex batch cannot hold the 8 vertices of two quads, so RenderQuads2 returns 0 and
    // nothing is drawn.
    ParticleDeviceSmallBatch() : ParticleDeviceTest(6) {}
};

TEST_F(ParticleDeviceSmallBatch, AFullBatchTakesNoQuads) {
    const auto quads = Quads(2, {255, 255, 255, 255});
    std::vector<DrawnSlice> drawn;
    EXPECT_EQ(Render(quads.get(), 2, [&](KX2::Graphics&) { m_Device->SetTexture(0, nullptr); }, drawn), 0);
    EXPECT_TRUE(drawn.empty());
}

TEST_F(ParticleDeviceTest, KitBlendFactorsBecomeEngineBlendModes) {
    // Each row holds a kit factor pair and the engine mode it must select; in these rows 4,7 and
    // 3,3 also give Blend.
    const int cases[][3] = {{4, 5, KX2::kBlendMode_Blend},    {1, 5, KX2::kBlendMode_Blend},
                            {4, 1, KX2::kBlendMode_Additive}, {1, 1, KX2::kBlendMode_Multiply},
                            {1, 0, KX2::kBlendMode_CopyColor}, {2, 0, KX2::kBlendMode_Copy},
                            {4, 7, KX2::kBlendMode_Blend},    {3, 3, KX2::kBlendMode_Blend}};
    KX2::Graphics& g = *m_Renderer->GetMainGraphics();
    m_Device->SetGraphics(m_Renderer->GetMainGraphics());
    for (const auto& c : cases) {
        // Resetting to Buffer each time proves that SetBlendMode chose the mode.
        g.SetBlendMode(KX2::kBlendMode_Buffer);
        EXPECT_EQ(m_Device->SetBlendMode(c[0], c[1]), 1);
        EXPECT_EQ(g.GetBlendMode(), c[2]) << c[0] << ", " << c[1];
    }
    // Render state 0 turns UseAlpha off and on with its value; state 3 leaves it as it was.
    m_Device->SetRenderState(0, 0);
    EXPECT_FALSE(g.HasFlag(KX2::kGraphicsFlag_UseAlpha));
    m_Device->SetRenderState(0, 1);
    EXPECT_TRUE(g.HasFlag(KX2::kGraphicsFlag_UseAlpha));
    m_Device->SetRenderState(3, 0);
    EXPECT_TRUE(g.HasFlag(KX2::kGraphicsFlag_UseAlpha));
    m_Device->SetGraphics(boost::shared_ptr<KX2::Graphics>());
}

TEST_F(ParticleDeviceTest, BuffersOfQuadsAndMeshesAreMadeOthersReported) {
    IVertexBuffer2* mesh = nullptr;
    // 3 vertices of 24 bytes make 72 bytes: copies ending at 72 succeed, and one ending at 73
    // returns -1.
    EXPECT_EQ(m_Device->CreateVertexBuffer2(&mesh, 3, 24, 0x10009, 0), 1);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->CopyData("0123", 68, 4, 1), 0);
    EXPECT_EQ(mesh->CopyData("0123", 70, 2, 1), 0);
    EXPECT_EQ(mesh->CopyData("0123", 71, 2, 1), -1) << "72 bytes: a copy past the end is refused";
    delete mesh;
    IVertexBuffer2* untouched = nullptr;
    // A zero-vertex request returns 0 and leaves the out pointer null.
    EXPECT_EQ(m_Device->CreateVertexBuffer2(&untouched, 0, 28, kQuadFormat, 0), 0);
    EXPECT_EQ(untouched, nullptr);
    {
        KX2Test::ExpectReports reports;
        IVertexBuffer2* other = nullptr;
        // Format 0x1 still yields a buffer (1) but adds one report; SetWorldMatrix returns 1 and
        // adds the not-implemented report.
        EXPECT_EQ(m_Device->CreateVertexBuffer2(&other, 4, 28, 0x1, 0), 1);
        delete other;
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(m_Device->SetWorldMatrix(nullptr), 1);
        ASSERT_EQ(reports.Count(), 2u);
        EXPECT_EQ(reports.Reports()[1].message, "This function is not implemented.");
    }
    EmberParticles::EmberGraphics::IIndexBuffer* indices = nullptr;
    EXPECT_EQ(m_Device->CreateIndexBuffer(&indices, 6, 0, 0), 1);
    ASSERT_NE(indices, nullptr);
    // An index buffer's Lock hands back its index data directly.
    EXPECT_EQ(indices->GetIndexData(), indices->Lock());
    delete indices;
}

}  // namespace
