/*
 * Keeps an MIT-SHM image the size of one X11 window on a separate Xlib connection, so pixels are
 * written into shared memory and copied to the window by the server. Open reuses the image while
 * the window and size match; otherwise it builds and attaches a new one and bumps the serial.
 * Callers write through Pixels and Pitch, then Put copies rectangles and waits for the server.
 * Warm touches every page beforehand. The connection outlives Close and ends in the destructor;
 * after display loss, Close makes no server calls.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

#include "platform/scrnsave/ScrnSaveInternal.h"
#include "platform/win32/Win32Layer.h"

namespace ScrnSaveLayer {
namespace {

// The window's pixels are 32-bit words in the frame's own layout.
bool FrameLayout(const XWindowAttributes& attributes) {
    // The masks must match the frame's 0xRRGGBB words. Depth 24 may still be packed in 24 bits,
    // which Open rejects later through bits_per_pixel.
    const Visual* visual = attributes.visual;
    return (attributes.depth == 24 || attributes.depth == 32) && visual && visual->red_mask == 0xFF0000 &&
           visual->green_mask == 0xFF00 && visual->blue_mask == 0xFF;
}

}  // namespace

struct ScreenImage::Parts {
    Display* display = nullptr;
    ::Window window = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    bool attached = false;
};

ScreenImage::ScreenImage() : m_Parts(new Parts) {}

ScreenImage::~ScreenImage() {
    Close();
    Win32Layer::CloseX11Connection(m_Parts->display);
}

bool ScreenImage::Open(unsigned long window, int width, int height) {
    Parts& p = *m_Parts;
    if (Win32Layer::IsDisplayLost()) return false;
    // Two round trips a frame otherwise.
    if (p.attached && window && p.window == window && m_Width == width && m_Height == height) return true;
    // The connection is opened lazily and kept across Close, so a resize needs no new connection.
    if (!p.display) {
        p.display = XOpenDisplay(nullptr);
        // Its loss ends the program as the layer's own does.
        if (p.display) Win32Layer::AdoptX11Connection(p.display);
    }
    int major = 0, minor = 0;
    Bool pixmaps = False;
    // Without MIT-SHM, Open fails and Draw falls back to SDL's window surface.
    if (!p.display || !XShmQueryVersion(p.display, &major, &minor, &pixmaps)) return false;
    XWindowAttributes attributes{};
    if (!window || !XGetWindowAttributes(p.display, window, &attributes) || !FrameLayout(attributes)) return false;
    // The caller's size comes from SDL and may differ from the server's. When the server's size
    // still matches, the image is kept with no new serial.
    if (p.window == window && m_Width == attributes.width && m_Height == attributes.height) return true;
    Close();
    p.image = XShmCreateImage(p.display, attributes.visual, unsigned(attributes.depth), ZPixmap, nullptr, &p.segment,
                              unsigned(attributes.width), unsigned(attributes.height));
    if (!p.image) return false;
    if (p.image->bits_per_pixel != 32) {
        Close();
        return false;
    }
    // The segment is sized from the server-chosen row pitch, which may exceed width*4.
    p.segment.shmid = shmget(IPC_PRIVATE, size_t(p.image->bytes_per_line) * size_t(p.image->height), IPC_CREAT | 0600);
    if (p.segment.shmid < 0) {
        Close();
        return false;
    }
    p.segment.shmaddr = p.image->data = static_cast<char*>(shmat(p.segment.shmid, nullptr, 0));
    p.segment.readOnly = True;
    // A server on another machine cannot attach; its refusal comes as an error.
    Win32Layer::X11ErrorTrap trap(p.display);
    // Short-circuit: XShmAttach is never called on a failed mapping.
    const bool attached = p.image->data != reinterpret_cast<char*>(-1) && XShmAttach(p.display, &p.segment);
    const bool refused = trap.Failed();
    // Gone once both sides let go.
    shmctl(p.segment.shmid, IPC_RMID, nullptr);
    p.attached = attached && !refused;
    if (!p.attached) {
        Close();
        return false;
    }
    p.window = window;
    p.gc = XCreateGC(p.display, window, 0, nullptr);
    m_Width = attributes.width;
    m_Height = attributes.height;
    // The serial grows only for a fresh image, telling callers the window's pixels hold none of
    // their earlier drawing.
    ++m_Serial;
    return true;
}

void ScreenImage::Close() {
    Parts& p = *m_Parts;
    // After loss, only the client side is undone: the mapping is dropped, and gc and attached are
    // cleared so the server calls below are skipped.
    if (Win32Layer::IsDisplayLost()) {
        // The server let go of the segment with the connection.
        if (p.image && p.image->data && p.image->data != reinterpret_cast<char*>(-1)) shmdt(p.image->data);
        if (p.image) p.image->data = nullptr;
        p.gc = nullptr;
        p.attached = false;
    }
    if (p.gc) XFreeGC(p.display, p.gc);
    p.gc = nullptr;
    if (p.attached) {
        XShmDetach(p.display, &p.segment);
        // The detach reaches the server before the memory is unmapped locally.
        XSync(p.display, False);
    }
    p.attached = false;
    if (p.image) {
        if (p.image->data && p.image->data != reinterpret_cast<char*>(-1)) shmdt(p.image->data);
        // Nulling data keeps XDestroyImage from freeing shared memory as if it were heap memory.
        p.image->data = nullptr;
        XDestroyImage(p.image);
    }
    p.image = nullptr;
    p.segment = XShmSegmentInfo{};
    // The cleared window and sizes disable Open's fast path.
    p.window = 0;
    m_Width = m_Height = 0;
}

uint32_t* ScreenImage::Pixels() const {
    return m_Parts->image ? reinterpret_cast<uint32_t*>(m_Parts->image->data) : nullptr;
}

// Gives the pitch in pixels, not bytes; it is 0 with no image.
int ScreenImage::Pitch() const { return m_Parts->image ? m_Parts->image->bytes_per_line / 4 : 0; }

void ScreenImage::Warm() {
    Parts& p = *m_Parts;
    if (!p.attached || Win32Layer::IsDisplayLost()) return;
    // Writing every byte faults in all of the segment's pages.
    std::memset(p.image->data, 0, size_t(p.image->bytes_per_line) * size_t(p.image->height));
    // Into a strip of a pixmap, row band after row band: the server reads
    // every row, and nothing reaches the screen.
    constexpr int kRows = 16;
    // Each band lands in row 0 of the strip. Height 1080 gives 68 puts, the last one 8 rows.
    const Pixmap strip = XCreatePixmap(p.display, p.window, unsigned(m_Width), kRows, unsigned(p.image->depth));
    for (int y = 0; y < m_Height; y += kRows)
        XShmPutImage(p.display, strip, p.gc, p.image, 0, y, 0, 0, unsigned(m_Width),
                     unsigned(std::min(kRows, m_Height - y)), False);
    XFreePixmap(p.display, strip);
    // Returns only after the server has read every band.
    XSync(p.display, False);
}

// The rectangles are in window pixels and copy to the same place in the window.
void ScreenImage::Put(const std::vector<StretchRect>& parts) {
    Parts& p = *m_Parts;
    if (!p.attached || Win32Layer::IsDisplayLost()) return;
    for (const StretchRect& part : parts)
        XShmPutImage(p.display, p.window, p.gc, p.image, part.x0, part.y0, part.x0, part.y0,
                     unsigned(part.x1 - part.x0), unsigned(part.y1 - part.y0), False);
    // The next frame is written into the image only once the server has
    // copied this one.
    XSync(p.display, False);
}

}  // namespace ScrnSaveLayer
