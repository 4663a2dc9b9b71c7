#pragma once

#include "engine/core/SmartPtr.h"
#include "engine/framework/iInputListener.h"
#include "engine/sprite/Slider.h"
#include "engine/sprite/Sprite.h"

namespace KX2 {

class PropertyNode;

// A window onto a larger content area: the components are children of a
// scroll area that the panel moves left and up and clips to the visible part
// of the window. Optional sliders are the scroll bars, their value (0 to 1)
// the scroll progress; the mouse wheel steps them, or calls "onScroll" of the
// panel's Lua table instead.
class ScrollPanel : public Sprite, public iInputListener {
public:
    class _Factory;

    ScrollPanel();
    ~ScrollPanel() override;

    using GameNode::Update;

    void SetProperties(PropertyNode* node) override;
    void Setup(const LuaVar& desc) override;
    void Reset() override;
    void Save(LuaVar& desc) override;
    void Save(const LuaVar& desc) const override;
    // The size grows to hold the bars, which stand at the right and bottom
    // edges; the content is clipped to what they leave visible.
    void SetWidth(float w) override;
    void SetHeight(float h) override;
    bool IsInputListener() const override { return true; }
    bool OnMouseWheel(const ScrollMessageData& data) override;

    // The scroll area grows to hold a sprite; it never shrinks, nor scrolls.
    virtual void AddComponent(GameNode* node);

    void SetScrollProgressX(float progress);
    void SetScrollProgressY(float progress);
    // The bars' member functions: the target is the panel, the sender a bar.
    static int ScrollHorizontally(BaseObject* target, BaseObject* sender);
    static int ScrollVertically(BaseObject* target, BaseObject* sender);

    Sprite* GetScrollArea() const { return m_ScrollArea.get(); }
    Slider* GetHorizontalScrollbar() const { return m_HorizontalScrollbar.get(); }
    Slider* GetVerticalScrollbar() const { return m_VerticalScrollbar.get(); }
    float GetVisibleWidth() const;
    float GetVisibleHeight() const;

private:
    void ReplaceScrollbar(SmartPtr<Slider>& slot, const SmartPtr<GameNode>& node, bool horizontal);
    void LayOut();
    void UpdateClip();

    SmartPtr<Sprite> m_ScrollArea;
    SmartPtr<Slider> m_HorizontalScrollbar;
    SmartPtr<Slider> m_VerticalScrollbar;
};

class ScrollPanel::_Factory : public NodeFactory<ScrollPanel> {};

}  // namespace KX2
