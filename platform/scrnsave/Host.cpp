#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <thread>

#include "platform/scrnsave/ScrnSaveInternal.h"
#include "platform/system/System.h"
#include "platform/win32/Win32Layer.h"
#include "platform/win32base/LayerLog.h"

namespace ScrnSaveLayer {
namespace {

constexpr char kClassName[] = "WindowsScreenSaverClass";
// Smaller moves are a desk being bumped, not somebody coming back.
constexpr int kMoveThreshold = 5;
// The loop waits this long at most for the display or a frame: an idle pass
// costs a few calls to the X server, and a signal or the end of the preview's
// parent is still seen within a frame.
constexpr int kPassMilliseconds = 30;
// How long after losing its display the process may take to end while a
// thread is held where it noticed the loss, how long it is given when the
// program has nothing left to save, and how long a save under way, or a
// program on its way to its save, may take: an fsync per file and per folder
// on a slow disk, or with a whole session logging out at once, easily passes
// the first.
constexpr std::chrono::milliseconds kDisplayLossLimit{900};
constexpr std::chrono::milliseconds kDisplayLossGrace{100};
constexpr std::chrono::milliseconds kDisplayLossSaveLimit{10000};

Win32Base::LayerLog<LogLevel>& TheLog() {
    static Win32Base::LayerLog<LogLevel> log("scrnsave layer");
    return log;
}

// What the signal handler touches: lock-free atomics only.
std::atomic<bool> g_StopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");
std::atomic<StopListener> g_StopListener{nullptr};
static_assert(std::atomic<StopListener>::is_always_lock_free, "the signal handler calls the listener");

// Every way a stop is asked for comes here, the signal handler among them.
void NoteStop() {
    g_StopRequested.store(true);
    if (const StopListener listener = g_StopListener.load()) listener();
}

extern "C" void RequestStop(int) {
    NoteStop();
    Win32Layer::WakeLayerThreadFromSignal();
}

// From WM_CREATE to the end of WM_DESTROY: the program may have state to save.
std::atomic<bool> g_ProgramActive{false};

using LossClock = std::chrono::steady_clock;

// Whether the end after the display's loss waits on, up to its outer bound:
// a save under way may finish; a program with no thread held by the loss
// ends by itself, and saves on its way; one with a thread held gets the
// usual limit. Once it has nothing left to save, a short grace.
bool WaitsAfterLoss(LossClock::duration sinceLoss, LossClock::duration sinceActive) {
    if (sinceLoss >= kDisplayLossSaveLimit) return false;
    if (kxsys::SavesInProgress() > 0) return true;
    if (sinceActive >= kDisplayLossGrace) return false;
    return Win32Layer::ThreadsHeldByTheLoss() == 0 || sinceLoss < kDisplayLossLimit;
}

// Threads held where Xlib noticed the loss may own any lock, stdio's, the
// allocator's and the log's among them: the last words take none.
void WriteForcedEnd(long long milliseconds) {
    static constexpr char kBefore[] = "scrnsave layer error: still running ";
    static constexpr char kAfter[] = " ms after the display was lost; ending now\n";
    char digits[24];
    char* first = std::end(digits);
    do {
        *--first = static_cast<char>('0' + milliseconds % 10);
        milliseconds /= 10;
    } while (milliseconds > 0);
    char line[sizeof kBefore + sizeof digits + sizeof kAfter];
    char* end = std::copy(kBefore, kBefore + sizeof kBefore - 1, line);
    end = std::copy(first, std::end(digits), end);
    end = std::copy(kAfter, kAfter + sizeof kAfter - 1, end);
    kxsys::WriteAll(STDERR_FILENO, line, static_cast<std::size_t>(end - line));
}

// Ends the process when something kept it from ending by itself after the
// display went: a thread held where Xlib noticed, or a call waiting for the
// server's answer. What the program saved by then stays saved.
void EndAfterDisplayLoss() {
    const LossClock::time_point lost = LossClock::now();
    LossClock::time_point active = lost;
    for (LossClock::time_point now = lost; WaitsAfterLoss(now - lost, now - active); now = LossClock::now()) {
        if (g_ProgramActive.load()) active = now;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    WriteForcedEnd(std::chrono::duration_cast<std::chrono::milliseconds>(LossClock::now() - lost).count());
    _exit(EXIT_SUCCESS);
}

// Inside Xlib, on the thread that noticed: only notes and starts the limit.
void OnDisplayLost() {
    NoteStop();
    Win32Layer::WakeLayerThreadFromSignal();
    std::thread(EndAfterDisplayLoss).detach();
}

// The running saver, as DefScreenSaverProc sees it (main thread only).
struct Saver {
    Mode mode = Mode::FullScreen;
    HWND window = nullptr;
    bool closing = false;
    bool active = false;
    bool mouseSeen = false;
    POINT mouse{0, 0};
    bool repaint = false;
    bool hidden = false;
};
Saver g_Saver;

// The display's own quit request (SDL_QUIT) ends the saver like a signal.
int WatchQuit(void*, SDL_Event* event) {
    if (event->type == SDL_QUIT) NoteStop();
    return 1;
}

// Full screen, the desktop comes back at once; the program saves and cleans
// up behind it. A lost display took the window with it.
void HideFullScreen(HWND window) {
    if (g_Saver.mode != Mode::FullScreen || g_Saver.hidden || Win32Layer::IsDisplayLost()) return;
    g_Saver.hidden = true;
    ShowWindow(window, SW_HIDE);
}

void Close(HWND window) {
    if (g_Saver.closing) return;
    g_Saver.closing = true;
    HideFullScreen(window);
    PostMessageA(window, WM_CLOSE, 0, 0);
}

bool MovedFar(LPARAM lParam) {
    const POINT now{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (!g_Saver.mouseSeen) {
        g_Saver.mouseSeen = true;
        g_Saver.mouse = now;
        return false;
    }
    return std::abs(now.x - g_Saver.mouse.x) > kMoveThreshold || std::abs(now.y - g_Saver.mouse.y) > kMoveThreshold;
}

// Full screen ends on the first sign of a user; a preview never does.
bool EndsFullScreen(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_MOUSEWHEEL: return true;
    case WM_MOUSEMOVE: return MovedFar(lParam);
    case WM_ACTIVATE:
        // Only a focus once held can be lost; a display without a window
        // manager may never give it.
        if (LOWORD(wParam) != WA_INACTIVE) {
            g_Saver.active = true;
            return false;
        }
        return g_Saver.active;
    default: return false;
    }
}

// The program's procedure, behind a step that makes the window known before
// WM_CREATE can start anything that hands frames over.
LRESULT SaverWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        g_Saver.window = window;
        StartHandOver(window);
        g_ProgramActive.store(true);
    }
    const LRESULT result = ScreenSaverProc(window, message, wParam, lParam);
    if (message == WM_DESTROY) g_ProgramActive.store(false);
    return result;
}

HWND CreateSaverWindow(Mode mode, HWND parent) {
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = SaverWindowProc;
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassExA(&windowClass)) {
        Log(LogLevel::Error, "cannot register the screen-saver window class");
        return nullptr;
    }
    if (mode == Mode::Preview) {
        RECT area{};
        GetClientRect(parent, &area);
        return CreateWindowExA(0, kClassName, "Preview", WS_CHILD | WS_VISIBLE, 0, 0, area.right, area.bottom,
                               parent, nullptr, nullptr, nullptr);
    }
    return CreateWindowExA(0, kClassName, "Screen saver", WS_POPUP | WS_VISIBLE, 0, 0,
                           GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr, nullptr,
                           nullptr);
}

