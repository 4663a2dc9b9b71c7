#pragma once
// The layer's shared state. Not for the engine.

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/Win32Layer.h"

namespace Win32Layer {

struct WindowData {
    uintptr_t handle = 0;
    uint32_t id = 0;  // SDL's window id, or our own while headless
    WNDPROC proc = nullptr;
    std::string className;
    UINT classStyle = 0;
    HCURSOR classCursor = nullptr;
    DWORD style = 0;
    uintptr_t parent = 0;
    SDL_Window* sdl = nullptr;
    unsigned long x11 = 0;  // our X11 child, or the foreign window
    bool ownX11 = false;
    void* sdlDisplay = nullptr;  // SDL's X11 connection, for our child windows
    bool foreign = false;
    int x = 0, y = 0, width = 0, height = 0;
    bool visible = false;
    bool minimized = false;
    bool acceptFiles = false;
    bool trackLeave = false;
    int mouseX = 0, mouseY = 0;
    std::vector<std::string> dropFiles;
    uintptr_t dc = 0;            // GetDC's handle, made at the first call
    unsigned long glVisual = 0;  // the pixel format the window was made with; 0: no OpenGL
    int pixelFormat = 0;         // set by SetPixelFormat
    unsigned long colormap = 0;  // of our X11 child made with an OpenGL visual
};

struct GLContextData {
    SDL_GLContext context = nullptr;
    int pixelFormat = 0;     // of the window it was made for; it draws on windows of this format
    uintptr_t drawable = 0;  // the window it is current on; 0 when that window is gone
    std::thread::id current;  // the thread it is current on; none when idle
};

struct DropData {
    std::vector<std::string> files;
    POINT point;
    bool inside;
};

struct ClassData {
    std::string name;
    WNDCLASSEXA description;
    ATOM atom;
};

struct LayerState {
    std::recursive_mutex mutex;
    bool running = false;
    bool headless = true;
    bool startedVideo = false;
    // Why the last start failed; no implicit start is tried while it is set.
    std::string startError;
    std::thread::id thread;
    Options options;
    std::map<uintptr_t, std::unique_ptr<WindowData>> windows;
    uintptr_t nextHandle = 0x100;
    uint32_t nextHeadlessId = 1;
    std::vector<ClassData> classes;
    ATOM nextAtom = 0xC000;
    std::deque<MSG> queue;
    std::vector<std::function<void()>> deferred;
    uintptr_t capture = 0;
    WPARAM buttons = 0;  // MK_ bits of the mouse buttons held
    POINT cursor = {0, 0};
    int desktopWidth = 0, desktopHeight = 0;
    std::set<DropData*> drops;
    void* display = nullptr;  // our own X11 connection
    bool sessionNoticeLogged = false;
    HCURSOR currentCursor = nullptr;
    int showCount = 0;
    SDL_Cursor* systemCursors[SDL_NUM_SYSTEM_CURSORS] = {};
    std::map<uintptr_t, GLContextData> contexts;
    // Window formats already chosen, so that a shallower depth buffer is
    // logged once.
    std::map<std::string, unsigned long> chosenVisuals;
};

LayerState& State();
// Key state by virtual key; written on the layer's thread, read anywhere.
std::atomic<uint8_t>* KeyTable();

void Log(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));
// Starts the layer with default options when nothing started it yet.
void EnsureRunning();
bool OnLayerThread();
// Runs `call` now on the layer's thread; from any other thread at the next pump.
void OnLayer(std::function<void()> call);
// Runs `call` on the layer's thread and waits for it; false when the layer
// stopped before running it. The caller must not hold the layer's mutex.
bool OnLayerAndWait(const char* name, std::function<void()> call);
WindowData* Find(HWND window);
WindowData* FindById(uint32_t id);
HWND ToHandle(uintptr_t value);
void Queue(const WindowData& window, UINT message, WPARAM wParam, LPARAM lParam);
void ClearKeys();
void ApplyCursor();
void FreeDrops();

// Tries `attempt` again for a while when it fails and a display is named: a
// busy X server refuses connections for a moment.
template <class Attempt>
bool WhileDisplayBusy(Attempt attempt) {
    const char* display = std::getenv("DISPLAY");
    const int tries = display != nullptr && display[0] != '\0' ? 25 : 1;
    for (int i = 0; i < tries; ++i) {
        if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (attempt()) return true;
    }
    return false;
}

// X11 helpers (Win32X11.cpp).
bool IsX11Driver();
unsigned long X11WindowOf(SDL_Window* window);
// Takes a top-level window off the screen on SDL's own connection, at once.
void WithdrawX11Window(SDL_Window* window);
// `glVisual`: the GLX visual of an OpenGL window; 0 for a plain one.
bool CreateX11Child(WindowData& window, unsigned long parent, unsigned long glVisual);
// Moves our child window into another X11 window, at its place.
void ReparentX11Child(WindowData& window, unsigned long parent);
void DestroyX11Child(WindowData& window);
bool QueryX11Geometry(unsigned long x11Window, int& width, int& height);
bool X11ToRoot(unsigned long x11Window, int& x, int& y);
void CloseX11();
// Our own X11 connection (a Display*), opened at the first use; null when
// there is no X display.
void* OwnX11Display();

// A lost display (Win32X11Loss.cpp) and X errors (Win32X11Errors.cpp).
// Installed before SDL opens its connections, so that none of them can end
// the process: SDL passes on the errors it does not expect to the handler it
// found.
void InstallX11ErrorHandling();
void InstallX11ErrorHandler();
// Marks GLX work on this thread (a context current on it counts too): a
// display lost meanwhile holds the thread rather than returning into GLX,
// which takes the answers it waits for as given.
class GLXCall {
public:
    GLXCall();
    ~GLXCall();
    GLXCall(const GLXCall&) = delete;
    GLXCall& operator=(const GLXCall&) = delete;
};
// SDL's main connection, once it has a window to show it by.
void AdoptSdlConnection(SDL_Window* window);
// Forgets SDL's connection, then stops SDL video when `quit`.
void QuitSdlVideo(bool quit);
// Makes the window's SDL (and X11) window anew with an OpenGL visual, keeping
// its handle, place, size, title and visibility; its child windows move over.
// On the layer's thread, under the layer's mutex (Win32Window.cpp).
bool RemakeWithGLVisual(WindowData& window, unsigned long visual);

// OpenGL (Win32GL.cpp).
struct GLFormat {
    bool doubleBuffer = true;
    int colorBits = 24;
    int alphaBits = 0;
    int depthBits = 32;
    int stencilBits = 0;
};
// The GLX visual of the best window format for `format` on our X11
// connection; 0 when there is none. Takes the layer's mutex.
unsigned long ChooseGLVisual(const GLFormat& format);
// Contexts current on the window let go of it (on this thread, of the
// context too); they outlive it, as on Windows.
void DetachGLContexts(uintptr_t window);
// Every context, when the layer stops.
void DeleteGLContexts();

}  // namespace Win32Layer
