#include <algorithm>
#include <cmath>
#include <thread>

#include "engine/graphics/BufferOpenGL.h"
#include "engine/graphics/ImageDataOpenGL.h"
#include "tests/graphics/GLFixture.h"

namespace KX2Test {
namespace {

using KX2::RectF;

constexpr uint32_t kRed = 0xFFFF0000u;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFF0000FFu;
constexpr uint32_t kGrey = 0xFF404040u;

class RendererOpenGLTest : public GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        if (IsSkipped()) return;
        ASSERT_EQ(MakeRenderer(64, 48), 0);
    }
};

TEST_F(RendererOpenGLTest, InitializeLogsTheExtensionsAndMakesTheBuffers) {
    EXPECT_TRUE(ScreenLog::Contains("[RendererOpenGL] Supports GL_EXT_texture_rectangle (true)"));
    EXPECT_TRUE(ScreenLog::Contains("[RendererOpenGL] Supports GL_EXT_blend_equation_separate (true)"));
    EXPECT_TRUE(m_Renderer->IsInitialized());
    EXPECT_FALSE(m_Renderer->UseSquareTextures());
    EXPECT_EQ(m_Renderer->GetVertexBuffer()->GetElementCount(), 40000);
    EXPECT_EQ(m_Renderer->GetIndexBuffer()->GetElementCount(), 60000);
    EXPECT_EQ(m_Renderer->GetMainRenderTarget()->GetTargetWidth(), 64);
    EXPECT_EQ(m_Renderer->GetMainRenderTarget()->GetTargetHeight(), 48);
}

// A fill covers whole pixels; the picture fills the client area, as a
// windowed present does, also when the game is smaller than the window.
TEST_F(RendererOpenGLTest, FillsLandOnWholePixelsAndFillTheWindow) {
    for (const int32_t scale : {1, 2}) {
        m_Window->SetSize(64 / scale, 48 / scale);
        m_Window->FitToClientArea(64, 48);
        const Picture frame = Frame([scale](KX2::Graphics& g) {
            ClearTo(g, kGrey);
            FillRect(g, RectF(10.0f / scale, 10.0f / scale, 20.0f / scale, 10.0f / scale), kRed);
        });
        Picture expected(64, 48, kGrey);
        expected.Fill(10, 10, 30, 20, kRed);
        EXPECT_TRUE(SamePicture("gl-fill-" + std::to_string(scale), frame, expected));
    }
}

// Going to full screen makes the window anew: the renderer follows it with
// its textures, and the picture lies between black bars.
TEST_F(RendererOpenGLTest, FullScreenKeepsTheTexturesAndShowsBars) {
    const boost::shared_ptr<KX2::ImageData> data = MakeTexture("kept", 1, 1, {kGreen})->GetImageData();
    const auto draw = [&](KX2::Graphics& g) {
        ClearTo(g, kGrey);
        DrawImage(g, WholeFrame(data), RectF(0, 0, 1, 1));
    };
    EXPECT_EQ(Frame(draw).At(0, 0), kGreen);
    m_Window->SetFullscreenTo(true);
    Pump();
    ASSERT_TRUE(m_Window->IsFullscreen());
    const Picture frame = Frame(draw);
    const float fit = std::min(frame.width / 64.0f, frame.height / 48.0f);
    const int32_t barX = int32_t(std::lround((frame.width - 64 * fit) / 2));
    const int32_t barY = int32_t(std::lround((frame.height - 48 * fit) / 2));
    ASSERT_TRUE(barX > 0 || barY > 0) << "the desktop has the game's shape";
    EXPECT_EQ(frame.At(barX + int32_t(fit / 2), barY + int32_t(fit / 2)), kGreen);
    EXPECT_EQ(frame.At(frame.width / 2, frame.height / 2), kGrey);
    EXPECT_EQ(frame.At(barX > 0 ? 0 : frame.width / 2, barY > 0 ? 0 : frame.height / 2) & 0xFFFFFFu, 0u);
    m_Window->SetFullscreenTo(false);
    Pump();
    EXPECT_EQ(Frame(draw).At(0, 0), kGreen);
}

