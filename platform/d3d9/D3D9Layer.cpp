/*
 * Holds the layer's process-wide settings and hooks (options, log sink, window resolver, present
 * and cursor handlers) in one mutex-guarded Globals, plus the free functions that use them.
 * Setters store under the lock; readers copy a value out through Snapshot and call it after the
 * lock is released, so a callback can call back into the setters without deadlocking.
 * Direct3DCreate9 checks the options and SDK version before making an Object, and a few helpers
 * cast an IDirect3DDevice9 to the layer's Device to reach its frame, cursor and state. Error codes
 * map to names and descriptions through a fixed table.
 */
#include "platform/d3d9/D3D9Layer.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "platform/d3d9/D3D9Internal.h"

namespace D3D9Layer {

namespace {

struct Globals {
    std::mutex mutex;
    Options options;
    LogSink sink;
    WindowResolver resolver;
    PresentHandler presentHandler;
    std::function<void(const Cursor&)> cursorHandler;
};

// A function-local static is built on first use and its setup is thread-safe, so no global
// constructor order matters.
Globals& State() {
    static Globals globals;
    return globals;
}

// A copy taken under the lock, so callbacks run without it.
template <class T>
T Snapshot(T Globals::*member) {
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().*member;
}

// A plain function with the entry point's signature, so GetCreateFunction can hand out its
// address.
IDirect3D9* CreateFunction(UINT sdkVersion) { return Direct3DCreate9(sdkVersion); }

}  // namespace

void SetOptions(const Options& options) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().options = options;
}

Options GetOptions() { return Snapshot(&Globals::options); }

// Desktop mode 1024x768 at 60 Hz, plus six modes from 640x480 to 1920x1080, all X8R8G8B8 at 60 Hz.
Adapter VirtualAdapter() {
    Adapter adapter;
    adapter.description = "Software rasterizer (virtual display)";
    adapter.desktopMode = {1024, 768, 60, D3DFMT_X8R8G8B8};
    for (auto size : {std::pair<UINT, UINT>{640, 480}, {800, 600}, {1024, 768}, {1280, 720}, {1280, 1024},
                      {1920, 1080}})
        adapter.modes.push_back({size.first, size.second, 60, D3DFMT_X8R8G8B8});
    return adapter;
}

// Adds one so display 0 becomes handle 1 and never yields a null handle; display 2 gives 3.
HMONITOR MonitorForDisplay(int index) {
    return reinterpret_cast<HMONITOR>(static_cast<uintptr_t>(index) + 1);
}

// Nothing is loaded; the result only reports the libraryAvailable option.
bool LoadLibrary() { return GetOptions().libraryAvailable; }

// Null unless both the library and the entry point are marked available.
Direct3DCreate9Function GetCreateFunction() {
    Options options = GetOptions();
    if (!options.libraryAvailable || !options.entryPointAvailable) return nullptr;
    return &CreateFunction;
}

void SetLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().sink = std::move(sink);
}

// Text longer than 1023 characters is cut off by vsnprintf. Without a sink, anything that is not a
// Warning is printed to stderr labelled "error".
void Log(LogLevel level, const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    LogSink sink = Snapshot(&Globals::sink);
    if (sink) {
        sink(level, text);
        return;
    }
    std::fprintf(stderr, "d3d9: %s: %s\n", level == LogLevel::Warning ? "warning" : "error", text);
}

HRESULT Unsupported(const char* call, const char* what, HRESULT result) {
    Log(LogLevel::Warning, "%s: %s is not supported", call, what);
    return result;
}

HRESULT Invalid(const char* call, const char* why) {
    Log(LogLevel::Error, "%s: %s", call, why);
    return D3DERR_INVALIDCALL;
}

void SetWindowResolver(WindowResolver resolver) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().resolver = std::move(resolver);
}

SDL_Window* ResolveWindow(HWND window) {
    WindowResolver resolver = Snapshot(&Globals::resolver);
    return resolver && window ? resolver(window) : nullptr;
}

void SetPresentHandler(PresentHandler handler) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().presentHandler = std::move(handler);
}

// False when no handler is set; otherwise whatever the handler returns about taking the frame.
bool HandOverFrame(HWND window, const PixelBuffer& buffer) {
    PresentHandler handler = Snapshot(&Globals::presentHandler);
    return handler && handler(window, buffer.bits, buffer.width, buffer.height, buffer.pitch);
}

void SetCursorHandler(std::function<void(const Cursor&)> handler) {
    std::lock_guard<std::mutex> lock(State().mutex);
    State().cursorHandler = std::move(handler);
}

void NotifyCursor(const Cursor& cursor) {
    std::function<void(const Cursor&)> handler = Snapshot(&Globals::cursorHandler);
    if (handler) handler(cursor);
}

bool IsColorFormat(D3DFORMAT format) { return format == D3DFMT_A8R8G8B8 || format == D3DFMT_X8R8G8B8; }

