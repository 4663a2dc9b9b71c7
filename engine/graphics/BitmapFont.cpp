/*
 * Builds a bitmap font from a property description: space widths, line metrics, per-character
 * glyph rectangles and offsets, and kerning pairs, then a default record for characters it lacks.
 * A lookup resolves a code point to itself, to the first look-alike from fixed substitution groups
 * that the font has, or to 0, which means the default record. GetCharPositions lays text along a
 * pen that starts at the font padding; GetTextWidth and Render both build on it. The font padding
 * is the largest padding of the layers added, so layers should be added before measuring or
 * drawing.
 */
#include "engine/graphics/BitmapFont.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/Assert.h"
#include "engine/core/KXVector.h"
#include "engine/graphics/FontLineList.h"
#include "engine/graphics/Graphics.h"
#include "engine/graphics/Image.h"
#include "engine/graphics/ImageData.h"
#include "engine/graphics/ImageFrame.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyVector.h"
#include "engine/math/Quad.h"

namespace KX2 {

namespace {

// Keys whose names the reports show.
const char* const PROP_WIDTH = "width";
const char* const PROP_IY = "iy";
const char* const PROP_SY = "sy";

const uint32_t kSpace = 0x20;
const uint32_t kNoBreakSpace = 0xA0;
const uint32_t kEnSpace = 0x2002;

// Look-alikes, each group in the order they are tried.
const uint32_t kDoubleQuotes[] = {0x22, 0xA8, 0xBB, 0x201C, 0x201D, 0x2033, 0x275D, 0x275E, 0x301D, 0x301E};
const uint32_t kSingleQuotes[] = {0x27, 0x60, 0xB4, 0x2BB, 0x2BC, 0x2018, 0x2019, 0x275B, 0x275C};
const uint32_t kRings[] = {0xBA, 0xB0, 0x2DA, 0x30A, 0x2070, 0x2218};
const uint32_t kDashes[] = {0x2D, 0x2010, 0x2011, 0x2012, 0x2013, 0x2014, 0xFE58, 0xFE63, 0xFF0D};

// A group as a string lets FindCharacter test membership and lets iteration follow the order of
// preference.
template <size_t N>
UTF8String GroupOf(const uint32_t (&codePoints)[N]) {
    UTF8String group;
    for (uint32_t codePoint : codePoints) group.AppendCharacter(codePoint);
    return group;
}

// An absent key leaves the field at its initializer.
void ReadNumberIfPresent(const PropertyNode& node, const char* id, float& field) {
    if (node.HasProperty(id)) field = BitmapFont::ReadNumber(node, id);
}

}  // namespace

// Out-of-range types assert in debug builds and read as 0 otherwise.
float FontCharPosition::GetPos(int32_t widthType) const {
    KX2_ASSERT(widthType >= 0, "");
    KX2_ASSERT(widthType < FONT_WIDTH_COUNT, "");
    if (widthType < 0 || widthType >= FONT_WIDTH_COUNT) return 0.0f;
    return m_Widths[widthType];
}

void FontCharPosition::SetPos(int32_t widthType, float value) {
    KX2_ASSERT(widthType >= 0, "");
    KX2_ASSERT(widthType < FONT_WIDTH_COUNT, "");
    if (widthType < 0 || widthType >= FONT_WIDTH_COUNT) return;
    m_Widths[widthType] = value;
}

// The collection's own widths keep the running maximum of each width type over every added
// position: advances of 10 then 25 leave 25. They never decrease.
void FontCharPositions::Add(const FontCharPosition& position) {
    push_back(position);
    for (int32_t type = 0; type < FONT_WIDTH_COUNT; ++type) {
        if (position.GetPos(type) > GetPos(type)) SetPos(type, position.GetPos(type));
    }
}

// Non-finite numbers would reach vertex positions.
float BitmapFont::ReadNumber(const PropertyNode& node, const char* id) {
    const AbstractPropertyPtr value = node.GetProperty(id);
    const float number = value ? value->AsFloat() : 0.0f;
    if (std::isfinite(number)) return number;
    KX2_ERROR(std::string("Font description: the number \"") + id + "\" is not finite: " + value->AsString());
    return 0.0f;
}

// A pair without an entry moves the pen by 0.
float FontChar::GetKerning(uint32_t next) const {
    const auto it = kerning.find(next);
    return it == kerning.end() ? 0.0f : it->second;
}

FontLayer::FontLayer(const boost::shared_ptr<Image>& image, float padding, const Color& color)
    : m_Image(image), m_Padding(padding), m_Color(color) {}

FontLayer::~FontLayer() = default;

// The substitution groups are filled before the description is checked, so even a font built
// without a node substitutes look-alikes.
BitmapFont::BitmapFont(const AbstractProperty* prop, const boost::shared_ptr<Image>& fontImage)
    : m_FontImage(fontImage), m_GlyphQuad(new Quad()) {
    m_SubstitutionGroups.push_back(GroupOf(kDoubleQuotes));
    m_SubstitutionGroups.push_back(GroupOf(kSingleQuotes));
    m_SubstitutionGroups.push_back(GroupOf(kRings));
    m_SubstitutionGroups.push_back(GroupOf(kDashes));
    KX2_ASSERT(prop, "");
    const PropertyNode* node = safe_cast<const PropertyNode*>(prop);
    // A missing node leaves every metric, and the default character, at its initializer.
    if (node == nullptr) return;
    ReadNumberIfPresent(*node, "charspacing", m_CharSpacing);
    if (node->HasProperty("spacewidth")) {
        const float spaceWidth = ReadNumber(*node, "spacewidth");
        for (uint32_t space : {kSpace, kNoBreakSpace}) {
            m_FontChars[space].width = spaceWidth;
            m_FontChars[space].sw = spaceWidth;
        }
        // The en space advances half the space width but keeps the full visible width.
        m_FontChars[kEnSpace].width = spaceWidth * 0.5f;
        m_FontChars[kEnSpace].sw = spaceWidth;
    }
    ReadNumberIfPresent(*node, "lineheight", m_LineHeight);
    ReadNumberIfPresent(*node, "baseline", m_Baseline);
    if (const boost::shared_ptr<PropertyVector> chars = node->GetVector("chars")) ReadChars(*chars);
    if (const boost::shared_ptr<PropertyVector> kerning = node->GetVector("newkerning")) ReadKerning(*kerning);
    // Manual kerning is read last, so for a pair in both lists its amount wins.
    if (const boost::shared_ptr<PropertyVector> kerning = node->GetVector("manualkerning")) ReadKerning(*kerning);
    // A font without characters has no mean offset: it stays 0.
    if (!m_FontChars.empty()) {
        // The mean runs over every record, including the space records made above: offsets 2 and 4
        // plus two spaces give 6 / 4 = 1.5.
        float sum = 0.0f;
        for (const auto& entry : m_FontChars) sum += entry.second.bx;
        m_DefaultChar.bx = sum / static_cast<float>(m_FontChars.size());
    }
    // The space is always known, so this is its record or, without one, the default record, whose
    // width is still 0 here; a space width of 8 gives 16.
    const float defaultWidth = 2.0f * GetFontChar(kSpace).width;
    m_DefaultChar.width = defaultWidth;
    m_DefaultChar.sw = defaultWidth;
}

BitmapFont::~BitmapFont() = default;

// Entries that are not nodes are skipped. In release builds a repeated code point overwrites the
// same record and keeps its kerning.
void BitmapFont::ReadChars(const PropertyVector& chars) {
    for (const AbstractPropertyPtr& entry : chars.GetProperties()) {
        const PropertyNode* pn = dynamic_cast<const PropertyNode*>(entry.get());
        if (pn == nullptr) continue;
        // Absent numbers read as 0 through ReadNumber.
        const uint32_t c = ReadChar(*pn);
        KX2_ASSERT(m_FontChars.find(c) == m_FontChars.end(), "");
        FontChar& record = m_FontChars[c];
        record.width = ReadNumber(*pn, "width");
        record.sw = ReadNumber(*pn, "sw");
        record.sh = ReadNumber(*pn, "sh");
        record.bx = ReadNumber(*pn, "bx");
        record.by = ReadNumber(*pn, "by");
        if (pn->HasProperty("ix")) {
            KX2_ASSERT(pn->HasProperty(PROP_IY), "");
            record.ix = pn->GetProperty("ix")->AsInt();
            // Without "iy" in release builds the row index is 0.
            record.iy = pn->HasProperty(PROP_IY) ? pn->GetProperty(PROP_IY)->AsInt() : 0;
        }
        if (pn->HasProperty("sx")) {
            KX2_ASSERT(pn->HasProperty(PROP_SY), "");
            record.sx = ReadNumber(*pn, "sx");
            record.sy = ReadNumber(*pn, PROP_SY);
        }
        // The glyph height is the lowest bottom of any glyph: sh 12 with by 3 gives 15.
        m_GlyphHeight = std::max(m_GlyphHeight, record.sh + record.by);
    }
}

// Each entry gives an amount and comma-separated groups; the first character of a group kerns
// against each one after it, so "AVW" sets A then V and A then W to the same amount.
void BitmapFont::ReadKerning(const PropertyVector& kerning) {
    for (const AbstractPropertyPtr& entry : kerning.GetProperties()) {
        const PropertyNode* pn = dynamic_cast<const PropertyNode*>(entry.get());
        if (pn == nullptr) continue;
        KX2_ASSERT(pn->HasProperty(PROP_WIDTH), "");
        const float amount = ReadNumber(*pn, PROP_WIDTH);
        KXVector<UTF8String> groups;
        UTF8String(pn->GetString("chars")).Split(groups, ",", true);
        for (const UTF8String& group : groups) {
            const int32_t count = group.Length();
            if (count < 2) {
                KX2_ERROR("A kerning info must specify at least 1 kerning pair.");
                continue;
            }
            int32_t index = 0;
            uint32_t first = 0;
            // A group whose first character cannot be read is dropped whole.
            if (!ReadKerningChar(group, index, first)) continue;
            // ReadKerningChar moves `index` to the end of a "#hex;" form, so the increment lands
            // on the next character: in "#41;B", the first read stops on ';' and B comes next.
            for (++index; index < count; ++index) {
                uint32_t second = 0;
                if (ReadKerningChar(group, index, second)) m_FontChars[first].kerning[second] = amount;
            }
        }
    }
}

uint32_t BitmapFont::ReadChar(const PropertyNode& node) {
    const UTF8String text(node.GetString("c"));
    if (!text.GetString().empty() && text.GetString()[0] == '#') {
        // The "#" form is read by the property's own integer conversion.
        return static_cast<uint32_t>(node.GetProperty("c")->AsInt());
    }
    return *UTF8String::iterator(text);
}

bool BitmapFont::ReadKerningChar(const UTF8String& kernInfo, int32_t& idx, uint32_t& codePoint) {
    const int32_t length = kernInfo.Length();
    KX2_ASSERT(idx >= 0, "");
    KX2_ASSERT(idx < length, "");
    if (idx < 0 || idx >= length) return false;
    UTF8String::iterator it(kernInfo, idx);
    // A plain character is returned with `idx` unchanged.
    if (*it != '#') {
        codePoint = *it;
        return true;
    }
    std::string digits;
    // Digits run to ';' or the end of the text; `idx` ends on the ';' or at the length.
    for (++it, ++idx; !it.IsAtEnd() && *it != ';'; ++it, ++idx) digits += UTF8String::EncodeUTF8(*it);
    unsigned int value = 0;
    // A "#" with no hexadecimal digits after it fails the read.
    if (std::sscanf(digits.c_str(), "%x", &value) != 1) return false;
    codePoint = value;
    return true;
}

bool BitmapFont::IsSpaceCharacter(uint32_t c) {
    return c == kSpace || c == kNoBreakSpace || (c >= 0x2000 && c <= 0x200B) || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool BitmapFont::IsKnownCharacter(uint32_t codePoint) const {
    // Spaces count as known even without a record.
    return IsSpaceCharacter(codePoint) || m_FontChars.find(codePoint) != m_FontChars.end();
}

// Groups are tried in order, and each one containing the code point yields its first member the
// font has; 0 stands for "nothing", so a record for code point 0 cannot be told apart.
uint32_t BitmapFont::ResolveCharacter(uint32_t codePoint) const {
    if (IsKnownCharacter(codePoint)) return codePoint;
    for (const UTF8String& group : m_SubstitutionGroups) {
        if (group.FindCharacter(codePoint) < 0) continue;
        for (UTF8String::iterator it(group); !it.IsAtEnd(); ++it) {
            if (m_FontChars.find(*it) != m_FontChars.end()) return *it;
        }
    }
    return 0;
}

const FontChar& BitmapFont::GetFontChar(uint32_t codePoint) const {
    const uint32_t resolved = ResolveCharacter(codePoint);
    // A space without its own record lands here as well, through the failed find below.
    if (resolved == 0) return m_DefaultChar;
    const auto it = m_FontChars.find(resolved);
    return it == m_FontChars.end() ? m_DefaultChar : it->second;
}

// A null layer is ignored; the font padding only grows.
void BitmapFont::AddLayer(const boost::shared_ptr<FontLayer>& layer) {
    KX2_ASSERT(layer, "");
    if (!layer) return;
    m_Layers.push_back(layer);
    m_Padding = std::max(m_Padding, layer->GetPadding());
}

Color BitmapFont::GetColor() {
    // With no layers a fixed colour is returned; otherwise the last layer's colour.
    if (m_Layers.empty()) return Color(1.0f, 0.0f, 0.0f, 0.0f);
    return m_Layers.back()->GetColor();
}

const boost::shared_ptr<Image>& BitmapFont::ImageOf(const FontLayer& layer) const {
    // A layer without its own picture uses the font picture.
    return layer.GetImage() ? layer.GetImage() : m_FontImage;
}

bool BitmapFont::IsAlphaOnlyImage() const {
    // Only the first layer's picture, or the font picture when there are no layers, is checked.
    const boost::shared_ptr<Image>& image = m_Layers.empty() ? m_FontImage : ImageOf(*m_Layers[0]);
    if (!image || image->GetFrameCount() == 0) return false;
    const boost::shared_ptr<ImageFrame> frame = image->GetFirstFrame();
    return frame && frame->GetImageData() && frame->GetImageData()->IsAlphaOnly();
}

float BitmapFont::GetTextWidth(const UTF8String& text, float extraSpacing, int32_t widthType, int32_t start,
                               int32_t count) {
    FontCharPositions positions;
    GetCharPositions(text, positions, extraSpacing, start, count);
    // No positions for non-empty text, as when `start` lies past its end, still give the padding
    // as the advance.
    if (positions.empty()) {
        return (!text.GetString().empty() && widthType == FONT_WIDTH_ADVANCE) ? m_Padding : 0.0f;
    }
    return positions.GetPos(widthType);
}

void BitmapFont::GetCharPositions(const UTF8String& text, FontCharPositions& positions, float extraSpacing,
                                  int32_t start, int32_t count) {
    const int32_t length = text.Length();
    // Clamping: with length 5, start 2 and count 10, count becomes 3; a negative count also means
    // the rest of the text.
    if (start < 0) start = 0;
    if (start >= length) return;
    if (count < 0 || start + count > length) count = length - start;
    if (count <= 0) return;
    float pen = m_Padding;
    float prevRight = 0.0f;
    const float spacing = m_CharSpacing + extraSpacing;
    UTF8String::iterator it(text, start);
    for (int32_t i = start; i < start + count; ++i) {
        const uint32_t c = *it;
        ++it;
        const bool hasNext = !it.IsAtEnd();
        const FontChar& r = GetFontChar(c);
        float visible = r.sw;
        // For a space the visible edge reaches from the previous glyph's right edge: prevRight 20,
        // sw 8, offset 0 and padding 2 give a padded width of 30.
        if (IsSpaceCharacter(c)) visible = r.sw + prevRight - pen;
        // The first glyph of a text starts at the padding, whatever its offset.
        if (i == 0) pen -= r.bx;
        const float left = pen + r.bx;
        FontCharPosition position;
        position.x = left;
        position.y = r.by + m_Padding;
        const float padded = left + visible + m_Padding;
        position.SetPos(FONT_WIDTH_PADDED, padded);
        position.SetPos(FONT_WIDTH_ADVANCE, pen + r.width + spacing);
        // `hasNext` looks at the whole text, not the run, so only the text's last character keeps
        // its trailing padding here.
        position.SetPos(FONT_WIDTH_TRIMMED, hasNext ? padded - m_Padding : padded);
        positions.Add(position);
        pen += r.width + spacing;
        // Kerning uses the raw next code point, even one past the end of the run.
        if (hasNext) pen += r.GetKerning(*it);
        prevRight = left + r.sw;
    }
}

void BitmapFont::GetCharacterShape(uint32_t codePoint, const FontLayer& layer, Quad& quad) const {
    const float p = layer.GetPadding();
    const boost::shared_ptr<Image>& image = ImageOf(layer);
    const boost::shared_ptr<ImageFrame> frame =
        image && image->GetFrameCount() > 0 ? image->GetFirstFrame() : boost::shared_ptr<ImageFrame>();
    const FontChar& r = GetFontChar(codePoint);
    // The cell is the glyph plus the layer padding on each side.
    quad.SetRect(RectF(0.0f, 0.0f, r.sw + 2.0f * p, r.sh + 2.0f * p));
    // Each grid cell before this one adds twice the padding: sx 40, ix 2, padding 3 give 52.
    float x0 = r.sx + 2.0f * p * static_cast<float>(r.ix);
    float y0 = r.sy + 2.0f * p * static_cast<float>(r.iy);
    if (!layer.GetCharPositions().empty()) {
        // A character the layer does not list keeps its place in the grid.
        const auto it = layer.GetCharPositions().find(codePoint);
        if (it != layer.GetCharPositions().end()) {
            x0 = it->second.x;
            y0 = it->second.y;
        }
    }
    const float x1 = x0 + r.sw + 2.0f * p;
    const float y1 = y0 + r.sh + 2.0f * p;
    float uMin = 0.0f, uMax = 0.0f, vMin = 0.0f, vMax = 0.0f;
    // A frame of zero size is reported and leaves all texture coordinates at 0.
    if (frame && frame->GetWidth() != 0 && frame->GetHeight() != 0) {
        const float width = static_cast<float>(frame->GetWidth());
        const float height = static_cast<float>(frame->GetHeight());
        uMin = x0 / width;
        uMax = x1 / width;
        vMin = y0 / height;
        vMax = y1 / height;
        KX2_ASSERT(uMin >= 0, "");
        KX2_ASSERT(uMin <= 1, "");
        KX2_ASSERT(uMax >= 0, "");
        KX2_ASSERT(uMax <= 1, "");
        KX2_ASSERT(vMin >= 0, "");
        KX2_ASSERT(vMin <= 1, "");
        KX2_ASSERT(vMax >= 0, "");
        KX2_ASSERT(vMax <= 1, "");
    } else {
        KX2_ERROR("Image can't have size 0");
    }
    // The rectangle's corners carry (0,0) .. (1,1): this maps them onto the cell.
    quad.SetTextureRect(RectF(uMin, vMin, uMax - uMin, vMax - vMin), false, false);
}

void BitmapFont::Render(Graphics& graphics, const FontLineList& lines) {
    // Each line is laid out once and shared by every layer.
    std::vector<FontCharPositions> laidOut(static_cast<size_t>(lines.m_Lines.size()));
    for (int32_t i = 0; i < lines.m_Lines.size(); ++i) {
        GetCharPositions(lines.m_Lines[i].m_Text, laidOut[static_cast<size_t>(i)], lines.m_CharSpacing, 0, -1);
    }
    const float pivotX = graphics.GetPivotPoint().x;
    const float pivotY = graphics.GetPivotPoint().y;
    // The last layer is drawn first, so the first layer ends up on top.
    for (int32_t layerIndex = m_Layers.size() - 1; layerIndex >= 0; --layerIndex) {
        const FontLayer& layer = *m_Layers[layerIndex];
        const float p = layer.GetPadding();
        const boost::shared_ptr<Image>& image = ImageOf(layer);
        const boost::shared_ptr<ImageFrame> frame =
            image && image->GetFrameCount() > 0 ? image->GetFirstFrame() : boost::shared_ptr<ImageFrame>();
        if (!frame) {
            KX2_ERROR("This font layer has no image.");
            continue;
        }
        graphics.SetImageFrame(frame);
        Color color(1.0f, 1.0f, 1.0f, 1.0f);
        // Only alpha-only pictures are tinted, by the line list's colour for this layer index or
        // else the layer's; other pictures are drawn white.
        if (frame->GetImageData() && frame->GetImageData()->IsAlphaOnly()) {
            color = layerIndex < lines.m_Colors.size() ? lines.m_Colors[layerIndex] : layer.GetColor();
        }
        graphics.SetColorRGB(color);
        for (int32_t lineIndex = 0; lineIndex < lines.m_Lines.size(); ++lineIndex) {
            const FontLine& line = lines.m_Lines[lineIndex];
            const FontCharPositions& positions = laidOut[static_cast<size_t>(lineIndex)];
            int32_t k = 0;
            // `k` also advances past spaces, keeping it in step with the positions.
            for (UTF8String::iterator it(line.m_Text); !it.IsAtEnd() && k < positions.size(); ++it, ++k) {
                if (IsSpaceCharacter(*it)) continue;
                const uint32_t r = ResolveCharacter(*it);
                // Subtracting the padding puts the glyph, not its padded cell, on the laid-out
                // position.
                const float x = line.m_X - p + positions[k].x;
                const float y = line.m_Y - p + positions[k].y;
                // Rotation and scale still turn about the text's own pivot.
                graphics.SetPivotPointXY(pivotX - x, pivotY - y);
                // A character with no record and no look-alike is drawn as a filled box of the
                // default width and the glyph height, inset by one pixel.
                if (r == 0) {
                    graphics.FillRect(RectF(x + 1.0f, y + 1.0f, m_DefaultChar.width + 2.0f * p - 1.0f,
                                            m_GlyphHeight + 2.0f * p - 1.0f));
                    continue;
                }
                GetCharacterShape(r, layer, *m_GlyphQuad);
                graphics.SetShape(m_GlyphQuad);
                graphics.SetDirty();
                // The offset is added for this glyph only and taken off after drawing, restoring
                // the graphics position.
                graphics.SetX(graphics.GetX() + x);
                graphics.SetY(graphics.GetY() + y);
                graphics.Draw();
                graphics.SetX(graphics.GetX() - x);
                graphics.SetY(graphics.GetY() - y);
                graphics.SetDirty();
            }
        }
    }
    // The pivot moved for each glyph is restored as a custom point with its first coordinates and
    // rounding flag.
    graphics.SetPivotPoint(AnchorPoint(kAnchorPoint_Custom, pivotX, pivotY, graphics.GetPivotPoint().roundDown));
    graphics.SetSettingsDirty(true);
}

}  // namespace KX2
