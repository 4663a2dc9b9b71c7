#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <thread>

#include "TestSaver.h"
#include "platform/win32/Win32Layer.h"
#include "tests/support/Wait.h"

namespace {

using ScrnSaveTest::RunSaver;
using ScrnSaveTest::Saver;

SDL_Event WindowEvent(Uint8 what) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}
SDL_Event Key(Uint32 type) {
    SDL_Event e{};
    e.type = type;
    e.key.keysym.sym = SDLK_SPACE;
    return e;
}
SDL_Event Button(Uint8 button) {
    SDL_Event e{};
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = button;
    e.button.clicks = 1;
    return e;
}
SDL_Event Motion(int x, int y) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}
SDL_Event Wheel() {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = -1;
    return e;
}

// Feeds the events to the saver's window as its display would.
void Feed(std::vector<SDL_Event> events) {
    const uint32_t id = Win32Layer::GetWindowId(ScrnSaveLayer::GetSaverWindow());
    for (SDL_Event& event : events) {
        event.window.windowID = id;  // the id sits at the same place in every window event
        Win32Layer::TranslateEvent(event);
    }
}

struct InputCase {
    const char* name;
    std::vector<SDL_Event> events;
    int signal;  // raised instead, when not 0
    bool ends;
};

// Every case runs the saver full screen without a display; one that does not
// end it is stopped with SIGTERM after a while. The window is hidden before
// the program hears of the end, so that it saves behind the desktop.
TEST(ScrnSaveHost, InputEndsTheFullScreenSaver) {
    const InputCase cases[] = {
        {"key", {Key(SDL_KEYDOWN)}, 0, true},
        {"left button", {Button(SDL_BUTTON_LEFT)}, 0, true},
        {"right button", {Button(SDL_BUTTON_RIGHT)}, 0, true},
        {"middle button", {Button(SDL_BUTTON_MIDDLE)}, 0, true},
        {"wheel", {Wheel()}, 0, true},
        {"move after the first", {Motion(100, 100), Motion(106, 100)}, 0, true},
        {"focus lost after gained",
         {WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST)}, 0, true},
        {"SIGTERM", {}, SIGTERM, true},
        {"SIGINT", {}, SIGINT, true},
        {"first move alone", {Motion(500, 400)}, 0, false},
        {"small moves", {Motion(100, 100), Motion(105, 95), Motion(96, 104)}, 0, false},
        {"key release", {Key(SDL_KEYUP)}, 0, false},
        {"focus lost never held", {WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST)}, 0, false},
    };
    ScrnSaveLayer::SetLogSink([](ScrnSaveLayer::LogLevel, const std::string&) {});
    for (const InputCase& c : cases) {
        SCOPED_TRACE(c.name);
        int passes = 0;
        bool stillRunning = false;
        ScrnSaveLayer::RunOptions options;
        options.headless = true;
        options.onPass = [&] {
            ++passes;
            if (passes == 2) {
                if (c.signal) raise(c.signal);
                Feed(c.events);
            }
            if (passes == 30) {
                stillRunning = true;
                raise(SIGTERM);
            }
        };
        EXPECT_EQ(0, RunSaver({"/s"}, options));
        EXPECT_EQ(!c.ends, stillRunning);
        EXPECT_EQ(1, Saver().Count(WM_CREATE));
        EXPECT_EQ(1, Saver().Count(WM_DESTROY));
        EXPECT_FALSE(Saver().visibleAtDestroy);
    }
    ScrnSaveLayer::SetLogSink(nullptr);
}

std::atomic<int> g_ListenerCalls{0};
void CountStop() { ++g_ListenerCalls; }

// The listener hears of a stop while the main thread is still busy (here in
// a pass of its own), before the loop has seen it; WM_DESTROY follows as for
// any stop, and the next run starts without one.
TEST(ScrnSaveHost, AStopReachesTheListenerBeforeTheLoop) {
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        g_ListenerCalls = 0;
        ScrnSaveLayer::SetStopListener(&CountStop);
        int passes = 0;
        int heardBeforeTheLoop = -1;
        bool requested = false;
        ScrnSaveLayer::RunOptions options;
        options.headless = true;
        options.onPass = [&] {
            if (++passes != 2) return;
            raise(signal);
            heardBeforeTheLoop = g_ListenerCalls.load();
            requested = ScrnSaveLayer::IsStopRequested();
        };
        EXPECT_EQ(0, RunSaver({"/s"}, options));
        EXPECT_EQ(1, heardBeforeTheLoop);
        EXPECT_TRUE(requested);
        EXPECT_EQ(1, g_ListenerCalls.load());
        EXPECT_EQ(1, Saver().Count(WM_DESTROY));
        EXPECT_FALSE(ScrnSaveLayer::IsStopRequested());
    }
    ScrnSaveLayer::SetStopListener(nullptr);
}

// A program thread hands frames over until WM_DESTROY stops and joins it;
// the main thread, blocked there, must not be needed by the thread.
TEST(ScrnSaveHost, CreateAndDestroyComeOnceAroundTheProgramsThread) {
    std::atomic<bool> running{false};
    std::atomic<int> handed{0};
    bool handedWhileDestroying = false;
    std::thread::id ranOn;
    std::thread program;
    HWND created = nullptr;
    auto onMessage = [&](HWND window, UINT message) {
        if (message == WM_CREATE) {
            created = window;
            running = true;
            program = std::thread([&, window] {
                std::vector<uint32_t> frame(800 * 600, 0xFF204060);
                ScrnSaveLayer::RunOnMainThread([&] { ranOn = std::this_thread::get_id(); });
                while (running) {
                    if (ScrnSaveLayer::PresentFrame(window, frame.data(), 800, 600, 800)) ++handed;
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            });
        }
        if (message == WM_DESTROY) {
            // A busy machine may leave the thread unscheduled for a while.
            const int before = handed;
            handedWhileDestroying = KX2Test::WaitUntil([&] { return handed > before; });
            running = false;
            program.join();
        }
    };
    ScrnSaveLayer::RunOptions options;
    options.headless = true;
    // The key comes once the thread has handed a frame over and its work ran
    // here; a thread that never gets there is stopped after a while.
    const KX2Test::Deadline deadline;
    bool fed = false;
    options.onPass = [&] {
        if (fed) return;
        if (handed > 0 && ranOn != std::thread::id()) {
            fed = true;
            Feed({Key(SDL_KEYDOWN)});
        } else if (deadline.Passed()) {
            fed = true;
            raise(SIGTERM);
        }
    };
    EXPECT_EQ(0, RunSaver({"/s"}, options, onMessage));
    ASSERT_NE(nullptr, created);
    EXPECT_GT(handed.load(), 0);
    EXPECT_TRUE(handedWhileDestroying) << "frames are taken until WM_DESTROY has returned";
    EXPECT_EQ(std::this_thread::get_id(), ranOn) << "work handed over runs on the main thread";
    const std::vector<UINT>& seen = Saver().messages;
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(static_cast<UINT>(WM_CREATE), seen.front());
    EXPECT_EQ(static_cast<UINT>(WM_DESTROY), seen.back());
    EXPECT_EQ(1, Saver().Count(WM_CREATE));
    EXPECT_EQ(1, Saver().Count(WM_DESTROY));
    EXPECT_TRUE(Saver().drawableAtDestroy);
    EXPECT_EQ(nullptr, ScrnSaveLayer::GetSaverWindow());
    std::vector<uint32_t> late(4, 0);
    EXPECT_FALSE(ScrnSaveLayer::PresentFrame(created, late.data(), 2, 2, 2)) << "no window, no frames";
}

}  // namespace
