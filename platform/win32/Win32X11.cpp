/*
 * Creates, moves, destroys and queries X11 child windows on the layer's own X connection, and
 * hands each child to SDL so it reports events like an SDL window. OwnDisplay opens that
 * connection on first use and adopts it, so a lost server makes later calls fail instead of ending
 * the process. Calls that may name a vanished window run inside Guarded, and then return false
 * instead of reaching the process-wide error handler. CreateX11Child fills WindowData (x11,
 * colormap, glVisual, sdl, sdlDisplay, ownX11), ReparentX11Child and DestroyX11Child act only on
 * windows it marked ownX11, and CloseX11 drops the connection.
 */
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

#include "platform/win32/Win32Internal.h"

namespace Win32Layer {
namespace {

Display* OwnDisplay() {
    LayerState& state = State();
    // Once the display is lost no new connection is opened; if none was opened before, callers get
    // null and back out.
    if (!state.display && !IsDisplayLost()) {
        // The lambda stores the connection in the shared state and reports whether it opened.
        WhileDisplayBusy([&] { return (state.display = XOpenDisplay(nullptr)) != nullptr; });
        // Adoption gives the connection an exit handler that returns, and it ignores a null
        // display.
        AdoptX11Connection(state.display);
    }
    return static_cast<Display*>(state.display);
}

// Runs X11 calls that may name a window that is gone: false when they
// failed, and their errors are nobody else's.
template <typename Call>
bool Guarded(Display* display, Call call) {
    // The trap syncs first, so errors of earlier requests on this connection are not counted
    // against the call.
    X11ErrorTrap trap(display);
    const bool result = call();
    // Success needs both: no X error on the call's requests, and the call's own result.
    return !trap.Failed() && result;
}

// What SDL selects on the windows it creates, so a child made by us reports
// the same events to SDL's connection.
constexpr long kInputMask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                            PointerMotionMask | EnterWindowMask | LeaveWindowMask | FocusChangeMask |
                            ExposureMask | StructureNotifyMask | PropertyChangeMask | KeymapStateMask;

// A window inside `parent` with an OpenGL visual, so that a context can be
// made on it; 0 when the display has no such visual.
::Window CreateGLChild(Display* display, WindowData& window, unsigned long parent, unsigned long glVisual,
                       unsigned width, unsigned height) {
    XVisualInfo wanted{};
    wanted.visualid = glVisual;
    int count = 0;
    // Returns null when the display has no visual with that id, so no child is made.
    XVisualInfo* info = XGetVisualInfo(display, VisualIDMask, &wanted, &count);
    if (!info) return 0;
    XSetWindowAttributes attributes{};
    // A child whose visual differs from its parent's needs its own colormap and border pixel, or X
    // refuses the window; the border pixel stays 0 from the zeroed attributes.
    attributes.colormap = XCreateColormap(display, parent, info->visual, AllocNone);
    attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
    ::Window child = XCreateWindow(display, parent, window.x, window.y, width, height, 0, info->depth, InputOutput,
                                   info->visual, CWColormap | CWBorderPixel | CWBackPixel, &attributes);
    // Kept even when XCreateWindow failed, so the caller can free it.
    window.colormap = attributes.colormap;
    window.glVisual = child ? wanted.visualid : 0;
    XFree(info);
    return child;
}

}  // namespace

// Returned untyped so callers need not include Xlib.
void* OwnX11Display() { return OwnDisplay(); }

bool IsX11Driver() {
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "x11") == 0;
}

