/*
 * Translates an SDL key event's keycode and scancode into a Windows virtual-key code and an
 * extended-key flag. Letters, digits, keypad digits and function keys are computed from their
 * contiguous ranges. Other symbols are looked up in kKeys. A key whose symbol is still unknown
 * falls back to the virtual key of its physical position, taken from its scancode.
 */
#include <SDL.h>

#include "platform/win32/Win32Layer.h"

namespace Win32Layer {
namespace {

// One symbol-to-virtual-key pair; extended marks keys sent with the extended-key bit, such as the
// navigation cluster and right-hand Ctrl and Alt.
struct KeyEntry {
    SDL_Keycode sym;
    UINT vk;
    bool extended;
};

// Searched front to back and the first match wins. Several symbols share one virtual key: keypad
// Enter differs from Return only by the extended flag, and both keypad period symbols give
// VK_DECIMAL.
const KeyEntry kKeys[] = {
    {SDLK_BACKSPACE, VK_BACK, false},
    {SDLK_TAB, VK_TAB, false},
    {SDLK_RETURN, VK_RETURN, false},
    {SDLK_KP_ENTER, VK_RETURN, true},
    {SDLK_PAUSE, VK_PAUSE, false},
    {SDLK_CAPSLOCK, VK_CAPITAL, false},
    {SDLK_ESCAPE, VK_ESCAPE, false},
    {SDLK_SPACE, VK_SPACE, false},
    {SDLK_PAGEUP, VK_PRIOR, true},
    {SDLK_PAGEDOWN, VK_NEXT, true},
    {SDLK_END, VK_END, true},
    {SDLK_HOME, VK_HOME, true},
    {SDLK_LEFT, VK_LEFT, true},
    {SDLK_UP, VK_UP, true},
    {SDLK_RIGHT, VK_RIGHT, true},
    {SDLK_DOWN, VK_DOWN, true},
    {SDLK_PRINTSCREEN, VK_SNAPSHOT, true},
    {SDLK_INSERT, VK_INSERT, true},
    {SDLK_DELETE, VK_DELETE, true},
    {SDLK_LGUI, VK_LWIN, true},
    {SDLK_RGUI, VK_RWIN, true},
    {SDLK_APPLICATION, VK_APPS, true},
    {SDLK_KP_MULTIPLY, VK_MULTIPLY, false},
    {SDLK_KP_PLUS, VK_ADD, false},
    {SDLK_KP_COMMA, VK_SEPARATOR, false},
    {SDLK_KP_MINUS, VK_SUBTRACT, false},
    {SDLK_KP_PERIOD, VK_DECIMAL, false},
    {SDLK_KP_DECIMAL, VK_DECIMAL, false},
    {SDLK_KP_DIVIDE, VK_DIVIDE, true},
    {SDLK_NUMLOCKCLEAR, VK_NUMLOCK, true},
    {SDLK_SCROLLLOCK, VK_SCROLL, false},
    {SDLK_LSHIFT, VK_LSHIFT, false},
    {SDLK_RSHIFT, VK_RSHIFT, false},
    {SDLK_LCTRL, VK_LCONTROL, false},
    {SDLK_RCTRL, VK_RCONTROL, true},
    {SDLK_LALT, VK_LMENU, false},
    {SDLK_RALT, VK_RMENU, true},
    {SDLK_MODE, VK_RMENU, true},  // AltGr on some X11 layouts
    {SDLK_SEMICOLON, VK_OEM_1, false},
    {SDLK_EQUALS, VK_OEM_PLUS, false},
    {SDLK_PLUS, VK_OEM_PLUS, false},
    {SDLK_COMMA, VK_OEM_COMMA, false},
    {SDLK_MINUS, VK_OEM_MINUS, false},
    {SDLK_PERIOD, VK_OEM_PERIOD, false},
    {SDLK_SLASH, VK_OEM_2, false},
    {SDLK_BACKQUOTE, VK_OEM_3, false},
    {SDLK_LEFTBRACKET, VK_OEM_4, false},
    {SDLK_BACKSLASH, VK_OEM_5, false},
    {SDLK_RIGHTBRACKET, VK_OEM_6, false},
    {SDLK_QUOTE, VK_OEM_7, false},
};

// Keys whose symbol the table does not know (dead keys, national letters,
// other scripts) get the virtual key of their US position.
const struct {
    SDL_Scancode scancode;
    UINT vk;
} kPositions[] = {
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1},   {SDL_SCANCODE_EQUALS, VK_OEM_PLUS},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA},   {SDL_SCANCODE_MINUS, VK_OEM_MINUS},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD}, {SDL_SCANCODE_SLASH, VK_OEM_2},
    {SDL_SCANCODE_GRAVE, VK_OEM_3},       {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5},   {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7},  {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102},
    {SDL_SCANCODE_NONUSHASH, VK_OEM_5},
};

}  // namespace

// Returns 0 for a key it cannot map; extended may be null. Lowercase letters give the uppercase
// code, so 'q' gives 0x51.
UINT VirtualKeyFromSdl(int32_t keycode, int scancode, bool* extended) {
    bool ext = false;
    UINT vk = 0;
    if (keycode >= 'a' && keycode <= 'z') {
        vk = static_cast<UINT>(keycode - 'a' + 'A');
    } else if (keycode >= '0' && keycode <= '9') {
        vk = static_cast<UINT>(keycode);
    } else if (keycode >= SDLK_KP_1 && keycode <= SDLK_KP_9) {
        // Keypad 1 to 9 follow VK_NUMPAD0 in order: SDLK_KP_3 gives 0x60 + 1 + 2 = 0x63.
        vk = VK_NUMPAD0 + 1 + static_cast<UINT>(keycode - SDLK_KP_1);
    } else if (keycode == SDLK_KP_0) {
        vk = VK_NUMPAD0;
    } else if (keycode >= SDLK_F1 && keycode <= SDLK_F12) {
        vk = VK_F1 + static_cast<UINT>(keycode - SDLK_F1);
    } else if (keycode >= SDLK_F13 && keycode <= SDLK_F24) {
        // F13 to F24 continue twelve codes past VK_F1: SDLK_F13 gives 0x70 + 12 = 0x7C.
        vk = VK_F1 + 12 + static_cast<UINT>(keycode - SDLK_F13);
    } else {
        for (const KeyEntry& entry : kKeys) {
            if (entry.sym == keycode) {
                vk = entry.vk;
                ext = entry.extended;
                break;
            }
        }
        // Reached only when neither the ranges nor kKeys knew the symbol. A letter or digit key
        // from another layout or script still gets the Latin letter or digit at its position.
        if (vk == 0 && scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
            vk = 'A' + static_cast<UINT>(scancode - SDL_SCANCODE_A);
        } else if (vk == 0 && scancode >= SDL_SCANCODE_1 && scancode <= SDL_SCANCODE_9) {
            // SDL numbers the digit-row scancodes 1 through 9 and then 0, so 0 is matched on its
            // own.
            vk = '1' + static_cast<UINT>(scancode - SDL_SCANCODE_1);
        } else if (vk == 0 && scancode == SDL_SCANCODE_0) {
            vk = '0';
        } else if (vk == 0) {
            // The scancodes in kPositions are distinct, so at most one entry matches; an unlisted
            // key leaves vk at 0.
            for (const auto& entry : kPositions)
                if (entry.scancode == scancode) vk = entry.vk;
        }
    }
    if (extended) *extended = ext;
    return vk;
}

}  // namespace Win32Layer
