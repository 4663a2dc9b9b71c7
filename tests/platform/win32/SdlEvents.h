/*
 * Builds zero-filled SDL_Event values aimed at one window id, so that tests can hand the layer the
 * same events SDL would deliver. Each method fills only the union member for its event type; every
 * other field stays zero.
 */
#pragma once

#include <SDL.h>

#include <cstdint>
#include <cstring>

namespace Win32Test {

// SDL events for one window, as the layer receives them.
class SdlEvents {
public:
    explicit SdlEvents(uint32_t id) : m_Id(id) {}

    SDL_Event Window(Uint8 what, int data1 = 0, int data2 = 0) const {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = m_Id;
        e.window.event = what;
        e.window.data1 = data1;
        e.window.data2 = data2;
        return e;
    }
    SDL_Event Motion(int x, int y) const {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = m_Id;
        e.motion.x = x;
        e.motion.y = y;
        return e;
    }
    SDL_Event Button(bool down, Uint8 button, int x, int y, Uint8 clicks = 1) const {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = m_Id;
        e.button.button = button;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        return e;
    }
    SDL_Event Wheel(int y, float precise, bool flipped = false) const {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = m_Id;
        e.wheel.y = y;
        e.wheel.preciseY = precise;
        e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
        // The wheel always carries a fixed pointer position of (5, 6); the wheel case in
        // Win32EventTest expects Point(15, 26) from it.
        e.wheel.mouseX = 5;
        e.wheel.mouseY = 6;
        return e;
    }
    SDL_Event Key(bool down, SDL_Keycode sym, SDL_Scancode scancode = SDL_SCANCODE_UNKNOWN, bool repeat = false) const {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = m_Id;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = scancode;
        // SDL stores repeat as a byte, so the flag becomes 1 or 0.
        e.key.repeat = repeat ? 1 : 0;
        return e;
    }
    SDL_Event Text(const char* text) const {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = m_Id;
        // At most size - 1 bytes are copied, and the zeroed event keeps the final byte as the
        // terminator; longer text is cut off.
        std::strncpy(e.text.text, text, sizeof e.text.text - 1);
        return e;
    }
    SDL_Event Drop(Uint32 type, char* file = nullptr) const {
        SDL_Event e{};
        e.type = type;
        e.drop.windowID = m_Id;
        // The pointer is stored as given; the caller's buffer must outlive every use of the event.
        e.drop.file = file;
        return e;
    }

private:
    uint32_t m_Id;
};

}  // namespace Win32Test
