#include <SDL_hints.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "platform/scrnsave/ScrnSaveInternal.h"
#include "platform/win32/Win32Layer.h"

namespace ScrnSaveLayer {
namespace {

// A window that goes away under the saver makes every later call on it
// fail; the first few say so, the rest are counted.
constexpr int kLoggedErrors = 5;
std::atomic<int> g_Errors{0};

// The preview's windows (its parent and ours inside it) go when the parent
// does, and the calls already on their way then fail, on those windows and
// on what was being made for them (a GC on a window already gone): that is
// how a preview ends. Errors during a preview wait this long for the parent's
// end to explain them.
constexpr auto kHoldErrors = std::chrono::seconds(1);

struct HeldError {
    std::chrono::steady_clock::time_point when;
    std::string text;
};

struct PreviewWindows {
    std::mutex mutex;
    // While a parent is watched, errors are held.
    bool watching = false;
    bool gone = false;
    std::vector<HeldError> held;
};

PreviewWindows& Preview() {
    static PreviewWindows preview;
    return preview;
}

void LogError(const std::string& text) {
    const int count = ++g_Errors;
    if (count > kLoggedErrors) return;
    Log(LogLevel::Warning, "X error ignored: %s%s", text.c_str(),
        count == kLoggedErrors ? "; further ones are not logged" : "");
}

// True during a preview: the error is held, or dropped once the parent is
// known gone.
bool HoldForPreview(const std::string& text) {
    PreviewWindows& preview = Preview();
    std::lock_guard<std::mutex> lock(preview.mutex);
    if (!preview.watching) return false;
    if (!preview.gone) preview.held.push_back({std::chrono::steady_clock::now(), text});
    return true;
}

// The parent's end explains every error held about its windows.
void ParentGone() {
    PreviewWindows& preview = Preview();
    std::lock_guard<std::mutex> lock(preview.mutex);
    preview.gone = true;
    preview.held.clear();
}

// Logs what was held longer than the parent's end could take, or all.
void ReleaseHeld(bool all) {
    std::vector<HeldError> due;
    {
        PreviewWindows& preview = Preview();
        std::lock_guard<std::mutex> lock(preview.mutex);
        const auto now = std::chrono::steady_clock::now();
        auto it = preview.held.begin();
        for (; it != preview.held.end() && (all || now - it->when >= kHoldErrors); ++it) due.push_back(*it);
        preview.held.erase(preview.held.begin(), it);
    }
    for (const HeldError& error : due) LogError(error.text);
}

// Inside Xlib, with the connection locked.
void OnXError(const char* text) {
    if (!HoldForPreview(text)) LogError(text);
}

}  // namespace

void PrepareX11() {
    static std::atomic<bool> prepared{false};
    if (prepared.exchange(true)) return;
    XInitThreads();
    Win32Layer::SetX11ErrorSink(OnXError);
    // The saver's windows are X11 windows (a preview's parent is one): other
    // video drivers are not worth asking, and Wayland's would complain of a
    // missing XDG_RUNTIME_DIR on every attempt. A driver named by the user
    // (SDL_VIDEODRIVER) or a caller still counts.
    if (!SDL_GetHint(SDL_HINT_VIDEODRIVER)) SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
}

ParentWatch::~ParentWatch() {
    // xscreensaver ends a preview with SIGTERM and its window's end at once,
    // so the parent may be gone before its DestroyNotify was read.
    Display* display = static_cast<Display*>(m_Display);
    XWindowAttributes attributes;
    if (display && !Win32Layer::IsDisplayLost() && !XGetWindowAttributes(display, m_Window, &attributes))
        ParentGone();
    ReleaseHeld(true);
    {
        PreviewWindows& preview = Preview();
        std::lock_guard<std::mutex> lock(preview.mutex);
        preview.watching = false;
        preview.gone = false;
    }
    Win32Layer::CloseX11Connection(m_Display);
}

bool ParentWatch::Start(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    Win32Layer::AdoptX11Connection(display);
    m_Display = display;
    m_Window = window;
    {
        PreviewWindows& preview = Preview();
        std::lock_guard<std::mutex> lock(preview.mutex);
        preview.watching = true;
    }
    XSelectInput(display, window, StructureNotifyMask);
    // Gone before it was watched: no DestroyNotify will come.
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) != 0;
}

bool ParentWatch::Poll(bool& resized, int& width, int& height) {
    resized = false;
    Display* display = static_cast<Display*>(m_Display);
    if (!display || Win32Layer::IsDisplayLost()) return false;
    bool alive = true;
    while (XPending(display) > 0) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == DestroyNotify && event.xdestroywindow.window == m_Window) alive = false;
        if (event.type == ConfigureNotify && event.xconfigure.window == m_Window) {
            resized = true;
            width = event.xconfigure.width;
            height = event.xconfigure.height;
        }
    }
    if (!alive) ParentGone();
    ReleaseHeld(false);
    return alive;
}

}  // namespace ScrnSaveLayer
