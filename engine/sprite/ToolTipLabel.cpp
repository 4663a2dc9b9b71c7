/*
 * Implements the tooltip label, which draws a bordered, filled box around its text. Colours,
 * padding and a maximum width come from a property node or a Lua table. Either source ends by
 * enabling word wrap when a maximum width is in force. SetTooltip wraps the text to the tooltip
 * width and then narrows the label to its widest line.
 */
#include "engine/sprite/ToolTipLabel.h"

#include "engine/graphics/Graphics.h"
#include "engine/io/PropertyNode.h"
#include "engine/script/LuaVar.h"
#include "engine/sprite/WidgetDescriptions.h"

namespace KX2 {

namespace {

const char* const PROP_BACKGROUNDCOLOR = "backgroundcolor";
const char* const PROP_BORDERCOLOR = "bordercolor";
const char* const PROP_PADDING = "padding";
const char* const PROP_MAXWIDTH = "maxwidth";

}  // namespace

// The background is white at alpha 225/255. The tooltip width starts as the label's own maximum
// width.
ToolTipLabel::ToolTipLabel()
    : m_BackgroundColor(1.0f, 1.0f, 1.0f, 225.0f / 255.0f),
      m_BorderColor(1.0f, 0.0f, 0.0f, 0.0f),
      m_TooltipMaxWidth(GetMaxWidth()) {
    SetPadStyle(kPadStyle_None);
}

void ToolTipLabel::WrapToMaximumWidth() {
    // Word wrap is enabled only when both the label's maximum width is positive and the tooltip
    // width is nonzero.
    if (GetMaxWidth() > 0.0f && m_TooltipMaxWidth != 0.0f) SetWrapStyle(kWrapStyle_WordWrap);
}

void ToolTipLabel::SetProperties(PropertyNode* node) {
    Label::SetProperties(node);
    if (node == nullptr) return;
    if (node->HasProperty(PROP_BACKGROUNDCOLOR)) {
        m_BackgroundColor.SetRGB(static_cast<uint32_t>(node->GetPropertyPtr(PROP_BACKGROUNDCOLOR)->AsInt()));
    }
    if (node->HasProperty(PROP_BORDERCOLOR)) {
        m_BorderColor.SetRGB(static_cast<uint32_t>(node->GetPropertyPtr(PROP_BORDERCOLOR)->AsInt()));
    }
    if (node->HasProperty(PROP_PADDING)) m_Padding = node->GetPropertyPtr(PROP_PADDING)->AsFloat();
    if (node->HasProperty(PROP_MAXWIDTH)) m_TooltipMaxWidth = node->GetPropertyPtr(PROP_MAXWIDTH)->AsFloat();
    WrapToMaximumWidth();
}

void ToolTipLabel::Setup(const LuaVar& desc) {
    Label::Setup(desc);
    if (!desc.IsTable()) return;
    ReadColorRGB(desc, "backgroundcolor|backgroundColor", m_BackgroundColor);
    ReadColorRGB(desc, "bordercolor|borderColor", m_BorderColor);
    desc.QueryKey("padding", m_Padding);
    desc.QueryKey("maxwidth|maxWidth", m_TooltipMaxWidth);
    WrapToMaximumWidth();
}

void ToolTipLabel::SetTooltip(const std::string& text) {
    // Wrap first, then shrink, e.g. a 200 limit with a widest line of 150 leaves a maximum width
    // of 150.
    if (m_TooltipMaxWidth > 0.0f) SetMaxWidth(m_TooltipMaxWidth);
    SetText(text);
    // As wide as the longest line.
    if (m_TooltipMaxWidth > 0.0f) SetMaxWidth(GetTextWidth());
}

void ToolTipLabel::Render(Graphics& graphics) {
    const RectF bounds = m_Shape->GetBounds();
    const float p = m_Padding;
    graphics.CopySettings(*this);
    graphics.SetColorRGB(m_BorderColor);
    // The outline extends the padding past the text on every side, e.g. 100x20 bounds with padding
    // 3 give (-3, -3, 106, 26).
    graphics.SetShapeRect(RectF(-p, -p, bounds.w + 2.0f * p, bounds.h + 2.0f * p));
    graphics.DrawOutline();
    graphics.SetColorRGB(m_BackgroundColor);
    // The fill is inset one pixel so the outline stays visible: (-2, -2, 104, 24) in that example.
    graphics.SetShapeRect(RectF(1.0f - p, 1.0f - p, bounds.w + 2.0f * p - 2.0f, bounds.h + 2.0f * p - 2.0f));
    graphics.SetDrawMode(kDrawMode_Color);
    graphics.Draw();
    // The text is drawn last, on top of the box.
    Label::Render(graphics);
}

}  // namespace KX2
