/*
 * Maps the Win32 pixel-format and WGL context calls onto GLX visual selection and SDL OpenGL
 * contexts. ChoosePixelFormat checks a descriptor and passes a GLFormat to ChooseGLVisual, which
 * loads GLX on first use, asks it for framebuffer configs and returns an X visual id that serves
 * directly as the pixel format number, caching it by format in the shared state. SetPixelFormat
 * accepts only numbers in that cache and, unless the window was already made with that visual, has
 * the layer's thread remake the window with it. wglCreateContext then makes an SDL context for the
 * window under a fresh handle, and wglMakeCurrent, SwapBuffers and wglDeleteContext track the
 * thread and window each context is current on. Shared records are touched under the layer's
 * mutex, which is released before OnLayerAndWait and around the swap.
 */
#include <GL/glx.h>
#include <dlfcn.h>

#include <algorithm>
#include <string>

#include "platform/win32/WGL.h"
#include "platform/win32/Win32Internal.h"

namespace Win32Layer {
namespace {

// GLX from the GL library, opened when a window format is first chosen: a
// process that never draws with OpenGL never maps it.
struct GLX {
    // Null until LoadGLX fills them; LoadGLX hands out the struct only when all three resolved.
    decltype(&glXChooseFBConfig) chooseFBConfig = nullptr;
    decltype(&glXGetFBConfigAttrib) getFBConfigAttrib = nullptr;
    decltype(&glXGetVisualFromFBConfig) getVisualFromFBConfig = nullptr;
};

const GLX* LoadGLX() {
    // A function-local static is initialized once, even with several threads calling, so a failed
    // load is also remembered: later calls get null at once and the warning is logged only once.
    // The library handle is kept open because the pointers point into it.
    static const GLX* loaded = [] () -> const GLX* {
        void* library = dlopen("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!library) {
            Log(LogLevel::Warning, "ChoosePixelFormat: cannot load the GL library: %s", dlerror());
            return nullptr;
        }
        // Static, so the returned pointer stays valid after the lambda returns.
        static GLX glx;
        glx.chooseFBConfig = reinterpret_cast<decltype(glx.chooseFBConfig)>(dlsym(library, "glXChooseFBConfig"));
        glx.getFBConfigAttrib =
            reinterpret_cast<decltype(glx.getFBConfigAttrib)>(dlsym(library, "glXGetFBConfigAttrib"));
        glx.getVisualFromFBConfig =
            reinterpret_cast<decltype(glx.getVisualFromFBConfig)>(dlsym(library, "glXGetVisualFromFBConfig"));
        if (glx.chooseFBConfig && glx.getFBConfigAttrib && glx.getVisualFromFBConfig) return &glx;
        Log(LogLevel::Warning, "ChoosePixelFormat: the GL library has no GLX 1.3");
        return nullptr;
    }();
    return loaded;
}

// Device contexts are only the numbers GetDC hands out, cast to the handle type.
HDC ToDC(uintptr_t value) { return reinterpret_cast<HDC>(value); }

WindowData* FindByDC(HDC dc) {
    const uintptr_t value = reinterpret_cast<uintptr_t>(dc);
    // Windows with no DC yet hold 0, so a null DC would otherwise match the first of them.
    if (value == 0) return nullptr;
    for (auto& entry : State().windows)
        if (entry.second->dc == value) return entry.second.get();
    return nullptr;
}

GLContextData* FindContext(HGLRC context) {
    // Context handles are the keys of the shared contexts map.
    auto it = State().contexts.find(reinterpret_cast<uintptr_t>(context));
    return it == State().contexts.end() ? nullptr : &it->second;
}

GLContextData* CurrentOnThisThread() {
    const std::thread::id self = std::this_thread::get_id();
    // Linear scan; wglMakeCurrent marks the previous context idle when it binds another, so this
    // finds the one bound here.
    for (auto& entry : State().contexts)
        if (entry.second.current == self) return &entry.second;
    return nullptr;
}

void MarkIdle(GLContextData& record) {
    // A default thread id means current on no thread.
    record.current = std::thread::id();
    record.drawable = 0;
}

// A context current on another thread goes when that thread lets go.
std::map<uintptr_t, GLContextData>::iterator Delete(std::map<uintptr_t, GLContextData>::iterator it) {
    if (it->second.current == std::this_thread::get_id()) SDL_GL_MakeCurrent(nullptr, nullptr);
    SDL_GL_DeleteContext(it->second.context);
    // Returns the next iterator so DeleteGLContexts can erase while walking the map.
    return State().contexts.erase(it);
}

// The first format of the list that the screen can show in a plain window and
// whose depth buffer the options allow; its depth in `depthBits`.
unsigned long FirstUsable(const GLX& glx, Display* display, GLXFBConfig* configs, int count, int& depthBits) {
    // Zero or less means no cap on the depth buffer.
    const int maxDepth = State().options.maxDepthBits;
    for (int i = 0; i < count; ++i) {
        int depth = 0;
        glx.getFBConfigAttrib(display, configs[i], GLX_DEPTH_SIZE, &depth);
        // With a cap of 24, a 32-bit depth config is skipped and the search goes on down the list.
        if (maxDepth > 0 && depth > maxDepth) continue;
        XVisualInfo* visual = glx.getVisualFromFBConfig(display, configs[i]);
        if (!visual) continue;
        // Visuals deeper than the screen have an alpha channel the desktop
        // would show through.
        const bool plain = visual->depth == DefaultDepth(display, DefaultScreen(display));
        // The id is read before XFree releases the visual info.
        const unsigned long id = visual->visualid;
        XFree(visual);
        if (!plain) continue;
        // Written only on success; when nothing fits, 0 is returned and depthBits keeps what the
        // caller had.
        depthBits = depth;
        return id;
    }
    return 0;
}

unsigned long FindVisual(const GLX& glx, Display* display, const GLFormat& format, int depthBits,
                         int& chosenDepth) {
    // Color bits are split over three channels by integer division: 24 gives 8 each, 16 gives 5.
    const int channel = format.colorBits / 3;
    const int attributes[] = {GLX_X_RENDERABLE,
                              True,
                              GLX_DRAWABLE_TYPE,
                              GLX_WINDOW_BIT,
                              GLX_RENDER_TYPE,
                              GLX_RGBA_BIT,
                              GLX_X_VISUAL_TYPE,
                              GLX_TRUE_COLOR,
                              GLX_DOUBLEBUFFER,
                              format.doubleBuffer ? True : static_cast<int>(GLX_DONT_CARE),
                              GLX_RED_SIZE,
                              channel,
                              GLX_GREEN_SIZE,
                              channel,
                              GLX_BLUE_SIZE,
                              channel,
                              GLX_ALPHA_SIZE,
                              format.alphaBits,
                              GLX_DEPTH_SIZE,
                              depthBits,
                              GLX_STENCIL_SIZE,
                              format.stencilBits,
                              None};
    int count = 0;
    // GLX returns the matching configs in its own preference order; FirstUsable keeps the first
    // that passes its extra checks.
    GLXFBConfig* configs = glx.chooseFBConfig(display, DefaultScreen(display), attributes, &count);
    // A non-null list may still have a count of 0, which FirstUsable treats as nothing found.
    if (!configs) return 0;
    const unsigned long visual = FirstUsable(glx, display, configs, count, chosenDepth);
    XFree(configs);
    return visual;
}

}  // namespace

unsigned long ChooseGLVisual(const GLFormat& format) {
    LayerState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    // Held for the whole search so that a lost display holds this thread instead of returning into
    // GLX.
    const GLXCall glxCall;
    // The key covers all five format fields. A result of 0 is cached too, so a format the display
    // lacks is not searched for again.
    const std::string key = std::to_string(format.doubleBuffer) + "/" + std::to_string(format.colorBits) + "/" +
                            std::to_string(format.alphaBits) + "/" + std::to_string(format.depthBits) + "/" +
                            std::to_string(format.stencilBits);
    auto known = state.chosenVisuals.find(key);
    if (known != state.chosenVisuals.end()) return known->second;
    Display* display = static_cast<Display*>(OwnX11Display());
    // Without an X connection, GLX is not loaded at all.
    const GLX* glx = display ? LoadGLX() : nullptr;
    if (!glx) return 0;
    unsigned long visual = 0;
    int chosenDepth = 0;
    // As Windows does, a shallower depth buffer is better than none. An
    // alpha channel comes first: drawings into images pass through the back
    // buffer and keep their transparency only with one.
    GLFormat withAlpha = format;
    withAlpha.alphaBits = std::max(format.alphaBits, 8);
    // For a 32-bit request the order is 32, 24, 16, 0. For 16 it is 16, 16 and 0, because 24 is
    // skipped. A request for 24 tries 24 twice.
    for (int depth : {format.depthBits, 24, 16, 0}) {
        if (depth > format.depthBits) continue;
        visual = FindVisual(*glx, display, withAlpha, depth, chosenDepth);
        // At each depth, the requested alpha is tried before going to a shallower buffer.
        if (!visual) visual = FindVisual(*glx, display, format, depth, chosenDepth);
        if (visual) break;
    }
    if (visual && chosenDepth < format.depthBits)
        Log(LogLevel::Info, "ChoosePixelFormat: no %d-bit depth buffer on this display; %d bits instead",
            format.depthBits, chosenDepth);
    // Cached under the requested format even when a shallower depth was taken, so the notice above
    // is logged once per format.
    state.chosenVisuals[key] = visual;
    return visual;
}

// Clears the drawable of every context on the window. Only a context current on the calling thread
// is also unbound and marked idle here.
void DetachGLContexts(uintptr_t window) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    const std::thread::id self = std::this_thread::get_id();
    for (auto& entry : State().contexts) {
        GLContextData& record = entry.second;
        if (record.drawable != window) continue;
        // Another thread still holding it must make it current again.
        record.drawable = 0;
        if (record.current != self) continue;
        SDL_GL_MakeCurrent(nullptr, nullptr);
        MarkIdle(record);
    }
}

