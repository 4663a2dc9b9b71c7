#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "TestSaver.h"
#include "platform/system/System.h"
#include "tests/support/XServer.h"

// After gtest: Xlib's macros (None, Bool) would break its templates.
#include <X11/Xlib.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// How the child ends when the forced end does not come, or the run goes wrong.
constexpr int kHeldUpToTheEnd = 3;
constexpr int kEndedByItself = 4;
constexpr int kNoServer = 5;

struct LossCase {
    const char* name;
    bool held;                       // a thread held where it noticed the loss
    std::chrono::milliseconds save;  // held under way from the loss on, then written; 0: none
    bool stderrHeld;                 // by the thread that is held up
    std::chrono::milliseconds slow;  // WM_DESTROY returns this long after the loss; 0: never
    int status;
    bool saved;
    const char* says;
};

// What WM_DESTROY does after the loss: a save that takes its time, then a
// program that is slow to end, or never ends by itself.
void HoldUp(const LossCase& c, Clock::time_point lost, const std::string& saved) {
    if (c.stderrHeld) flockfile(stderr);
    if (c.save > 0ms) {
        const kxsys::SaveInProgress saving;
        std::this_thread::sleep_until(lost + c.save);
        kxsys::ReplaceFile(saved, "saved");
    }
    if (c.slow > 0ms) {
        std::this_thread::sleep_until(lost + c.slow);
        return;
    }
    std::this_thread::sleep_for(30s);
    std::_Exit(kHeldUpToTheEnd);
}

// The child: the full-screen saver on an X server of its own, which ends
// at the loop's first pass; a thread on a connection the layer does not
// know is then held where it notices.
[[noreturn]] void LoseTheDisplay(const LossCase& c, const std::string& saved) {
    KX2Test::XServer server;
    if (server.Name().empty()) std::_Exit(kNoServer);
    setenv("DISPLAY", server.Name().c_str(), 1);
    Display* const stray = c.held ? XOpenDisplay(server.Name().c_str()) : nullptr;
    if (c.held && !stray) std::_Exit(kNoServer);
    Clock::time_point lost{};
    ScrnSaveLayer::RunOptions options;
    options.onPass = [&] {
        if (lost != Clock::time_point{}) return;
        server.End();
        lost = Clock::now();
        if (stray) std::thread([stray] { XSync(stray, False); }).detach();
    };
    ScrnSaveTest::RunSaver({"/s"}, options, [&](HWND, UINT message) {
        if (message == WM_DESTROY) HoldUp(c, lost, saved);
    });
    server.End();
    std::_Exit(kEndedByItself);
}

// A program held up after the display's loss is ended with status 0, with a
// line on standard error that takes no lock a held thread may own: 0.9 s
// after the loss when a thread is held where it noticed, else once it has
// had 10 s to end by itself; a save under way finishes first.
TEST(ScrnSaveDisplayLoss, AHeldUpProgramIsEndedOnceItsSaveIsDone) {
    testing::FLAGS_gtest_death_test_style = "fast";
    const char* const ended = "still running [0-9]+ ms after the display was lost; ending now";
    const LossCase cases[] = {
        {"a save past the limit", true, 1500ms, false, 0ms, 0, true, ended},
        {"a save that never ends", true, 20000ms, false, 0ms, 0, false,
         "still running 1[0-9]{4} ms after the display was lost"},
        {"stderr held", true, 0ms, true, 0ms, 0, false, "still running [0-9]{3,4} ms after"},
        {"slow to end, nothing held", false, 1500ms, false, 2000ms, kEndedByItself, true, ""},
    };
    for (const LossCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = (std::filesystem::temp_directory_path() / "scrnsave-loss.XXXXXX").string();
        ASSERT_NE(nullptr, mkdtemp(folder.data()));
        const std::string saved = folder + "/saved";
        EXPECT_EXIT(LoseTheDisplay(c, saved), testing::ExitedWithCode(c.status), c.says);
        EXPECT_EQ(c.saved, std::filesystem::exists(saved));
        std::filesystem::remove_all(folder);
    }
}

}  // namespace
