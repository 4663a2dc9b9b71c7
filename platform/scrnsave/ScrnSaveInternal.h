#pragma once
// The layer's shared pieces. Not for the program.

#include <memory>
#include <vector>

#include "platform/scrnsave/ScrnSaveLayer.h"
#include "platform/scrnsave/Stretch.h"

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

// The pixels of an X11 window in memory shared with the X server (MIT-SHM),
// on a connection of its own; main thread only (ScreenImage.cpp).
class ScreenImage {
public:
    ScreenImage();
    ~ScreenImage();
    ScreenImage(const ScreenImage&) = delete;
    ScreenImage& operator=(const ScreenImage&) = delete;

    // For the window at its present size, kept while both stay the same;
    // false when the server cannot share memory with this process or the
    // window's pixels are not 32-bit words in the frame's layout. `width` and
    // `height`: the window's size as its events last told; while the image is
    // of that window and size, the server is not asked again.
    bool Open(unsigned long window, int width, int height);
    void Close();
    // Counts the images made: a new one holds nothing of the window yet.
    int Serial() const { return m_Serial; }
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    uint32_t* Pixels() const;
    int Pitch() const;  // pixels
    // A fresh page costs its first user a fault, which on some machines is
    // slow enough to delay the first frame: touches every page of the image
    // on both sides, without showing anything.
    void Warm();
    // Shows these parts of the image in the window and waits until the
    // server has copied them.
    void Put(const std::vector<StretchRect>& parts);

private:
    struct Parts;
    std::unique_ptr<Parts> m_Parts;
    int m_Width = 0, m_Height = 0;
    int m_Serial = 0;
};

// X11 (X11Parent.cpp).
// Before the first Xlib call: Xlib thread support, the sink of the window
// layer's X errors (logged, or held while a preview's parent is watched),
// and SDL's X11 video driver unless one is named already.
void PrepareX11();
// Watches a window of another program for its size and its destruction.
class ParentWatch {
public:
    ParentWatch() = default;
    ~ParentWatch();
    ParentWatch(const ParentWatch&) = delete;
    ParentWatch& operator=(const ParentWatch&) = delete;

    bool Start(unsigned long window);
    // Reads what happened since the last call: false once the window is gone;
    // `resized` with its new size.
    bool Poll(bool& resized, int& width, int& height);

private:
    void* m_Display = nullptr;
    unsigned long m_Window = 0;
};

}  // namespace ScrnSaveLayer
