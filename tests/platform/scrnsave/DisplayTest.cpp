#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "TestSaver.h"
#include "platform/scrnsave/ScrnSaveInternal.h"
#include "platform/win32/Win32Layer.h"
#include "tests/support/Wait.h"

// After gtest: Xlib's macros (None, Bool) would break its templates.
#include "tests/support/ScreenPixel.h"
#include "tests/support/X11CloseHook.h"

// SDL's video start leaves a buffer of the D-Bus library behind.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

using ScrnSaveTest::RunSaver;
using ScrnSaveTest::Saver;
using KX2Test::ScreenPixel;

constexpr uint32_t kRed = 0xFFE01010;
constexpr uint32_t kBlue = 0xFF1020E0;

// Left half red, right half blue, as a program's game thread would make it.
std::vector<uint32_t> SplitFrame() {
    std::vector<uint32_t> frame(800 * 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) frame[y * 800 + x] = x < 400 ? kRed : kBlue;
    return frame;
}

class ScrnSaveDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        const char* name = std::getenv("DISPLAY");
        if (!name || !*name) GTEST_SKIP() << "needs an X display";
        XInitThreads();
        m_Display = XOpenDisplay(nullptr);
        ASSERT_NE(nullptr, m_Display);
        ScrnSaveLayer::SetLogSink([this](ScrnSaveLayer::LogLevel, const std::string& line) { m_Log.push_back(line); });
    }
    void TearDown() override {
        ScrnSaveLayer::SetLogSink(nullptr);
        if (m_Display) XCloseDisplay(m_Display);
    }

    // Hands the split frame over from a thread of its own once the window exists.
    std::function<void(HWND, UINT)> PresentOnCreate() {
        return [this](HWND window, UINT message) {
            if (message != WM_CREATE) return;
            std::thread([window] {
                const std::vector<uint32_t> frame = SplitFrame();
                ScrnSaveLayer::PresentFrame(window, frame.data(), 800, 600, 800);
            }).join();
        };
    }

    // Keeps a run from hanging the test when what it waits for never comes.
    static void GiveUpAfter(const KX2Test::Deadline& deadline, bool& gaveUp) {
        if (gaveUp || !deadline.Passed()) return;
        gaveUp = true;
        raise(SIGTERM);
    }

    Display* m_Display = nullptr;
    std::vector<std::string> m_Log;
};

// The end takes the window off the screen before the program is told.
TEST_F(ScrnSaveDisplay, FullScreenShowsTheFrameStretchedAndEndsOnInput) {
    const int width = DisplayWidth(m_Display, DefaultScreen(m_Display));
    const int height = DisplayHeight(m_Display, DefaultScreen(m_Display));
    const KX2Test::Deadline deadline;
    bool gaveUp = false, shown = false, cursorHidden = false;
    ScrnSaveLayer::RunOptions options;
    options.onPass = [&] {
        GiveUpAfter(deadline, gaveUp);
        if (shown) return;
        shown = ScreenPixel(m_Display, 2, height / 2) == (kRed & 0xFFFFFF) &&
                ScreenPixel(m_Display, width / 2 - 3, 3) == (kRed & 0xFFFFFF) &&
                ScreenPixel(m_Display, width / 2 + 3, height - 3) == (kBlue & 0xFFFFFF) &&
                ScreenPixel(m_Display, width - 2, height / 2) == (kBlue & 0xFFFFFF);
        if (!shown) return;
        cursorHidden = SDL_ShowCursor(SDL_QUERY) == SDL_DISABLE;
        // The display's own quit request ends it like user input.
        SDL_Event quit{};
        quit.type = SDL_QUIT;
        SDL_PushEvent(&quit);
    };
    int mapStateAtDestroy = -1;
    auto onMessage = [&, present = PresentOnCreate()](HWND window, UINT message) {
        present(window, message);
        if (message != WM_DESTROY) return;
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(m_Display, Win32Layer::GetX11Window(window), &attributes))
            mapStateAtDestroy = attributes.map_state;
    };
    EXPECT_EQ(0, RunSaver({"/s"}, options, onMessage));
    EXPECT_FALSE(gaveUp);
    EXPECT_TRUE(shown) << "the 800 x 600 frame did not cover the " << width << " x " << height << " screen";
    EXPECT_TRUE(cursorHidden);
    EXPECT_EQ(IsUnmapped, mapStateAtDestroy);
    EXPECT_EQ(1, Saver().Count(WM_CREATE));
    EXPECT_EQ(1, Saver().Count(WM_DESTROY));
}

