/*
 * Emulates the Win32 window and message calls on SDL, or on plain records when headless, with
 * every window kept as a WindowData in State().windows under a handle taken from
 * State().nextHandle. Work that must run on the layer's thread is queued with OnLayer or
 * OnLayerAndWait and runs in Pump, which PeekMessageA calls on that thread before it reads the
 * shared message queue. SDL events become queued messages through TranslateEvent, and window
 * procedures are always called with the state mutex released, so they may call back into the
 * layer. Cursors are fixed handles mapped to SDL system cursors that are made lazily, and file
 * drops are DropData objects checked against State().drops before any use.
 */
#include <strings.h>

#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>

#include "platform/win32/Win32Internal.h"
#include "platform/win32base/LayerLog.h"

namespace Win32Layer {

// A function-local static, so it is built on first use from any thread; every field is guarded by
// its recursive mutex unless a comment says otherwise.
LayerState& State() {
    static LayerState state;
    return state;
}

// One byte per virtual key (0 to 255), non-zero while the key is down; the entries are atomics so
// GetKeyState can read them from any thread without the state mutex.
std::atomic<uint8_t>* KeyTable() {
    static std::atomic<uint8_t> keys[256];
    return keys;
}

namespace {

// Per thread, so GetLastFailure reports the failure of a call made on the calling thread only.
thread_local std::string t_LastFailure;

Win32Base::LayerLog<LogLevel>& TheLog() {
    static Win32Base::LayerLog<LogLevel> log("win32 layer");
    return log;
}

}  // namespace

// Every non-Info line also becomes the calling thread's last failure, so Info lines never hide why
// an earlier call failed.
void Log(LogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = TheLog().Format(format, args);
    va_end(args);
    if (level != LogLevel::Info) t_LastFailure = text;
    TheLog().Write(level, text);
}

std::string GetLastFailure() { return t_LastFailure; }

void SetLogSink(LogSink sink) { TheLog().SetSink(std::move(sink)); }

namespace {

// The desktop window is a handle of its own that no window record backs.
constexpr uintptr_t kDesktopHandle = 0x10;
constexpr uintptr_t kCursorBase = 0x7C00;

// Falls back to the headless option sizes both when headless and when SDL cannot report display
// 0's desktop mode.
void RefreshDesktopSize() {
    LayerState& state = State();
    SDL_DisplayMode mode;
    if (!state.headless && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
        state.desktopWidth = mode.w;
        state.desktopHeight = mode.h;
    } else {
        state.desktopWidth = state.options.headlessDesktopWidth;
        state.desktopHeight = state.options.headlessDesktopHeight;
    }
}

// The queue is swapped out under the lock and run without it, so a deferred call may queue more
// work; that work waits for the next pump.
void RunDeferred() {
    std::vector<std::function<void()>> calls;
    {
        std::lock_guard<std::recursive_mutex> lock(State().mutex);
        calls.swap(State().deferred);
    }
    for (auto& call : calls) call();
}

void RefreshCursorPosition() {
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    State().cursor = POINT{x, y};
}

// Deferred calls run even when headless or after the display is lost, so queued work and
// OnLayerAndWait waiters are not left pending; only the SDL part stops.
void Pump() {
    RunDeferred();
    if (State().headless || IsDisplayLost()) return;
    RefreshCursorPosition();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        TranslateEvent(event);
        // SDL hands the dropped text to the caller, who must free it; TranslateEvent has copied
        // what it needs by then.
        if (event.type == SDL_DROPFILE || event.type == SDL_DROPTEXT) SDL_free(event.drop.file);
    }
}

// Names compare without regard to case, so "Main" and "MAIN" are one class.
const ClassData* FindClass(LPCSTR name) {
    for (const ClassData& data : State().classes)
        if (strcasecmp(data.name.c_str(), name) == 0) return &data;
    return nullptr;
}

// A null window matches every message, and a filter of 0 and 0 matches every message number;
// otherwise the range is inclusive.
bool MessageMatches(const MSG& message, HWND window, UINT filterMin, UINT filterMax) {
    if (window && message.hwnd != window) return false;
    if (filterMin == 0 && filterMax == 0) return true;
    return message.message >= filterMin && message.message <= filterMax;
}

// Decodes UTF-16 into UTF-8. A valid surrogate pair such as 0xD83D 0xDE00 gives ((0x3D << 10) +
// 0x200) + 0x10000 = 0x1F600, written as four bytes; a lone surrogate becomes U+FFFD; U+00E9 takes
// the two-byte branch as 0xC3 0xA9. A null pointer gives an empty string.
std::string Utf16ToUtf8(const WCHAR* text) {
    std::string out;
    for (; text && *text; ++text) {
        uint32_t c = *text;
        if (c >= 0xD800 && c <= 0xDBFF && text[1] >= 0xDC00 && text[1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[1] - 0xDC00);
            ++text;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// `glVisual`: the GLX visual of an OpenGL window; 0 for a plain one.
bool CreateSdlWindow(WindowData& window, const char* title, unsigned long glVisual) {
    // A child is only made for a WS_CHILD window with a parent; a WS_CHILD style without a parent
    // is made as a top-level SDL window.
    LayerState& state = State();
    const bool child = (window.style & WS_CHILD) && window.parent != 0;
    if (child) {
        WindowData* parent = Find(ToHandle(window.parent));
        const unsigned long parentX11 =
            parent ? (parent->foreign ? parent->x11 : X11WindowOf(parent->sdl)) : 0;
        if (!IsX11Driver() || parentX11 == 0) {
            Log(LogLevel::Warning, "CreateWindowExA: child windows need an X11 parent window");
            return false;
        }
        if (!CreateX11Child(window, parentX11, glVisual)) return false;
    } else {
        Uint32 flags = SDL_WINDOW_HIDDEN;
        int x = window.x, y = window.y;
        // A WS_POPUP window fills the desktop at 0,0, and the record takes the desktop size so
        // that WM_CREATE and GetClientRect report it before SDL reports back.
        if (window.style & WS_POPUP) {
            flags |= SDL_WINDOW_FULLSCREEN_DESKTOP | SDL_WINDOW_BORDERLESS;
            x = y = 0;
            window.width = state.desktopWidth;
            window.height = state.desktopHeight;
        }
        if (glVisual) {
            const GLXCall glx;
            // X11 fixes the pixel format when the window is made.
            SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, std::to_string(glVisual).c_str());
            window.sdl = SDL_CreateWindow(title, x, y, window.width, window.height, flags | SDL_WINDOW_OPENGL);
            // The hint is reset straight away so that later plain windows are not made with this
            // visual.
            SDL_ResetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID);
            // glVisual is recorded only when SDL succeeded; RemakeWithGLVisual checks it to learn
            // whether the requested visual was applied.
            if (window.sdl) window.glVisual = glVisual;
        } else {
            window.sdl = SDL_CreateWindow(title, x, y, window.width, window.height, flags);
        }
        if (!window.sdl) {
            Log(LogLevel::Warning, "CreateWindowExA: SDL cannot create the window: %s", SDL_GetError());
            return false;
        }
    }
    // Both paths end here with window.sdl set, so the connection SDL uses for the window comes
    // under the layer's lost-display handling.
    AdoptSdlConnection(window.sdl);
    window.id = SDL_GetWindowID(window.sdl);
    // The size is read back because SDL or the display may change it, for example for a
    // full-screen window; the position is read only for top-level windows, since a child's
    // position is relative to its parent.
    SDL_GetWindowSize(window.sdl, &window.width, &window.height);
    if (!child) SDL_GetWindowPosition(window.sdl, &window.x, &window.y);
    return true;
}

void DestroySdlWindow(WindowData& window) {
    // After the loss no SDL or X call is made: the record just drops its pointers, and the GL
    // contexts and X11 child are left alone.
    if (IsDisplayLost()) {
        // The server took the windows with it; SDL would wait for its answer.
        window.sdl = nullptr;
        window.x11 = 0;
        window.ownX11 = false;
        return;
    }
    // Contexts are detached before SDL destroys the window they draw into.
    DetachGLContexts(window.handle);
    // SDL leaves full screen first and waits up to 100 ms for a mapped window
    // to change size, which it never does without a window manager; a window
    // already off the screen is left at once.
    if (window.sdl && (SDL_GetWindowFlags(window.sdl) & SDL_WINDOW_FULLSCREEN) && IsX11Driver())
        WithdrawX11Window(window.sdl);
    if (window.sdl) SDL_DestroyWindow(window.sdl);
    window.sdl = nullptr;
    DestroyX11Child(window);
}

// SDL's window calls belong to the layer's thread; by the time the call runs
// the window may be gone or have no SDL window, or the display may be lost
// (then SDL would wait for the server's answer, showing and hiding).
void OnSdlWindow(uintptr_t handle, std::function<void(SDL_Window*)> call) {
    // The handle is captured by value and looked up again when the call runs, so a window
    // destroyed meanwhile is skipped instead of being used through a dangling pointer.
    OnLayer([handle, call] {
        if (IsDisplayLost()) return;
        std::lock_guard<std::recursive_mutex> lock(State().mutex);
        WindowData* target = Find(ToHandle(handle));
        if (target && target->sdl) call(target->sdl);
    });
}

}  // namespace

// Replaces a window's SDL window with one made for `visual` while keeping its handle and record,
// since X11 fixes a window's visual when it is created. Gives false for foreign windows, windows
// without SDL, or when the new window cannot be made with exactly that visual; the old window is
// then untouched.
bool RemakeWithGLVisual(WindowData& window, unsigned long visual) {
    if (!window.sdl || window.foreign) return false;
    const std::string title = SDL_GetWindowTitle(window.sdl);
    // The same record without its SDL and X11 windows.
    WindowData made = window;
    made.sdl = nullptr;
    made.x11 = 0;
    made.ownX11 = false;
    made.sdlDisplay = nullptr;
    made.colormap = 0;
    made.glVisual = 0;
    if (!CreateSdlWindow(made, title.c_str(), visual) || made.glVisual != visual) {
        DestroySdlWindow(made);
        return false;
    }
    const unsigned long madeX11 = made.x11 ? made.x11 : X11WindowOf(made.sdl);
    // Child windows with their own X11 window are moved under the new parent window before the old
    // one is destroyed; destroying it first would take the children with it.
    for (auto& entry : State().windows) {
        WindowData& child = *entry.second;
        if (child.parent == window.handle && child.ownX11) ReparentX11Child(child, madeX11);
    }
    // After the swap, `made` holds the old SDL window, which is destroyed; the map entry still
    // points to the same record, which now holds the new window.
    std::swap(window, made);
    DestroySdlWindow(made);
    // New SDL windows are made hidden, so a window that was visible is shown again.
    if (window.visible) SDL_ShowWindow(window.sdl);
    return true;
}

HWND ToHandle(uintptr_t value) { return reinterpret_cast<HWND>(value); }

WindowData* Find(HWND window) {
    LayerState& state = State();
    auto it = state.windows.find(reinterpret_cast<uintptr_t>(window));
    return it == state.windows.end() ? nullptr : it->second.get();
}

// Id 0 never matches, and foreign records are skipped, so an SDL event is never routed to a
// foreign handle.
WindowData* FindById(uint32_t id) {
    if (id == 0) return nullptr;
    for (auto& entry : State().windows)
        if (entry.second->id == id && !entry.second->foreign) return entry.second.get();
    return nullptr;
}

// The layer starts itself only when it is not running and no start has failed since the last
// Initialize or Shutdown, so a failing display is not retried on every call. The lock is released
// first because Initialize takes it again.
void EnsureRunning() {
    bool tryStart;
    {
        std::lock_guard<std::recursive_mutex> lock(State().mutex);
        tryStart = !State().running && State().startError.empty();
    }
    if (tryStart) Initialize();
}

bool OnLayerThread() {
    LayerState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    return state.running && state.thread == std::this_thread::get_id();
}

// On the layer thread the call runs at once; elsewhere it waits for the next Pump, and Shutdown
// drops it unrun.
void OnLayer(std::function<void()> call) {
    if (OnLayerThread()) {
        call();
        return;
    }
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    State().deferred.push_back(std::move(call));
}

bool OnLayerAndWait(const char* name, std::function<void()> call) {
    if (OnLayerThread()) {
        call();
        return true;
    }
    // A call dropped unrun (the layer shut down) breaks the promise.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    {
        std::lock_guard<std::recursive_mutex> lock(State().mutex);
        if (!State().running) return false;
        State().deferred.push_back([call, done = std::move(done)] {
            call();
            done->set_value();
        });
    }
    // Waits without limit, logging a warning every 5 seconds while the layer's thread does not
    // pump.
    while (finished.wait_for(std::chrono::seconds(5)) == std::future_status::timeout)
        Log(LogLevel::Warning, "%s: still waiting for the layer's thread to pump its messages", name);
    try {
        finished.get();
        return true;
    } catch (const std::future_error&) {
        return false;
    }
}

