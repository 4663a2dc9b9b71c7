/*
 * Turns SDL events into queued window messages. TranslateEvent holds the layer's lock for the
 * whole event and finds the target window by SDL window id; events for unknown windows are
 * dropped. It then hands the event to one handler per kind. Each handler updates window and layer
 * state (pointer position, held buttons, the shared key table, pending drops) before it queues
 * messages in the order Windows sends them.
 */
#include <cmath>

#include "platform/win32/Win32Internal.h"

namespace Win32Layer {
namespace {

// vk must index the key table, whose entries are 1 while a key is down and 0 while it is up.
bool IsDown(UINT vk) { return KeyTable()[vk].load() != 0; }

// Each change recomputes VK_SHIFT, VK_CONTROL and VK_MENU. Releasing left Shift while right Shift
// is held leaves VK_SHIFT down.
void SetKey(UINT vk, bool down) {
    std::atomic<uint8_t>* keys = KeyTable();
    keys[vk].store(down ? 1 : 0);
    // The generic keys are down while either side is.
    keys[VK_SHIFT].store(keys[VK_LSHIFT].load() | keys[VK_RSHIFT].load());
    keys[VK_CONTROL].store(keys[VK_LCONTROL].load() | keys[VK_RCONTROL].load());
    keys[VK_MENU].store(keys[VK_LMENU].load() | keys[VK_RMENU].load());
}

// The button bits come from the layer's own record and the modifier bits from the key table.
WPARAM MouseKeys() {
    WPARAM keys = State().buttons;
    if (IsDown(VK_SHIFT)) keys |= MK_SHIFT;
    if (IsDown(VK_CONTROL)) keys |= MK_CONTROL;
    return keys;
}

// Each coordinate is cut to 16 bits: -5 comes back from GET_X_LPARAM as -5, but 70000 does not.
LPARAM PointParam(int x, int y) {
    return MAKELPARAM(static_cast<WORD>(static_cast<int16_t>(x)), static_cast<WORD>(static_cast<int16_t>(y)));
}

void MouseMoved(WindowData& window, int x, int y) {
    window.mouseX = x;
    window.mouseY = y;
    // Headless mode has no real pointer, so the screen cursor is the window's position plus the
    // client point.
    if (State().headless) State().cursor = POINT{window.x + x, window.y + y};
}

// One code point at a time; a broken sequence gives U+FFFD for its first byte.
uint32_t NextCodePoint(const unsigned char*& text) {
    // On a bad continuation byte only the lead byte is consumed, so the next call restarts at the
    // offending byte.
    const unsigned char lead = *text++;
    if (lead < 0x80) return lead;
    // length counts continuation bytes: 0xC2-0xDF take 1, 0xE0-0xEF take 2 and 0xF0-0xF4 take 3.
    // 0x80-0xC1 and leads above 0xF4 fail.
    int length = lead >= 0xF0 && lead <= 0xF4 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC2 && lead < 0xE0 ? 1 : -1;
    if (length < 0 || lead > 0xF4) return 0xFFFD;
    // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for 1, 2 or 3 continuation bytes.
    uint32_t c = lead & (0x3F >> length);
    for (int i = 0; i < length; ++i) {
        // A terminating zero also fails this test, so reading stops at the string's end.
        if ((text[i] & 0xC0) != 0x80) return 0xFFFD;
        c = (c << 6) | (text[i] & 0x3F);
    }
    text += length;
    // Rejects overlong three- and four-byte forms, values above U+10FFFF and UTF-16 surrogates.
    if ((length == 2 && c < 0x800) || (length == 3 && (c < 0x10000 || c > 0x10FFFF)) ||
        (c >= 0xD800 && c <= 0xDFFF))
        return 0xFFFD;
    return c;
}

void WindowEvent(WindowData& window, const SDL_WindowEvent& event) {
    switch (event.event) {
    case SDL_WINDOWEVENT_SHOWN: window.visible = true; break;
    case SDL_WINDOWEVENT_HIDDEN: window.visible = false; break;
    case SDL_WINDOWEVENT_MOVED:
        // Child windows keep their own x and y instead of the position SDL reports.
        if (!(window.style & WS_CHILD)) {
            window.x = event.data1;
            window.y = event.data2;
        }
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        window.width = event.data1;
        window.height = event.data2;
        // A size change while minimized is recorded but sends no WM_SIZE.
        if (!window.minimized) Queue(window, WM_SIZE, SIZE_RESTORED, PointParam(window.width, window.height));
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        window.minimized = true;
        Queue(window, WM_SIZE, SIZE_MINIMIZED, 0);
        break;
    case SDL_WINDOWEVENT_MAXIMIZED:
        window.minimized = false;
        Queue(window, WM_SIZE, SIZE_MAXIMIZED, PointParam(window.width, window.height));
        break;
    case SDL_WINDOWEVENT_RESTORED:
        window.minimized = false;
        Queue(window, WM_SIZE, SIZE_RESTORED, PointParam(window.width, window.height));
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: Queue(window, WM_ACTIVATE, WA_ACTIVE, 0); break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Keys released elsewhere would otherwise stay down.
        ClearKeys();
        State().buttons = 0;
        Queue(window, WM_ACTIVATE, WA_INACTIVE, 0);
        break;
    case SDL_WINDOWEVENT_LEAVE:
        // Leave tracking is one-shot: after one WM_MOUSELEAVE the window must call TrackMouseEvent
        // again.
        if (!window.trackLeave) break;
        window.trackLeave = false;
        Queue(window, WM_MOUSELEAVE, 0, 0);
        break;
    case SDL_WINDOWEVENT_CLOSE: Queue(window, WM_CLOSE, 0, 0); break;
    case SDL_WINDOWEVENT_EXPOSED: Queue(window, WM_PAINT, 0, 0); break;
    default: break;
    }
}

void ButtonEvent(WindowData& window, const SDL_MouseButtonEvent& event) {
    WPARAM bit;
    UINT down, up, doubleClick;
    switch (event.button) {
    case SDL_BUTTON_LEFT: bit = MK_LBUTTON, down = WM_LBUTTONDOWN, up = WM_LBUTTONUP, doubleClick = WM_LBUTTONDBLCLK; break;
    case SDL_BUTTON_RIGHT: bit = MK_RBUTTON, down = WM_RBUTTONDOWN, up = WM_RBUTTONUP, doubleClick = WM_RBUTTONDBLCLK; break;
    case SDL_BUTTON_MIDDLE: bit = MK_MBUTTON, down = WM_MBUTTONDOWN, up = WM_MBUTTONUP, doubleClick = WM_MBUTTONDBLCLK; break;
    default: return;
    }
    LayerState& state = State();
    MouseMoved(window, event.x, event.y);
    const bool pressed = event.type == SDL_MOUSEBUTTONDOWN;
    state.buttons = pressed ? (state.buttons | bit) : (state.buttons & ~bit);
    // Windows pairs clicks: every second one of a series is the double click.
    const bool isDouble = pressed && event.clicks >= 2 && event.clicks % 2 == 0 && (window.classStyle & CS_DBLCLKS);
    const UINT message = !pressed ? up : isDouble ? doubleClick : down;
    Queue(window, message, MouseKeys(), PointParam(event.x, event.y));
}

void KeyEvent(WindowData& window, const SDL_KeyboardEvent& event) {
    bool extended = false;
    const UINT vk = VirtualKeyFromSdl(event.keysym.sym, event.keysym.scancode, &extended);
    // A key with no virtual key sends nothing and leaves the key table unchanged.
    if (vk == 0) return;
    const bool pressed = event.type == SDL_KEYDOWN;
    // Alt's own release is still a system key, so look before changing the table.
    const bool altBefore = IsDown(VK_MENU);
    SetKey(vk, pressed);
    // When Alt itself is released the table no longer shows it down, so the earlier state turns
    // its key-up into WM_SYSKEYUP.
    const bool alt = pressed ? IsDown(VK_MENU) : altBefore;
    // Alt together with Ctrl stays a plain key message; F10 (VK_F1 + 9) is always a system key.
    const bool system = (alt && !IsDown(VK_CONTROL)) || vk == VK_F1 + 9;
    UINT wvk = vk;
    if (vk == VK_LSHIFT || vk == VK_RSHIFT) wvk = VK_SHIFT;
    if (vk == VK_LCONTROL || vk == VK_RCONTROL) wvk = VK_CONTROL;
    if (vk == VK_LMENU || vk == VK_RMENU) wvk = VK_MENU;
    if (vk == VK_RSHIFT) extended = true;
    // The repeat count is 1; a key-up sets both the previous-state bit and the transition bit.
    LPARAM lParam = 1;
    if (extended) lParam |= KF_EXTENDED_BIT;
    if (alt) lParam |= KF_ALTDOWN_BIT;
    if (!pressed) lParam |= KF_REPEAT_BIT | KF_UP_BIT;
    else if (event.repeat) lParam |= KF_REPEAT_BIT;
    const UINT message = pressed ? (system ? WM_SYSKEYDOWN : WM_KEYDOWN) : (system ? WM_SYSKEYUP : WM_KEYUP);
    Queue(window, message, wvk, lParam);
}

void TextEvent(WindowData& window, const SDL_TextInputEvent& event) {
    const unsigned char* text = reinterpret_cast<const unsigned char*>(event.text);
    while (*text) Queue(window, WM_CHAR, NextCodePoint(text), 1);
}

void DropEvent(const SDL_DropEvent& event) {
    LayerState& state = State();
    WindowData* window = FindById(event.windowID);
    if (!window) return;
    switch (event.type) {
    case SDL_DROPBEGIN: window->dropFiles.clear(); break;
    case SDL_DROPFILE:
        if (event.file) window->dropFiles.push_back(event.file);
        break;
    case SDL_DROPCOMPLETE: {
        std::vector<std::string> files;
        // Swapping empties the window's list even when the drop is then discarded.
        files.swap(window->dropFiles);
        if (!window->acceptFiles || files.empty()) break;
        // Tells whether the last known pointer position lay inside the client area.
        const bool inside = window->mouseX >= 0 && window->mouseY >= 0 && window->mouseX < window->width &&
                            window->mouseY < window->height;
        // The DropData goes out in wParam as the HDROP, and state.drops records every one issued.
        auto* drop = new DropData{std::move(files), POINT{window->mouseX, window->mouseY}, inside};
        state.drops.insert(drop);
        Queue(*window, WM_DROPFILES, reinterpret_cast<WPARAM>(drop), 0);
        break;
    }
    default: break;
    }
}

}  // namespace

void TranslateEvent(const SDL_Event& event) {
    LayerState& state = State();
    std::lock_guard<std::recursive_mutex> lock(state.mutex);
    switch (event.type) {
    case SDL_WINDOWEVENT:
        if (WindowData* window = FindById(event.window.windowID)) WindowEvent(*window, event.window);
        break;
    case SDL_MOUSEMOTION:
        if (WindowData* window = FindById(event.motion.windowID)) {
            MouseMoved(*window, event.motion.x, event.motion.y);
            // While the mouse is captured no WM_SETCURSOR is sent; otherwise it goes ahead of the
            // WM_MOUSEMOVE.
            if (state.capture == 0)
                Queue(*window, WM_SETCURSOR, window->handle, MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
            Queue(*window, WM_MOUSEMOVE, MouseKeys(), PointParam(event.motion.x, event.motion.y));
        }
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        if (WindowData* window = FindById(event.button.windowID)) ButtonEvent(*window, event.button);
        break;
    case SDL_MOUSEWHEEL:
        if (WindowData* window = FindById(event.wheel.windowID)) {
            // preciseY carries fractional scrolling: half a notch gives 60 and a full notch 120.
            // Flipped devices are negated so their sign matches unflipped ones.
            float notches = event.wheel.preciseY != 0.0f ? event.wheel.preciseY : static_cast<float>(event.wheel.y);
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            const long delta = std::lround(notches * WHEEL_DELTA);
            // A movement too small to round to one unit sends nothing.
            if (delta == 0) break;
            const int16_t clamped = static_cast<int16_t>(delta > 32767 ? 32767 : delta < -32768 ? -32768 : delta);
            MouseMoved(*window, event.wheel.mouseX, event.wheel.mouseY);
            const WPARAM wParam = MouseKeys() | (static_cast<WPARAM>(static_cast<WORD>(clamped)) << 16);
            // lParam carries the layer's screen cursor position, not the client point the other
            // mouse messages use.
            Queue(*window, WM_MOUSEWHEEL, wParam, PointParam(state.cursor.x, state.cursor.y));
        }
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        if (WindowData* window = FindById(event.key.windowID)) KeyEvent(*window, event.key);
        break;
    case SDL_TEXTINPUT:
        if (WindowData* window = FindById(event.text.windowID)) TextEvent(*window, event.text);
        break;
    case SDL_DROPBEGIN:
    case SDL_DROPFILE:
    case SDL_DROPCOMPLETE: DropEvent(event.drop); break;
    case SDL_DISPLAYEVENT: {
        SDL_DisplayMode mode;
        // Only display 0 feeds the desktop size; headless mode keeps the configured size.
        if (!state.headless && SDL_GetDesktopDisplayMode(0, &mode) == 0) {
            state.desktopWidth = mode.w;
            state.desktopHeight = mode.h;
        }
        for (auto& entry : state.windows) {
            WindowData& window = *entry.second;
            if (window.foreign || (window.style & WS_CHILD)) continue;
            // Every top-level window of ours gets the new desktop size with a fixed depth of 32;
            // foreign and child windows get nothing.
            Queue(window, WM_DISPLAYCHANGE, 32, PointParam(state.desktopWidth, state.desktopHeight));
        }
        break;
    }
    default: break;
    }
}

}  // namespace Win32Layer
