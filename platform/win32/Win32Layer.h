#pragma once
// Controls of the Win32 window stand-in that Windows itself does not have:
// starting and stopping the layer, headless mode, the log sink, foreign X11
// windows, the SDL window behind a handle, feeding SDL events in by hand, and
// X11's errors and lost display. The layer holds the process's X error and
// IO error handlers, so that neither an X error nor a lost display ends the
// process; connections opened beside the layer's (a Display* each) come
// under them by AdoptX11Connection, and a call that expects an X error
// claims it with an X11ErrorTrap instead of swapping the handler.

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/Win32.h"

struct SDL_Window;
union SDL_Event;

namespace Win32Layer {

struct Options {
    // Headless: no SDL video at all; windows are objects with a size.
    // Otherwise SDL video is started (SDL_VIDEODRIVER picks the driver); when
    // no display answers the layer does not start. SDL's invisible drivers
    // ("offscreen", "dummy") count only when SDL_VIDEODRIVER names them.
    bool headless = false;
    // The desktop size GetSystemMetrics gives while headless.
    int headlessDesktopWidth = 1024;
    int headlessDesktopHeight = 768;
    // The headless display's pixel depth; 0: no display settings at all.
    int headlessBitsPerPixel = 32;
    // For tests: WS_POPUP windows cannot be made, as when the display refuses.
    bool refuseFullscreen = false;
    // For tests: the display offers no depth buffer deeper than this (0: no
    // limit).
    int maxDepthBits = 0;
};

// Starts the layer on the calling thread, which from then on is the only one
// that pumps SDL and creates or destroys windows. Calls made before this start
// the layer with default options, once. Gives false when it was already
// running, or when video cannot start: then `error` (when given) says why,
// as "cannot open display ...".
bool Initialize(const Options& options = Options(), std::string* error = nullptr);
// Destroys every window, drops queued messages and stops SDL video if the layer
// started it.
void Shutdown();
bool IsRunning();
bool IsHeadless();
// The last warning or error the layer logged on the calling thread: why the
// last call that failed did.
std::string GetLastFailure();

enum class LogLevel { Warning, Error, Info };
using LogSink = std::function<void(LogLevel, const std::string&)>;
// Every line the layer logs; null restores the default (stderr).
void SetLogSink(LogSink sink);

// A handle standing for a window another program made, given by its X11 id: it
// can be the parent of a WS_CHILD window and answers GetClientRect. It gets no
// messages; DestroyWindow forgets the handle and leaves the window alone.
// Null when there is no X11 display or no such window.
HWND ForeignWindowHandle(unsigned long x11Window);
// The X11 id of a window's own X11 window (for a foreign handle, the foreign
// one); 0 headless or under another video driver.
unsigned long GetX11Window(HWND window);

// The SDL window behind a handle; null headless, for foreign handles and for
// handles that are not windows.
SDL_Window* GetSdlWindow(HWND window);
// The id SDL events name the window by (headless windows get one too).
uint32_t GetWindowId(HWND window);

// Turns one SDL event into window messages as the pump does (tests feed
// events this way, headless too). Runs on the layer's thread.
void TranslateEvent(const SDL_Event& event);

// Waits on the layer's thread up to `milliseconds` for display events or a
// WakeLayerThread, whichever comes first.
void WaitForEvents(int milliseconds);
// Any thread: ends the layer thread's WaitForEvents (or its next one) early.
void WakeLayerThread();
// The same from a signal handler (async-signal-safe). Under a video driver
// other than X11 the wait runs out by itself instead.
void WakeLayerThreadFromSignal();

// Losing the X display (its server ended, the session closed, the connection
// broke). Xlib would end the process there and then; instead the layer notes
// the loss, logs it once and wakes the layer thread, and from then on makes
// no X or SDL call: windows and contexts are forgotten, not destroyed, and
// Shutdown leaves SDL video as it is. The calls of others on an adopted
// connection fail at once. A thread that notices the loss on a connection
// the layer could not adopt (one SDL keeps to itself, one still being opened)
// is held where it is, since returning would end the process: the program
// must then end without it.
bool IsDisplayLost();
// How many threads are held so (lock-free, for any thread): while none is,
// the program can still end by itself.
int ThreadsHeldByTheLoss();
// Called once, on the thread that noticed, inside Xlib: it must only note
// what it needs (atomics) and return.
using DisplayLostHandler = void (*)();
void SetDisplayLostHandler(DisplayLostHandler handler);
// An X11 connection (a Display*) the caller opened comes under the layer's
// handling of a lost display, until CloseX11Connection.
void AdoptX11Connection(void* display);
// Forgets the connection, then closes it (a lost one is left as it is).
// Forgotten only after, it would leave a moment in which a connection opened
// at the same address counts as adopted and never gets the layer's handling.
void CloseX11Connection(void* display);
// For tests: the connections adopted now.
std::vector<void*> AdoptedX11Connections();

// X errors. The one process-wide handler is the layer's, installed with its
// start (before SDL opens its connections) or the first X11ErrorTrap. An
// error of a request made under a trap is that trap's; any other goes to the
// sink, or without one is logged as a warning, and is ignored. Once the
// display is lost, errors go nowhere: every call fails then.
// The sink runs inside Xlib, on whichever thread met the error, with the
// connection locked: it must make no Xlib call on that connection. `text`
// names the error, the request and the resource.
using X11ErrorSink = void (*)(const char* text);
void SetX11ErrorSink(X11ErrorSink sink);

// Claims the errors of the requests made on `display` from its start until
// Failed() (or its end), for calls that may meet a window already gone or a
// refusal. The start and Failed() each wait for the server (XSync). Errors of
// other connections, on any thread, are not the trap's.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(void* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Ends the trap once the server has answered its requests: whether any
    // of them failed.
    bool Failed();

private:
    void* m_Display;
    bool m_Open = true;
    bool m_Failed = false;
};

// The virtual key for an SDL key; 0 for keys without one. `extended` tells
// whether Windows marks the key as an extended key.
UINT VirtualKeyFromSdl(int32_t keycode, int scancode, bool* extended);

}  // namespace Win32Layer