// Takes no lock of its own; the message is stamped with SDL's tick count and the last cursor
// position the pump saw.
void Queue(const WindowData& window, UINT message, WPARAM wParam, LPARAM lParam) {
    LayerState& state = State();
    MSG msg{ToHandle(window.handle), message, wParam, lParam, static_cast<DWORD>(SDL_GetTicks()), state.cursor};
    state.queue.push_back(msg);
}

void ClearKeys() {
    for (int vk = 0; vk < 256; ++vk) KeyTable()[vk].store(0);
}

namespace {

std::string DisplayName() {
    const char* display = std::getenv("DISPLAY");
    // Quoted when set, so an empty DISPLAY and an unset one give the same text.
    return display != nullptr && display[0] != '\0' ? std::string("\"") + display + "\"" : "(DISPLAY is not set)";
}

// SDL falls back to drivers that show nothing when no display answers; those
// count only when SDL_VIDEODRIVER asks for them.
bool IsInvisibleDriverChosenBySdl() {
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = std::getenv("SDL_VIDEODRIVER");
    // When SDL_VIDEODRIVER names a driver, whatever SDL started counts as chosen, including the
    // invisible ones.
    if (driver == nullptr || (asked != nullptr && asked[0] != '\0')) return false;
    return std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0;
}

bool TryStartVideo(std::string& error) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        error = "cannot open display " + DisplayName() + ": " + SDL_GetError();
        return false;
    }
    // SDL video is stopped again before failing, so a later start begins from scratch.
    if (IsInvisibleDriverChosenBySdl()) {
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        error = "cannot open display " + DisplayName() + ": no X11 or Wayland display answers";
        return false;
    }
    // SDL asks the server for the display modes on first use and keeps them.
    // Asked here, a game thread reading them later (the Direct3D adapters)
    // never waits inside Xlib, where a display lost meanwhile keeps it for good.
    for (int i = 0; i < SDL_GetNumVideoDisplays(); ++i) SDL_GetNumDisplayModes(i);
    return true;
}

