/*
 * Draws a list of named scenes through both the OpenGL renderer of GLFixture and a headless
 * Direct3D renderer, then compares the two frames pixel by pixel along with their vertex and
 * polygon counts. Scenes() builds each scene as a function of a renderer and its main Graphics, so
 * any textures come from whichever renderer is drawing. The fixture's SetUp makes the OpenGL
 * renderer, collects Direct3D layer logging into a list, and creates the Direct3D window and
 * renderer. TearDown fails the test if anything was logged and restores the layer's options.
 * D3DFrame batches one scene, flips, and reads the presented frame back from memory.
 */
#include <functional>
#include <string>
#include <vector>

#include "engine/framework/MessageSender.h"
#include "engine/graphics/RendererD3D.h"
#include "platform/d3d9/D3D9Layer.h"
#include "tests/graphics/GLFixture.h"

namespace KX2Test {
namespace {

using KX2::RectF;

// One scene, drawn the same way through either renderer; pictures it needs
// are made with the renderer it is drawn by.
struct Scene {
    // Shown in failure traces and used as the stem of the picture file names, after "cross-".
    std::string name;
    // How far an edge may fall from the other renderer's (rotated edges).
    int32_t edgeSlack;
    // Takes the renderer only to create images; all drawing goes through the Graphics.
    std::function<void(KX2::Renderer&, KX2::Graphics&)> draw;
};

// A picture whose opposite edges agree, so that magnifying it samples the
// same colours whether the texture wraps (Direct3D) or clamps (OpenGL).
std::vector<uint32_t> FramedBlock() {
    // Sixteen texels of a 4 x 4 image in row order, all first set to the opaque border colour.
    std::vector<uint32_t> pixels(16, 0xFF2040C0u);
    // Indices 5, 6, 9 and 10 are the middle 2 x 2 (rows 1 and 2, columns 1 and 2), so every edge
    // texel keeps the border colour.
    for (int32_t i : {5, 6, 9, 10}) pixels[size_t(i)] = 0xC0F0E020u;
    return pixels;
}

// Four texels of a 2 x 2 texture in row order: top left, top right, bottom left, bottom right.
const std::vector<uint32_t> kChecker = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};

std::vector<Scene> Scenes() {
    std::vector<Scene> scenes;
    // Edge slack 0, as for every scene but rotated and lines: edges must fall in the same place.
    scenes.push_back({"golden", 0, [](KX2::Renderer& r, KX2::Graphics& g) {
                          SceneDrawing::ClearTo(g, 0xFF102030u);
                          SceneDrawing::FillRect(g, RectF(4, 4, 10, 6), 0xFFE0C0A0u);
                          SceneDrawing::DrawImage(g, SceneDrawing::MakeTexture(r, "checker", 2, 2, kChecker),
                                                  RectF(20, 4, 2, 2));
                      }});
    // Seven scenes, blend-0 to blend-6, one per blend mode the Direct3D pixel test also checks.
    // Each draws a half-transparent fill, the block magnified four times, and the block 1:1 with a
    // half-alpha colour, all in that mode.
    for (int32_t mode = 0; mode <= 6; ++mode) {
        scenes.push_back({"blend-" + std::to_string(mode), 0, [mode](KX2::Renderer& r, KX2::Graphics& g) {
                              SceneDrawing::FillRect(g, RectF(0, 0, 64, 48), 0xFF406080u);
                              SceneDrawing::FillRect(g, RectF(8, 8, 16, 16), 0x80C0A020u, mode);
                              const auto block = SceneDrawing::MakeTexture(r, "block", 4, 4, FramedBlock());
                              SceneDrawing::DrawImage(g, block, RectF(32, 8, 16, 16), 0xFFFFFFFFu, mode);
                              SceneDrawing::DrawImage(g, block, RectF(8, 28, 4, 4), 0x80FFFFFFu, mode);
                          }});
    }
    scenes.push_back({"stage-modes", 0, [](KX2::Renderer& r, KX2::Graphics& g) {
                          const auto picture =
                              SceneDrawing::MakeTexture(r, "picture", 4, 4, std::vector<uint32_t>(16, 0x80FF8000u));
                          const auto mask =
                              SceneDrawing::MakeTexture(r, "mask", 4, 4, std::vector<uint32_t>(16, 0x80FF8000u));
                          // Both textures hold the same pixels; marking one alpha-only makes it
                          // draw the tint with the texture's alpha instead of texture times tint,
                          // as the Direct3D stage test shows.
                          mask->GetImageData()->SetAlphaOnly(true);
                          SceneDrawing::FillRect(g, RectF(0, 0, 64, 48), 0xFF000000u);
                          // Three 4 x 4 squares at x 0, 8 and 16: texture times colour, colour
                          // with the texture's alpha, colour alone.
                          SceneDrawing::DrawImage(g, picture, RectF(0, 0, 4, 4), 0xFF80FFFFu);
                          SceneDrawing::DrawImage(g, mask, RectF(8, 0, 4, 4), 0xFF80FFFFu);
                          SceneDrawing::FillRect(g, RectF(16, 0, 4, 4), 0xFF80FFFFu);
                      }});
    // Texture coordinates: part of a texture, a magnified picture, flips and
    // a tile rectangle.
    scenes.push_back({"texels", 0, [](KX2::Renderer& r, KX2::Graphics& g) {
                          SceneDrawing::ClearTo(g, 0xFF000000u);
                          const auto checker = SceneDrawing::MakeTexture(r, "checker", 2, 2, kChecker);
                          // A frame over part of the checker's image data, drawn at 1 x 2 pixels
                          // so each of its texels lands on one pixel.
                          const auto right = boost::make_shared<KX2::ImageFrame>(1, 0, 1, 2, checker->GetImageData());
                          SceneDrawing::DrawImage(g, right, RectF(2, 2, 1, 2));
                          // Four times magnified, 4 x 4 texels onto 16 x 16 pixels, where wrapping
                          // and clamping would differ without the block's uniform border.
                          SceneDrawing::DrawImage(g, SceneDrawing::MakeTexture(r, "block", 4, 4, FramedBlock()),
                                                  RectF(8, 2, 16, 16));
                          // flip 1 mirrors horizontally, 2 vertically, 3 both; the copies go at x
                          // 32, 36 and 40.
                          for (int32_t flip = 1; flip <= 3; ++flip) {
                              // Reset before each copy so the previous flip flags do not carry
                              // over.
                              g.ResetSettings();
                              g.SetImageFrame(checker);
                              g.SetFlipHorizontal((flip & 1) != 0);
                              g.SetFlipVertical((flip & 2) != 0);
                              g.SetShapeRect(RectF(float(28 + 4 * flip), 2, 2, 2));
                              g.Draw();
                              g.SetSettingsDirty(true);
                          }
                          g.ResetSettings();
                          g.SetImageFrame(checker);
                          // Only a tile rectangle starting halfway across the texture selects the
                          // texels, drawn 1 x 2 at x 48, rather than a frame.
                          g.SetTileRect(RectF(0.5f, 0, 0.5f, 1));
                          g.SetShapeRect(RectF(48, 2, 1, 2));
                          g.Draw();
                          g.SetSettingsDirty(true);
                      }});
    // The rectangle is centred on the origin under a translation to (24, 24), so a rotation of 0.4
    // turns it about that point; the pop removes the translation before the next draw.
    scenes.push_back({"rotated", 1, [](KX2::Renderer& r, KX2::Graphics& g) {
                          SceneDrawing::ClearTo(g, 0xFF203020u);
                          g.PushTranslation(24, 24);
                          g.ResetSettings();
                          g.SetColorARGB(0xFFE0A040u);
                          g.SetRotation(0.4f);
                          g.FillRect(RectF(-12, -8, 24, 16));
                          g.SetSettingsDirty(true);
                          g.PopTransformation();
                          g.ResetSettings();
                          g.SetImageFrame(SceneDrawing::MakeTexture(r, "block", 4, 4, FramedBlock()));
                          // The block turns about its position (48, 24), set by SetX and SetY,
                          // since its shape rectangle is centred on zero.
                          g.SetRotation(-0.7f);
                          g.SetX(48);
                          g.SetY(24);
                          g.SetShapeRect(RectF(-6, -6, 12, 12));
                          g.Draw();
                          g.SetSettingsDirty(true);
                      }});
    // Drawn into while the frame is being gathered: the texture holds a copy
    // of the frame. Then pixels written first and drawn on: read back.
    scenes.push_back({"render-to-image", 0, [](KX2::Renderer& r, KX2::Graphics& g) {
                          SceneDrawing::ClearTo(g, 0xFF304050u);
                          // A 32 x 16 image that is drawn into and then drawn from as a texture.
                          const auto image = r.CreateImageDataUnmanaged("label", 32, 16, true, false);
                          SceneDrawing::DrawInto(image, [](KX2::Graphics& inner) {
                              // The clear has alpha 0x80, so the image's alpha and its blending
                              // onto the frame are compared too.
                              SceneDrawing::ClearTo(inner, 0x80000000u);
                              SceneDrawing::FillRect(inner, RectF(2, 2, 12, 6), 0xFFFFFF00u);
                              SceneDrawing::FillRect(inner, RectF(20, 8, 10, 6), 0x8000FF00u);
                          });
                          SceneDrawing::DrawImage(g, SceneDrawing::WholeFrame(image), RectF(4, 4, 32, 16));
                          g.ResetSettings();
                          g.SetImageFrame(SceneDrawing::WholeFrame(image));
                          // The same image again, flipped vertically, 20 rows lower at y 24.
                          g.SetFlipVertical(true);
                          g.SetShapeRect(RectF(4, 24, 32, 16));
                          g.Draw();
                          g.SetSettingsDirty(true);

                          const auto written = r.CreateImageDataUnmanaged("written", 16, 8, true, false);
                          // Rows 0 to 3 keep the first colour; from pixel 16 x 4 = 64, rows 4 to 7
                          // take the second.
                          std::vector<uint32_t> pixels(16 * 8, 0xFF808080u);
                          std::fill(pixels.begin() + 16 * 4, pixels.end(), 0xFF0000C0u);
                          // Writes the pixels straight into the image, 16 per row, before anything
                          // is drawn into it.
                          SceneDrawing::Fill(*written, 16, pixels);
                          SceneDrawing::DrawInto(written, [](KX2::Graphics& inner) {
                              // Covers x 10 to 15 and y 5 to 7, reaching the image's right and
                              // bottom edges, partly transparent over the written rows, so the
                              // drawing has to keep what was written before it.
                              SceneDrawing::FillRect(inner, RectF(10, 5, 6, 3), 0xC000FF00u);
                          });
                          SceneDrawing::DrawImage(g, SceneDrawing::WholeFrame(written), RectF(44, 4, 16, 8));
                      }});
    // Two axis-aligned lines, one diagonal from (8, 8) to (40, 30), and the outline of a 16 x 12
    // rectangle at (44, 8).
    scenes.push_back({"lines", 1, [](KX2::Renderer&, KX2::Graphics& g) {
                          SceneDrawing::ClearTo(g, 0xFF000000u);
                          g.ResetSettings();
                          g.SetColorARGB(0xFFFFFFFFu);
                          g.DrawLine(2, 2, 40, 2);
                          g.DrawLine(2, 6, 2, 40);
                          g.DrawLine(8, 8, 40, 30);
                          g.SetShapeRect(RectF(44, 8, 16, 12));
                          g.DrawOutline();
                          g.SetSettingsDirty(true);
                      }});
    return scenes;
}

// Both renderers on windows of the same game size: OpenGL on the X display,
// Direct3D on its device stand-in that presents to memory.
class RendererCrossCheck : public GLFixture {
protected:
    void SetUp() override {
        GLFixture::SetUp();
        // When the base fixture marks the test skipped, nothing else is set up.
        if (IsSkipped()) return;
        // 0 means success. On failure the ASSERT returns from SetUp, leaving the Direct3D members
        // null.
        ASSERT_EQ(MakeRenderer(64, 48), 0);
        D3D9Layer::Options options;
        options.headless = true;
        D3D9Layer::SetOptions(options);
        // Every line the layer logs is kept; TearDown expects none.
        D3D9Layer::SetLogSink([this](D3D9Layer::LogLevel, const std::string& line) { m_D3DLog.push_back(line); });
        m_D3DWindow = KX2::GameWindow::Create("Direct3D", 64, 48, nullptr, m_Sender);
        // Handles the new window's pending messages before the renderer is created on it.
        Pump();
        m_D3D = boost::make_shared<KX2::RendererD3D>(m_ImageManager, m_D3DWindow, m_Sender);
        ASSERT_EQ(m_D3D->Initialize(), 0);
        // Frames stay in memory instead of reaching the window.
        D3D9Layer::SetWindowResolver(nullptr);
    }
    void TearDown() override {
        // The first log line is streamed only when the expectation fails, so front() is only read
        // from a non-empty list.
        EXPECT_TRUE(m_D3DLog.empty()) << m_D3DLog.front();
        // The renderer goes before the window it was created on. Then the layer's global options
        // and log sink return to their defaults so later tests do not inherit them.
        m_D3D.reset();
        if (m_D3DWindow) m_D3DWindow->DestroyWindow();
        m_D3DWindow.reset();
        D3D9Layer::SetOptions(D3D9Layer::Options());
        D3D9Layer::SetLogSink(nullptr);
        GLFixture::TearDown();
    }

