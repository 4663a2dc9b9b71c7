#include <X11/Xlib.h>

#include <atomic>

#include "platform/scrnsave/ScrnSaveInternal.h"

namespace ScrnSaveLayer {
namespace {

// A window that goes away under the saver (the preview pane closing) makes
// every later call on it fail; the first few say so, the rest are counted.
constexpr int kLoggedErrors = 5;
std::atomic<int> g_Errors{0};

int LogXError(Display* display, XErrorEvent* error) {
    const int count = ++g_Errors;
    if (count > kLoggedErrors) return 0;
    char text[128] = "";
    XGetErrorText(display, error->error_code, text, sizeof text);
    Log(LogLevel::Warning, "X error ignored: %s (request %d.%d, resource 0x%lx)%s", text, error->request_code,
        error->minor_code, error->resourceid, count == kLoggedErrors ? "; further ones are not logged" : "");
    return 0;
}

}  // namespace

void PrepareX11() {
    static std::atomic<bool> prepared{false};
    if (prepared.exchange(true)) return;
    XInitThreads();
    XSetErrorHandler(LogXError);
}

ParentWatch::~ParentWatch() {
    if (m_Display) XCloseDisplay(static_cast<Display*>(m_Display));
}

bool ParentWatch::Start(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    m_Display = display;
    m_Window = window;
    XSelectInput(display, window, StructureNotifyMask);
    // Gone before it was watched: no DestroyNotify will come.
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) != 0;
}

bool ParentWatch::Poll(bool& resized, int& width, int& height) {
    resized = false;
    Display* display = static_cast<Display*>(m_Display);
    if (!display) return false;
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
    return alive;
}

}  // namespace ScrnSaveLayer
