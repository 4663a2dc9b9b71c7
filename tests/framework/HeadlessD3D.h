#pragma once

#include <cstdint>
#include <string>

#include "engine/graphics/RendererD3D.h"
#include "platform/d3d9/D3D9Layer.h"
#include "platform/win32/Win32Layer.h"
#include "tests/support/PictureCheck.h"

namespace KX2Test {

// The Direct3D renderer whose device the test reads the presented frames of.
class ReadableRendererD3D : public KX2::RendererD3D {
public:
    using RendererD3D::RendererD3D;
    IDirect3DDevice9* GetDevice() const { return m_Device; }
};

// Headless window and Direct3D layers on a quiet 1024 x 768 desktop, drawn by
// the CPU stand-in.
inline void StartHeadlessD3D() {
    Win32Layer::SetLogSink([](Win32Layer::LogLevel, const std::string&) {});
    Win32Layer::Options windows;
    windows.headless = true;
    windows.headlessDesktopWidth = 1024;
    windows.headlessDesktopHeight = 768;
    Win32Layer::Initialize(windows);
    D3D9Layer::Options options;
    options.headless = true;
    D3D9Layer::Adapter adapter;
    adapter.desktopMode = {1024, 768, 60, D3DFMT_X8R8G8B8};
    adapter.modes.push_back({1024, 768, 60, D3DFMT_X8R8G8B8});
    options.adapters.push_back(adapter);
    D3D9Layer::SetOptions(options);
    D3D9Layer::SetLogSink([](D3D9Layer::LogLevel, const std::string&) {});
}

inline void StopHeadlessD3D() {
    Win32Layer::Shutdown();
    Win32Layer::SetLogSink(nullptr);
    D3D9Layer::SetOptions(D3D9Layer::Options());
    D3D9Layer::SetLogSink(nullptr);
}

// The frame that last reached the screen; empty when there is none.
inline Picture PresentedPicture(const ReadableRendererD3D& renderer) {
    D3D9Layer::Frame frame;
    if (!D3D9Layer::GetPresentedFrame(renderer.GetDevice(), frame)) return Picture();
    Picture picture(int32_t(frame.width), int32_t(frame.height));
    picture.pixels = frame.pixels;
    return picture;
}

}  // namespace KX2Test