// Each mode over grey, with a half-transparent colour; the expected
// channels by the mode's factors.
TEST_F(RendererOpenGLTest, BlendModes) {
    const uint32_t background = 0xFF2060A0u, colour = 0x80C08040u;
    struct Mode {
        int32_t mode;
        float (*blend)(float source, float alpha, float destination);
    };
    const Mode modes[] = {
        {0, [](float s, float a, float d) { return s * a + d * (1 - a); }},
        {1, [](float s, float a, float d) { return s * a + d; }},
        {2, [](float s, float, float d) { return s + d; }},
        {3, [](float s, float, float d) { return s * d; }},
        {4, [](float s, float, float) { return s; }},
        {5, [](float s, float, float) { return s; }},
        {6, [](float s, float a, float d) { return s * a + d * (1 - a); }},
    };
    for (const Mode& mode : modes) {
        const Picture frame = Frame([&](KX2::Graphics& g) {
            ClearTo(g, background);
            FillRect(g, RectF(0, 0, 8, 8), colour, mode.mode);
        });
        uint32_t expected = 0xFF000000u;
        for (int shift = 0; shift < 24; shift += 8) {
            const float s = float((colour >> shift) & 0xFF) / 255, d = float((background >> shift) & 0xFF) / 255;
            const float value = std::min(1.0f, mode.blend(s, float(colour >> 24) / 255, d));
            expected |= uint32_t(std::lround(value * 255)) << shift;
        }
        Picture picture(64, 48, background);
        picture.Fill(0, 0, 8, 8, expected);
        EXPECT_TRUE(SamePicture("gl-blend-" + std::to_string(mode.mode), frame, picture, 1));
    }
}

// The alpha channel of the back buffer under mode 6 keeps the larger alpha,
// unless the device has no separate alpha equation ("MAXALPHA" toggles it).
TEST_F(RendererOpenGLTest, BlendModeSixKeepsTheLargerAlpha) {
    GLint alphaBits = 0;
    glGetIntegerv(GL_ALPHA_BITS, &alphaBits);
    ASSERT_GT(alphaBits, 0) << "drawings into images need an alpha channel";
    const auto alphaAfter = [this] {
        return Frame([](KX2::Graphics& g) {
                   ClearTo(g, 0x40000000u);
                   FillRect(g, RectF(0, 0, 8, 8), 0x80FFFFFFu, 6);
               }).At(2, 2) >> 24;
    };
    EXPECT_EQ(alphaAfter(), 0x80u);
    m_Renderer->RunDebugCommand("MAXALPHA");
    ASSERT_FALSE(m_Renderer->HasSeparateAlphaBlending());
    EXPECT_NEAR(double(alphaAfter()), 0x80 * 0x80 / 255.0 + 0x40 * (1 - 0x80 / 255.0), 1.0);
}

// Texture coordinates reach OpenGL in texels: a frame over part of a
// texture, drawn 1:1, is an exact copy of its texels.
TEST_F(RendererOpenGLTest, FramesAddressTheirTexels) {
    const std::vector<uint32_t> texels = {kRed, kGreen, kBlue, 0xFFFFFF00u, 0xFF00FFFFu, 0xFFFF00FFu, kGrey, 0xFFFFFFFFu};
    const boost::shared_ptr<KX2::ImageData> data = MakeTexture("texels", 4, 2, texels)->GetImageData();
    const boost::shared_ptr<KX2::ImageFrame> right = boost::make_shared<KX2::ImageFrame>(2, 0, 2, 2, data);
    const Picture frame = Frame([&](KX2::Graphics& g) {
        ClearTo(g, 0xFF000000u);
        DrawImage(g, WholeFrame(data), RectF(8, 8, 4, 2));
        DrawImage(g, right, RectF(20, 8, 2, 2));
    });
    Picture expected(64, 48, 0xFF000000u);
    for (int32_t i = 0; i < 8; ++i) expected.At(8 + i % 4, 8 + i / 4) = texels[size_t(i)];
    for (int32_t i = 0; i < 4; ++i) expected.At(20 + i % 2, 8 + i / 2) = texels[size_t(2 + i % 2 + 4 * (i / 2))];
    EXPECT_TRUE(SamePicture("gl-texels", frame, expected));
}