void DeleteGLContexts() {
    LayerState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    // Each step both unbinds a context current on this thread and erases its record.
    for (auto it = state.contexts.begin(); it != state.contexts.end();) it = Delete(it);
}

}  // namespace Win32Layer

using namespace Win32Layer;

HDC GetDC(HWND window) {
    LayerState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    WindowData* data = Find(window);
    if (!data) {
        Log(LogLevel::Warning, "GetDC: not a window");
        return nullptr;
    }
    // Made on the first call and reused after it. It comes from nextHandle, which also numbers the
    // contexts here, so a DC never equals a context handle.
    if (data->dc == 0) data->dc = state.nextHandle++;
    return ToDC(data->dc);
}

int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor) {
    // Only the exact Windows descriptor size and version 1 are accepted.
    if (!descriptor || descriptor->nSize != sizeof(PIXELFORMATDESCRIPTOR) || descriptor->nVersion != 1) {
        Log(LogLevel::Warning, "ChoosePixelFormat: not a version 1 pixel format descriptor");
        return 0;
    }
    const DWORD needed = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    const DWORD supported = needed | PFD_DOUBLEBUFFER;
    // Draw-to-window and OpenGL are required, double buffering is optional, and any other flag
    // fails.
    if ((descriptor->dwFlags & needed) != needed || (descriptor->dwFlags & ~supported) != 0 ||
        descriptor->iPixelType != PFD_TYPE_RGBA) {
        Log(LogLevel::Warning, "ChoosePixelFormat: only RGBA OpenGL window formats are supported (flags 0x%x, type %d)",
            descriptor->dwFlags, descriptor->iPixelType);
        return 0;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(State().mutex);
        if (!FindByDC(dc)) {
            Log(LogLevel::Warning, "ChoosePixelFormat: not a window's device context");
            return 0;
        }
        // Checked before any GLX work, since GLX needs the X11 driver's display.
        if (State().headless || !IsX11Driver()) {
            Log(LogLevel::Warning, "ChoosePixelFormat: OpenGL needs the X11 video driver");
            return 0;
        }
    }
    GLFormat format;
    format.doubleBuffer = (descriptor->dwFlags & PFD_DOUBLEBUFFER) != 0;
    format.colorBits = descriptor->cColorBits;
    format.alphaBits = descriptor->cAlphaBits;
    format.depthBits = descriptor->cDepthBits;
    format.stencilBits = descriptor->cStencilBits;
    const unsigned long visual = ChooseGLVisual(format);
    if (!visual) Log(LogLevel::Warning, "ChoosePixelFormat: the display has no such OpenGL window format");
    // The X visual id is returned as the pixel format number.
    return static_cast<int>(visual);
}

BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR*) {
    uintptr_t handle = 0;
    {
        LayerState& state = State();
        std::lock_guard<std::recursive_mutex> lock(state.mutex);
        WindowData* data = FindByDC(dc);
        if (!data) {
            Log(LogLevel::Warning, "SetPixelFormat: not a window's device context");
            return FALSE;
        }
        // As on Windows, setting the same format again succeeds and a different one fails.
        if (data->pixelFormat != 0) {
            if (data->pixelFormat == format) return TRUE;
            Log(LogLevel::Warning, "SetPixelFormat: the window's pixel format is set already");
            return FALSE;
        }
        bool chosen = false;
        for (const auto& entry : state.chosenVisuals)
            chosen = chosen || (format != 0 && entry.second == static_cast<unsigned long>(format));
        if (!chosen) {
            Log(LogLevel::Warning, "SetPixelFormat: %d is not a pixel format ChoosePixelFormat gave", format);
            return FALSE;
        }
        // A window already made with this visual only needs the format recorded.
        if (data->glVisual == static_cast<unsigned long>(format)) {
            data->pixelFormat = format;
            return TRUE;
        }
        // Only the handle leaves the lock, because OnLayerAndWait must be called without the mutex
        // and the record may be gone afterwards.
        handle = data->handle;
    }
    // X11 fixes a window's visual when the window is made, and windows are
    // made plain, so that only programs that draw with OpenGL load it: the
    // window is made anew with this format.
    bool remade = false;
    const bool ran = OnLayerAndWait("SetPixelFormat", [handle, format, &remade] {
        std::lock_guard<std::recursive_mutex> lock(State().mutex);
        WindowData* data = Find(reinterpret_cast<HWND>(handle));
        // Checked again on the layer thread: another SetPixelFormat may have set a format while
        // the lock was released.
        if (data && data->pixelFormat == 0) remade = RemakeWithGLVisual(*data, static_cast<unsigned long>(format));
    });
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    // Looked up again after the wait, since the window may have been destroyed meanwhile.
    WindowData* data = Find(reinterpret_cast<HWND>(handle));
    if (!ran || !remade || !data) {
        Log(LogLevel::Warning, "SetPixelFormat: the window cannot be made an OpenGL window: %s",
            ran ? SDL_GetError() : "the layer stopped");
        return FALSE;
    }
    data->pixelFormat = format;
    return TRUE;
}