// Starts SDL video unless it runs already; false with the reason otherwise.
bool StartVideo(bool& started, std::string& error) {
    started = false;
    // SDL video started by someone else counts as running, but `started` stays false, so Shutdown
    // leaves it up.
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    started = WhileDisplayBusy([&] { return TryStartVideo(error); });
    return started;
}

}  // namespace

// The whole start runs under the state mutex, so a concurrent EnsureRunning waits for its result.
// On failure nothing but startError and startedVideo is changed, and the options are stored only
// once the start has succeeded.
bool Initialize(const Options& options, std::string* error) {
    LayerState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    if (state.running) return false;
    state.startError.clear();
    state.startedVideo = false;
    // The X error handlers go in before SDL opens its connections, so those come under them from
    // the start.
    if (!options.headless) InstallX11ErrorHandling();
    if (!options.headless && !StartVideo(state.startedVideo, state.startError)) {
        // A caller that asks for the reason reports it itself.
        if (error != nullptr) *error = state.startError;
        else Log(LogLevel::Error, "%s", state.startError.c_str());
        return false;
    }
    state.running = true;
    state.thread = std::this_thread::get_id();
    state.options = options;
    state.headless = options.headless;
    if (!state.headless) {
        // A click that focuses a window is also delivered as a click; dropped files are enabled,
        // and text input starts so that key presses come with their text.
        SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
        SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
        SDL_StartTextInput();
    }
    RefreshDesktopSize();
    return true;
}

