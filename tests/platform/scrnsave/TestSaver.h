#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/scrnsave/ScrnSaveLayer.h"

namespace ScrnSaveTest {

// What the test's screen-saver functions saw, and what they do on a message.
struct TestSaver {
    std::vector<UINT> messages;
    int dialogClassesRegistered = 0;
    int configureDialogCalls = 0;
    bool drawableAtDestroy = false;
    bool visibleAtDestroy = false;
    std::function<void(HWND, UINT)> onMessage;

    int Count(UINT message) const;
};
TestSaver& Saver();

// Runs the saver with these arguments; the record is reset first.
int RunSaver(const std::vector<std::string>& arguments, const ScrnSaveLayer::RunOptions& options = {},
             std::function<void(HWND, UINT)> onMessage = nullptr);

}  // namespace ScrnSaveTest