HGLRC wglCreateContext(HDC dc) {
    uintptr_t made = 0;
    // Runs on the layer's thread, where the window's SDL window lives. On any failure `made` stays
    // 0, so a null handle is returned.
    const bool ran = OnLayerAndWait("wglCreateContext", [dc, &made] {
        LayerState& state = State();
        std::lock_guard<std::recursive_mutex> lock(state.mutex);
        WindowData* data = FindByDC(dc);
        if (!data) {
            Log(LogLevel::Warning, "wglCreateContext: not a window's device context");
            return;
        }
        if (data->pixelFormat == 0 || !data->sdl) {
            Log(LogLevel::Warning, "wglCreateContext: the window has no pixel format (SetPixelFormat)");
            return;
        }
        // A legacy context is a compatibility context: OpenGL 1.x calls work.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, 0);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_FLAGS, 0);
        // Making a context makes it current; this thread keeps what it had.
        SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
        SDL_GLContext previous = SDL_GL_GetCurrentContext();
        const GLXCall glx;
        SDL_GLContext context = SDL_GL_CreateContext(data->sdl);
        // The new context is left current on no thread, matching its default record: no thread and
        // no drawable.
        SDL_GL_MakeCurrent(previousWindow, previous);
        if (!context) {
            Log(LogLevel::Warning, "wglCreateContext: SDL cannot make the context: %s", SDL_GetError());
            return;
        }
        made = state.nextHandle++;
        GLContextData& record = state.contexts[made];
        record.context = context;
        // wglMakeCurrent binds it only to windows with this same format.
        record.pixelFormat = data->pixelFormat;
    });
    if (!ran) Log(LogLevel::Warning, "wglCreateContext: the layer stopped before the context was made");
    return reinterpret_cast<HGLRC>(made);
}

