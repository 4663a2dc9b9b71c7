#include <SDL.h>
#include <sys/mman.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "platform/scrnsave/ScrnSaveInternal.h"
#include "platform/scrnsave/Stretch.h"
#include "platform/win32/Win32Layer.h"

namespace ScrnSaveLayer {
namespace {

// A frame takes a couple of MiB: on huge pages where the system gives them
// on request, so that its first use does not fault in 4 KiB at a time.
template <class T>
struct LargePageAllocator {
    using value_type = T;
    static constexpr size_t kLarge = size_t(2) << 20;
    LargePageAllocator() = default;
    template <class U>
    LargePageAllocator(const LargePageAllocator<U>&) {}
    T* allocate(size_t n) {
        const size_t bytes = n * sizeof(T);
        if (bytes < kLarge / 2) return static_cast<T*>(::operator new(bytes));
        const size_t rounded = (bytes + kLarge - 1) / kLarge * kLarge;
        void* block = std::aligned_alloc(kLarge, rounded);
        if (!block) throw std::bad_alloc();
        madvise(block, rounded, MADV_HUGEPAGE);
        return static_cast<T*>(block);
    }
    void deallocate(T* p, size_t n) {
        if (n * sizeof(T) < kLarge / 2)
            ::operator delete(p);
        else
            std::free(p);
    }
    template <class U>
    bool operator==(const LargePageAllocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const LargePageAllocator<U>&) const { return false; }
};

struct Frame {
    std::vector<uint32_t, LargePageAllocator<uint32_t>> pixels;
    int width = 0;
    int height = 0;
};

struct HandOver {
    std::mutex mutex;
    std::condition_variable woken;
    HWND window = nullptr;
    bool display = false;
    bool wakePending = false;
    Frame pending;
    bool hasPending = false;
    std::vector<std::function<void()>> calls;
    // Main thread only: the frame on screen, drawn again on expose and
    // resize; the one before it, to find what changed.
    Frame shown;
    Frame before;
    Stretch stretch;
    ScreenImage image;
    bool warmed = false;
    // What the screen shows `before` on: the image of this serial, or the
    // window's surface; nothing known when both are empty.
    int drawnSerial = 0;
    SDL_Surface* surface = nullptr;
    int surfaceWidth = 0, surfaceHeight = 0;
    bool loggedNoSurface = false;
};

HandOver& State() {
    static HandOver state;
    return state;
}

// Under the lock. One wake-up is enough until the main thread has served it.
void Wake(HandOver& state) {
    if (state.wakePending) return;
    state.wakePending = true;
    if (!state.display) {
        state.woken.notify_one();
        return;
    }
    Win32Layer::WakeLayerThread();
}

// What changed since the frame before, in frame pixels; all of it when
// `whole`.
std::vector<StretchRect> PartsToDraw(const HandOver& state, bool whole) {
    const Frame& frame = state.shown;
    if (whole || frame.width != state.before.width || frame.height != state.before.height)
        return {StretchRect{0, 0, frame.width, frame.height}};
    return ChangedParts(frame.pixels.data(), state.before.pixels.data(), frame.width, frame.height);
}

// Stretches the parts of the frame into the target; the target pixels they
// reach.
std::vector<StretchRect> StretchParts(HandOver& state, const std::vector<StretchRect>& parts, uint32_t* target,
                                      int pitch) {
    std::vector<StretchRect> reached;
    for (const StretchRect& part : parts) {
        const StretchRect area = state.stretch.TargetOf(part);
        if (area.x0 >= area.x1) continue;
        state.stretch.Run(state.shown.pixels.data(), state.shown.width, target, pitch, area);
        reached.push_back(area);
    }
    return reached;
}

// Through SDL's window surface, where the server shares no memory with us.
void DrawOnSurface(SDL_Window* sdl, bool whole, HandOver& state) {
    SDL_Surface* target = SDL_GetWindowSurface(sdl);
    if (!target) {
        if (!state.loggedNoSurface)
            Log(LogLevel::Warning, "PresentFrame: the window has no surface: %s", SDL_GetError());
        state.loggedNoSurface = true;
        return;
    }
    const Frame& frame = state.shown;
    // A new surface holds nothing yet.
    whole = whole || target != state.surface || target->w != state.surfaceWidth || target->h != state.surfaceHeight;
    state.surface = target;
    state.surfaceWidth = target->w;
    state.surfaceHeight = target->h;
    // The frame's alpha is not shown, so it may be written in the window's
    // own format when that is one of the two 32-bit ones.
    const Uint32 format = target->format->format;
    if ((format != SDL_PIXELFORMAT_ARGB8888 && format != SDL_PIXELFORMAT_RGB888) || SDL_LockSurface(target) != 0) {
        SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(frame.pixels.data()),
                                                                 frame.width, frame.height, 32, frame.width * 4,
                                                                 SDL_PIXELFORMAT_ARGB8888);
        if (!source) return;
        SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
        SDL_BlitScaled(source, nullptr, target, nullptr);
        SDL_FreeSurface(source);
        SDL_UpdateWindowSurface(sdl);
        return;
    }
    state.stretch.Plan(frame.width, frame.height, target->w, target->h);
    const std::vector<StretchRect> reached =
        StretchParts(state, PartsToDraw(state, whole), static_cast<uint32_t*>(target->pixels), target->pitch / 4);
    SDL_UnlockSurface(target);
    std::vector<SDL_Rect> rects;
    for (const StretchRect& r : reached) rects.push_back(SDL_Rect{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0});
    if (!rects.empty()) SDL_UpdateWindowSurfaceRects(sdl, rects.data(), static_cast<int>(rects.size()));
}

bool OpenImage(ScreenImage& image, HWND window, SDL_Window* sdl) {
    int width = 0, height = 0;
    SDL_GetWindowSize(sdl, &width, &height);
    return image.Open(Win32Layer::GetX11Window(window), width, height);
}

// Only what changed since the frame before goes to the screen, unless the
// window needs all of it.
void Draw(HWND window, bool whole, HandOver& state) {
    SDL_Window* sdl = Win32Layer::GetSdlWindow(window);
    // A window on its way out shows nothing more.
    if (!sdl || !IsWindowVisible(window)) {
        state.drawnSerial = 0;
        state.surface = nullptr;
        return;
    }
    if (!OpenImage(state.image, window, sdl)) {
        state.drawnSerial = 0;
        DrawOnSurface(sdl, whole, state);
        return;
    }
    state.surface = nullptr;
    whole = whole || state.drawnSerial != state.image.Serial();
    state.drawnSerial = state.image.Serial();
    state.stretch.Plan(state.shown.width, state.shown.height, state.image.Width(), state.image.Height());
    state.image.Put(StretchParts(state, PartsToDraw(state, whole), state.image.Pixels(), state.image.Pitch()));
}

}  // namespace