// startError is cleared even when not running, so the next call may start the layer again.
void Shutdown() {
    LayerState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    state.startError.clear();
    if (!state.running) return;
    // Windows go first, so their GL contexts are detached before DeleteGLContexts runs.
    for (auto& entry : state.windows) DestroySdlWindow(*entry.second);
    state.windows.clear();
    // Without a display SDL's calls might wait for a server that is gone:
    // what SDL made is forgotten instead, and SDL video stays up.
    const bool lost = IsDisplayLost();
    if (lost) {
        // After the loss, SDL's contexts and cursors are forgotten by emptying their slots, so the
        // steps below find nothing of them to free.
        state.contexts.clear();
        for (SDL_Cursor*& cursor : state.systemCursors) cursor = nullptr;
    }
    DeleteGLContexts();
    state.chosenVisuals.clear();
    state.classes.clear();
    state.queue.clear();
    state.deferred.clear();
    FreeDrops();
    for (SDL_Cursor*& cursor : state.systemCursors) {
        if (cursor) SDL_FreeCursor(cursor);
        cursor = nullptr;
    }
    CloseX11();
    // SDL video is stopped only if the layer started it and the display still answers.
    QuitSdlVideo(state.startedVideo && !lost);
    state.running = false;
    // headless is set so that calls made before the next start take no SDL path; the cursor,
    // capture, key and show-count state returns to its start values.
    state.headless = true;
    state.startedVideo = false;
    state.capture = 0;
    state.buttons = 0;
    state.cursor = POINT{0, 0};
    state.currentCursor = nullptr;
    state.showCount = 0;
    state.sessionNoticeLogged = false;
    ClearKeys();
}

bool IsRunning() {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    return State().running;
}

// May start the layer with default options, so the answer describes the running layer.
bool IsHeadless() {
    EnsureRunning();
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    return State().headless;
}

HWND ForeignWindowHandle(unsigned long x11Window) {
    EnsureRunning();
    LayerState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    int width = 0, height = 0;
    // Foreign handles exist only under X11 with a display; the geometry query also checks that the
    // window exists.
    if (state.headless || !IsX11Driver() || !QueryX11Geometry(x11Window, width, height)) {
        Log(LogLevel::Warning, "ForeignWindowHandle: no X11 window 0x%lx on this display", x11Window);
        return nullptr;
    }
    // A foreign record has no SDL window and no SDL id, so events never reach it and it is only a
    // parent and a size.
    auto window = std::make_unique<WindowData>();
    window->handle = state.nextHandle++;
    window->foreign = true;
    window->x11 = x11Window;
    window->width = width;
    window->height = height;
    window->visible = true;
    const HWND handle = ToHandle(window->handle);
    state.windows[window->handle] = std::move(window);
    return handle;
}

unsigned long GetX11Window(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    WindowData* data = Find(window);
    if (!data) return 0;
    // A stored X11 id belongs to a foreign window or to one of the layer's X11 children; otherwise
    // the id is asked of SDL, which happens only on the layer's thread, so other threads get 0.
    if (data->x11) return data->x11;
    return OnLayerThread() ? X11WindowOf(data->sdl) : 0;
}

// Neither lookup starts the layer; an unknown handle gives null or 0.
SDL_Window* GetSdlWindow(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    WindowData* data = Find(window);
    return data ? data->sdl : nullptr;
}

uint32_t GetWindowId(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    WindowData* data = Find(window);
    return data ? data->id : 0;
}

}  // namespace Win32Layer

using namespace Win32Layer;

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
    EnsureRunning();
    if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) {
        Log(LogLevel::Warning, "RegisterClassExA: a class needs a name and a window procedure");
        return 0;
    }
    // An integer atom in place of a name cannot be told from a pointer any other way than by its
    // small value.
    if (reinterpret_cast<uintptr_t>(windowClass->lpszClassName) <= 0xFFFF) {
        Log(LogLevel::Warning, "RegisterClassExA: class atoms as names are not supported");
        return 0;
    }
    LayerState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    // A name already registered, in any case, gives 0 and keeps the first class.
    if (FindClass(windowClass->lpszClassName)) return 0;
    ClassData data{windowClass->lpszClassName, *windowClass, state.nextAtom++};
    // The name lives in ClassData's own string; the caller's pointer is not kept, as it may not
    // outlive the call.
    data.description.lpszClassName = nullptr;
    state.classes.push_back(data);
    return data.atom;
}

// The instance is ignored; classes are matched by name alone, without regard to case.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    LayerState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    if (!className) return FALSE;
    for (auto it = state.classes.begin(); it != state.classes.end(); ++it) {
        if (strcasecmp(it->name.c_str(), className) != 0) continue;
        // As on Windows, a class stays while windows of it exist.
        for (auto& window : state.windows)
            if (strcasecmp(window.second->className.c_str(), className) == 0) return FALSE;
        state.classes.erase(it);
        return TRUE;
    }
    return FALSE;
}

