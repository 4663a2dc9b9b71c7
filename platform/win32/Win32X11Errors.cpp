// X errors. Xlib has one error handler for the process, and its default ends
// the process; a handler swapped in around a few calls would also take, and
// swallow, the errors of every other thread's connections meanwhile. So the
// layer keeps one handler for good, and a call that expects an error claims
// those of its own requests: by connection and request serial.
#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <vector>

#include "platform/win32/Win32Internal.h"

namespace Win32Layer {
namespace {

struct OpenTrap {
    const X11ErrorTrap* trap;
    Display* display;
    unsigned long first;  // the serial of its first request
    bool failed;
};

// The handler runs inside Xlib with its connection locked, on any thread:
// no Xlib call is made while this lock is held.
struct Traps {
    std::mutex mutex;
    std::vector<OpenTrap> open;
};

Traps& TheTraps() {
    static Traps traps;
    return traps;
}

std::atomic<X11ErrorSink> g_Sink{nullptr};

bool ClaimedByTrap(Display* display, unsigned long serial) {
    Traps& traps = TheTraps();
    std::lock_guard<std::mutex> lock(traps.mutex);
    for (auto it = traps.open.rbegin(); it != traps.open.rend(); ++it) {
        if (it->display != display || serial < it->first) continue;
        it->failed = true;
        return true;
    }
    return false;
}

int OnXError(Display* display, XErrorEvent* error) {
    // Once the display is lost every call fails; the loss was logged once.
    if (ClaimedByTrap(display, error->serial) || IsDisplayLost()) return 0;
    char name[128] = "";
    XGetErrorText(display, error->error_code, name, sizeof name);
    char text[256];
    std::snprintf(text, sizeof text, "%s (request %d.%d, resource 0x%lx)", name, error->request_code,
                  error->minor_code, error->resourceid);
    if (const X11ErrorSink sink = g_Sink.load()) sink(text);
    else Log(LogLevel::Warning, "X error ignored: %s", text);
    return 0;
}

}  // namespace

void InstallX11ErrorHandler() { XSetErrorHandler(OnXError); }

void SetX11ErrorSink(X11ErrorSink sink) { g_Sink.store(sink); }

X11ErrorTrap::X11ErrorTrap(void* display) : m_Display(display) {
    InstallX11ErrorHandling();
    Display* const connection = static_cast<Display*>(display);
    // The errors of earlier requests come now, and are not the trap's.
    XSync(connection, False);
    const unsigned long first = NextRequest(connection);
    Traps& traps = TheTraps();
    std::lock_guard<std::mutex> lock(traps.mutex);
    traps.open.push_back(OpenTrap{this, connection, first, false});
}

X11ErrorTrap::~X11ErrorTrap() { Failed(); }

bool X11ErrorTrap::Failed() {
    if (!m_Open) return m_Failed;
    m_Open = false;
    XSync(static_cast<Display*>(m_Display), False);
    Traps& traps = TheTraps();
    std::lock_guard<std::mutex> lock(traps.mutex);
    const auto it = std::find_if(traps.open.begin(), traps.open.end(),
                                 [this](const OpenTrap& open) { return open.trap == this; });
    m_Failed = it->failed;
    traps.open.erase(it);
    return m_Failed;
}

}  // namespace Win32Layer
