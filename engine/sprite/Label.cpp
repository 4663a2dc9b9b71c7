/*
 * Lays out a text label and draws it. Each setter stores a changed value and calls UpdateLayout.
 * BuildLines splits the text at line feeds and passes each piece to the chosen wrap style.
 * GetLinePositions then measures and aligns the lines and works out the text size and padding
 * offset, and UpdateLayout sizes the sprite from those. Render either draws the lines straight
 * through the font or, when buffered, redraws them into an image on the first render after a
 * layout change and draws that image as a sprite.
 */
#include "engine/sprite/Label.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/StringHelpers.h"
#include "engine/framework/Application.h"
#include "engine/graphics/Font.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/ImageFrame.h"
#include "engine/graphics/Renderer.h"

namespace KX2 {

namespace {

// The largest side, in pixels, of the image the buffered text is drawn into.
const int32_t kMaxBufferSize = 1024;
const uint32_t kEllipsis = 0x2026;

// Where word wrap may break a line: before these.
bool IsBreakCharacter(uint32_t c) {
    return c == '\t' || c == '\n' || c == '\r' || c == ' ' || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 ||
           c == 0x2029 || c == 0x205F || c == 0x3000;
}

// What a truncated text may not end in; no-break spaces count here.
bool IsTruncationSpace(uint32_t c) {
    return c == ' ' || c == 0x00A0 || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F || c == 0x3000;
}

bool IsDigit(uint32_t c) { return c >= '0' && c <= '9'; }

// The positions in this vector are used directly as the character counts passed to Fits and
// SubString.
std::vector<uint32_t> CodePoints(const UTF8String& text) {
    std::vector<uint32_t> points;
    for (UTF8String::iterator it(text); !it.IsAtEnd(); ++it) points.push_back(*it);
    return points;
}

// How far the text moves so that its ink, not the padded glyphs, sits at
// the anchor: per anchor kind, in units of the glyph padding.
const float kPadFactorX[] = {-1, 0, 1, -1, 0, 1, -1, 0, 1};
// Both tables are indexed by the anchor kind. For example, padding 3 and the entry at index 2 give
// an offset of (3, -3).
const float kPadFactorY[] = {-1, -1, -1, 0, 0, 0, 1, 1, 1};

bool IsSamePoint(const AnchorPoint& a, const AnchorPoint& b) {
    // Custom anchors must match in their coordinates too; other kinds match on type alone.
    return a.type == b.type && (a.type != kAnchorPoint_Custom || (a.x == b.x && a.y == b.y));
}

}  // namespace

const char* const Label::s_WrapStyleNames[] = {"autowidth", "wordwrap", "truncate", nullptr};
const char* const Label::s_AlignNames[] = {"left", "center", "right", nullptr};
const char* const Label::s_PadStyleNames[] = {"offset", "none", nullptr};

Label::Label(float x, float y, float width, float height, int32_t wrapStyle, const boost::shared_ptr<Font>& font)
    : Sprite(x, y, width, height), m_Font(font), m_WrapStyle(wrapStyle) {
    // The maximum size starts as the constructed size, so a label made 200 wide wraps or truncates
    // at 200.
    m_MaxWidth = GetWidth();
    m_MaxHeight = GetHeight();
    SetFlag(kGraphicsFlag_RoundPos, true);
    BindLabelLua();
}

Label::~Label() = default;

template <class T>
void Label::ChangeAndLayOut(T& member, T value) {
    // An equal value returns early and skips the costly layout.
    if (value == member) return;
    member = value;
    UpdateLayout();
}

void Label::SetAlign(int32_t align) { ChangeAndLayOut(m_Align, align); }

void Label::SetWrapStyle(int32_t wrapStyle) { ChangeAndLayOut(m_WrapStyle, wrapStyle); }

void Label::SetMaxWidth(float maxWidth) { ChangeAndLayOut(m_MaxWidth, maxWidth); }

void Label::SetMaxHeight(float maxHeight) { ChangeAndLayOut(m_MaxHeight, maxHeight); }

void Label::SetAutoFitHeight(bool autoFitHeight) { ChangeAndLayOut(m_AutoFitHeight, autoFitHeight); }

void Label::SetLineHeight(float lineHeight) { ChangeAndLayOut(m_LineHeight, lineHeight); }

void Label::SetPadStyle(int32_t padStyle) { ChangeAndLayOut(m_PadStyle, padStyle); }

void Label::SetFont(const boost::shared_ptr<Font>& font) {
    m_Font = font;
    UpdateLayout();
}

void Label::SetText(const UTF8String& text) {
    UTF8String converted(text);
    // The conversion happens before the comparison, so setting "a\\nb" when the stored text is
    // "a\nb" counts as no change.
    converted.ReplaceAll("\\n", "\n");
    if (converted == m_Text) return;
    m_Text = converted;
    UpdateLayout();
}

void Label::ReserveNumColors(int32_t numColors) {
    KX2_ASSERT(numColors > 0, "");
    while (m_LineList.m_Colors.size() < numColors) m_LineList.m_Colors.push_back(Color(1.0f, 0.0f, 0.0f, 0.0f));
}

void Label::SetColorAt(const Color& color, int32_t index) {
    ReserveNumColors(index + 1);
    if (index < 0) return;
    Color& slot = m_LineList.m_Colors[index];
    // The slot keeps its own alpha, so only what it stores is compared.
    if (slot.r == color.r && slot.g == color.g && slot.b == color.b) return;
    slot.r = color.r;
    slot.g = color.g;
    slot.b = color.b;
    slot.SetChanged();
    UpdateLayout();
}

void Label::SetAnchorPointType(int32_t type) {
    // A custom anchor always passes on, because its coordinates may have changed even when the
    // type has not.
    if (type == m_AnchorPoint.type && type != kAnchorPoint_Custom) return;
    Sprite::SetAnchorPointType(type);
    UpdateLayout();
}

void Label::SetAnchorPoint(const AnchorPoint& point) {
    if (IsSamePoint(point, m_AnchorPoint)) return;
    Sprite::SetAnchorPoint(point);
    UpdateLayout();
}

void Label::SetAnchorPointXY(float x, float y) {
    if (IsSamePoint(AnchorPoint(kAnchorPoint_Custom, x, y), m_AnchorPoint)) return;
    Sprite::SetAnchorPointXY(x, y);
    UpdateLayout();
}

float Label::GetLineHeight() const {
    // A negative value means "use the font's". Without a font that negative value is returned as
    // it is.
    if (m_LineHeight >= 0.0f || !m_Font) return m_LineHeight;
    return m_Font->GetLineHeight();
}

float Label::GetTextWidth(const UTF8String& text, int32_t widthType, int32_t count) const {
    if (!m_Font) return 0.0f;
    return m_Font->GetTextWidth(text, m_LineList.m_CharSpacing, widthType, 0, count);
}

bool Label::Fits(const UTF8String& text, int32_t count) const {
    // Uses the padded width, and a width exactly equal to the maximum still fits.
    return GetTextWidth(text, FONT_WIDTH_PADDED, count) <= m_MaxWidth;
}

void Label::UpdateLayout() {
    // Without a font nothing can be measured, so the image and text measures are cleared. The
    // sprite keeps its previous size.
    if (!m_Font) {
        SetImage(boost::shared_ptr<Image>());
        m_Offset = Point_t<float>();
        m_TextWidth = 0.0f;
        m_TextHeight = 0.0f;
        SetDirty();
        return;
    }
    BuildLines();
    const bool autoWidth = m_WrapStyle == kWrapStyle_AutoWidth;
    // Lines are still built here, but there is nothing to show, so the image is dropped and the
    // size is left unchanged.
    if (m_Text.GetString().empty() || (!autoWidth && m_MaxWidth <= 0.0f)) {
        SetImage(boost::shared_ptr<Image>());
        return;
    }
    float width = m_TextWidth;
    float height = m_TextHeight;
    // For example, with a text width of 250 and a maximum of 200, word wrap and truncate get 200
    // while auto width keeps 250. Height is clamped only when auto-fit is off, and ceil turns
    // 120.3 into 121.
    if (!autoWidth) width = std::min(width, m_MaxWidth);
    if (!m_AutoFitHeight) height = std::min(height, m_MaxHeight);
    SetSize(std::ceil(width), std::ceil(height));
    // The buffer image is redrawn on the next buffered render.
    m_BufferDirty = true;
}

void Label::AddLine(const UTF8String& text) {
    FontLine line;
    line.m_Text = text;
    m_LineList.m_Lines.push_back(line);
}

void Label::BuildLines() {
    m_LineList.m_Lines.clear();
    // No piece after a final line feed, none for an empty text.
    KXVector<UTF8String> pieces;
    m_Text.Split(pieces, "\n", true);
    for (const UTF8String& piece : pieces) {
        switch (m_WrapStyle) {
            case kWrapStyle_AutoWidth:
                AddLine(piece);
                break;
            case kWrapStyle_WordWrap:
                WrapWords(piece);
                break;
            case kWrapStyle_Truncate:
                Truncate(piece);
                break;
            // An unknown wrap style adds no lines for the piece.
            default:
                break;
        }
    }
    GetLinePositions();
}

void Label::WrapWords(const UTF8String& piece) {
    // An empty piece still adds an empty line, so a blank line between line feeds keeps its
    // height.
    if (piece.GetString().empty() || Fits(piece)) {
        AddLine(piece);
        return;
    }
    UTF8String rest = piece;
    // Each pass cuts one line off the front of rest, until what remains fits.
    while (!Fits(rest)) {
        const std::vector<uint32_t> points = CodePoints(rest);
        const int32_t length = static_cast<int32_t>(points.size());
        // The last break among the leading characters that fit wins.
        int32_t take = 0;
        // points[n] is the first character left out. A break before it gives take = n, and the
        // break is trimmed from the next line. A dash is kept on the line (take = n + 1) unless a
        // digit follows it, so "-5" stays whole. For example, "well-known fact" with 10 characters
        // fitting: n = 4 gives 5 ("well-"), then n = 10 (a space) gives 10 ("well-known").
        for (int32_t n = 1; n < length && Fits(rest, n); ++n) {
            const uint32_t next = points[static_cast<size_t>(n)];
            if (IsBreakCharacter(next)) {
                take = n;
            } else if (IsDashCharacter(next) && !(n + 1 < length && IsDigit(points[static_cast<size_t>(n + 1)]))) {
                take = n + 1;
            }
        }
        // With no break point, this cuts hard after as many characters as fit, but never fewer
        // than one, so every pass moves forward.
        if (take == 0) {
            take = 1;
            while (take < length && Fits(rest, take + 1)) ++take;
        }
        AddLine(rest.SubString(0, take));
        if (take >= length) {
            rest = UTF8String();
            break;
        }
        rest = rest.SubString(take, length - take);
        // Leading whitespace of the next line is dropped.
        rest.TrimWhitespace();
    }
    rest.TrimWhitespace();
    if (!rest.GetString().empty()) AddLine(rest);
}

void Label::Truncate(const UTF8String& piece) {
    if (piece.GetString().empty() || Fits(piece)) {
        AddLine(piece);
        return;
    }
    // Uses the single-character ellipsis when the font has it, else three full stops.
    const UTF8String suffix = m_Font->HasCharacter(kEllipsis) ? UTF8String(UTF8String::EncodeUTF8(kEllipsis))
                                                             : UTF8String("...");
    const std::vector<uint32_t> points = CodePoints(piece);
    const int32_t count = static_cast<int32_t>(points.size());
    UTF8String best;
    for (int32_t n = 1; n <= count; ++n) {
        while (n <= count && IsTruncationSpace(points[static_cast<size_t>(n - 1)])) ++n;
        const UTF8String candidate = piece.SubString(0, n) + suffix;
        // The loop stops at the first candidate that is too wide, and best keeps the last one that
        // fit. If even one character with the suffix does not fit, an empty line is added.
        if (!Fits(candidate)) break;
        best = candidate;
    }
    AddLine(best);
}

void Label::GetLinePositions() {
    const float lineHeight = GetLineHeight();
    float y = 0.0f;
    float widest = 0.0f;
    for (FontLine& line : m_LineList.m_Lines) {
        line.m_Width = GetTextWidth(line.m_Text, FONT_WIDTH_PADDED, -1);
        line.m_Y = y;
        // Line tops are spaced by the line height, starting at 0.
        y += lineHeight;
        if (line.m_Width > widest) widest = line.m_Width;
    }
    m_TextWidth = widest;
    const bool validAlign = m_Align == kAlign_Left || m_Align == kAlign_Center || m_Align == kAlign_Right;
    // The error is reported only when there are lines. An invalid align leaves each line's x as it
    // was.
    if (!validAlign && m_LineList.m_Lines.size() > 0) KX2_ERROR("Invalid value for horizontal align.");
    for (FontLine& line : m_LineList.m_Lines) {
        if (m_Align == kAlign_Left) line.m_X = 0.0f;
        if (m_Align == kAlign_Center) line.m_X = (widest - line.m_Width) * 0.5f;
        if (m_Align == kAlign_Right) line.m_X = widest - line.m_Width;
        if (m_AnchorPoint.roundDown) {
            line.m_X = std::floor(line.m_X);
            line.m_Y = std::floor(line.m_Y);
        }
    }
    const int32_t lineCount = m_LineList.m_Lines.size();
    // The first line takes the full character height and each further line adds one line height: 3
    // lines, char height 20 and line height 24 give 20 + 48 = 68.
    m_TextHeight = lineCount > 0 ? m_Font->GetCharHeight() + static_cast<float>(lineCount - 1) * lineHeight : 0.0f;
    m_Offset = Point_t<float>();
    const int32_t kind = m_AnchorPoint.type;
    // Custom anchors and kinds outside the table get no offset. The offset moves the drawing
    // position through GetSettingsX and GetSettingsY.
    if (m_PadStyle == kPadStyle_Offset && kind >= kAnchorPoint_TopLeft && kind < kAnchorPoint_Custom) {
        const float padding = m_Font->GetPadding();
        m_Offset = Point_t<float>(padding * kPadFactorX[kind], padding * kPadFactorY[kind]);
    }
    SetDirty();
}

Color Label::GetTextColor() const {
    const bool hasSlot = m_LineList.m_Colors.size() > 0;
    // With a font, slot 0 is used only when a slot exists and the font is not empty; otherwise the
    // font's own colour is used. Without a font, slot 0 or a default colour is used.
    if (m_Font) return hasSlot && !m_Font->IsEmpty() ? m_LineList.m_Colors[0] : m_Font->GetColor();
    return hasSlot ? m_LineList.m_Colors[0] : Color(1.0f, 0.0f, 0.0f, 0.0f);
}

void Label::Render(Graphics& graphics) {
    if (m_Buffered) {
        UpdateBufferImage();
        Sprite::Render(graphics);
        return;
    }
    if (!m_Font || m_LineList.m_Lines.empty()) return;
    // The node's own settings and tint apply to the direct draw. Marking the settings dirty
    // afterwards makes the next draw reload its own settings.
    graphics.CopySettings(*this);
    graphics.PushColor(GetColor());
    m_Font->Render(graphics, m_LineList);
    graphics.PopColor();
    graphics.SetSettingsDirty(true);
}

bool Label::UpdateBufferImage() {
    // Nothing has changed since the last successful draw into the buffer.
    if (!m_BufferDirty) return true;
    int32_t labelWidth = static_cast<int32_t>(std::ceil(GetWidth()));
    int32_t labelHeight = static_cast<int32_t>(std::ceil(GetHeight()));
    // A zero size drops the image and counts as done, so no retry follows.
    if (labelWidth <= 0 || labelHeight <= 0) {
        SetImage(boost::shared_ptr<Image>());
        m_BufferDirty = false;
        return true;
    }
    const int32_t MAX_TEXTURE_WIDTH = kMaxBufferSize;
    const int32_t MAX_TEXTURE_HEIGHT = kMaxBufferSize;
    KX2_ASSERT(labelWidth <= MAX_TEXTURE_WIDTH, "This texture width exeeds 1024");
    KX2_ASSERT(labelHeight <= MAX_TEXTURE_HEIGHT, "This texture height exeeds 1024");
    // When asserts do nothing, oversized text is clipped to the largest allowed image.
    labelWidth = std::min(labelWidth, MAX_TEXTURE_WIDTH);
    labelHeight = std::min(labelHeight, MAX_TEXTURE_HEIGHT);
    const boost::shared_ptr<ImageFrame> frame =
        m_Image && m_Image->GetFrameCount() > 0 ? m_Image->GetFirstFrame() : boost::shared_ptr<ImageFrame>();
    // An image of the same size is reused; otherwise a new unmanaged image, named after the text,
    // replaces it.
    if (!frame || frame->GetWidth() != labelWidth || frame->GetHeight() != labelHeight) {
        const Application* application = Application::Instance();
        const boost::shared_ptr<Renderer> renderer =
            application != nullptr ? application->GetRenderer() : boost::shared_ptr<Renderer>();
        // Returning false leaves m_BufferDirty set, so the next render tries again.
        if (!renderer) return false;
        SetImage(renderer->CreateImageUnmanaged("Label buffer: " + m_Text.GetString(), labelWidth, labelHeight));
        if (!m_Image) return false;
    }
    const boost::shared_ptr<Graphics> graphics = m_Image->CreateGraphics();
    if (!graphics || !graphics->BeginBatch()) return false;
    // The transparent background carries the text's colour, so filtered
    // glyph edges do not darken.
    const Color text = GetTextColor();
    graphics->SetColor(Color(0.0f, text.r, text.g, text.b));
    graphics->Clear();
    graphics->SetBlendMode(kBlendMode_TextBuffer);
    graphics->SetAlpha(1.0f);
    graphics->PushColor(GetColor());
    if (m_Font) m_Font->Render(*graphics, m_LineList);
    graphics->PopColor();
    const bool drawn = graphics->EndBatch();
    // Only a completed batch clears the dirty flag; a failed one is redrawn next time.
    if (drawn) m_BufferDirty = false;
    return drawn;
}

void Label::Reset() {
    Sprite::Reset();
    m_Font.reset();
    m_Text = UTF8String();
    m_LineList = FontLineList();
    m_Offset = Point_t<float>();
    m_TextWidth = 0.0f;
    m_TextHeight = 0.0f;
    // With a maximum width of 0, word wrap and truncate show nothing until a width is set again.
    m_MaxWidth = 0.0f;
    m_MaxHeight = 0.0f;
    m_WrapStyle = kWrapStyle_AutoWidth;
    m_Align = kAlign_Left;
    m_PadStyle = kPadStyle_Offset;
    m_AutoFitHeight = true;
    m_LineHeight = -1.0f;
    m_Buffered = false;
    m_BufferDirty = false;
}

std::string Label::ToString() const { return Sprite::ToString() + " \"" + m_Text.GetString() + "\"; "; }

std::string Label::ToLuaString() const { return GameNode::ToLuaString() + " \"" + m_Text.GetString() + "\"; "; }

}  // namespace KX2
