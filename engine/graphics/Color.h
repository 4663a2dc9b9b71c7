#pragma once

#include <cstdint>

namespace KX2 {

class LuaVar;

// RGBA colour in floats (0..1, not clamped when stored) with a cached packed
// 0xAARRGGBB value. Code that writes a, r, g or b directly calls SetChanged.
class Color {
public:
    float a = 1.0f;
    float r = 1.0f;
    float g = 1.0f;
    float b = 1.0f;

    Color() = default;
    Color(float alpha, float red, float green, float blue)
        : a(alpha), r(red), g(green), b(blue) {}

    void SetARGB(uint32_t argb);
    // Keeps alpha.
    void SetRGB(uint32_t rgb);
    uint32_t GetARGB();

    // A 32-bit ARGB number, or a table with "a", "r", "g", "b" or four
    // elements; whatever the description does not give is kept.
    void Load(const LuaVar& desc);
    // Writes the channels that are not 1 into the table.
    void Save(LuaVar& desc) const;

    void SetChanged() { m_Changed = true; }
    bool IsChanged() const { return m_Changed; }

    // Exact comparison of a, r, g and b; the cache is ignored.
    bool operator==(const Color& other) const {
        return a == other.a && r == other.r && g == other.g && b == other.b;
    }
    bool operator!=(const Color& other) const { return !(*this == other); }

private:
    bool m_Changed = true;
    uint32_t m_ARGB = 0xFFFFFFFFu;
};

}  // namespace KX2
