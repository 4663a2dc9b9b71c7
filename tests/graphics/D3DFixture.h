#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/framework/GameWindow.h"
#include "engine/framework/MessageSender.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/ImageData.h"
#include "engine/graphics/ImageFrame.h"
#include "engine/graphics/ImageManager.h"
#include "engine/graphics/RendererD3D.h"
#include "engine/graphics/iRenderTarget.h"
#include "platform/d3d9/D3D9Layer.h"
#include "platform/win32/Win32Layer.h"
#include "tests/graphics/D3DProbe.h"
#include "tests/graphics/SceneDrawing.h"
#include "tests/support/PictureCheck.h"
#include "tests/support/ScreenLog.h"

namespace KX2Test {

// The Direct3D renderer with a probe between it and its device.
class ProbedRendererD3D : public KX2::RendererD3D {
public:
    using RendererD3D::RendererD3D;

    // Puts the probe in front of the device, once.
    DeviceProbe& Probe() {
        if (!m_Probe && m_Device) {
            m_Probe = new DeviceProbe(m_Device);
            m_Device = m_Probe;
        }
        return *m_Probe;
    }
    IDirect3DDevice9* RealDevice() const { return m_Probe ? m_Probe->Real() : m_Device; }
    void SetSeparateAlphaBlending(bool on) { m_SeparateAlphaBlending = on; }
    void SetPresentEnabled(bool on) { m_PresentEnabled = on; }

private:
    DeviceProbe* m_Probe = nullptr;
};

// A headless window layer, a Direct3D layer over a table of adapters, and a
// renderer on a game window of our own.
class D3DFixture : public ::testing::Test, public SceneDrawing {
protected:
    typedef std::vector<std::pair<UINT, UINT>> Sizes;

    void SetUp() override { StartLayers(1024, 768, {MakeAdapter(1024, 768, {{800, 600}, {1024, 768}})}); }
    void TearDown() override {
        // Anything the device layer says is a call it refused.
        EXPECT_EQ(m_D3DLog, m_ExpectedD3DLog);
        m_Renderer.reset();
        m_Window.reset();
        m_ImageManager.reset();
        Win32Layer::Shutdown();
        Win32Layer::SetLogSink(nullptr);
        D3D9Layer::SetOptions(D3D9Layer::Options());
        D3D9Layer::SetLogSink(nullptr);
    }

    static D3D9Layer::Adapter MakeAdapter(UINT width, UINT height, const Sizes& modes) {
        D3D9Layer::Adapter adapter;
        adapter.desktopMode = {width, height, 60, D3DFMT_X8R8G8B8};
        for (const auto& size : modes) adapter.modes.push_back({size.first, size.second, 60, D3DFMT_X8R8G8B8});
        return adapter;
    }

    // Restarts both layers: a desktop of that size and these adapters.
    void StartLayers(int desktopWidth, int desktopHeight, const std::vector<D3D9Layer::Adapter>& adapters,
                     D3D9Layer::Options options = D3D9Layer::Options()) {
        m_Renderer.reset();
        m_Window.reset();
        Win32Layer::Shutdown();
        Win32Layer::SetLogSink([](Win32Layer::LogLevel, const std::string&) {});
        Win32Layer::Options windows;
        windows.headless = true;
        windows.headlessDesktopWidth = desktopWidth;
        windows.headlessDesktopHeight = desktopHeight;
        Win32Layer::Initialize(windows);
        options.headless = true;
        options.adapters = adapters;
        D3D9Layer::SetOptions(options);
        D3D9Layer::SetLogSink([this](D3D9Layer::LogLevel, const std::string& line) { m_D3DLog.push_back(line); });
    }

    // A game window of the game size and an initialized renderer on it; the
    // result of Initialize.
    int32_t MakeRenderer(int32_t gameWidth, int32_t gameHeight, bool fullscreen) {
        m_Renderer.reset();
        m_Window = KX2::GameWindow::Create("Game", gameWidth, gameHeight, nullptr, m_Sender);
        if (fullscreen) m_Window->SetFullscreenTo(true);
        m_ImageManager = boost::make_shared<KX2::ImageManager>(boost::weak_ptr<KX2::TaskManager>());
        m_Renderer = boost::make_shared<ProbedRendererD3D>(m_ImageManager, m_Window, m_Sender);
        return m_Renderer->Initialize();
    }

    KX2::Graphics& Main() { return *m_Renderer->GetMainGraphics(); }

    // One frame on the back buffer, drawn by `draw` on the main context,
    // presented; the frame that reached the screen.
    template <class Draw>
    Picture Frame(Draw draw) {
        KX2::Graphics& graphics = Main();
        graphics.BeginBatch();
        draw(graphics);
        EXPECT_TRUE(graphics.EndBatch());
        m_Renderer->Flip();
        return Presented();
    }

    Picture Presented() {
        D3D9Layer::Frame frame;
        if (!D3D9Layer::GetPresentedFrame(m_Renderer->RealDevice(), frame)) return Picture();
        Picture picture(int32_t(frame.width), int32_t(frame.height));
        picture.pixels = frame.pixels;
        return picture;
    }

    boost::shared_ptr<KX2::ImageFrame> MakeTexture(const std::string& name, int32_t width, int32_t height,
                                                   const std::vector<uint32_t>& pixels) {
        return SceneDrawing::MakeTexture(*m_Renderer, name, width, height, pixels);
    }

    boost::shared_ptr<KX2::MessageSender> m_Sender = boost::make_shared<KX2::MessageSender>();
    boost::shared_ptr<KX2::GameWindow> m_Window;
    boost::shared_ptr<KX2::ImageManager> m_ImageManager;
    boost::shared_ptr<ProbedRendererD3D> m_Renderer;
    std::vector<std::string> m_D3DLog;
    std::vector<std::string> m_ExpectedD3DLog;
};

}  // namespace KX2Test
