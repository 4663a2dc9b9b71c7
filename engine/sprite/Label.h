#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/core/UTF8String.h"
#include "engine/graphics/FontLineList.h"
#include "engine/math/Point.h"
#include "engine/sprite/Sprite.h"

namespace KX2 {

class Font;

// A text in a bitmap font, broken into lines by one of three wrap styles,
// measured and aligned. The label's size follows the laid-out text.
class Label : public Sprite {
public:
    enum eWrapStyle : int32_t { kWrapStyle_AutoWidth = 0, kWrapStyle_WordWrap = 1, kWrapStyle_Truncate = 2 };
    enum eAlign : int32_t { kAlign_Left = 0, kAlign_Center = 1, kAlign_Right = 2 };
    enum ePadStyle : int32_t { kPadStyle_Offset = 0, kPadStyle_None = 1 };
    // Names in descriptions, each list ended by a null entry.
    static const char* const s_WrapStyleNames[];
    static const char* const s_AlignNames[];
    static const char* const s_PadStyleNames[];

    class _Factory;

    explicit Label(float x = 0.0f, float y = 0.0f, float width = 0.0f, float height = 0.0f,
                   int32_t wrapStyle = kWrapStyle_AutoWidth, const boost::shared_ptr<Font>& font = boost::shared_ptr<Font>());
    ~Label() override;

    void SetProperties(PropertyNode* node) override;
    void Setup(const LuaVar& desc) override;
    void Reset() override;
    void Render(Graphics& graphics) override;
    // A "text" key sets the text as the step's last modifier ends.
    void AddLuaAnimation(ModifierPtr& result, const boost::shared_ptr<AnimTree>& tree, lua_State* aLua,
                         int duration) override;
    // The padding offset depends on the anchor kind.
    void SetAnchorPointType(int32_t type) override;
    void SetAnchorPoint(const AnchorPoint& point) override;
    void SetAnchorPointXY(float x, float y) override;
    std::string ToString() const override;
    std::string ToLuaString() const override;

    // Every word of a styled text reports 0.
    virtual int32_t GetStyleValue() const { return 0; }
    virtual int32_t GetAlign() const { return m_Align; }
    virtual void SetStyleValue(int32_t value) { static_cast<void>(value); }
    virtual void SetAlign(int32_t align);
    virtual Point_t<float>& GetPadding() { return m_Offset; }
    // "\n" (a backslash and n) in the text starts a line too.
    virtual void SetText(const UTF8String& text);
    virtual const UTF8String& GetText() const { return m_Text; }
    virtual void SetMaxWidth(float maxWidth);
    virtual float GetMaxWidth() const { return m_MaxWidth; }
    virtual void SetMaxHeight(float maxHeight);
    virtual float GetMaxHeight() const { return m_MaxHeight; }
    // Lays out again even for the same font.
    virtual void SetFont(const boost::shared_ptr<Font>& font);
    virtual const boost::shared_ptr<Font>& GetFont() const { return m_Font; }
    // The colour of font layer `index`: only red, green and blue count.
    virtual void SetColorAt(const Color& color, int32_t index);
    virtual void SetWrapStyle(int32_t wrapStyle);
    virtual int32_t GetWrapStyle() const { return m_WrapStyle; }
    virtual void UpdateLayout();

    void SetAutoFitHeight(bool autoFitHeight);
    void SetPadStyle(int32_t padStyle);
    void SetLineHeight(float lineHeight);
    // The label's own line distance, else the font's.
    float GetLineHeight() const;
    // The first `count` characters (all when negative) in the label's font
    // and spacing; 0 without a font.
    float GetTextWidth(const UTF8String& text, int32_t widthType, int32_t count) const;
    void ReserveNumColors(int32_t numColors);
    // The colour a buffer image is cleared to.
    Color GetTextColor() const;
    // Draws the text into its own image and that image as a sprite.
    bool UpdateBufferImage();

    const FontLineList& GetLineList() const { return m_LineList; }
    float GetTextWidth() const { return m_TextWidth; }
    float GetTextHeight() const { return m_TextHeight; }
    int32_t GetPadStyle() const { return m_PadStyle; }
    bool GetAutoFitHeight() const { return m_AutoFitHeight; }
    float GetCharSpacing() const { return m_LineList.m_CharSpacing; }
    bool IsBuffered() const { return m_Buffered; }
    void SetBuffered(bool buffered) { m_Buffered = buffered; }
    bool IsBufferDirty() const { return m_BufferDirty; }

protected:
    float GetSettingsX() const override { return m_X + m_Offset.x; }
    float GetSettingsY() const override { return m_Y + m_Offset.y; }

private:
    // Floats compare exactly: any change lays out again.
    template <class T>
    void ChangeAndLayOut(T& member, T value);
    // Gives the node's box the class "kxr.Label".
    void BindLabelLua();
    void BuildLines();
    void AddLine(const UTF8String& text);
    void WrapWords(const UTF8String& piece);
    void Truncate(const UTF8String& piece);
    void GetLinePositions();
    // Within the maximum width: the first `count` characters (all when negative).
    bool Fits(const UTF8String& text, int32_t count = -1) const;
    void ReadColorProperties(const PropertyNode& node);
    void ReadStyleProperties(const PropertyNode& node);
    void ReadTextProperties(const PropertyNode& node);

    FontLineList m_LineList;
    boost::shared_ptr<Font> m_Font;
    UTF8String m_Text;
    Point_t<float> m_Offset;
    float m_TextWidth = 0.0f;
    float m_TextHeight = 0.0f;
    int32_t m_WrapStyle;
    int32_t m_Align = kAlign_Left;
    int32_t m_PadStyle = kPadStyle_Offset;
    bool m_AutoFitHeight = true;
    bool m_Buffered = false;
    float m_MaxWidth;
    float m_MaxHeight;
    float m_LineHeight = -1.0f;
    bool m_BufferDirty = false;
};

class Label::_Factory : public NodeFactory<Label> {};

}  // namespace KX2