// The extended style is ignored. Fails on any thread but the one that started the layer, for
// unknown classes, for a parent that is neither a window nor the desktop, and for WS_POPUP when
// full screen is refused.
HWND CreateWindowExA(DWORD, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
    EnsureRunning();
    if (!IsRunning()) {
        Log(LogLevel::Warning, "CreateWindowExA: the window layer is not running: %s", State().startError.c_str());
        return nullptr;
    }
    if (!OnLayerThread()) {
        Log(LogLevel::Warning, "CreateWindowExA: windows are made on the thread that started the layer");
        return nullptr;
    }
    LayerState& state = State();
    std::unique_lock<std::recursive_mutex> lock(state.mutex);
    const ClassData* windowClass = className ? FindClass(className) : nullptr;
    if (!windowClass) {
        Log(LogLevel::Warning, "CreateWindowExA: no window class \"%s\"", className ? className : "");
        return nullptr;
    }
    const uintptr_t parentValue = reinterpret_cast<uintptr_t>(parent);
    if (parentValue != 0 && parentValue != kDesktopHandle && !Find(parent)) {
        Log(LogLevel::Warning, "CreateWindowExA: the parent is not a window");
        return nullptr;
    }
    if ((style & WS_POPUP) && state.options.refuseFullscreen) {
        Log(LogLevel::Warning, "CreateWindowExA: full-screen windows are refused");
        return nullptr;
    }
    auto window = std::make_unique<WindowData>();
    window->proc = windowClass->description.lpfnWndProc;
    window->className = windowClass->name;
    window->classStyle = windowClass->description.style;
    window->classCursor = windowClass->description.hCursor;
    window->style = style;
    // The desktop as parent is the same as no parent.
    window->parent = parentValue == kDesktopHandle ? 0 : parentValue;
    // CW_USEDEFAULT gives 0,0 and 640 by 480.
    window->x = x == CW_USEDEFAULT ? 0 : x;
    window->y = y == CW_USEDEFAULT ? 0 : y;
    window->width = width == CW_USEDEFAULT ? 640 : width;
    window->height = height == CW_USEDEFAULT ? 480 : height;
    if (state.headless) {
        // Headless windows get ids of their own, so tests can address them with SDL events as if
        // SDL had made them.
        window->id = state.nextHeadlessId++;
        if (window->style & WS_POPUP) {
            window->x = window->y = 0;
            window->width = state.desktopWidth;
            window->height = state.desktopHeight;
        }
    } else if (!CreateSdlWindow(*window, windowName ? windowName : "", 0)) {
        return nullptr;
    }
    // The handle is taken only after the SDL window exists, so a failed creation uses up no
    // handle.
    window->handle = state.nextHandle++;
    const HWND handle = ToHandle(window->handle);
    // Filled in Windows' member order, from the creation parameters through the class name, with
    // the size and position the record holds after SDL or the headless popup rule adjusted them;
    // the extended style is given as 0.
    CREATESTRUCTA create{param,
                         instance,
                         menu,
                         parent,
                         window->height,
                         window->width,
                         window->y,
                         window->x,
                         static_cast<LONG>(style),
                         windowName,
                         className,
                         0};
    state.windows[window->handle] = std::move(window);
    // The lock is released before WM_CREATE so the window procedure can call back into the layer,
    // from any thread that waits on it.
    lock.unlock();
    // As on Windows, -1 from WM_CREATE cancels creation; the window is destroyed, which also sends
    // it WM_DESTROY.
    if (SendMessageA(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    if (style & WS_VISIBLE) ShowWindow(handle, SW_SHOW);
    return handle;
}

// Foreign handles are just forgotten; for the layer's own windows WM_DESTROY goes out first, then
// every child is destroyed, and last the SDL window.
BOOL DestroyWindow(HWND window) {
    if (!OnLayerThread()) {
        Log(LogLevel::Warning, "DestroyWindow: windows are destroyed on the thread that started the layer");
        return FALSE;
    }
    LayerState& state = State();
    std::unique_lock<std::recursive_mutex> lock(state.mutex);
    WindowData* data = Find(window);
    if (!data) return FALSE;
    const uintptr_t value = data->handle;
    if (!data->foreign) {
        if (state.capture == value) state.capture = 0;
        // WM_DESTROY goes out without the lock so the procedure may call back into the layer.
        lock.unlock();
        SendMessageA(window, WM_DESTROY, 0, 0);
        lock.lock();
        // Children are collected before any is destroyed, since destroying one erases it from the
        // map being walked.
        std::vector<HWND> children;
        for (auto& entry : state.windows)
            if (entry.second->parent == value) children.push_back(ToHandle(entry.first));
        for (HWND child : children) DestroyWindow(child);
        // The record is looked up again because the window procedure or a child's destruction may
        // already have destroyed this window.
        data = Find(window);
        if (!data) return TRUE;
        DestroySdlWindow(*data);
    }
    state.windows.erase(value);
    // Messages still queued for the window are dropped, so none reach a handle that is gone.
    for (auto it = state.queue.begin(); it != state.queue.end();)
        it = it->hwnd == window ? state.queue.erase(it) : it + 1;
    return TRUE;
}

BOOL IsWindow(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    // The desktop handle counts as a window although no record backs it.
    return reinterpret_cast<uintptr_t>(window) == kDesktopHandle || Find(window) != nullptr;
}

BOOL IsWindowVisible(HWND window) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    WindowData* data = Find(window);
    return data && data->visible ? TRUE : FALSE;
}

// The record's visibility changes now and SDL follows on the layer's thread; the result is the
// visibility before the call. SW_MINIMIZE leaves the flag as it is, and an unsupported command
// changes nothing.
BOOL ShowWindow(HWND window, int command) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    WindowData* data = Find(window);
    if (!data || data->foreign) return FALSE;
    const BOOL wasVisible = data->visible ? TRUE : FALSE;
    switch (command) {
    case SW_HIDE: data->visible = false; break;
    case SW_SHOWNORMAL:
    case SW_SHOW:
    case SW_SHOWDEFAULT:
    case SW_RESTORE:
    case SW_MAXIMIZE: data->visible = true; break;
    case SW_MINIMIZE: break;
    default:
        Log(LogLevel::Warning, "ShowWindow: command %d is not supported", command);
        return wasVisible;
    }
    OnSdlWindow(data->handle, [command](SDL_Window* sdl) {
        switch (command) {
        case SW_HIDE:
            // SDL would leave full screen first and wait for a window manager
            // that may not be there; off the screen the window goes at once.
            // A display lost meanwhile stops here: SDL would wait on the dead
            // connection for the window's unmapping, for ever.
            if ((SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN) && IsX11Driver()) WithdrawX11Window(sdl);
            if (!IsDisplayLost()) SDL_HideWindow(sdl);
            break;
        case SW_MINIMIZE: SDL_MinimizeWindow(sdl); break;
        case SW_RESTORE: SDL_RestoreWindow(sdl); break;
        case SW_MAXIMIZE: SDL_MaximizeWindow(sdl); break;
        default: SDL_ShowWindow(sdl); break;
        }
    });
    return wasVisible;
}

