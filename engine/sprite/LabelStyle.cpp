// Tags of the mark-up, in square brackets ("\[" shows a bracket):
//   [br]                                  ends the line
//   [color=#AARRGGBB] [color=#AARRGGBB,layer] ... [/color]
//   [font=section,name] ... [/font]
//   [image=section,name,placement,flow]   placement left, center, right or
//                                         inline; flow none, single or multi
//   [wrapstyle=autowidth|wordwrap|truncate] ... [/wrapstyle]
//   [alignv=top|center|baseline|bottom] ... [/alignv]
//   [alignh=left|center|right] ... [/alignh]  aligns the lines ending inside
//   [tabs=100,200]  [tab]  [tab=2]
//   [width=300]
#include "engine/sprite/LabelStyle.h"

#include <algorithm>
#include <cmath>

#include "engine/framework/Application.h"
#include "engine/graphics/Font.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/Renderer.h"
#include "engine/sprite/styleformat/StyleParser.h"

namespace KX2 {

namespace {

// Besides \n and \r, the two Unicode separator code points end a line. A "\r\n" pair therefore
// ends two lines, the second one empty.
bool IsLineBreak(uint32_t c) { return c == '\n' || c == '\r' || c == 0x2028 || c == 0x2029; }

// Tabs and the Unicode space characters split words. In ScanText each one adds the advance of a
// single space, so a tab is no wider than a space.
bool IsWordSeparator(uint32_t c) {
    return c == '\t' || c == ' ' || c == 0x00A0 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Encodes the code points in [start, end) back to UTF-8 for word labels and tag names and values.
std::string Encode(const std::u32string& text, int32_t start, int32_t end) {
    std::string bytes;
    for (int32_t i = start; i < end; ++i) bytes += UTF8String::EncodeUTF8(text[static_cast<size_t>(i)]);
    return bytes;
}

// Returns the text length when no character of the set follows, so an unclosed tag runs to the end
// of the text.
int32_t FindFrom(const std::u32string& text, int32_t start, const char32_t* set) {
    const size_t found = text.find_first_of(set, static_cast<size_t>(start));
    return found == std::u32string::npos ? static_cast<int32_t>(text.size()) : static_cast<int32_t>(found);
}

// A label without a font reports a negative line height.
float LineHeightOf(const Label& word) { return std::max(word.GetLineHeight(), 0.0f); }

// The ranges are half-open: rectangles that only share an edge do not overlap.
bool Overlaps(float x1, float y1, float w1, float h1, float x2, float y2, float w2, float h2) {
    return x1 < x2 + w2 && y1 < y2 + h2 && x2 < x1 + w1 && y2 < y1 + h1;
}

// The word is tested with its line height as its height, not its sprite height.
bool OverlapsWord(const Sprite& image, const Label& word) {
    return Overlaps(image.GetX(), image.GetY(), image.GetWidth(), image.GetHeight(), word.GetX(), word.GetY(),
                    word.GetWidth(), LineHeightOf(word));
}

// The text without its last three characters (only the first of a short
// one) and an ellipsis of full stops.
UTF8String Shortened(const UTF8String& text) {
    const int32_t length = text.Length();
    // "Hello" (5) becomes "He..." and "abc" (3) becomes "a...".
    return (length > 3 ? text.SubString(0, length - 3) : text.SubString(0, 1)) + "...";
}

}  // namespace

// The names are indexed like eAlignV and the list ends with a null.
const char* const LabelStyle::s_AlignVNames[] = {"top", "center", "baseline", "bottom", nullptr};

LabelStyle::LabelStyle(const boost::shared_ptr<Font>& font, float x, float y, float width, float height,
                       int32_t wrapStyle)
    : Sprite(x, y, width, height), m_Font(font), m_WrapStyle(wrapStyle) {}

LabelStyle::~LabelStyle() = default;

void LabelStyle::SetText(const UTF8String& text) {
    UTF8String converted(text);
    // The two characters backslash and n become a newline before the comparison, so "a\\nb" and
    // "a\nb" count as the same text.
    converted.ReplaceAll("\\n", "\n");
    if (converted == m_Text) return;
    // New text drops the current inline images before the layout runs.
    m_Images.clear();
    m_Text = converted;
    UpdateLayout();
}

void LabelStyle::UpdateLayout() {
    // Layout comes first; RenderBuffer then draws the buffer from the lines it built.
    CreateLineLabels();
    RenderBuffer();
}

void LabelStyle::ReleaseLines() {
    // Each line is emptied before the list is cleared, so a line still held through GetLines is
    // empty afterwards.
    for (const boost::shared_ptr<TextLine>& line : m_Lines) line->clear();
    m_Lines.clear();
}

void LabelStyle::CreateLineLabels() {
    StyleParser parser;
    // The pen and line state are reset so every layout starts at the top left. The tag stacks,
    // tabs, font and styles are not reset here.
    m_PenX = 0.0f;
    m_PenY = 0.0f;
    m_LineMaxHeight = 0.0f;
    m_LastLineHeight = 0.0f;
    m_LineRight = 0.0f;
    m_LineTruncated = false;
    m_Position = 0;
    m_WordStart = 0;
    ReleaseLines();
    m_CurrentLine.reset(new TextLine);
    m_ScanText.clear();
    // The UTF-8 text is decoded into code points, so positions count characters rather than bytes.
    for (UTF8String::iterator it(m_Text); !it.IsAtEnd(); ++it) m_ScanText.push_back(*it);
    ScanText(parser);
    // The height grows to hold the last pen row plus one character height, but it never shrinks
    // below the current height.
    const float charHeight = m_Font ? m_Font->GetCharHeight() : 0.0f;
    SetHeight(std::max(GetHeight(), m_PenY + charHeight));
    // A zero size becomes 1 so that RenderBuffer, which needs at least one pixel each way, still
    // gets a buffer.
    if (GetHeight() == 0.0f) SetHeight(1.0f);
    if (GetWidth() == 0.0f) SetWidth(1.0f);
    // The current line and scan copy exist only during a layout. NewLine creates a fresh line if a
    // command calls it later.
    m_CurrentLine.reset();
    m_ScanText.clear();
}

void LabelStyle::ScanText(StyleParser& parser) {
    // An escape takes a character out, so the length is read every time.
    for (m_Position = 0; m_Position < static_cast<int32_t>(m_ScanText.size()); ++m_Position) {
        const uint32_t c = m_ScanText[static_cast<size_t>(m_Position)];
        // A line break closes the word before it and then the line.
        if (IsLineBreak(c)) {
            AddWord();
            NewLine();
        } else if (IsWordSeparator(c)) {
            AddWord();
            // A separator at the start of a line adds no space. Otherwise the pen moves by a
            // space's advance minus the font padding on both sides.
            if (m_PenX != 0.0f && m_Font) {
                m_PenX += m_Font->GetTextWidth(" ", 0.0f, FONT_WIDTH_ADVANCE, 0, -1) - 2.0f * m_Font->GetPadding();
            }
        } else if (c == '[' && m_Position > 0 && m_ScanText[static_cast<size_t>(m_Position - 1)] == '\\') {
            // For "\[" the backslash is removed and the position stepped back to the bracket. The
            // loop then continues after it, and the bracket stays in the current word as text.
            m_ScanText.erase(static_cast<size_t>(m_Position - 1), 1);
            --m_Position;
        } else if (c == '[') {
            // RunTag leaves the position on the closing bracket, so the loop resumes after the
            // tag.
            RunTag(parser);
        }
    }
    // The last word is flushed and the last line closed, so even empty text produces one line.
    AddWord();
    NewLine();
}

void LabelStyle::RunTag(StyleParser& parser) {
    // The text before the bracket is closed as a word. AddWord then sets the word start just past
    // the bracket, where the tag name begins.
    AddWord();
    const int32_t length = static_cast<int32_t>(m_ScanText.size());
    // The name ends at "]" or "=": "[tab=2]" gives name "tab" and value "2", and "[br]" gives name
    // "br" and an empty value.
    const int32_t nameEnd = FindFrom(m_ScanText, m_WordStart, U"]=");
    const std::string name = Encode(m_ScanText, m_WordStart, nameEnd);
    std::string value;
    int32_t close = nameEnd;
    if (nameEnd < length && m_ScanText[static_cast<size_t>(nameEnd)] == '=') {
        close = FindFrom(m_ScanText, nameEnd + 1, U"]");
        value = Encode(m_ScanText, nameEnd + 1, close);
    }
    // The text after "]" starts the next word. Without a "]", close equals the length, and the
    // scan ends.
    m_WordStart = close + 1;
    m_Position = close;
    // A tag the parser rejects reports an error, and the scan still continues after it.
    if (!parser.Execute(name, value, this)) {
        KX2_ERROR(
            "If you get this assert you are doing something wrong in the text markup.\n"
            "For valid tags see the top of LabelStyle.");
    }
}

// The test is written as "not less than", so a word ending exactly at the width fits: with width
// 100, pen 60 and a 40-wide word, it fits.
bool LabelStyle::Fits(const Label& word) const { return !(GetWidth() < m_PenX + word.GetWidth()); }

void LabelStyle::AddWord() {
    // When there are no characters since the word start, nothing is placed, as with two separators
    // in a row.
    if (m_WordStart >= m_Position) {
        m_WordStart = m_Position + 1;
        return;
    }
    // Each word is an auto-width label at the pen position, in the current font, with the current
    // vertical alignment and the top colour of the stack.
    SmartPtr<Label> word(new Label(m_PenX, m_PenY, 0.0f, 0.0f, Label::kWrapStyle_AutoWidth, m_Font));
    word->SetText(Encode(m_ScanText, m_WordStart, m_Position));
    word->SetStyleValue(m_AlignV);
    // The pair holds the colour and the colour index it is set at.
    if (!m_ColorStack.empty()) word->SetColorAt(m_ColorStack.back().first, m_ColorStack.back().second);
    bool kept = true;
    // Only word wrap tests the fit here. The other styles record the word's line height for the
    // next line.
    if (m_WrapStyle == Label::kWrapStyle_WordWrap) {
        if (!Fits(*word)) kept = WrapWord(*word);
    } else {
        m_LastLineHeight = LineHeightOf(*word);
        if (m_WrapStyle == Label::kWrapStyle_Truncate) kept = TruncateWord(*word);
    }
    // A word is placed only if it survived wrapping or truncation and its flow around images, and
    // still has text. The line end, line height and pen then follow it.
    if (kept && FlowAroundImages(*word) && !word->GetText().GetString().empty()) {
        m_CurrentLine->push_back(word);
        m_LineRight = m_PenX + word->GetWidth();
        m_LineMaxHeight = std::max(m_LineMaxHeight, LineHeightOf(*word));
        m_PenX += word->GetWidth();
    }
    m_WordStart = m_Position + 1;
}

bool LabelStyle::WrapWord(Label& word) {
    // A word at the line start, or wider than the whole label, would not fit on a new line either,
    // so it is dropped.
    if (m_PenX == 0.0f || word.GetWidth() > GetWidth()) {
        word.SetText(UTF8String());
        return false;
    }
    m_LastLineHeight = LineHeightOf(word);
    NewLine();
    // The moved word is placed at whole pixels on the new line.
    word.SetPosition(std::floor(m_PenX), std::floor(m_PenY));
    return true;
}

bool LabelStyle::TruncateWord(Label& word) {
    // Once a line has been cut, every later word on it is dropped.
    if (m_LineTruncated) {
        word.SetText(UTF8String());
        return false;
    }
    if (Fits(word)) return true;
    // When the placed words already reach the width, there is no room even for a cut.
    if (!(GetWidth() > m_LineRight)) {
        word.SetText(UTF8String());
        return false;
    }
    // No later word of this line fits after a cut.
    m_LineTruncated = true;
    // The cut keeps only the first character and an ellipsis: "window" becomes "w...".
    word.SetText(word.GetText().SubString(0, 1) + "...");
    if (Fits(word)) return true;
    word.SetText(UTF8String());
    // Without a word before it the line stays empty.
    if (!m_CurrentLine->empty()) {
        // If even the cut word does not fit, the word before it is shortened ("Hello" to "He..."),
        // and the line end moves back to its new right edge.
        Label& previous = *m_CurrentLine->back();
        previous.SetText(Shortened(previous.GetText()));
        m_LineRight = previous.GetX() + previous.GetWidth();
    }
    return false;
}

bool LabelStyle::FlowAroundImages(Label& word) {
    // Passes repeat until one moves nothing, because moving past one image can land the word on
    // another.
    for (bool moved = true; moved;) {
        moved = false;
        for (const SmartPtr<Sprite>& image : m_Images) {
            if (!OverlapsWord(*image, word)) continue;
            moved = true;
            // The pen jumps one pixel past the image's right edge.
            m_PenX = image->GetX() + image->GetWidth() + 1.0f;
            word.SetX(std::floor(m_PenX));
            // Styles other than word wrap keep the word past the image, even beyond the width.
            if (m_WrapStyle != Label::kWrapStyle_WordWrap || Fits(word)) continue;
            const float lineTop = m_PenY;
            if (!WrapWord(word)) return false;
            // A line that does not move down would meet the same image again.
            if (m_PenY == lineTop) {
                word.SetText(UTF8String());
                return false;
            }
        }
    }
    return true;
}

float LabelStyle::RoomBesideImages(float room) const {
    // An image reaching left of the line's end overlaps the strip however
    // it shrinks: the passes end when one leaves the room as it was.
    for (bool found = true; found && room > 0.0f;) {
        // Example: the line ends at 200 with room 100, and an image at x 250 is 30 wide. The first
        // pass leaves 70, the strip 200 to 270 still meets the image, and the room becomes 40. The
        // strip 200 to 240 no longer meets it, so 40 is returned.
        const float before = room;
        found = false;
        for (const SmartPtr<Sprite>& image : m_Images) {
            if (room <= 0.0f) break;
            if (!Overlaps(image->GetX(), image->GetY(), image->GetWidth(), image->GetHeight(), m_LineRight, m_PenY,
                          room, m_LineMaxHeight)) {
                continue;
            }
            found = true;
            // Each overlapping image takes its full width from the room, but the room never drops
            // below zero.
            room = std::max(room - image->GetWidth(), 0.0f);
        }
        if (room == before) break;
    }
    return room;
}

void LabelStyle::AlignLine(float room) {
    for (const SmartPtr<Label>& word : *m_CurrentLine) {
        // Centre adds half the room to every word (room 40 moves each word by 20). Right alignment
        // adds the whole room, but only when it is positive; left leaves the words in place.
        if (m_AlignH == Label::kAlign_Center) {
            word->SetX(std::floor(word->GetX() + room * 0.5f));
        } else if (m_AlignH == Label::kAlign_Right && room > 0.0f) {
            word->SetX(std::floor(word->GetX() + room));
        }
    }
}

void LabelStyle::NewLine() {
    // A command run outside a layout finds no line being filled: it ends an
    // empty one.
    if (!m_CurrentLine) m_CurrentLine.reset(new TextLine);
    // The line is aligned within the room left after its last word, minus the images beside it.
    AlignLine(RoomBesideImages(GetWidth() - m_LineRight));
    m_Lines.push_back(m_CurrentLine);
    float advance = m_LineMaxHeight;
    // An empty line still advances by the font's line height, so blank lines keep their spacing.
    if (advance == 0.0f && m_Font) advance = m_Font->GetLineHeight();
    m_PenY += advance;
    m_PenX = 0.0f;
    // The next line's height starts from the last measured word, which for a wrapped word is the
    // word that moves onto that line.
    m_LineMaxHeight = m_LastLineHeight;
    m_CurrentLine.reset(new TextLine);
    // Auto-fit only grows the size to cover the pen row and the line end; it never shrinks it.
    if (m_AutoFitHeight) {
        if (GetHeight() < m_PenY) SetHeight(m_PenY);
        if (GetWidth() < m_LineRight) SetWidth(m_LineRight);
    }
    // The right edge belongs to one line: the next starts empty.
    m_LineRight = 0.0f;
    m_LineTruncated = false;
}

void LabelStyle::RenderBuffer() {
    const Application* application = Application::Instance();
    const boost::shared_ptr<Renderer> renderer =
        application != nullptr ? application->GetRenderer() : boost::shared_ptr<Renderer>();
    const int32_t width = static_cast<int32_t>(GetWidth());
    const int32_t height = static_cast<int32_t>(GetHeight());
    // Without a renderer, or with a size under one pixel, nothing is drawn and the current image
    // stays.
    if (!renderer || width < 1 || height < 1) return;
    const boost::shared_ptr<Image> buffer = renderer->CreateImageUnmanaged("LabelStle buffer", width, height);
    if (!buffer) return;
    // The image is attached before drawing. If graphics or the batch fail, it stays attached
    // without being drawn into.
    SetImage(buffer);
    const boost::shared_ptr<Graphics> graphics = buffer->CreateGraphics();
    if (!graphics || !graphics->BeginBatch()) return;
    // The buffer starts fully transparent.
    graphics->SetColor(Color(0.0f, 0.0f, 0.0f, 0.0f));
    graphics->Clear();
    graphics->SetBlendMode(kBlendMode_Buffer);
    // The background under each word carries the word's colour, so the
    // edges of its glyphs do not darken.
    for (const boost::shared_ptr<TextLine>& line : m_Lines) {
        for (const SmartPtr<Label>& word : *line) {
            graphics->SetColorRGB(word->GetTextColor());
            // The background rectangle uses the word's sprite height.
            graphics->FillRect(RectF(word->GetX(), word->GetY(), word->GetWidth(), word->GetHeight()));
        }
    }
    // All backgrounds are drawn first, then the words over them, then the images over the words.
    for (const boost::shared_ptr<TextLine>& line : m_Lines) {
        for (const SmartPtr<Label>& word : *line) word->Render(*graphics);
    }
    for (const SmartPtr<Sprite>& image : m_Images) image->Render(*graphics);
    graphics->EndBatch();
}

void LabelStyle::Render(Graphics& graphics) {
    // A buffered style draws the Sprite's image. Otherwise words and images are drawn live, with
    // the sprite's colour and transform pushed around them.
    if (m_Buffered) {
        Sprite::Render(graphics);
        return;
    }
    graphics.PushColor(GetColor());
    Matrix3x3 transform;
    GetTransform(transform);
    graphics.PushTransformation(transform);
    for (const boost::shared_ptr<TextLine>& line : m_Lines) {
        for (const SmartPtr<Label>& word : *line) word->Render(graphics);
    }
    for (const SmartPtr<Sprite>& image : m_Images) image->Render(graphics);
    graphics.PopColor();
    graphics.PopTransformation();
    // The settings are marked changed after the pushes and pops.
    graphics.SetSettingsDirty(true);
}

}  // namespace KX2