TEST_F(ScrnSaveDisplay, PreviewFillsItsParentFollowsItsSizeAndEndsWithIt) {
    const ::Window parent = XCreateSimpleWindow(m_Display, DefaultRootWindow(m_Display), 40, 30, 400, 300, 0, 0, 0);
    XMapWindow(m_Display, parent);
    XSync(m_Display, False);
    char id[32];
    std::snprintf(id, sizeof id, "/p:0x%lx", parent);

    const KX2Test::Deadline deadline;
    int stage = 0;
    bool gaveUp = false, parentGone = false;
    RECT first{}, followed{};
    ScrnSaveLayer::RunOptions options;
    options.onPass = [&] {
        GiveUpAfter(deadline, gaveUp);
        const HWND window = ScrnSaveLayer::GetSaverWindow();
        switch (stage) {
        case 0: {
            // Shown inside the parent: its corners carry the frame's halves.
            if (ScreenPixel(m_Display, 41, 31) != (kRed & 0xFFFFFF) ||
                ScreenPixel(m_Display, 40 + 398, 30 + 298) != (kBlue & 0xFFFFFF))
                return;
            GetClientRect(window, &first);
            SDL_Event click{};
            click.type = SDL_MOUSEBUTTONDOWN;
            click.button.windowID = Win32Layer::GetWindowId(window);
            click.button.button = SDL_BUTTON_LEFT;
            SDL_PushEvent(&click);
            SDL_Event key{};
            key.type = SDL_KEYDOWN;
            key.key.windowID = Win32Layer::GetWindowId(window);
            key.key.keysym.sym = SDLK_SPACE;
            SDL_PushEvent(&key);
            XResizeWindow(m_Display, parent, 500, 350);
            XSync(m_Display, False);
            stage = 1;
            break;
        }
        case 1:
            GetClientRect(window, &followed);
            if (followed.right != 500 || followed.bottom != 350) return;
            stage = 2;
            break;
        case 2:
            // The stretched frame reaches the new corner.
            if (ScreenPixel(m_Display, 40 + 498, 30 + 348) != (kBlue & 0xFFFFFF)) return;
            XDestroyWindow(m_Display, parent);
            XSync(m_Display, False);
            parentGone = true;
            stage = 3;
            break;
        default: break;
        }
    };
    EXPECT_EQ(0, RunSaver({id}, options, PresentOnCreate()));
    EXPECT_FALSE(gaveUp) << "stopped at stage " << stage;
    EXPECT_TRUE(parentGone);
    EXPECT_EQ(400, first.right);
    EXPECT_EQ(300, first.bottom);
    EXPECT_EQ(1, Saver().Count(WM_LBUTTONDOWN));
    EXPECT_EQ(1, Saver().Count(WM_KEYDOWN));
    EXPECT_EQ(0, Saver().Count(WM_CLOSE)) << "input must not close a preview";
    // The parent's end is the preview's expected end: the calls on the
    // windows that went with it fail without a word.
    for (const std::string& line : m_Log) EXPECT_EQ(line.find("X error"), std::string::npos) << line;
    EXPECT_TRUE(Saver().visibleAtDestroy) << "a preview stays in its pane";
    EXPECT_EQ(1, Saver().Count(WM_CREATE));
    EXPECT_EQ(1, Saver().Count(WM_DESTROY));
    if (!parentGone) XDestroyWindow(m_Display, parent);
}

TEST_F(ScrnSaveDisplay, AWindowThatIsNotThereIsRefused) {
    // Ids of the server's own resource base are never windows of clients.
    EXPECT_EQ(1, RunSaver({"/p", "0x1fffffff"}));
    EXPECT_TRUE(Saver().messages.empty());
    bool said = false;
    for (const std::string& line : m_Log) said = said || line.find("no X11 window 0x1fffffff") != std::string::npos;
    EXPECT_TRUE(said);
}

// The screen image's connection and the parent watch's are forgotten before
// they close, as the window layer's are.
TEST_F(ScrnSaveDisplay, ConnectionsAreForgottenBeforeTheyClose) {
    const ::Window window = XCreateSimpleWindow(m_Display, DefaultRootWindow(m_Display), 0, 0, 64, 48, 0, 0, 0);
    XSync(m_Display, False);
    {
        ScrnSaveLayer::ScreenImage image;
        std::vector<void*> before = Win32Layer::AdoptedX11Connections();
        image.Open(window, 64, 48);
        Display* const imageDisplay = KX2Test::NewlyAdopted(before);
        ASSERT_NE(imageDisplay, nullptr);
        KX2Test::HookClose(imageDisplay);
        ScrnSaveLayer::ParentWatch watch;
        before = Win32Layer::AdoptedX11Connections();
        ASSERT_TRUE(watch.Start(window));
        Display* const watchDisplay = KX2Test::NewlyAdopted(before);
        ASSERT_NE(watchDisplay, nullptr);
        KX2Test::HookClose(watchDisplay);
    }
    EXPECT_EQ(KX2Test::AdoptedWhileClosing(), std::vector<bool>({false, false}));
    XDestroyWindow(m_Display, window);
}

}  // namespace
