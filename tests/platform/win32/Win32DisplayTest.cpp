#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "Win32Fixture.h"
#include "tests/support/Wait.h"

// After gtest: Xlib's macros (None, Bool) would break its templates.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

#include "tests/support/X11CloseHook.h"

// SDL's video start leaves a buffer of the D-Bus library behind.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

class Win32DisplayTest : public Win32Fixture {
protected:
    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "needs an X display";
        StartLayer(false);
        ASSERT_FALSE(Win32Layer::IsHeadless());
    }

    // Pumps until a message with `id` reached the window procedure.
    bool WaitFor(UINT id) {
        return KX2Test::WaitUntil([&] {
            Drain();
            for (const Seen& seen : Received())
                if (seen.message == id) return true;
            return false;
        }, KX2Test::kPatience, std::chrono::milliseconds(5));
    }

    const Seen* Find(UINT id) const {
        for (const Seen& seen : Received())
            if (seen.message == id) return &seen;
        return nullptr;
    }

    static void Push(const SDL_Event& event) {
        SDL_Event copy = event;
        ASSERT_EQ(SDL_PushEvent(&copy), 1);
    }
};

TEST_F(Win32DisplayTest, RealWindowGetsItsEvents) {
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    ASSERT_NE(Win32Layer::GetSdlWindow(window), nullptr);
    ShowWindow(window, SW_SHOWDEFAULT);
    SetWindowTextW(window, u"Fen\u00eatre");
    EXPECT_STREQ(SDL_GetWindowTitle(Win32Layer::GetSdlWindow(window)), "Fen\xC3\xAAtre");
    EXPECT_GT(GetSystemMetrics(SM_CXSCREEN), 0);

    SDL_Event key{};
    key.type = SDL_KEYDOWN;
    key.key.windowID = Win32Layer::GetWindowId(window);
    key.key.keysym.sym = SDLK_q;
    Push(key);
    ASSERT_TRUE(WaitFor(WM_KEYDOWN));
    EXPECT_EQ(Find(WM_KEYDOWN)->wParam, static_cast<WPARAM>('Q'));

    // A close request from the window manager, the way X11 sends it.
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = Win32Layer::GetX11Window(window);
    close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    VetoClose() = true;
    XSendEvent(display, close.xclient.window, False, NoEventMask, &close);
    XFlush(display);
    XCloseDisplay(display);
    ASSERT_TRUE(WaitFor(WM_CLOSE));
    EXPECT_TRUE(IsWindow(window));
}

TEST_F(Win32DisplayTest, ChildInsideAForeignX11Window) {
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const ::Window host = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 300, 0, 0, 0);
    XMapWindow(display, host);
    XSync(display, False);

    HWND foreign = Win32Layer::ForeignWindowHandle(host);
    ASSERT_NE(foreign, nullptr);
    RECT rect{};
    ASSERT_TRUE(GetClientRect(foreign, &rect));
    EXPECT_EQ(rect.right, 400);
    EXPECT_EQ(rect.bottom, 300);

    HWND child = MakeWindow("TestWindow", WS_CHILD, foreign, 400, 300);
    ASSERT_NE(child, nullptr);
    ShowWindow(child, SW_SHOW);
    const ::Window inner = Win32Layer::GetX11Window(child);
    ASSERT_NE(inner, 0u);
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    ASSERT_TRUE(XQueryTree(display, inner, &root, &parent, &children, &count));
    if (children) XFree(children);
    EXPECT_EQ(parent, host);

    // Real X11 input on the child reaches its window procedure.
    XEvent motion{};
    motion.xmotion.type = MotionNotify;
    motion.xmotion.window = inner;
    motion.xmotion.root = root;
    motion.xmotion.x = 12;
    motion.xmotion.y = 34;
    motion.xmotion.same_screen = True;
    XSendEvent(display, inner, False, PointerMotionMask, &motion);
    XEvent press{};
    press.xbutton.type = ButtonPress;
    press.xbutton.window = inner;
    press.xbutton.root = root;
    press.xbutton.button = Button1;
    press.xbutton.x = 12;
    press.xbutton.y = 34;
    press.xbutton.same_screen = True;
    XSendEvent(display, inner, False, ButtonPressMask, &press);
    XFlush(display);
    ASSERT_TRUE(WaitFor(WM_LBUTTONDOWN));
    EXPECT_EQ(Find(WM_LBUTTONDOWN)->lParam, MAKELPARAM(12, 34));

    EXPECT_TRUE(DestroyWindow(child));
    EXPECT_TRUE(DestroyWindow(foreign));
    XWindowAttributes attributes;
    EXPECT_TRUE(XGetWindowAttributes(display, host, &attributes));  // the host's window stays
    XDestroyWindow(display, host);
    XCloseDisplay(display);
}

