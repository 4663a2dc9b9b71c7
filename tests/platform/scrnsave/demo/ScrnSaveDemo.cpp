// A stand-in screen saver for looking at the host by eye: its thread draws
// an 800 x 600 picture (a gradient, a frame one pixel wide at the edge, and a
// bar that moves) and hands each frame to the main thread.
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/scrnsave/ScrnSaveLayer.h"

// SDL's video start leaves a buffer of the D-Bus library behind.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

std::atomic<bool> g_Running{false};
std::thread g_Thread;

void Draw(std::vector<uint32_t>& frame, int tick) {
    for (int y = 0; y < 600; ++y) {
        for (int x = 0; x < 800; ++x) {
            const uint32_t red = 40 + x * 160 / 800, blue = 90 + y * 120 / 600;
            uint32_t pixel = 0xFF000000 | red << 16 | 30 << 8 | blue;
            if (x == 0 || y == 0 || x == 799 || y == 599) pixel = 0xFFFFFFFF;
            if (x / 20 == (tick % 40)) pixel = 0xFFFFD060;
            frame[static_cast<size_t>(y) * 800 + x] = pixel;
        }
    }
}

void Frames(HWND window) {
    std::vector<uint32_t> frame(800 * 600);
    for (int tick = 0; g_Running; ++tick) {
        Draw(frame, tick);
        ScrnSaveLayer::PresentFrame(window, frame.data(), 800, 600, 800);
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
}

}  // namespace

LRESULT ScreenSaverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE) {
        g_Running = true;
        g_Thread = std::thread(Frames, window);
    } else if (message == WM_DESTROY && g_Thread.joinable()) {
        g_Running = false;
        g_Thread.join();
    }
    return DefScreenSaverProc(window, message, wParam, lParam);
}

BOOL ScreenSaverConfigureDialog(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

BOOL RegisterDialogClasses(HANDLE) { return TRUE; }