// Dispatches what is queued; false once the loop is to end.
bool DispatchQueued() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) return false;
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

void MessageLoop(HWND window, ParentWatch* parent, const RunOptions& options) {
    bool windowAlive = true;
    for (;;) {
        if (!DispatchQueued()) break;
        windowAlive = windowAlive && IsWindow(window);
        const bool displayLost = Win32Layer::IsDisplayLost();
        if (parent && windowAlive && !displayLost) {
            bool resized = false;
            int width = 0, height = 0;
            if (!parent->Poll(resized, width, height)) {
                NoteStop();
            } else if (resized) {
                MoveWindow(window, 0, 0, width, height, TRUE);
                g_Saver.repaint = true;
            }
        }
        if (g_StopRequested.load() && windowAlive) {
            // WM_DESTROY reaches the program here; the quit message follows.
            HideFullScreen(window);
            DestroyWindow(window);
            windowAlive = false;
            continue;
        }
        if (!windowAlive) {
            // A window destroyed some other way still ends the loop.
            PostQuitMessage(0);
            continue;
        }
        if (!displayLost) ServeHandOver(g_Saver.repaint);
        g_Saver.repaint = false;
        if (options.onPass) options.onPass();
        WaitForWork(kPassMilliseconds);
    }
}

int RunSaver(const Arguments& arguments, const RunOptions& options) {
    InstallSignalHandlers();
    const bool display = !options.headless;
    if (display) {
        PrepareX11();
        Win32Layer::SetDisplayLostHandler(OnDisplayLost);
    }
    Win32Layer::Options layerOptions;
    layerOptions.headless = options.headless;
    std::string displayError;
    Win32Layer::Initialize(layerOptions, &displayError);
    if (display && Win32Layer::IsHeadless()) {
        Win32Layer::Shutdown();
        Log(LogLevel::Error, "%s", displayError.empty() ? "cannot open the display" : displayError.c_str());
        return EXIT_FAILURE;
    }
    if (display) SDL_AddEventWatch(WatchQuit, nullptr);
    PrepareHandOver(display);

    int status = EXIT_SUCCESS;
    ParentWatch watch;
    HWND parent = nullptr;
    if (arguments.mode == Mode::Preview) {
        parent = display ? Win32Layer::ForeignWindowHandle(arguments.window) : nullptr;
        if (!parent || !watch.Start(arguments.window)) {
            Log(LogLevel::Error, "no X11 window 0x%lx (%lu) on this display", arguments.window, arguments.window);
            status = EXIT_FAILURE;
        }
    }
    g_Saver = Saver();
    g_Saver.mode = arguments.mode;
    HWND window = nullptr;
    // A stop asked for during the display's start ends the saver before it
    // has started anything.
    if (status == EXIT_SUCCESS && !g_StopRequested.load()) {
        window = CreateSaverWindow(arguments.mode, parent);
        if (!window) {
            Log(LogLevel::Error, "cannot create the screen-saver window");
            status = EXIT_FAILURE;
        }
    }
    if (window) {
        if (arguments.mode == Mode::FullScreen) {
            ShowCursor(FALSE);
            SetCursor(nullptr);
        }
        ShowWindow(window, SW_SHOW);
        MessageLoop(window, parent ? &watch : nullptr, options);
    }
    StopHandOver();
    g_Saver = Saver();
    if (parent) DestroyWindow(parent);
    UnregisterClassA(kClassName, nullptr);
    if (display) SDL_DelEventWatch(WatchQuit, nullptr);
    Win32Layer::Shutdown();
    // Asked for and served: a later run in this process starts afresh.
    g_StopRequested.store(false);
    return status;
}

}  // namespace