// A texture is loaded again only after a writing lock.
TEST_F(RendererOpenGLTest, OnlyAWritingLockReloadsTheTexture) {
    const boost::shared_ptr<KX2::ImageData> data = MakeTexture("one", 1, 1, {kRed})->GetImageData();
    const auto drawn = [&] {
        return Frame([&](KX2::Graphics& g) { DrawImage(g, WholeFrame(data), RectF(0, 0, 1, 1)); }).At(0, 0);
    };
    EXPECT_EQ(drawn(), kRed);
    ASSERT_TRUE(data->Lock(true));
    *data->GetPixelAddress(0, 0) = kGreen;
    data->Unlock();
    EXPECT_EQ(drawn(), kRed);
    Fill(*data, 1, {kBlue});
    EXPECT_EQ(drawn(), kBlue);
}

// An image drawn into keeps its way up, whether its texture holds a copy of
// the frame (rows from the bottom) or its pixels were read back.
TEST_F(RendererOpenGLTest, DrawingIntoAnImageKeepsItsWayUp) {
    const boost::shared_ptr<KX2::ImageData> image = m_Renderer->CreateImageDataUnmanaged("target", 16, 8, true, false);
    auto* target = dynamic_cast<KX2::ImageDataBufferOpenGL*>(image.get());
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(DrawInto(image, [](KX2::Graphics& g) {
        ClearTo(g, kBlue);
        FillRect(g, RectF(0, 0, 8, 4), kRed);
    }));
    EXPECT_TRUE(target->IsTextureHoldingFrame());
    Picture expected(64, 48, 0xFF000000u);
    expected.Fill(20, 10, 36, 18, kBlue);
    expected.Fill(20, 10, 28, 14, kRed);
    const auto show = [&] {
        return Frame([&](KX2::Graphics& g) {
            ClearTo(g, 0xFF000000u);
            DrawImage(g, WholeFrame(image), RectF(20, 10, 16, 8));
        });
    };
    EXPECT_TRUE(SamePicture("gl-target-frame", show(), expected));

    // Written pixels are the ground of the next drawing, which is then read
    // back into the pixels, first row at the top.
    std::vector<uint32_t> pixels(16 * 8, kGrey);
    std::fill(pixels.begin() + 16 * 4, pixels.end(), kBlue);
    Fill(*image, 16, pixels);
    ASSERT_TRUE(DrawInto(image, [](KX2::Graphics& g) { FillRect(g, RectF(12, 6, 4, 2), kGreen); }));
    EXPECT_FALSE(target->IsTextureHoldingFrame());
    EXPECT_EQ(PixelOf(*image, 0, 0), kGrey);
    EXPECT_EQ(PixelOf(*image, 0, 7), kBlue);
    EXPECT_EQ(PixelOf(*image, 15, 7), kGreen);
    expected.Fill(20, 10, 36, 14, kGrey);
    expected.Fill(20, 14, 36, 18, kBlue);
    expected.Fill(32, 16, 36, 18, kGreen);
    EXPECT_TRUE(SamePicture("gl-target-pixels", show(), expected));
}

