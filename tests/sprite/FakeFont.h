/*
 * Gives layout tests a Font whose measures are fixed in code and which records its use. Render
 * keeps each call's line texts with the current graphics colour and position in m_Drawn, and
 * GetTextWidth counts its calls in m_Measures. Tests steer callers through m_HasEllipsis and
 * m_Empty.
 */
#pragma once

#include <string>
#include <vector>

#include "engine/graphics/Font.h"
#include "engine/graphics/FontLineList.h"
#include "engine/graphics/Graphics.h"

namespace KX2Test {

// A font of fixed measures for layout tests: every character is 10 pixels
// wide but "i", which is 1; glyphs are padded by 2, 20 high, lines 24
// apart. It records what it is asked to draw.
class FakeFont : public KX2::Font {
public:
    struct Drawn {
        std::vector<std::string> lines;
        KX2::Color color;
        float x = 0.0f;
        float y = 0.0f;
    };

    void Render(KX2::Graphics& graphics, const KX2::FontLineList& lines) override {
        Drawn drawn;
        for (const KX2::FontLine& line : lines.m_Lines) drawn.lines.push_back(line.m_Text.GetString());
        drawn.color = graphics.GetCurrentColor();
        drawn.x = graphics.GetX();
        drawn.y = graphics.GetY();
        m_Drawn.push_back(drawn);
    }
    // Sums the widths of the characters from index start on; a negative count measures to the end,
    // and extraSpacing is added once for every counted character.
    float GetTextWidth(const KX2::UTF8String& text, float extraSpacing, int32_t, int32_t start,
                       int32_t count) override {
        ++m_Measures;
        float width = 0.0f;
        int32_t index = 0;
        for (KX2::UTF8String::iterator it(text); !it.IsAtEnd(); ++it, ++index) {
            if (index < start) continue;
            if (count >= 0 && index >= start + count) break;
            width += (*it == 'i' ? 1.0f : 10.0f) + extraSpacing;
        }
        return width;
    }
    // Leaves the positions untouched.
    void GetCharPositions(const KX2::UTF8String&, KX2::FontCharPositions&, float, int32_t, int32_t) override {}
    // Only U+2026, the ellipsis, can be missing, and only while m_HasEllipsis is false.
    bool HasCharacter(uint32_t codePoint) override { return codePoint != 0x2026 || m_HasEllipsis; }
    bool IsKerningEnabled() override { return false; }
    void SetKerningEnabled(bool) override {}
    bool HasManualKerning() override { return false; }
    float GetCharHeight() override { return 20.0f; }
    float GetBaseline() override { return 16.0f; }
    float GetCharSpacing() override { return 0.0f; }
    float GetLineHeight() override { return 24.0f; }
    KX2::Color GetColor() override { return KX2::Color(1.0f, 0.2f, 0.4f, 0.6f); }
    bool IsEmpty() override { return m_Empty; }
    int32_t GetLayerCount() override { return 1; }
    float GetPadding() override { return 2.0f; }

    bool m_HasEllipsis = true;
    // Starts true, so callers see an empty font until a test clears it.
    bool m_Empty = true;
    int32_t m_Measures = 0;
    std::vector<Drawn> m_Drawn;
};

}  // namespace KX2Test
