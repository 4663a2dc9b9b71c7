#pragma once

#include "engine/graphics/Color.h"
#include "engine/sprite/Label.h"

namespace KX2 {

// The label that shows tooltips: a filled box with a one-pixel outline
// around its text, which wraps to a maximum width and is then narrowed to
// its longest line.
class ToolTipLabel : public Label {
public:
    class _Factory;

    ToolTipLabel();

    void SetProperties(PropertyNode* node) override;
    void Setup(const LuaVar& desc) override;
    void Render(Graphics& graphics) override;
    void SetTooltip(const std::string& text) override;

    const Color& GetBackgroundColor() const { return m_BackgroundColor; }
    const Color& GetBorderColor() const { return m_BorderColor; }
    float GetBoxPadding() const { return m_Padding; }
    float GetTooltipMaxWidth() const { return m_TooltipMaxWidth; }

private:
    // A maximum width to wrap to makes the text wrap.
    void WrapToMaximumWidth();

    Color m_BackgroundColor;
    Color m_BorderColor;
    float m_Padding = 3.0f;
    float m_TooltipMaxWidth;
};

class ToolTipLabel::_Factory : public NodeFactory<ToolTipLabel> {};

}  // namespace KX2
