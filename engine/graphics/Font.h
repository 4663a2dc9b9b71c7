#pragma once

#include <cstdint>

#include "engine/core/BaseObject.h"
#include "engine/core/KXVector.h"
#include "engine/core/LiveObjects.h"
#include "engine/core/UTF8String.h"
#include "engine/graphics/Color.h"
#include "engine/math/Point.h"

namespace KX2 {

class Graphics;
struct FontLineList;

// The three ways of measuring a laid-out text.
enum eFontWidthType : int32_t {
    // Right end of the visible glyph plus the font padding.
    FONT_WIDTH_PADDED = 0,
    // The pen after the advance and spacing, before kerning.
    FONT_WIDTH_ADVANCE = 1,
    // As padded, but without the trailing padding except after the last character.
    FONT_WIDTH_TRIMMED = 2,
    FONT_WIDTH_COUNT = 3,
};

// Where one character's glyph starts (relative to the line) and the text's
// three widths after it.
class FontCharPosition : public Point_t<float> {
public:
    virtual ~FontCharPosition() = default;

    float GetPos(int32_t widthType) const;
    void SetPos(int32_t widthType, float value);

private:
    float m_Widths[FONT_WIDTH_COUNT] = {0.0f, 0.0f, 0.0f};
};

// The positions of a laid-out text; as a position itself it holds the
// largest width of each type over its elements.
class FontCharPositions : public KXVector<FontCharPosition>, public FontCharPosition {
public:
    void Add(const FontCharPosition& position);
};

// What labels, text styles and the debug menu draw text with.
class Font : public BaseObject {
public:
    Font() { LiveObjects<Font>::Add(this); }
    ~Font() override { LiveObjects<Font>::Remove(this); }
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    // The live, shared-owned font at an address that scripts handed back
    // (fonts are boxed as light user data); empty for anything else.
    static boost::shared_ptr<Font> FromBoxPointer(const void* pointer) { return LiveObjects<Font>::Find(pointer); }

    virtual void Render(Graphics& graphics, const FontLineList& lines) = 0;
    // A negative count means to the end of the text.
    virtual float GetTextWidth(const UTF8String& text, float extraSpacing, int32_t widthType, int32_t start,
                               int32_t count) = 0;
    // Appends one position per character of the range.
    virtual void GetCharPositions(const UTF8String& text, FontCharPositions& positions, float extraSpacing,
                                  int32_t start, int32_t count) = 0;
    virtual bool HasCharacter(uint32_t codePoint) = 0;
    virtual bool IsKerningEnabled() = 0;
    virtual void SetKerningEnabled(bool enabled) = 0;
    virtual bool HasManualKerning() = 0;
    virtual float GetCharHeight() = 0;
    virtual float GetBaseline() = 0;
    virtual float GetCharSpacing() = 0;
    virtual float GetLineHeight() = 0;
    virtual Color GetColor() = 0;
    // True unless the glyph picture is alpha only (then text takes its colours).
    virtual bool IsEmpty() = 0;
    virtual int32_t GetLayerCount() = 0;
    virtual float GetPadding() = 0;
};

}  // namespace KX2