BOOL MoveWindow(HWND window, int x, int y, int width, int height, BOOL) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    WindowData* data = Find(window);
    if (!data || data->foreign) return FALSE;
    // The record takes the new geometry even for a full-screen window, whose SDL window is left at
    // its size.
    data->x = x;
    data->y = y;
    data->width = width;
    data->height = height;
    OnSdlWindow(data->handle, [x, y, width, height](SDL_Window* sdl) {
        if (SDL_GetWindowFlags(sdl) & SDL_WINDOW_FULLSCREEN) return;
        SDL_SetWindowPosition(sdl, x, y);
        SDL_SetWindowSize(sdl, width, height);
    });
    return TRUE;
}

BOOL SetWindowTextA(HWND window, LPCSTR text) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    WindowData* data = Find(window);
    if (!data || data->foreign) return FALSE;
    const std::string title = text ? text : "";
    OnSdlWindow(data->handle, [title](SDL_Window* sdl) { SDL_SetWindowTitle(sdl, title.c_str()); });
    return TRUE;
}

// SDL takes UTF-8 titles, so the text is converted first.
BOOL SetWindowTextW(HWND window, const WCHAR* text) {
    return SetWindowTextA(window, Utf16ToUtf8(text).c_str());
}

BOOL GetClientRect(HWND window, RECT* rect) {
    if (!rect) return FALSE;
    LayerState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    if (reinterpret_cast<uintptr_t>(window) == kDesktopHandle) {
        *rect = RECT{0, 0, state.desktopWidth, state.desktopHeight};
        return TRUE;
    }
    WindowData* data = Find(window);
    if (!data) return FALSE;
    // A foreign window's size is asked of the X server on each call, since another program may
    // resize it at any time; the record keeps the answer.
    if (data->foreign) QueryX11Geometry(data->x11, data->width, data->height);
    *rect = RECT{0, 0, data->width, data->height};
    return TRUE;
}

BOOL GetWindowRect(HWND window, RECT* rect) {
    if (!rect) return FALSE;
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    WindowData* data = Find(window);
    // An unknown handle falls back to GetClientRect, which answers for the desktop; the recursive
    // mutex allows the nested lock.
    if (!data) return GetClientRect(window, rect);
    *rect = RECT{data->x, data->y, data->x + data->width, data->y + data->height};
    return TRUE;
}

// Windows here have no frame, so the window and client rectangles are the same, and the rectangle
// is left as given.
BOOL AdjustWindowRectEx(RECT* rect, DWORD, BOOL, DWORD) { return rect ? TRUE : FALSE; }

// Subtracts the window's screen origin: a window at 100,50 turns the point 130,70 into 30,20.
BOOL ScreenToClient(HWND window, POINT* point) {
    if (!point) return FALSE;
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    WindowData* data = Find(window);
    if (!data) return FALSE;
    int x = data->x, y = data->y;
    // A window with its own X11 window (a child or a foreign one) has its origin asked of the
    // server, since the record's position is relative to its parent.
    if (data->x11 && !X11ToRoot(data->x11, x, y)) return FALSE;
    point->x -= x;
    point->y -= y;
    return TRUE;
}

HWND GetDesktopWindow() { return ToHandle(kDesktopHandle); }

// Only the desktop width and height are answered; any other index logs a warning and gives 0.
int GetSystemMetrics(int index) {
    EnsureRunning();
    LayerState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    switch (index) {
    case SM_CXSCREEN: return state.desktopWidth;
    case SM_CYSCREEN: return state.desktopHeight;
    default: Log(LogLevel::Warning, "GetSystemMetrics: index %d is not supported", index); return 0;
    }
}

LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_CLOSE: DestroyWindow(window); return 0;
    case WM_SYSCOMMAND:
        // The low four bits of the command are masked off before it is compared, as on Windows.
        if ((wParam & 0xFFF0) == SC_MAXIMIZE) ShowWindow(window, SW_MAXIMIZE);
        return 0;
    case WM_SETCURSOR: {
        HCURSOR cursor = nullptr;
        {
            std::lock_guard<std::recursive_mutex> lock(State().mutex);
            WindowData* data = Find(window);
            // The class cursor is looked up under the lock and set without it, since SetCursor
            // takes the lock itself.
            if (data) cursor = data->classCursor;
        }
        if (cursor) SetCursor(cursor);
        return 0;
    }
    // 1 tells the caller the background is taken care of, so it erases nothing.
    case WM_ERASEBKGND: return 1;
    default: return 0;
    }
}

// The procedure is read under the lock and called without it, so it may post, send or destroy
// windows; a handle without a record gives 0.
LRESULT SendMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    WNDPROC proc = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(State().mutex);
        WindowData* data = Find(window);
        if (data) proc = data->proc;
    }
    return proc ? proc(window, message, wParam, lParam) : 0;
}

BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    LayerState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    // A null window is allowed and posts a message to the thread's queue; a non-null one must be a
    // known window.
    if (window && !Find(window)) return FALSE;
    state.queue.push_back(MSG{window, message, wParam, lParam, static_cast<DWORD>(SDL_GetTicks()), state.cursor});
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    LayerState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    state.queue.push_back(MSG{nullptr, WM_QUIT, static_cast<WPARAM>(exitCode), 0, 0, state.cursor});
}

BOOL PeekMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    EnsureRunning();
    if (!message) return FALSE;
    // Only the layer's thread pumps SDL; other threads read whatever the pump has already queued.
    if (OnLayerThread()) Pump();
    LayerState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    // The first matching message in queue order is taken; without PM_REMOVE it stays queued for
    // the next call.
    for (auto it = state.queue.begin(); it != state.queue.end(); ++it) {
        if (!MessageMatches(*it, window, filterMin, filterMax)) continue;
        *message = *it;
        if (removeFlags & PM_REMOVE) state.queue.erase(it);
        return TRUE;
    }
    return FALSE;
}

BOOL GetMessageA(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
    while (!PeekMessageA(message, window, filterMin, filterMax, PM_REMOVE)) {
        // The layer's thread waits on the display so that events end the wait early; other
        // threads, and a headless layer, poll every 5 ms for messages the layer posts.
        if (OnLayerThread() && !IsHeadless())
            WaitForEvents(10);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The message is still filled in for WM_QUIT; only the result tells the loop to stop.
    return message->message == WM_QUIT ? FALSE : TRUE;
}

// Gives TRUE for every key message, also when no character is added.
BOOL TranslateMessage(const MSG* message) {
    if (!message) return FALSE;
    const bool down = message->message == WM_KEYDOWN || message->message == WM_SYSKEYDOWN;
    if (!down && message->message != WM_KEYUP && message->message != WM_SYSKEYUP) return FALSE;
    // SDL gives no text for the control keys; Windows gives their characters.
    WPARAM character = 0;
    switch (message->wParam) {
    case VK_BACK: character = 8; break;
    case VK_TAB: character = 9; break;
    case VK_RETURN: character = 13; break;
    case VK_ESCAPE: character = 27; break;
    default: break;
    }
    if (down && character != 0) {
        const UINT charMessage = message->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
        std::lock_guard<std::recursive_mutex> lock(State().mutex);
        // Put at the front so the character is the next message read, right after the key message
        // it came from.
        State().queue.push_front(MSG{message->hwnd, charMessage, character, message->lParam, message->time, message->pt});
    }
    return TRUE;
}

LRESULT DispatchMessageA(const MSG* message) {
    if (!message || !message->hwnd) return 0;
    return SendMessageA(message->hwnd, message->message, message->wParam, message->lParam);
}

// A window that is not known is refused and the capture is unchanged; the window that loses the
// capture gets WM_CAPTURECHANGED naming the new one, except when it captures again.
HWND SetCapture(HWND window) {
    LayerState& state = State();
    std::unique_lock<std::recursive_mutex> lock(state.mutex);
    if (!Find(window)) return nullptr;
    const HWND previous = ToHandle(state.capture);
    state.capture = reinterpret_cast<uintptr_t>(window);
    if (!state.headless) OnLayer([] { SDL_CaptureMouse(SDL_TRUE); });
    lock.unlock();
    if (previous && previous != window) SendMessageA(previous, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(window));
    return previous;
}

// Always succeeds; WM_CAPTURECHANGED goes to the window that had the capture, with lParam 0.
BOOL ReleaseCapture() {
    LayerState& state = State();
    std::unique_lock<std::recursive_mutex> lock(state.mutex);
    const HWND previous = ToHandle(state.capture);
    state.capture = 0;
    if (!state.headless) OnLayer([] { SDL_CaptureMouse(SDL_FALSE); });
    lock.unlock();
    if (previous) SendMessageA(previous, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    return ToHandle(State().capture);
}

BOOL TrackMouseEvent(TRACKMOUSEEVENT* track) {
    if (!track) return FALSE;
    // Windows' cancel flag; with TME_LEAVE it stops the tracking instead of starting it.
    constexpr DWORD kCancel = 0x80000000u;
    if ((track->dwFlags & ~(TME_LEAVE | kCancel)) != 0) {
        Log(LogLevel::Warning, "TrackMouseEvent: only TME_LEAVE is supported");
        return FALSE;
    }
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    WindowData* data = Find(track->hwndTrack);
    if (!data) return FALSE;
    if (track->dwFlags & TME_LEAVE) data->trackLeave = (track->dwFlags & kCancel) == 0;
    return TRUE;
}

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    *point = State().cursor;
    return TRUE;
}

// Only the down bit is reported; the toggle bit is never set.
int16_t GetKeyState(int virtualKey) {
    if (virtualKey < 0 || virtualKey > 255) return 0;
    return KeyTable()[virtualKey].load() ? static_cast<int16_t>(0x8000) : 0;
}

// The key table is one shared state, so the asynchronous query gives the same answer.
int16_t GetAsyncKeyState(int virtualKey) { return GetKeyState(virtualKey); }

namespace {

struct SystemCursorName {
    uintptr_t id;
    SDL_SystemCursor cursor;
};
// Windows' system cursor ids paired with the SDL cursors that stand for them.
const SystemCursorName kSystemCursors[] = {
    {32512, SDL_SYSTEM_CURSOR_ARROW},   {32513, SDL_SYSTEM_CURSOR_IBEAM},
    {32514, SDL_SYSTEM_CURSOR_WAIT},    {32515, SDL_SYSTEM_CURSOR_CROSSHAIR},
    {32646, SDL_SYSTEM_CURSOR_SIZEALL}, {32648, SDL_SYSTEM_CURSOR_NO},
    {32649, SDL_SYSTEM_CURSOR_HAND},    {32650, SDL_SYSTEM_CURSOR_WAITARROW},
    {32651, SDL_SYSTEM_CURSOR_ARROW},  // there is no help cursor
};

}  // namespace

namespace Win32Layer {

// A null cursor or a show count below 0 hides the cursor. Otherwise the handle minus kCursorBase
// is the SDL cursor kind, whose SDL cursor is made on first use and kept in systemCursors until
// Shutdown frees it; the SDL kind numbered 3 has the handle 0x7C03 and comes back as index 3.
void ApplyCursor() {
    LayerState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    if (state.headless) return;
    const uintptr_t value = reinterpret_cast<uintptr_t>(state.currentCursor);
    if (value == 0 || state.showCount < 0) {
        SDL_ShowCursor(SDL_DISABLE);
        return;
    }
    const int index = static_cast<int>(value - kCursorBase);
    SDL_Cursor*& cursor = state.systemCursors[index];
    if (!cursor) cursor = SDL_CreateSystemCursor(static_cast<SDL_SystemCursor>(index));
    if (cursor) SDL_SetCursor(cursor);
    SDL_ShowCursor(SDL_ENABLE);
}

// Takes no lock of its own; Shutdown calls it with the mutex held.
void FreeDrops() {
    LayerState& state = State();
    for (DropData* drop : state.drops) delete drop;
    state.drops.clear();
}

}  // namespace Win32Layer

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    const uintptr_t id = reinterpret_cast<uintptr_t>(name);
    // Only system cursors asked for by integer id with a null instance are known; named or module
    // cursors are not.
    if (!instance && id <= 0xFFFF) {
        for (const SystemCursorName& entry : kSystemCursors)
            if (entry.id == id) return reinterpret_cast<HCURSOR>(kCursorBase + entry.cursor);
    }
    Log(LogLevel::Warning, "LoadCursorA: only the system cursors are available");
    return nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(cursor);
    // Null is allowed and hides the cursor; any other value must be a handle LoadCursorA can give.
    if (value != 0 && (value < kCursorBase || value >= kCursorBase + SDL_NUM_SYSTEM_CURSORS)) {
        Log(LogLevel::Warning, "SetCursor: not a cursor of LoadCursorA");
        return nullptr;
    }
    HCURSOR previous;
    {
        std::lock_guard<std::recursive_mutex> lock(State().mutex);
        previous = State().currentCursor;
        State().currentCursor = cursor;
    }
    // The cursor changes in SDL on the layer's thread; the previous handle is returned at once.
    OnLayer(ApplyCursor);
    return previous;
}

