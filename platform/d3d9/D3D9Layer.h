#pragma once
// Controls of the Direct3D 9 stand-in that the real runtime does not have: the
// adapter table, strict options for tests, the log sink, window hookup, the
// device-loss hook and access to the last presented frame.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/d3d9/D3D9.h"
#include "platform/d3d9/Rasterizer.h"

struct SDL_Window;

namespace D3D9Layer {

struct Adapter {
    std::string description = "Software rasterizer";
    std::string driver = "kx2d3d9.so";
    std::string deviceName = "DISPLAY1";
    WORD driverVersion[4] = {9, 0, 0, 1};  // high word of the high part first
    DWORD vendorId = 0x1AF4;
    DWORD deviceId = 0x0D39;
    D3DDISPLAYMODE desktopMode = {1024, 768, 60, D3DFMT_X8R8G8B8};
    std::vector<D3DDISPLAYMODE> modes;  // every format; duplicates for refresh rates are kept
    HMONITOR monitor = nullptr;         // nullptr: MonitorForDisplay(index)
    DWORD maxTextureWidth = 4096;
    DWORD maxTextureHeight = 4096;
    bool powerOfTwoOnly = false;
    bool squareOnly = false;
    bool separateAlphaBlend = true;
    bool blendOp = true;
    bool hardwareTransform = true;
    bool capsFail = false;            // GetDeviceCaps fails
    bool displayModeFail = false;     // GetAdapterDisplayMode fails
    bool renderTargetFormat = true;   // CheckDeviceFormat accepts A8R8G8B8 render-target textures
    bool createDeviceFails = false;
};

struct Options {
    // Stand-ins for loading "d3d9.dll", finding "Direct3DCreate9" and calling it.
    bool libraryAvailable = true;
    bool entryPointAvailable = true;
    bool createFails = false;
    // Adapters of new IDirect3D9 objects. Empty: SDL2's displays, or one virtual
    // adapter (VirtualAdapter) when headless or when SDL2 has no video.
    std::vector<Adapter> adapters;
    bool headless = false;
    // No adapter at all, as on a machine without a display driver.
    bool noAdapters = false;
    // Strict options, off by default.
    UINT extraPitchBytes = 0;            // rows wider than width x 4 bytes
    bool scrambleNewSurfaces = false;    // undefined content in new default-pool surfaces
    bool scrambleAfterPresent = false;   // undefined back-buffer content after a present
    uint64_t videoMemoryBytes = 256u << 20;  // default-pool budget
    // How devices rasterize (threads, vector kernels); the pixels are the same either way.
    RasterPaths raster;
};

// Options for IDirect3D9 objects created from now on.
void SetOptions(const Options& options);
Options GetOptions();
Adapter VirtualAdapter();

// The handle GetAdapterMonitor gives for display `index` unless the table sets one.
HMONITOR MonitorForDisplay(int index);

bool LoadLibrary();  // false when Options::libraryAvailable is false
Direct3DCreate9Function GetCreateFunction();  // null when the entry point is "missing"

enum class LogLevel { Warning, Error };
using LogSink = std::function<void(LogLevel, const std::string&)>;
// Every warning and error of the layer; null restores the default (stderr).
void SetLogSink(LogSink sink);

// Finds the SDL window behind a window handle; without one, frames are
// presented to memory only.
using WindowResolver = std::function<SDL_Window*(HWND)>;
void SetWindowResolver(WindowResolver resolver);

// Takes frames over from Present (a host that shows them on a thread of its
// own): it gets the target window and the back buffer (A8R8G8B8, `pitch`
// pixels a row) instead of the layer drawing to the window on the calling
// thread. A handler that gives false leaves the frame to the layer.
using PresentHandler = std::function<bool(HWND window, const uint32_t* pixels, int width, int height, int pitch)>;
void SetPresentHandler(PresentHandler handler);

struct Frame {
    UINT width = 0;
    UINT height = 0;
    std::vector<uint32_t> pixels;  // A8R8G8B8, rows packed
    uint64_t presentCount = 0;
};
// The last frame presented by `device` (headless devices keep every frame).
bool GetPresentedFrame(IDirect3DDevice9* device, Frame& frame);

struct Cursor {
    UINT hotSpotX = 0;
    UINT hotSpotY = 0;
    UINT width = 0;
    UINT height = 0;
    std::vector<uint32_t> pixels;
    bool visible = false;
};
bool GetCursor(IDirect3DDevice9* device, Cursor& cursor);
// Called whenever the cursor image or its visibility changes (for the window
// layer to show it on the main thread).
void SetCursorHandler(std::function<void(const Cursor&)> handler);

// Device loss for tests: Lose makes TestCooperativeLevel and Present report
// D3DERR_DEVICELOST; AllowReset moves a lost device on to D3DERR_DEVICENOTRESET.
void LoseDevice(IDirect3DDevice9* device);
void AllowReset(IDirect3DDevice9* device);

// Live default-pool objects of a device (what makes Reset fail).
int LiveDefaultPoolObjects(IDirect3DDevice9* device);

}  // namespace D3D9Layer