    Picture D3DFrame(const Scene& scene) {
        // Reset here so that after the frame the counts hold only this scene's vertices and
        // polygons, to compare with OpenGL's.
        m_D3D->ResetFrameStatistics();
        KX2::Graphics& graphics = *m_D3D->GetMainGraphics();
        graphics.BeginBatch();
        scene.draw(*m_D3D, graphics);
        // A failed EndBatch fails the test, but the frame is still flipped and read back.
        EXPECT_TRUE(graphics.EndBatch());
        m_D3D->Flip();
        D3D9Layer::Frame frame;
        // If the device presented nothing, a default Picture is returned.
        if (!D3D9Layer::GetPresentedFrame(m_D3D->GetDevice(), frame)) return Picture();
        Picture picture(int32_t(frame.width), int32_t(frame.height));
        picture.pixels = frame.pixels;
        return picture;
    }

    boost::shared_ptr<KX2::GameWindow> m_D3DWindow;
    boost::shared_ptr<KX2::RendererD3D> m_D3D;
    std::vector<std::string> m_D3DLog;
};

// Within 2 per channel; on a mismatch the OpenGL frame ("-actual"), the
// Direct3D frame ("-d3d") and the difference are in the build's test folder.
TEST_F(RendererCrossCheck, ScenesLookTheSameThroughBothRenderers) {
    // Each scene's draw function runs twice, once per renderer, so each renderer makes its own
    // textures.
    for (const Scene& scene : Scenes()) {
        SCOPED_TRACE(scene.name);
        // Only the OpenGL counts are reset here; D3DFrame resets the Direct3D ones.
        m_Renderer->ResetFrameStatistics();
        const Picture opengl = Frame([&](KX2::Graphics& g) { scene.draw(*m_Renderer, g); });
        const Picture d3d = D3DFrame(scene);
        const std::string name = "cross-" + scene.name;
        // Tolerance 2 per channel, failure pictures written (the true), and the scene's own edge
        // slack.
        const ::testing::AssertionResult same = SamePicture(name, opengl, d3d, 2, true, scene.edgeSlack);
        // SamePicture writes the OpenGL side and the difference; the Direct3D frame is written
        // here.
        if (!same) WritePicturePng(name + "-d3d.png", d3d);
        EXPECT_TRUE(same);
        // Equal counts show that both renderers turned the scene into the same geometry, not just
        // the same pixels.
        EXPECT_EQ(m_Renderer->m_StatVertices, m_D3D->m_StatVertices);
        EXPECT_EQ(m_Renderer->m_StatPolygons, m_D3D->m_StatPolygons);
    }
}

}  // namespace
}  // namespace KX2Test
