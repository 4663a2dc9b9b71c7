#include <SDL.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/scrnsave/ScrnSaveInternal.h"
#include "platform/win32/Win32Layer.h"

namespace ScrnSaveLayer {
namespace {

struct Frame {
    std::vector<uint32_t> pixels;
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
    // Main thread only: the frame on screen, drawn again on expose and resize.
    Frame shown;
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

void Draw(HWND window, const Frame& frame, bool& loggedNoSurface) {
    SDL_Window* sdl = Win32Layer::GetSdlWindow(window);
    if (!sdl) return;
    SDL_Surface* target = SDL_GetWindowSurface(sdl);
    if (!target) {
        if (!loggedNoSurface) Log(LogLevel::Warning, "PresentFrame: the window has no surface: %s", SDL_GetError());
        loggedNoSurface = true;
        return;
    }
    // The frame's alpha is not shown, so it may be read in the window's own
    // format when that is one of the two 32-bit ones: linear stretching needs
    // the formats to match.
    const Uint32 targetFormat = target->format->format;
    const bool sameLayout = targetFormat == SDL_PIXELFORMAT_ARGB8888 || targetFormat == SDL_PIXELFORMAT_RGB888;
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(
        const_cast<uint32_t*>(frame.pixels.data()), frame.width, frame.height, 32, frame.width * 4,
        sameLayout ? targetFormat : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888));
    if (!source) return;
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
    if (source->w == target->w && source->h == target->h)
        SDL_BlitSurface(source, nullptr, target, nullptr);
    else if (!sameLayout || SDL_SoftStretchLinear(source, nullptr, target, nullptr) != 0)
        SDL_BlitScaled(source, nullptr, target, nullptr);
    SDL_FreeSurface(source);
    SDL_UpdateWindowSurface(sdl);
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
    state.loggedNoSurface = false;
}

void StopHandOver() {
    HandOver& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.window = nullptr;
    state.hasPending = false;
    state.calls.clear();
    state.shown = Frame();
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
        if (fresh) std::swap(state.shown, state.pending);
        state.hasPending = false;
        window = state.window;
    }
    for (auto& call : calls) call();
    if ((fresh || repaint) && window && !state.shown.pixels.empty()) Draw(window, state.shown, state.loggedNoSurface);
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
