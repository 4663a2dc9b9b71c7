#pragma once

#include <cstdint>
#include <string>

namespace KX2 {

// One key press as keyboard messages, menu shortcuts and cheats compare it:
// the character (kept lower-cased as UTF-8 text) and the engine key code.
class KeyStroke {
public:
    KeyStroke() = default;
    explicit KeyStroke(uint32_t character, int32_t keyCode = 0);
    virtual ~KeyStroke() = default;

    // Same key code and same text; the character code itself is not compared,
    // so 'A' and 'a' match.
    bool Matches(const KeyStroke& other) const;
    bool operator==(const KeyStroke& other) const { return Matches(other); }
    bool operator!=(const KeyStroke& other) const { return !Matches(other); }

    uint32_t GetCharacter() const { return m_Character; }
    const std::string& GetText() const { return m_Text; }
    bool HasText() const { return m_HasText; }
    int32_t GetKeyCode() const { return m_KeyCode; }

private:
    uint32_t m_Character = 0;
    std::string m_Text;
    bool m_HasText = false;
    uint32_t m_Reserved = 0;
    int32_t m_KeyCode = 0;
};

}  // namespace KX2
