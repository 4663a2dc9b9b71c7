/*
 * Key strokes match by key code and by the lower-cased UTF-8 text of their character.
 */
#include "engine/framework/KeyStroke.h"

#include "engine/core/UTF8String.h"

namespace KX2 {

KeyStroke::KeyStroke(uint32_t character, int32_t keyCode)
    : m_Character(character),
      m_Text(UTF8String::CodePointToLowerUTF8(character)),
      m_HasText(!m_Text.empty()),
      m_KeyCode(keyCode) {}

bool KeyStroke::Matches(const KeyStroke& other) const {
    return m_KeyCode == other.m_KeyCode && m_Text == other.m_Text;
}

}  // namespace KX2
