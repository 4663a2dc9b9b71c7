/*
 * Keeps a record of what the screensaver layer does with the test saver. ScreenSaverProc logs each
 * message into one shared TestSaver and hands it to the current run's callback. At WM_DESTROY it
 * also notes whether the window can still be drawn and whether it is visible. RunSaver resets that
 * record, puts "saver" in front of the arguments as the program name, and calls
 * ScrnSaveLayer::Run. The two dialog hooks only count their calls.
 */
#include "TestSaver.h"

#include <algorithm>

#include "platform/win32/Win32Layer.h"

namespace ScrnSaveTest {

int TestSaver::Count(UINT message) const {
    return static_cast<int>(std::count(messages.begin(), messages.end(), message));
}

TestSaver& Saver() {
    static TestSaver saver;
    return saver;
}

int RunSaver(const std::vector<std::string>& arguments, const ScrnSaveLayer::RunOptions& options,
             std::function<void(HWND, UINT)> onMessage) {
    // Starts each run from an empty record, so counts and flags from an earlier run do not carry
    // over.
    Saver() = TestSaver();
    Saver().onMessage = std::move(onMessage);
    std::vector<std::string> copies{"saver"};
    copies.insert(copies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // These pointers point into copies, which is not resized after this point and outlives Run.
    for (std::string& argument : copies) argv.push_back(&argument[0]);
    argv.push_back(nullptr);
    return ScrnSaveLayer::Run(static_cast<int>(copies.size()), argv.data(), options);
}

}  // namespace ScrnSaveTest

using ScrnSaveTest::Saver;

LRESULT ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Saver().messages.push_back(message);
    if (Saver().onMessage) Saver().onMessage(window, message);
    // Still drawable once the program is done with WM_DESTROY.
    if (message == WM_DESTROY) {
        // A headless run has no SDL window, so in that case only IsWindow decides.
        Saver().drawableAtDestroy =
            IsWindow(window) && (Win32Layer::IsHeadless() || Win32Layer::GetSdlWindow(window) != nullptr);
        Saver().visibleAtDestroy = IsWindowVisible(window) != FALSE;
    }
    return DefScreenSaverProc(window, message, wParam, lParam);
}

BOOL ScreenSaverConfigureDialog(HWND, UINT, WPARAM, LPARAM) {
    ++Saver().configureDialogCalls;
    return FALSE;
}

BOOL RegisterDialogClasses(HANDLE) {
    ++Saver().dialogClassesRegistered;
    return TRUE;
}