// An image larger than the window cannot live in the window's back buffer.
TEST_F(RendererOpenGLTest, ImagesLargerThanTheWindowAreDrawnWhole) {
    const boost::shared_ptr<KX2::ImageData> image = m_Renderer->CreateImageDataUnmanaged("large", 128, 96, true, true);
    const auto corners = [](KX2::Graphics& g) {
        FillRect(g, RectF(0, 0, 4, 4), kRed);
        FillRect(g, RectF(124, 92, 4, 4), kGreen);
    };
    ASSERT_TRUE(DrawInto(image, corners));
    EXPECT_EQ(PixelOf(*image, 0, 0), kRed);
    EXPECT_EQ(PixelOf(*image, 127, 95), kGreen);
    EXPECT_EQ(PixelOf(*image, 64, 48), 0x00FFFFFFu);
    // Drawn again without writes: the texture keeps the result.
    ASSERT_TRUE(DrawInto(image, [](KX2::Graphics& g) { FillRect(g, RectF(124, 0, 4, 4), kBlue); }));
    const Picture frame = Frame([&](KX2::Graphics& g) {
        ClearTo(g, 0xFF000000u);
        DrawImage(g, WholeFrame(image), RectF(0, 0, 64, 48));
    });
    EXPECT_EQ(frame.At(0, 0), kRed);
    EXPECT_EQ(frame.At(63, 47), kGreen);
    EXPECT_EQ(frame.At(63, 0), kBlue);
}

TEST_F(RendererOpenGLTest, StatisticsCountWhatWasDrawn) {
    Frame([](KX2::Graphics& g) {
        ClearTo(g, kGrey);
        FillRect(g, RectF(0, 0, 4, 4), kRed);
        g.ResetSettings();
        g.DrawLine(0, 10, 10, 10);
        g.DrawLine(0, 12, 10, 12);
        g.SetSettingsDirty(true);
    });
    EXPECT_EQ(m_Renderer->m_StatVertices, 8);
    EXPECT_EQ(m_Renderer->m_StatPolygons, 4);
}

// The loader thread makes image data without OpenGL; the texture is made
// at the first draw, and a texture let go there is deleted at the next scene.
TEST_F(RendererOpenGLTest, TexturesAreMadeAndDeletedOnTheDrawingThread) {
    boost::shared_ptr<KX2::ImageData> data;
    std::thread([&] { data = MakeTexture("loaded", 1, 1, {kGreen})->GetImageData(); }).join();
    auto* texture = dynamic_cast<KX2::ImageDataOpenGL*>(data.get());
    ASSERT_NE(texture, nullptr);
    EXPECT_FALSE(texture->HasGLTextureID());
    EXPECT_EQ(Frame([&](KX2::Graphics& g) { DrawImage(g, WholeFrame(data), RectF(0, 0, 1, 1)); }).At(0, 0), kGreen);
    const GLuint name = texture->GetGLTextureID();
    ASSERT_TRUE(glIsTexture(name));
    // The context's slices and the renderer's current texture let go.
    Frame([](KX2::Graphics& g) { FillRect(g, RectF(0, 0, 1, 1), kGrey); });
    m_Renderer->SetTexture(boost::shared_ptr<KX2::ImageData>());
    std::thread([&] { data.reset(); }).join();
    EXPECT_TRUE(glIsTexture(name));
    Frame([](KX2::Graphics& g) { ClearTo(g, kGrey); });
    EXPECT_FALSE(glIsTexture(name));
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(RendererOpenGLTest, TooLargeImagesAreRefused) {
    EXPECT_FALSE(m_Renderer->CreateImageDataManaged("a", 1025, 10, false));
    EXPECT_TRUE(ScreenLog::Contains("Trying to create a too-wide texture: 1025 (max width = 1024)"));
    EXPECT_FALSE(m_Renderer->CreateImageDataUnmanaged("a", 10, 1025, true, false));
    EXPECT_TRUE(ScreenLog::Contains("Trying to create a too-tall texture: 1025 (max height = 1024)"));
    EXPECT_TRUE(m_Renderer->CreateImageDataManaged("a", 1024, 1024, false));
}

}  // namespace
}  // namespace KX2Test
