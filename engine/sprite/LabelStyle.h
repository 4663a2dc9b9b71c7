#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include <boost/shared_ptr.hpp>

#include "engine/core/KXVector.h"
#include "engine/core/SmartPtr.h"
#include "engine/core/UTF8String.h"
#include "engine/graphics/Color.h"
#include "engine/sprite/Label.h"
#include "engine/sprite/Sprite.h"

namespace KX2 {

class Font;
class StyleParser;

// The word labels of one laid-out line, in the order placed.
class TextLine : public KXVector<SmartPtr<Label>> {};

// Marked-up, multi-line text: colours, fonts, inline images, tab stops, wrap
// style and alignment change inside the text through tags in square
// brackets. Each word is a label of its own, placed by a pen that moves
// along the line; words flow around the inline images. Words and images are
// drawn by the style itself, not as nodes of the tree.
class LabelStyle : public Sprite {
public:
    enum eAlignV : int32_t { kAlignV_Top = 0, kAlignV_Center = 1, kAlignV_Baseline = 2, kAlignV_Bottom = 3 };
    static const char* const s_AlignVNames[];

    typedef std::pair<Color, int32_t> ColorLayer;

    class _Factory;

    explicit LabelStyle(const boost::shared_ptr<Font>& font = boost::shared_ptr<Font>(), float x = 0.0f,
                        float y = 0.0f, float width = 0.0f, float height = 0.0f,
                        int32_t wrapStyle = Label::kWrapStyle_AutoWidth);
    ~LabelStyle() override;

    void SetProperties(PropertyNode* node) override;
    void Setup(const LuaVar& desc) override;
    void Render(Graphics& graphics) override;

    // "\n" (a backslash and n) starts a line too. The same text again keeps
    // the layout and its inline images.
    virtual void SetText(const UTF8String& text);
    virtual void UpdateLayout();

    void SetFont(const boost::shared_ptr<Font>& font) { m_Font = font; }
    const boost::shared_ptr<Font>& GetFont() const { return m_Font; }
    const UTF8String& GetText() const { return m_Text; }
    const KXVector<boost::shared_ptr<TextLine>>& GetLines() const { return m_Lines; }
    const KXVector<SmartPtr<Sprite>>& GetImages() const { return m_Images; }
    bool GetAutoFitHeight() const { return m_AutoFitHeight; }
    bool IsBuffered() const { return m_Buffered; }

    // The state the mark-up commands act on; it outlives a layout.
    KXVector<ColorLayer>& GetColorStack() { return m_ColorStack; }
    KXVector<int32_t>& GetWrapStyleStack() { return m_WrapStyleStack; }
    KXVector<int32_t>& GetAlignVStack() { return m_AlignVStack; }
    KXVector<int32_t>& GetAlignHStack() { return m_AlignHStack; }
    KXVector<int32_t>& GetTabs() { return m_Tabs; }
    KXVector<boost::shared_ptr<Font>>& GetFontStack() { return m_FontStack; }
    int32_t GetWrapStyle() const { return m_WrapStyle; }
    int32_t& EditWrapStyle() { return m_WrapStyle; }
    int32_t GetAlignV() const { return m_AlignV; }
    int32_t& EditAlignV() { return m_AlignV; }
    int32_t GetAlignH() const { return m_AlignH; }
    int32_t& EditAlignH() { return m_AlignH; }
    float GetPenX() const { return m_PenX; }
    void SetPenX(float x) { m_PenX = x; }
    float GetPenY() const { return m_PenY; }
    void SetPenY(float y) { m_PenY = y; }
    float GetLineMaxHeight() const { return m_LineMaxHeight; }
    void SetLineMaxHeight(float height) { m_LineMaxHeight = height; }
    void AddImage(const SmartPtr<Sprite>& image) { m_Images.push_back(image); }

    // Closes the pending word: the text from the word start up to the scan.
    void AddWord();
    // Closes the current line: aligns it and moves the pen to the next.
    void NewLine();

private:
    void CreateLineLabels();
    void ScanText(StyleParser& parser);
    // Reads the tag whose bracket is at the scan position and runs it.
    void RunTag(StyleParser& parser);
    // Cuts the word at the line end; false when it had to go.
    bool TruncateWord(Label& word);
    // Wraps a word that does not fit to the next line; false when it had to go.
    bool WrapWord(Label& word);
    // Moves the word past the images it overlaps; false when it had to go.
    bool FlowAroundImages(Label& word);
    bool Fits(const Label& word) const;
    float RoomBesideImages(float room) const;
    void AlignLine(float room);
    void RenderBuffer();
    void ReleaseLines();

    UTF8String m_Text;
    KXVector<ColorLayer> m_ColorStack;
    KXVector<int32_t> m_WrapStyleStack;
    KXVector<int32_t> m_AlignVStack;
    KXVector<int32_t> m_AlignHStack;
    KXVector<int32_t> m_Tabs;
    KXVector<boost::shared_ptr<Font>> m_FontStack;
    KXVector<SmartPtr<Sprite>> m_Images;
    KXVector<boost::shared_ptr<TextLine>> m_Lines;
    bool m_AutoFitHeight = false;
    bool m_Buffered = false;
    boost::shared_ptr<Font> m_Font;
    int32_t m_WrapStyle;
    int32_t m_AlignV = kAlignV_Top;
    int32_t m_AlignH = Label::kAlign_Left;
    float m_PenX = 0.0f;
    float m_PenY = 0.0f;
    float m_LineMaxHeight = 0.0f;
    int32_t m_Position = 0;
    int32_t m_WordStart = 0;
    float m_LastLineHeight = 0.0f;
    float m_LineRight = 0.0f;
    boost::shared_ptr<TextLine> m_CurrentLine;
    // The text being scanned: escapes are taken out of this copy, so the
    // stored text lays out the same way every time.
    std::u32string m_ScanText;
    // A word was cut at the end of this line; later words of it are dropped.
    bool m_LineTruncated = false;
};

class LabelStyle::_Factory : public NodeFactory<LabelStyle> {};

}  // namespace KX2