BOOL wglMakeCurrent(HDC dc, HGLRC context) {
    std::lock_guard<std::recursive_mutex> lock(State().mutex);
    GLContextData* previous = CurrentOnThisThread();
    // A null context releases whatever this thread has bound, whatever the DC.
    if (!context) {
        if (previous) {
            SDL_GL_MakeCurrent(nullptr, nullptr);
            MarkIdle(*previous);
        }
        // SDL keeps the current context in per-thread storage that only the
        // threads it started give back.
        SDL_TLSCleanup();
        return TRUE;
    }
    GLContextData* record = FindContext(context);
    if (!record) {
        Log(LogLevel::Warning, "wglMakeCurrent: not a context");
        return FALSE;
    }
    WindowData* data = FindByDC(dc);
    if (!data || !data->sdl || data->pixelFormat != record->pixelFormat) {
        Log(LogLevel::Warning, "wglMakeCurrent: the device context is not of a window with the context's pixel format");
        return FALSE;
    }
    const std::thread::id self = std::this_thread::get_id();
    // A context already current here may be bound again, for example to another window of the same
    // format.
    if (record->current != std::thread::id() && record->current != self) {
        Log(LogLevel::Warning, "wglMakeCurrent: the context is current on another thread");
        return FALSE;
    }
    // SDL returns nonzero on failure, and then no record changes.
    if (SDL_GL_MakeCurrent(data->sdl, record->context) != 0) {
        Log(LogLevel::Warning, "wglMakeCurrent: %s", SDL_GetError());
        return FALSE;
    }
    // Marked idle only after SDL succeeded, so a failed switch keeps the old binding recorded.
    if (previous && previous != record) MarkIdle(*previous);
    record->current = self;
    // Read by SwapBuffers and DetachGLContexts to find the window the context draws on.
    record->drawable = data->handle;
    return TRUE;
}

BOOL wglDeleteContext(HGLRC context) {
    LayerState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    GLContextData* record = FindContext(context);
    if (!record) {
        Log(LogLevel::Warning, "wglDeleteContext: not a context");
        return FALSE;
    }
    const std::thread::id self = std::this_thread::get_id();
    // A context current on this thread may be deleted; Delete unbinds it first.
    if (record->current != std::thread::id() && record->current != self) {
        Log(LogLevel::Warning, "wglDeleteContext: the context is current on another thread");
        return FALSE;
    }
    // Delete needs an iterator, so the record is found again by its key.
    Delete(state.contexts.find(reinterpret_cast<uintptr_t>(context)));
    return TRUE;
}

BOOL SwapBuffers(HDC dc) {
    SDL_Window* window = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock(State().mutex);
        WindowData* data = FindByDC(dc);
        GLContextData* current = CurrentOnThisThread();
        // The swap needs this thread's current context to be bound to this very window.
        if (!data || !current || current->drawable != data->handle) {
            Log(LogLevel::Warning, "SwapBuffers: this thread has no context current on the window");
            return FALSE;
        }
        // Only the SDL window pointer is taken out, so the lock can be released before the swap.
        window = data->sdl;
    }
    // Not under the layer's lock: a swap may wait for the display.
    SDL_GL_SwapWindow(window);
    return TRUE;
}