TEST_F(Win32DisplayTest, FullScreenWindowCoversTheDesktop) {
    HWND window = MakeWindow("TestWindow", WS_POPUP);
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOW);
    RECT rect{};
    ASSERT_TRUE(GetClientRect(window, &rect));
    EXPECT_EQ(rect.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(rect.bottom, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_NE(LoadCursorA(nullptr, IDC_WAIT), nullptr);
    SetCursor(LoadCursorA(nullptr, IDC_WAIT));
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
    SetCursor(nullptr);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
}

// The layer's own connection and SDL's are forgotten before they close:
// forgotten after, a connection opened meanwhile at the same address would
// count as adopted and never get the layer's exit handler.
TEST_F(Win32DisplayTest, ConnectionsAreForgottenBeforeTheyClose) {
    HWND window = MakeWindow();
    ASSERT_NE(window, nullptr);
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    ASSERT_TRUE(SDL_GetWindowWMInfo(Win32Layer::GetSdlWindow(window), &info));
    ASSERT_EQ(info.subsystem, SDL_SYSWM_X11);
    const std::vector<void*> before = Win32Layer::AdoptedX11Connections();
    ASSERT_NE(std::find(before.begin(), before.end(), info.info.x11.display), before.end());
    // A foreign window is looked at through the layer's own connection.
    ASSERT_NE(Win32Layer::ForeignWindowHandle(Win32Layer::GetX11Window(window)), nullptr);
    Display* const own = KX2Test::NewlyAdopted(before);
    ASSERT_NE(own, nullptr);
    KX2Test::HookClose(own);
    KX2Test::HookClose(info.info.x11.display);
    Win32Layer::Shutdown();
    EXPECT_EQ(KX2Test::AdoptedWhileClosing(), std::vector<bool>({false, false}));
}

// In a process of its own: the display stays lost for the rest of it.
void BreakWhileClosing() {
    // A thread held for good fails the test rather than hanging it.
    alarm(60);
    std::signal(SIGPIPE, SIG_IGN);
    Display* const display = XOpenDisplay(nullptr);
    if (!display) _exit(2);
    Win32Layer::AdoptX11Connection(display);
    // Xlib finds out inside XCloseDisplay, which waits for the server once more.
    shutdown(ConnectionNumber(display), SHUT_RDWR);
    Win32Layer::CloseX11Connection(display);
    _exit(Win32Layer::IsDisplayLost() ? 0 : 1);
}

// A connection that breaks while the layer closes it, forgotten already,
// still has the layer's exit handler: the loss is noted and the closing
// thread goes on.
TEST(Win32X11Close, ALossWhileClosingReturnsToTheCaller) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "needs an X display";
    testing::FLAGS_gtest_death_test_style = "fast";
    EXPECT_EXIT(BreakWhileClosing(), testing::ExitedWithCode(0), "was lost");
}

std::mutex g_SunkMutex;
std::vector<std::string> g_Sunk;

void Sink(const char* text) {
    std::lock_guard<std::mutex> lock(g_SunkMutex);
    g_Sunk.emplace_back(text);
}

std::vector<std::string> Sunk() {
    std::lock_guard<std::mutex> lock(g_SunkMutex);
    return g_Sunk;
}

// The one X error handler: a trap claims the errors of its own connection's
// requests and no others, whichever thread meets them; the rest reach the
// sink, or without one the log, and the process goes on.
TEST_F(Win32DisplayTest, AnXErrorTrapClaimsOnlyItsOwnRequests) {
    Display* const own = XOpenDisplay(nullptr);
    Display* const other = XOpenDisplay(nullptr);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(other, nullptr);
    // Ids of the server's own resource base are never windows of clients.
    constexpr ::Window kNoWindow = 0x1fffffff;
    Win32Layer::SetX11ErrorSink(Sink);
    {
        Win32Layer::X11ErrorTrap trap(own);
        std::thread([other] {
            XMapWindow(other, kNoWindow);
            XSync(other, False);
        }).join();
        EXPECT_FALSE(trap.Failed());
    }
    ASSERT_EQ(Sunk().size(), 1u);
    EXPECT_NE(Sunk()[0].find("BadWindow"), std::string::npos) << Sunk()[0];
    {
        Win32Layer::X11ErrorTrap trap(own);
        XMapWindow(own, kNoWindow);
        EXPECT_TRUE(trap.Failed());
    }
    EXPECT_EQ(Sunk().size(), 1u);
    Win32Layer::SetX11ErrorSink(nullptr);
    XMapWindow(other, kNoWindow);
    XSync(other, False);
    EXPECT_TRUE(Logged("X error ignored: BadWindow"));
    XCloseDisplay(own);
    XCloseDisplay(other);
}

}  // namespace

TEST_F(Win32DisplayTest, DisplaySettingsComeFromTheScreen) {
    DEVMODEA current{};
    current.dmSize = sizeof(current);
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &current));
    EXPECT_STREQ(current.dmDeviceName, "DISPLAY1");
    EXPECT_EQ(int(current.dmPelsWidth), GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(int(current.dmPelsHeight), GetSystemMetrics(SM_CYSCREEN));
    EXPECT_EQ(current.dmBitsPerPel, 32u);
    DEVMODEA listed{};
    bool has32 = false;
    for (DWORD i = 0; i < 1000 && EnumDisplaySettingsA(nullptr, i, &listed); ++i) has32 = has32 || listed.dmBitsPerPel == 32;
    EXPECT_TRUE(has32);
    HWND window = MakeWindow();
    EXPECT_EQ(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), reinterpret_cast<HMONITOR>(uintptr_t(1)));
}