void Log(LogLevel level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = TheLog().Format(format, args);
    va_end(args);
    TheLog().Write(level, text);
}

void SetLogSink(LogSink sink) { TheLog().SetSink(std::move(sink)); }

void InstallSignalHandlers() {
    struct sigaction stop = {};
    stop.sa_handler = RequestStop;
    stop.sa_flags = SA_RESTART;
    sigemptyset(&stop.sa_mask);
    for (int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction previous = {};
        sigaction(signal, nullptr, &previous);
        if (signal == SIGHUP && previous.sa_handler == SIG_IGN) continue;
        sigaction(signal, &stop, nullptr);
    }
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

bool IsDisplayLost() { return Win32Layer::IsDisplayLost(); }

bool IsStopRequested() { return g_StopRequested.load(); }

void SetStopListener(StopListener listener) { g_StopListener.store(listener); }

int Run(int argc, char** argv, const RunOptions& options) {
    const std::string program = argc > 0 && argv[0] ? argv[0] : "VelmorantScreensaver";
    const Arguments arguments = ParseArguments(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    switch (arguments.mode) {
    case Mode::Invalid:
        std::fprintf(stderr, "%s: %s\n%s", program.c_str(), arguments.error.c_str(), HelpText(program).c_str());
        return 2;
    case Mode::Help: std::fputs(HelpText(program).c_str(), stdout); return EXIT_SUCCESS;
    case Mode::Configure:
        // There is no dialog template to show, so the dialog never opens.
        RegisterDialogClasses(nullptr);
        std::printf("%s has nothing to configure.\n", program.c_str());
        return EXIT_SUCCESS;
    case Mode::ChangePassword:
        Log(LogLevel::Warning, "the password change (\"/a\") is not available here");
        return EXIT_SUCCESS;
    case Mode::FullScreen:
    case Mode::Preview: break;
    }
    return RunSaver(arguments, options);
}

}  // namespace ScrnSaveLayer

LRESULT DefScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    using namespace ScrnSaveLayer;
    const bool fullScreen = g_Saver.mode == Mode::FullScreen;
    switch (message) {
    case WM_DESTROY: PostQuitMessage(0); return 0;
    case WM_SETCURSOR:
        if (!fullScreen) break;
        SetCursor(nullptr);
        return TRUE;
    case WM_PAINT:
    case WM_SIZE: g_Saver.repaint = true; return 0;
    default: break;
    }
    if (fullScreen && EndsFullScreen(message, wParam, lParam)) {
        Close(window);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