void PrepareHandOver(bool display) {
    HandOver& state = State();
    if (display) {
        // The frame is stretched here already; a window surface kept as an
        // OpenGL texture only adds a software GL pass where there is no GPU.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    std::lock_guard<std::mutex> lock(state.mutex);
    state.display = display;
}

void StartHandOver(HWND window) {
    HandOver& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.window = window;
    state.wakePending = false;
    state.hasPending = false;
    state.calls.clear();
    state.shown = Frame();
    state.before = Frame();
    state.warmed = false;
    state.drawnSerial = 0;
    state.surface = nullptr;
    state.loggedNoSurface = false;
}

void StopHandOver() {
    HandOver& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.window = nullptr;
    state.hasPending = false;
    state.calls.clear();
    state.shown = Frame();
    state.before = Frame();
    state.image.Close();
    state.drawnSerial = 0;
    state.surface = nullptr;
}

HWND GetSaverWindow() {
    std::lock_guard<std::mutex> lock(State().mutex);
    return State().window;
}

bool PresentFrame(HWND window, const uint32_t* pixels, int width, int height, int pitch) {
    HandOver& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!window || window != state.window || !pixels || width <= 0 || height <= 0 || pitch < width) return false;
    Frame& frame = state.pending;
    frame.width = width;
    frame.height = height;
    frame.pixels.resize(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        std::memcpy(&frame.pixels[static_cast<size_t>(y) * width], pixels + static_cast<size_t>(y) * pitch,
                    static_cast<size_t>(width) * 4);
    state.hasPending = true;
    Wake(state);
    return true;
}

void RunOnMainThread(std::function<void()> call) {
    HandOver& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.window || !call) return;
    state.calls.push_back(std::move(call));
    Wake(state);
}

void ServeHandOver(bool repaint) {
    HandOver& state = State();
    std::vector<std::function<void()>> calls;
    bool fresh;
    HWND window;
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        state.wakePending = false;
        calls.swap(state.calls);
        fresh = state.hasPending;
        if (fresh) {
            std::swap(state.before, state.shown);
            std::swap(state.shown, state.pending);
        }
        state.hasPending = false;
        window = state.window;
    }
    for (auto& call : calls) call();
    // While the program still loads its first frame, the window's image
    // gets ready for it.
    if (!state.warmed && state.display && window && state.shown.pixels.empty()) {
        state.warmed = true;
        if (SDL_Window* sdl = Win32Layer::GetSdlWindow(window); sdl && OpenImage(state.image, window, sdl))
            state.image.Warm();
    }
    if ((fresh || repaint) && window && !state.shown.pixels.empty()) Draw(window, repaint, state);
}

void WaitForWork(int milliseconds) {
    HandOver& state = State();
    if (state.display) {
        Win32Layer::WaitForEvents(milliseconds);
        return;
    }
    std::unique_lock<std::mutex> lock(state.mutex);
    state.woken.wait_for(lock, std::chrono::milliseconds(milliseconds), [&] { return state.wakePending; });
}

}  // namespace ScrnSaveLayer
