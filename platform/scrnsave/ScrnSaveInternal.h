#pragma once
// The layer's shared pieces. Not for the program.

#include "platform/scrnsave/ScrnSaveLayer.h"

namespace ScrnSaveLayer {

void Log(LogLevel level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Frames and calls handed to the main thread (Frames.cpp).
void PrepareHandOver(bool display);
void StartHandOver(HWND window);
void StopHandOver();
// Runs the waiting calls and draws the newest frame (or, when `repaint`, the
// last one again).
void ServeHandOver(bool repaint);
// Waits up to `milliseconds` for display events or a hand-over.
void WaitForWork(int milliseconds);

// X11 (X11Parent.cpp).
// Before the first Xlib call: Xlib thread support and an error handler that
// logs instead of ending the process, and says nothing once the display is
// lost.
void PrepareX11();
// Watches a window of another program for its size and its destruction.
class ParentWatch {
public:
    ParentWatch() = default;
    ~ParentWatch();
    ParentWatch(const ParentWatch&) = delete;
    ParentWatch& operator=(const ParentWatch&) = delete;

    bool Start(unsigned long window);
    // A window of ours inside it: the errors its end brings are the
    // preview's expected end, not warnings.
    void Cover(unsigned long window);
    // Reads what happened since the last call: false once the window is gone;
    // `resized` with its new size.
    bool Poll(bool& resized, int& width, int& height);

private:
    void* m_Display = nullptr;
    unsigned long m_Window = 0;
};

}  // namespace ScrnSaveLayer