HCURSOR GetCursor() {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    return State().currentCursor;
}

int ShowCursor(BOOL show) {
    int count;
    {
        std::lock_guard<std::recursive_mutex> lock(State().mutex);
        // A counter as on Windows: it starts at 0 and the cursor is hidden while it is below 0, so
        // each hide must be matched by a show.
        count = State().showCount += show ? 1 : -1;
    }
    OnLayer(ApplyCursor);
    return count;
}

void DragAcceptFiles(HWND window, BOOL accept) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    WindowData* data = Find(window);
    if (data) data->acceptFiles = accept != FALSE;
}

// Every drop handle is checked against the live drops first. Index 0xFFFFFFFF asks for the file
// count, a null buffer for a name's length, and otherwise the name is copied with a terminator and
// cut to fit: "abc.txt" into a buffer of 4 gives "abc" and 3.
UINT DragQueryFileA(HDROP drop, UINT index, char* buffer, UINT size) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    auto* data = reinterpret_cast<DropData*>(drop);
    if (!State().drops.count(data)) return 0;
    if (index == 0xFFFFFFFFu) return static_cast<UINT>(data->files.size());
    if (index >= data->files.size()) return 0;
    const std::string& name = data->files[index];
    if (!buffer) return static_cast<UINT>(name.size());
    if (size == 0) return 0;
    const size_t copied = std::min<size_t>(name.size(), size - 1);
    std::memcpy(buffer, name.data(), copied);
    buffer[copied] = '\0';
    return static_cast<UINT>(copied);
}

BOOL DragQueryPoint(HDROP drop, POINT* point) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    auto* data = reinterpret_cast<DropData*>(drop);
    if (!point || !State().drops.count(data)) return FALSE;
    *point = data->point;
    // The point is filled in either way; the result tells whether the drop fell inside the client
    // area.
    return data->inside ? TRUE : FALSE;
}

void DragFinish(HDROP drop) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    auto* data = reinterpret_cast<DropData*>(drop);
    // Only a handle still among the drops is freed, so a second DragFinish on the same handle does
    // nothing.
    if (State().drops.erase(data)) delete data;
}

// The warning is logged once until the next Shutdown; the call always fails, as no notifications
// are sent.
BOOL WTSRegisterSessionNotification(HWND, DWORD) {
    bool first;
    {
        std::lock_guard<std::recursive_mutex> lock(State().mutex);
        first = !State().sessionNoticeLogged;
        State().sessionNoticeLogged = true;
    }
    if (first)
        Log(LogLevel::Warning,
            "WTSRegisterSessionNotification: session and power notifications are not available here");
    return FALSE;
}

BOOL WTSUnRegisterSessionNotification(HWND) { return FALSE; }

// There is one session, always numbered 1.
DWORD WTSGetActiveConsoleSessionId() { return 1; }
