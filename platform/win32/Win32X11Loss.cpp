// A broken X connection (the server ended, a session closed, a remote
// display dropped). Xlib's own answer is exit(1) on whichever thread noticed,
// and exit's handlers then meet locks that other threads hold. Here the
// connections the layer knows get an exit handler of ours, which returns:
// every later call on them fails at once. A connection that cannot be known
// in time (one SDL opens and never shows, one still being opened) holds the
// thread that noticed instead, for the program to end around it.
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/win32/Win32Internal.h"

namespace Win32Layer {
namespace {

// The handlers run inside Xlib on any thread: lock-free atomics only.
constexpr int kConnectionSlots = 8;
std::atomic<Display*> g_Adopted[kConnectionSlots];
std::atomic<Display*> g_SdlDisplay{nullptr};
std::atomic<bool> g_Lost{false};
std::atomic<int> g_Held{0};
std::atomic<DisplayLostHandler> g_OnLost{nullptr};
std::atomic<Uint32> g_WakeEvent{0};

thread_local int t_GLXCalls = 0;
// The connection this thread is closing: forgotten already, but its loss
// still returns through the exit handler it was adopted with.
thread_local Display* t_Closing = nullptr;

bool IsAdopted(Display* display) {
    for (auto& slot : g_Adopted)
        if (slot.load() == display) return true;
    return false;
}

// True when it was adopted.
bool Forget(Display* display) {
    bool forgotten = false;
    for (auto& slot : g_Adopted) {
        Display* expected = display;
        forgotten = slot.compare_exchange_strong(expected, nullptr) || forgotten;
    }
    return forgotten;
}

// Marks a connection that this thread closes after forgetting it; only an
// adopted one, whose exit handler is ours.
class Closing {
public:
    Closing(Display* display, bool adopted) { t_Closing = adopted ? display : nullptr; }
    ~Closing() { t_Closing = nullptr; }
    Closing(const Closing&) = delete;
    Closing& operator=(const Closing&) = delete;
};

void NoteLost(Display* display) {
    if (g_Lost.exchange(true)) return;
    Log(LogLevel::Error, "the X display %s was lost: its server ended or the connection to it broke",
        DisplayString(display));
    WakeLayerThread();
    if (DisplayLostHandler handler = g_OnLost.load()) handler();
}

// Xlib calls the connection's exit handler when this returns.
int OnIOError(Display* display) {
    NoteLost(display);
    const bool ours = IsAdopted(display) || display == t_Closing;
    if (ours && t_GLXCalls == 0 && SDL_GL_GetCurrentContext() == nullptr) return 0;
    ++g_Held;
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

void ReturnToCaller(Display* display, void*) { NoteLost(display); }

void DrainWakes(int fd) {
    uint64_t count = 0;
    while (read(fd, &count, sizeof count) > 0) {
    }
}

// Waits for the connection or a wake-up; SDL's own wait would be woken
// through a second connection of SDL's that no handler of ours covers.
void WaitOnX11(Display* display, int wakeFd, int milliseconds) {
    SDL_PumpEvents();
    if (SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT) || XEventsQueued(display, QueuedAlready) > 0) return;
    pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    if (poll(fds, 2, milliseconds) > 0 && (fds[1].revents & POLLIN)) DrainWakes(wakeFd);
}

// A signal handler reads it, so it is kept where no guard is taken.
std::atomic<int> g_WakeFd{-1};
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler reads the wake-up descriptor");

int WakeFd() {
    static const int fd = [] {
        const int made = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        g_WakeFd.store(made);
        return made;
    }();
    return fd;
}

void WriteWake(int fd) {
    const uint64_t one = 1;
    // A full counter has a wake-up waiting already.
    [[maybe_unused]] const ssize_t written = write(fd, &one, sizeof one);
}

}  // namespace

GLXCall::GLXCall() { ++t_GLXCalls; }

GLXCall::~GLXCall() { --t_GLXCalls; }

void InstallX11ErrorHandling() {
    static std::once_flag once;
    std::call_once(once, [] {
        XSetIOErrorHandler(OnIOError);
        InstallX11ErrorHandler();
        g_WakeEvent.store(SDL_RegisterEvents(1));
    });
}

void AdoptX11Connection(void* connection) {
    Display* display = static_cast<Display*>(connection);
    if (!display || IsAdopted(display)) return;
    InstallX11ErrorHandling();
    XSetIOErrorExitHandler(display, ReturnToCaller, nullptr);
    for (auto& slot : g_Adopted) {
        Display* empty = nullptr;
        if (slot.compare_exchange_strong(empty, display)) return;
    }
    Log(LogLevel::Warning, "no room to watch another X connection: its loss will hold the thread that notices");
}

void CloseX11Connection(void* connection) {
    Display* const display = static_cast<Display*>(connection);
    if (!display) return;
    const bool adopted = Forget(display);
    if (IsDisplayLost()) return;
    const Closing closing(display, adopted);
    XCloseDisplay(display);
}

std::vector<void*> AdoptedX11Connections() {
    std::vector<void*> adopted;
    for (auto& slot : g_Adopted)
        if (Display* display = slot.load()) adopted.push_back(display);
    return adopted;
}

void AdoptSdlConnection(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    AdoptX11Connection(info.info.x11.display);
    g_SdlDisplay.store(info.info.x11.display);
}

void QuitSdlVideo(bool quit) {
    Display* const display = g_SdlDisplay.exchange(nullptr);
    const bool adopted = display && Forget(display);
    if (!quit) return;
    const Closing closing(display, adopted);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

bool IsDisplayLost() { return g_Lost.load(); }

int ThreadsHeldByTheLoss() { return g_Held.load(); }

void SetDisplayLostHandler(DisplayLostHandler handler) { g_OnLost.store(handler); }

void WaitForEvents(int milliseconds) {
    const int wakeFd = WakeFd();
    Display* display = g_SdlDisplay.load();
    if (wakeFd >= 0 && display != nullptr && !IsDisplayLost()) {
        WaitOnX11(display, wakeFd, milliseconds);
        return;
    }
    if (wakeFd < 0 || IsDisplayLost() || !SDL_WasInit(SDL_INIT_VIDEO)) {
        pollfd wake{wakeFd, POLLIN, 0};
        if (poll(&wake, wakeFd >= 0 ? 1 : 0, milliseconds) > 0) DrainWakes(wakeFd);
        return;
    }
    SDL_WaitEventTimeout(nullptr, milliseconds);
}

void WakeLayerThread() {
    const int fd = WakeFd();
    if (fd >= 0) WriteWake(fd);
    // Other video drivers wait inside SDL, which an event of its own wakes.
    const Uint32 type = g_WakeEvent.load();
    if (g_SdlDisplay.load() != nullptr || IsDisplayLost() || type == 0 || !SDL_WasInit(SDL_INIT_VIDEO)) return;
    SDL_Event event{};
    event.type = type;
    SDL_PushEvent(&event);
}

void WakeLayerThreadFromSignal() {
    const int fd = g_WakeFd.load();
    if (fd >= 0) WriteWake(fd);
}

}  // namespace Win32Layer