unsigned long X11WindowOf(SDL_Window* window) {
    if (!window) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // With a driver other than X11 there is no X window, and 0 is returned.
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

void WithdrawX11Window(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    XWithdrawWindow(display, info.info.x11.window, DefaultScreen(display));
    // Waits until the server has done the withdrawal before returning.
    XSync(display, False);
}

bool CreateX11Child(WindowData& window, unsigned long parent, unsigned long glVisual) {
    Display* display = OwnDisplay();
    if (!display) return false;
    ::Window child = 0;
    // X refuses zero sizes, so a width or height of 0 or less becomes 1.
    const unsigned width = static_cast<unsigned>(window.width > 0 ? window.width : 1);
    const unsigned height = static_cast<unsigned>(window.height > 0 ? window.height : 1);
    const bool made = Guarded(display, [&] {
        if (glVisual)
            child = CreateGLChild(display, window, parent, glVisual, width, height);
        else
            child = XCreateSimpleWindow(display, parent, window.x, window.y, width, height, 0, 0,
                                        BlackPixel(display, DefaultScreen(display)));
        return child != 0;
    });
    // A failed GL child may still have left a colormap, which is freed here.
    if (!made) {
        if (window.colormap) XFreeColormap(display, window.colormap);
        window.colormap = 0;
        window.glVisual = 0;
        Log(LogLevel::Warning, "CreateWindowExA: cannot create a window inside X11 window 0x%lx", parent);
        return false;
    }
    // OpenGL on the child needs SDL to treat it as a GL window, which loads
    // the GL library: only for an OpenGL window.
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, window.glVisual ? "1" : "0");
    SDL_Window* sdl = SDL_CreateWindowFrom(reinterpret_cast<void*>(static_cast<uintptr_t>(child)));
    // Reset at once, so later foreign windows are not taken as OpenGL windows.
    SDL_SetHint(SDL_HINT_VIDEO_FOREIGN_WINDOW_OPENGL, "0");
    if (!sdl) {
        Log(LogLevel::Warning, "CreateWindowExA: SDL cannot take the child window: %s", SDL_GetError());
        // The child SDL refused is destroyed and synced, leaving no window or colormap behind.
        XDestroyWindow(display, child);
        if (window.colormap) XFreeColormap(display, window.colormap);
        window.colormap = 0;
        window.glVisual = 0;
        XSync(display, False);
        return false;
    }
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    // SDL talks to the server over its own connection; input is selected there so SDL's queue gets
    // the child's events, and that connection is kept for DestroyX11Child.
    if (SDL_GetWindowWMInfo(sdl, &info) && info.subsystem == SDL_SYSWM_X11) {
        XSelectInput(info.info.x11.display, child, kInputMask);
        XFlush(info.info.x11.display);
        window.sdlDisplay = info.info.x11.display;
    }
    window.sdl = sdl;
    window.x11 = child;
    window.ownX11 = true;
    return true;
}

void ReparentX11Child(WindowData& window, unsigned long parent) {
    Display* display = OwnDisplay();
    if (!display || !window.ownX11) return;
    // The result is dropped: on a vanished window the error is absorbed and nothing changes.
    Guarded(display, [&] { return XReparentWindow(display, window.x11, parent, window.x, window.y) != 0; });
}

void DestroyX11Child(WindowData& window) {
    Display* display = OwnDisplay();
    if (!display || !window.ownX11) return;
    // SDL may still hold requests for the window; they must reach the server
    // before the window goes.
    if (window.sdlDisplay) Guarded(static_cast<Display*>(window.sdlDisplay), [] { return true; });
    window.sdlDisplay = nullptr;
    Guarded(display, [&] {
        XDestroyWindow(display, window.x11);
        if (window.colormap) XFreeColormap(display, window.colormap);
        return true;
    });
    // Cleared even if destruction failed, so a second destroy does nothing.
    window.x11 = 0;
    window.colormap = 0;
    window.ownX11 = false;
}

bool QueryX11Geometry(unsigned long x11Window, int& width, int& height) {
    Display* display = OwnDisplay();
    if (!display) return false;
    XWindowAttributes attributes;
    // attributes is read only after a successful call, since on failure it holds nothing.
    if (!Guarded(display, [&] { return XGetWindowAttributes(display, x11Window, &attributes) != 0; }))
        return false;
    width = attributes.width;
    height = attributes.height;
    return true;
}

bool X11ToRoot(unsigned long x11Window, int& x, int& y) {
    Display* display = OwnDisplay();
    if (!display) return false;
    ::Window unused = 0;
    int rootX = 0, rootY = 0;
    if (!Guarded(display, [&] {
            // Maps the window's origin (0, 0) to root coordinates, which is the on-screen position
            // of its top-left corner.
            return XTranslateCoordinates(display, x11Window, DefaultRootWindow(display), 0, 0, &rootX,
                                         &rootY, &unused) != 0;
        }))
        return false;
    x = rootX;
    y = rootY;
    return true;
}

void CloseX11() {
    LayerState& state = State();
    // Forgets the adoption and skips XCloseDisplay when the display is lost; a null connection is
    // ignored.
    CloseX11Connection(state.display);
    state.display = nullptr;
}

}  // namespace Win32Layer
