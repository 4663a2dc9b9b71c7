#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/io/Registry.h"
#include "platform/d3d9/D3D9Layer.h"
#include "platform/scrnsave/ScrnSave.h"
#include "platform/scrnsave/ScrnSaveLayer.h"
#include "tests/support/RegistryText.h"
#include "tests/support/TempHome.h"
#include "tests/support/Wait.h"

namespace {

using Clock = std::chrono::steady_clock;

// The program's own callbacks on the screen-saver library without a
// display: the bundled data beside the test binary, Direct3D drawn to
// memory, a temporary home.
class ScreenSaverEntry : public testing::Test {
protected:
    void SetUp() override {
        m_StartDirectory = std::filesystem::current_path();
        D3D9Layer::Options options;
        options.headless = true;
        D3D9Layer::SetOptions(options);
    }
    void TearDown() override {
        D3D9Layer::SetOptions(D3D9Layer::Options());
        std::filesystem::current_path(m_StartDirectory);
    }

    // Runs "/s" headless; `onPass` is called once a main-thread pass with
    // the time since the start.
    int Run(std::function<void(Clock::duration)> onPass) {
        ScrnSaveLayer::RunOptions options;
        options.headless = true;
        const Clock::time_point start = Clock::now();
        options.onPass = [&] { onPass(Clock::now() - start); };
        char program[] = "VelmorantScreensaver";
        char mode[] = "/s";
        char* argv[] = {program, mode, nullptr};
        return ScrnSaveLayer::Run(2, argv, options);
    }
    static void PressKey() { PostMessageA(ScrnSaveLayer::GetSaverWindow(), WM_KEYDOWN, 'A', 0); }
    static std::string ShutdownMark() {
        return KX2Test::ReadUserRegistryText(KX2::GetRegistryRoot("VelmorantScreensaver"), "shutdowncorrect");
    }

    KX2Test::TempHome m_Home;
    std::filesystem::path m_StartDirectory;
};

// Frames run until a key ends the saver; the game thread then saves the
// settings as a clean end. Any report on either thread fails the test.
TEST_F(ScreenSaverEntry, RunsUntilAKeyAndSavesACleanEnd) {
    // Counted on their way from the game thread to the main thread.
    std::atomic<int> presented{0};
    bool counting = false, pressed = false;
    const KX2Test::Deadline deadline;
    EXPECT_EQ(Run([&](Clock::duration) {
                  if (!counting) {
                      counting = true;
                      D3D9Layer::SetPresentHandler([&presented](HWND window, const uint32_t* pixels, int width,
                                                                int height, int pitch) {
                          ++presented;
                          return ScrnSaveLayer::PresentFrame(window, pixels, width, height, pitch);
                      });
                  }
                  if (!pressed && (presented >= 3 || deadline.Passed())) {
                      pressed = true;
                      PressKey();
                  }
              }),
              0);
    EXPECT_GE(presented.load(), 3);
    EXPECT_EQ(ShutdownMark(), "boolean:true");
    EXPECT_EQ(KX2::Log::GetGlobal(), nullptr) << "the game thread's clean-up closes the log";
}

// WM_DESTROY at the first pass of the loop, while the game thread is just
// starting: the main thread waits for it instead of freeing the application
// under it. Repeated, since where the thread is at that moment varies.
TEST_F(ScreenSaverEntry, ADestroyRightAfterCreateWaitsForTheGameThread) {
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        bool pressed = false;
        EXPECT_EQ(Run([&](Clock::duration) {
                      if (!pressed) PressKey();
                      pressed = true;
                  }),
                  0);
        EXPECT_EQ(KX2::Log::GetGlobal(), nullptr);
    }
}

TEST(ScreenSaverCallbacks, TheConfigurationDialogAnswersNothing) {
    for (UINT message : {WM_CREATE, WM_DESTROY, WM_PAINT, WM_CLOSE}) {
        EXPECT_EQ(ScreenSaverConfigureDialog(nullptr, message, 0, 0), FALSE);
    }
    EXPECT_EQ(RegisterDialogClasses(nullptr), TRUE);
}

}  // namespace
