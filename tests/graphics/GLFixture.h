/*
 * Fixture for tests that draw with the OpenGL renderer on a real X display and read back what it
 * drew. SetUp skips the test when no display is set, sends the window layer's log lines into
 * m_LayerLog and starts the layer. A test must then call MakeRenderer, which creates the game
 * window, handles its pending messages and builds the image manager and renderer; Main, Frame and
 * BackBuffer all dereference the renderer it makes. Frame runs one batch and reads the back buffer
 * before presenting it. TearDown lets go of the renderer, then the window, then the image manager,
 * and finally shuts the layer down.
 */
#pragma once

#include <gtest/gtest.h>

#include <GL/glew.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/framework/GameWindow.h"
#include "engine/framework/GameWindowWin32.h"
#include "engine/framework/MessageSender.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/ImageData.h"
#include "engine/graphics/ImageFrame.h"
#include "engine/graphics/ImageManager.h"
#include "engine/graphics/RendererOpenGL.h"
#include "engine/graphics/iRenderTarget.h"
#include "platform/win32/Win32Layer.h"
#include "tests/graphics/SceneDrawing.h"
#include "tests/support/KeepGLDriver.h"
#include "tests/support/PictureCheck.h"
#include "tests/support/ScreenLog.h"

namespace KX2Test {

// A window layer on the X display, a game window of our own and the OpenGL
// renderer on it. Frames are read from the back buffer before the present.
class GLFixture : public ::testing::Test, public SceneDrawing {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "needs an X display";
        // The sink captures this fixture, so TearDown clears it again before the fixture goes
        // away.
        Win32Layer::SetLogSink([this](Win32Layer::LogLevel, const std::string& line) { m_LayerLog.push_back(line); });
        Win32Layer::Initialize();
        // With DISPLAY set, a headless layer means the test cannot run as intended, so it fails
        // here.
        ASSERT_FALSE(Win32Layer::IsHeadless());
    }

    void TearDown() override {
        // The renderer was built on the window, so it is released before the window is destroyed.
        m_Renderer.reset();
        if (m_Window) m_Window->DestroyWindow();
        m_Window.reset();
        m_ImageManager.reset();
        KeepGLDriverLoaded();
        Win32Layer::Shutdown();
        Win32Layer::SetLogSink(nullptr);
    }

    // A game window of that size and an initialized renderer on it; the
    // result of Initialize.
    int32_t MakeRenderer(int32_t width, int32_t height) {
        m_Window = KX2::GameWindow::Create("Game", width, height, nullptr, m_Sender);
        // Window creation messages are handled before the renderer is built on the window.
        Pump();
        // An empty weak pointer: the image manager gets no task manager.
        m_ImageManager = boost::make_shared<KX2::ImageManager>(boost::weak_ptr<KX2::TaskManager>());
        m_Renderer = boost::make_shared<KX2::RendererOpenGL>(m_ImageManager, m_Window);
        // Tests assert that this result is 0 before drawing.
        return m_Renderer->Initialize();
    }

    static void Pump() {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
    }

    // Valid only after MakeRenderer.
    KX2::Graphics& Main() { return *m_Renderer->GetMainGraphics(); }

    // One frame on the back buffer drawn by `draw`, read back, presented.
    template <class Draw>
    Picture Frame(Draw draw) {
        KX2::Graphics& graphics = Main();
        graphics.BeginBatch();
        draw(graphics);
        EXPECT_TRUE(graphics.EndBatch());
        // The back buffer is read before Flip, because OpenGL leaves its contents undefined after
        // a swap.
        const Picture picture = BackBuffer();
        m_Renderer->Flip();
        return picture;
    }

    // The window's back buffer, rows from the top.
    Picture BackBuffer() {
        int32_t left = 0, top = 0, width = 0, height = 0;
        // The size comes from the window's client area, not from the size given to MakeRenderer.
        m_Window->GetClientArea(left, top, width, height);
        Picture picture(width, height);
        std::vector<uint32_t> rows(picture.pixels.size());
        glReadBuffer(GL_BACK);
        // GL_BGRA with 8_8_8_8_REV gives each pixel as one 0xAARRGGBB word on the host. OpenGL
        // returns the bottom row first, so picture row y comes from row height-1-y; with a height
        // of 32, row 0 comes from row 31.
        glReadPixels(0, 0, width, height, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
        for (int32_t y = 0; y < height; ++y)
            std::copy_n(rows.data() + size_t(height - 1 - y) * size_t(width), width, &picture.At(0, y));
        return picture;
    }

    boost::shared_ptr<KX2::ImageFrame> MakeTexture(const std::string& name, int32_t width, int32_t height,
                                                   const std::vector<uint32_t>& pixels) {
        return SceneDrawing::MakeTexture(*m_Renderer, name, width, height, pixels);
    }
    static uint32_t PixelOf(KX2::ImageData& data, int32_t x, int32_t y) {
        // The data is locked before its pixel address is read and unlocked afterwards, once for
        // each pixel.
        data.Lock(true);
        const uint32_t pixel = *data.GetPixelAddress(x, y);
        data.Unlock();
        return pixel;
    }

    ScreenLog m_Log;
    std::vector<std::string> m_LayerLog;
    boost::shared_ptr<KX2::MessageSender> m_Sender = boost::make_shared<KX2::MessageSender>();
    boost::shared_ptr<KX2::GameWindow> m_Window;
    boost::shared_ptr<KX2::ImageManager> m_ImageManager;
    boost::shared_ptr<KX2::RendererOpenGL> m_Renderer;
};

}  // namespace KX2Test