// For example, state 1 becomes 8193, then 8257, then 1082269761.
uint64_t NextScramble(uint64_t& state) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return state;
}

// dynamic_cast gives null for a null pointer or a device this layer did not create, so the helpers
// below give false, 0 or nothing for those.
static Device* AsDevice(IDirect3DDevice9* device) { return dynamic_cast<Device*>(device); }

bool GetPresentedFrame(IDirect3DDevice9* device, Frame& frame) {
    Device* d = AsDevice(device);
    return d && d->CopyFrame(frame);
}

bool GetCursor(IDirect3DDevice9* device, Cursor& cursor) {
    Device* d = AsDevice(device);
    return d && d->CopyCursor(cursor);
}

void LoseDevice(IDirect3DDevice9* device) {
    if (Device* d = AsDevice(device)) d->SetState(DeviceState::Lost);
}

void AllowReset(IDirect3DDevice9* device) {
    if (Device* d = AsDevice(device)) d->SetState(DeviceState::NotReset);
}

int LiveDefaultPoolObjects(IDirect3DDevice9* device) {
    Device* d = AsDevice(device);
    return d ? d->LiveDefaultObjects() : 0;
}

}  // namespace D3D9Layer

// The createFails option wins before the version is checked. A mismatched version is logged and
// gives null, and a new Object starts with one reference for the caller.
IDirect3D9* Direct3DCreate9(UINT SDKVersion) {
    D3D9Layer::Options options = D3D9Layer::GetOptions();
    if (options.createFails) return nullptr;
    if (SDKVersion != D3D_SDK_VERSION) {
        D3D9Layer::Log(D3D9Layer::LogLevel::Error, "Direct3DCreate9: SDK version %u, expected %u", SDKVersion,
                       D3D_SDK_VERSION);
        return nullptr;
    }
    return new D3D9Layer::Object(options);
}

namespace {

struct ErrorText {
    HRESULT code;
    const char* name;
    const char* description;
};

const ErrorText kErrors[] = {
    {D3D_OK, "S_OK", "The call succeeded."},
    {S_FALSE, "S_FALSE", "The call succeeded with a false result."},
    {E_FAIL, "E_FAIL", "An undetermined error occurred."},
    {E_NOTIMPL, "E_NOTIMPL", "The function is not implemented."},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY", "Out of memory."},
    {E_INVALIDARG, "E_INVALIDARG", "An invalid parameter was passed."},
    {D3DERR_WRONGTEXTUREFORMAT, "D3DERR_WRONGTEXTUREFORMAT", "The pixel format of the texture is invalid."},
    {D3DERR_UNSUPPORTEDCOLOROPERATION, "D3DERR_UNSUPPORTEDCOLOROPERATION", "The colour operation is not supported."},
    {D3DERR_UNSUPPORTEDALPHAOPERATION, "D3DERR_UNSUPPORTEDALPHAOPERATION", "The alpha operation is not supported."},
    {D3DERR_UNSUPPORTEDTEXTUREFILTER, "D3DERR_UNSUPPORTEDTEXTUREFILTER", "The texture filter is not supported."},
    {D3DERR_DRIVERINTERNALERROR, "D3DERR_DRIVERINTERNALERROR", "Internal driver error."},
    {D3DERR_NOTFOUND, "D3DERR_NOTFOUND", "The requested item was not found."},
    {D3DERR_MOREDATA, "D3DERR_MOREDATA", "There is more data than the buffer can hold."},
    {D3DERR_DEVICELOST, "D3DERR_DEVICELOST", "The device has been lost but cannot be reset at this time."},
    {D3DERR_DEVICENOTRESET, "D3DERR_DEVICENOTRESET", "The device has been lost but can be reset at this time."},
    {D3DERR_NOTAVAILABLE, "D3DERR_NOTAVAILABLE", "This device does not support the queried technique."},
    {D3DERR_OUTOFVIDEOMEMORY, "D3DERR_OUTOFVIDEOMEMORY", "Out of video memory."},
    {D3DERR_INVALIDDEVICE, "D3DERR_INVALIDDEVICE", "The requested device type is not valid."},
    {D3DERR_INVALIDCALL, "D3DERR_INVALIDCALL", "Invalid call."},
    {D3DERR_WASSTILLDRAWING, "D3DERR_WASSTILLDRAWING", "The device was still drawing."},
};

// Linear search of kErrors that returns the first entry with an equal code, or null when none
// matches.
const ErrorText* FindError(HRESULT hr) {
    for (const ErrorText& e : kErrors)
        if (e.code == hr) return &e;
    return nullptr;
}

}  // namespace

// Codes not in kErrors give "Unknown".
const char* DXGetErrorString9(HRESULT hr) {
    const ErrorText* e = FindError(hr);
    return e ? e->name : "Unknown";
}

// Codes not in kErrors give "n/a".
const char* DXGetErrorDescription9(HRESULT hr) {
    const ErrorText* e = FindError(hr);
    return e ? e->description : "n/a";
}
