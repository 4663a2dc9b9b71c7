#pragma once
// The layer's shared state. Not for the engine.

#include <SDL.h>

#include <atomic>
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
WindowData* Find(HWND window);
WindowData* FindById(uint32_t id);
HWND ToHandle(uintptr_t value);
void Queue(const WindowData& window, UINT message, WPARAM wParam, LPARAM lParam);
void ClearKeys();
void ApplyCursor();
void FreeDrops();

// X11 helpers (Win32X11.cpp).
bool IsX11Driver();
unsigned long X11WindowOf(SDL_Window* window);
bool CreateX11Child(WindowData& window, unsigned long parent);
void DestroyX11Child(WindowData& window);
bool QueryX11Geometry(unsigned long x11Window, int& width, int& height);
bool X11ToRoot(unsigned long x11Window, int& x, int& y);
void CloseX11();

}  // namespace Win32Layer
