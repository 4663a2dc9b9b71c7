#pragma once

#include <cstdint>
#include <unordered_map>

#include <boost/shared_ptr.hpp>

#include "engine/core/KXVector.h"
#include "engine/core/UTF8String.h"
#include "engine/graphics/Color.h"
#include "engine/graphics/Font.h"

namespace KX2 {

class AbstractProperty;
class Image;
class PropertyNode;
class PropertyVector;
class Quad;

// The record of one character: where its glyph lies in the picture (pixels),
// how it sits on the line and how far it moves the pen.
struct FontChar {
    int32_t ix = 0, iy = 0;
    float sx = 0.0f, sy = 0.0f;
    float sw = 0.0f, sh = 0.0f;
    float bx = 0.0f, by = 0.0f;
    float width = 0.0f;
    std::unordered_map<uint32_t, float> kerning;

    // Added to the pen when `next` follows this character.
    float GetKerning(uint32_t next) const;
};

// One picture of a font (fill, outline, ...) with its colour and the border
// its picture adds around every glyph cell.
class FontLayer {
public:
    struct CharPos {
        float x = 0.0f;
        float y = 0.0f;
    };

    FontLayer(const boost::shared_ptr<Image>& image, float padding, const Color& color);
    virtual ~FontLayer();

    const boost::shared_ptr<Image>& GetImage() const { return m_Image; }
    float GetPadding() const { return m_Padding; }
    const Color& GetColor() const { return m_Color; }
    // Glyph positions of this layer's own picture, when it is laid out
    // unlike the font's grid.
    std::unordered_map<uint32_t, CharPos>& EditCharPositions() { return m_CharPositions; }
    const std::unordered_map<uint32_t, CharPos>& GetCharPositions() const { return m_CharPositions; }

private:
    boost::shared_ptr<Image> m_Image;
    float m_Padding;
    Color m_Color;
    std::unordered_map<uint32_t, CharPos> m_CharPositions;
};

// A font whose glyphs are rectangles of pictures, read from a font
// description; its layers are added after construction.
class BitmapFont : public Font {
public:
    BitmapFont(const AbstractProperty* prop, const boost::shared_ptr<Image>& fontImage);
    ~BitmapFont() override;
    BitmapFont(const BitmapFont&) = delete;
    BitmapFont& operator=(const BitmapFont&) = delete;

    void AddLayer(const boost::shared_ptr<FontLayer>& layer);

    void Render(Graphics& graphics, const FontLineList& lines) override;
    float GetTextWidth(const UTF8String& text, float extraSpacing, int32_t widthType, int32_t start,
                       int32_t count) override;
    void GetCharPositions(const UTF8String& text, FontCharPositions& positions, float extraSpacing, int32_t start,
                          int32_t count) override;
    bool HasCharacter(uint32_t codePoint) override { return ResolveCharacter(codePoint) != 0; }
    bool IsKerningEnabled() override { return m_KerningEnabled; }
    void SetKerningEnabled(bool enabled) override { m_KerningEnabled = enabled; }
    bool HasManualKerning() override { return m_ManualKerning; }
    float GetCharHeight() override { return 2.0f * m_Padding + m_GlyphHeight; }
    float GetBaseline() override { return m_Baseline; }
    float GetCharSpacing() override { return m_CharSpacing; }
    float GetLineHeight() override { return m_LineHeight > 0.0f ? m_LineHeight : GetCharHeight(); }
    Color GetColor() override;
    bool IsEmpty() override { return !IsAlphaOnlyImage(); }
    int32_t GetLayerCount() override { return m_Layers.size(); }
    float GetPadding() override { return m_Padding; }

    // A number of a description, 0 when absent; one that is not finite (a
    // damaged file's "nan") is reported and read as 0.
    static float ReadNumber(const PropertyNode& node, const char* id);
    // The code point of a character node's "c": "#" and hexadecimal digits,
    // or the first character of the text.
    static uint32_t ReadChar(const PropertyNode& node);
    // Reads one character of a kerning group at `idx`, itself or "#hex;";
    // `idx` is left on the last character read.
    static bool ReadKerningChar(const UTF8String& kernInfo, int32_t& idx, uint32_t& codePoint);
    // The space characters: known to every font, drawn as nothing.
    static bool IsSpaceCharacter(uint32_t codePoint);

    bool IsKnownCharacter(uint32_t codePoint) const;
    // The character drawn for a code point: itself, a look-alike the font
    // has, or 0.
    uint32_t ResolveCharacter(uint32_t codePoint) const;
    const FontChar& GetFontChar(uint32_t codePoint) const;
    const FontChar& GetDefaultChar() const { return m_DefaultChar; }
    bool IsAlphaOnlyImage() const;
    // The glyph's padded cell in the layer's picture, as rectangle and
    // frame-relative texture coordinates.
    void GetCharacterShape(uint32_t codePoint, const FontLayer& layer, Quad& quad) const;

    const boost::shared_ptr<Image>& GetFontImage() const { return m_FontImage; }
    const boost::shared_ptr<FontLayer>& GetLayer(int32_t index) const { return m_Layers[index]; }

private:
    void ReadChars(const PropertyVector& chars);
    void ReadKerning(const PropertyVector& kerning);
    const boost::shared_ptr<Image>& ImageOf(const FontLayer& layer) const;

    boost::shared_ptr<Image> m_FontImage;
    KXVector<boost::shared_ptr<FontLayer>> m_Layers;
    std::unordered_map<uint32_t, FontChar> m_FontChars;
    float m_CharSpacing = 0.0f;
    float m_LineHeight = 0.0f;
    float m_GlyphHeight = 0.0f;
    float m_Baseline = 0.0f;
    bool m_ManualKerning = false;
    bool m_KerningEnabled = true;
    float m_Padding = 0.0f;
    FontChar m_DefaultChar;
    KXVector<UTF8String> m_SubstitutionGroups;
    boost::shared_ptr<Quad> m_GlyphQuad;
};

}  // namespace KX2
