#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "source/ScenePlaceholder.h"
#include "tests/support/TempHome.h"

// After gtest: Xlib's macros (None, Bool) would break its templates.
#include "tests/support/ScreenPixel.h"

extern char** environ;

namespace {

using KX2Test::ScreenPixel;

const char* const kManifest =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<root><Vector id=\"commands\">\n"
    "<Command name=\"application\" gameid=\"DisplayTest\"/>\n"
    "<Command name=\"log\" priority=\"info\" output=\"file\"/>\n"
    "<Command name=\"gametree\"/>\n"
    "<Command name=\"gamewindow\" width=\"320\" height=\"240\" fullscreen=\"true\"/>\n"
    "<Command name=\"taskmanager\" max_fps=\"30\"/>\n"
    "<Command name=\"imagemanager\"/>\n"
    "<Command name=\"renderer\"/>\n"
    "</Vector></root>\n";

// Waits up to `seconds` for the child to end; its wait status, or -1.
int WaitFor(pid_t child, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

// The program, copied beside a data folder with a manifest of the test's,
// runs full screen: its frames reach the screen, and SIGTERM ends it with
// status 0.
TEST(ProgramDisplay, FramesReachTheScreenAndSigtermEndsTheProgram) {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) GTEST_SKIP() << "needs an X display";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    KX2Test::TempHome home;
    const std::filesystem::path folder = home.Path() + "/saver";
    std::filesystem::create_directories(folder / "data" / "properties");
    std::ofstream(folder / "data" / "properties" / "application.xml") << kManifest;
    const std::filesystem::path program = folder / "VelmorantScreensaver";
    std::filesystem::copy_file(KX2_PROGRAM, program);

    const std::string path = program.string();
    char* const arguments[] = {const_cast<char*>(path.c_str()), const_cast<char*>("/s"), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, path.c_str(), nullptr, nullptr, arguments, environ), 0);

    // The game's sky above, the hearth in the lower middle, however the
    // 320 x 240 game is scaled onto the screen.
    const int width = DisplayWidth(display, DefaultScreen(display));
    const int height = DisplayHeight(display, DefaultScreen(display));
    const uint32_t sky = ScenePlaceholder::kSky & 0xFFFFFF;
    const uint32_t hearth = ScenePlaceholder::kHearth & 0xFFFFFF;
    bool shown = false;
    for (int i = 0; i < 1200 && !shown; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        shown = ScreenPixel(display, width / 2, height / 10) == sky &&
                ScreenPixel(display, width / 2, height * 8 / 10) == hearth;
        int status = 0;
        ASSERT_NE(waitpid(child, &status, WNOHANG), child) << "the program ended on its own";
    }
    EXPECT_TRUE(shown) << "the screen shows " << std::hex << ScreenPixel(display, width / 2, height / 10) << " and "
                       << ScreenPixel(display, width / 2, height * 8 / 10);
    XCloseDisplay(display);

    kill(child, SIGTERM);
    const int status = WaitFor(child, 10);
    if (status == -1) kill(child, SIGKILL);
    ASSERT_NE(status, -1) << "still running 10 s after SIGTERM";
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
