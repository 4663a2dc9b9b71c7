/*
 * A panel that clips a scroll area child and shifts it under horizontal and vertical sliders.
 * Components go into the scroll area, which grows to hold each sprite's right and bottom edges.
 * The panel's width and height setters pin the bars to the right and bottom edges and keep the
 * scroll area at least as large as the visible part. Each slider calls a static function that
 * turns its value into an offset of the scroll area, and the mouse wheel runs a step button of a
 * bar. Both setup paths add components and bars first and call LayOut last, so the sizes account
 * for the bars.
 */
#include "engine/sprite/ScrollPanel.h"

#include <algorithm>

#include <boost/make_shared.hpp>

#include "engine/framework/GameTree.h"
#include "engine/framework/Message.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyVector.h"
#include "engine/math/Polygon.h"
#include "engine/math/RectF.h"
#include "engine/script/LuaIterator.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"
#include "engine/sprite/AppLookups.h"

namespace KX2 {

namespace {

const char* const PROP_WIDTH = "width";
const char* const PROP_HEIGHT = "height";
const char* const PROP_COMPONENTS = "components";
const char* const PROP_SCROLLBAR_HORIZONTAL = "scrollbar_horizontal";
const char* const PROP_SCROLLBAR_VERTICAL = "scrollbar_vertical";

}  // namespace

// The scroll area is created and linked under the panel in the constructor, so components always
// have a parent.
ScrollPanel::ScrollPanel() : m_ScrollArea(new Sprite()) {
    GameTree::LinkNodeUnder(this, m_ScrollArea.get());
    m_ScrollArea->SetName("Scroll Area");
}

// The references are cleared explicitly, bars first and the scroll area last.
ScrollPanel::~ScrollPanel() {
    m_VerticalScrollbar = nullptr;
    m_HorizontalScrollbar = nullptr;
    m_ScrollArea = nullptr;
}

void ScrollPanel::SetProperties(PropertyNode* node) {
    if (node == nullptr) return;
    Sprite::SetProperties(node);
    if (node->HasProperty(PROP_WIDTH)) SetWidth(node->GetPropertyPtr(PROP_WIDTH)->AsFloat());
    if (node->HasProperty(PROP_HEIGHT)) SetHeight(node->GetPropertyPtr(PROP_HEIGHT)->AsFloat());
    if (const boost::shared_ptr<PropertyVector> components = node->GetVector(PROP_COMPONENTS)) {
        for (const AbstractPropertyPtr& description : components->GetProperties()) {
            // Descriptions that create no node are skipped.
            const SmartPtr<GameNode> component = CreateNode(description.get());
            if (component) AddComponent(component.get());
        }
    }
    if (node->HasProperty(PROP_SCROLLBAR_HORIZONTAL)) {
        // A node that is not a slider leaves the slot empty, with the old bar already marked
        // obsolete.
        ReplaceScrollbar(m_HorizontalScrollbar, CreateNode(node->GetPropertyPtr(PROP_SCROLLBAR_HORIZONTAL)), true);
    }
    if (node->HasProperty(PROP_SCROLLBAR_VERTICAL)) {
        ReplaceScrollbar(m_VerticalScrollbar, CreateNode(node->GetPropertyPtr(PROP_SCROLLBAR_VERTICAL)), false);
    }
    // LayOut runs after the bars are in place, so widths and heights account for them.
    LayOut();
}

void ScrollPanel::Setup(const LuaVar& desc) {
    Sprite::Setup(desc);
    if (!desc.IsTable()) return;
    // The input-listener part is read only from a table.
    iInputListener::Setup(desc);
    desc.QueryKey("width", this, &ScrollPanel::SetWidth);
    desc.QueryKey("height", this, &ScrollPanel::SetHeight);
    const LuaVar components = desc.QueryVar("components");
    if (components.IsTable()) {
        for (LuaIterator<LuaVar> entry = components.Begin(); entry != components.End(); ++entry) {
            const SmartPtr<GameNode> component = CreateNode(entry.GetValue());
            if (component) AddComponent(component.get());
        }
    }
    const LuaVar horizontal = desc.QueryVar("scrollbar_horizontal|scrollbarHorizontal");
    if (horizontal.IsTable()) ReplaceScrollbar(m_HorizontalScrollbar, CreateNode(horizontal), true);
    const LuaVar vertical = desc.QueryVar("scrollbar_vertical|scrollbarVertical");
    if (vertical.IsTable()) ReplaceScrollbar(m_VerticalScrollbar, CreateNode(vertical), false);
    LayOut();
}

void ScrollPanel::Reset() {
    Sprite::Reset();
    iInputListener::Reset();
}

void ScrollPanel::Save(LuaVar& desc) {
    Sprite::Save(desc);
    iInputListener::Save(desc);
}

void ScrollPanel::Save(const LuaVar& desc) const {
    // The const overload saves through a copy of the LuaVar, using the non-const Save.
    LuaVar table(desc);
    const_cast<ScrollPanel*>(this)->Save(table);
}

void ScrollPanel::ReplaceScrollbar(SmartPtr<Slider>& slot, const SmartPtr<GameNode>& node, bool horizontal) {
    // The old bar is only marked obsolete here, not unlinked.
    if (slot) slot->SetObsolete(true);
    slot = safe_dynamic_cast<Slider>(node);
    // Only a node that converts to a Slider is kept; otherwise nothing is linked or wired.
    if (!slot) return;
    GameTree::LinkNodeUnder(this, slot.get());
    slot->SetTargetObject(this);
    // The bar calls back with this panel as target, through the function for its axis.
    slot->SetMethod(horizontal ? &ScrollPanel::ScrollHorizontally : &ScrollPanel::ScrollVertically);
    // The bar moves so that its decrease button lies inside the panel.
    if (const Button* decrease = slot->GetDecButton()) {
        if (horizontal) {
            slot->SetX(slot->GetX() + decrease->GetWidth());
        } else {
            slot->SetY(slot->GetY() + decrease->GetHeight());
        }
    }
}

void ScrollPanel::LayOut() {
    // A bar whose maximum position on its axis is zero has its button positions reset from its
    // image size before the sizes are applied.
    if (m_VerticalScrollbar && m_VerticalScrollbar->GetMaxPos().y == 0.0f) {
        m_VerticalScrollbar->ResetButtonPosToImageSize();
    }
    if (m_HorizontalScrollbar && m_HorizontalScrollbar->GetMaxPos().x == 0.0f) {
        m_HorizontalScrollbar->ResetButtonPosToImageSize();
    }
    // Applying the current size again runs the clamping and bar placement in SetWidth and
    // SetHeight.
    SetWidth(GetWidth());
    SetHeight(GetHeight());
}

float ScrollPanel::GetVisibleWidth() const {
    // The vertical bar narrows the visible width, and the horizontal bar lowers the visible
    // height.
    return GetWidth() - (m_VerticalScrollbar ? m_VerticalScrollbar->GetWidth() : 0.0f);
}

float ScrollPanel::GetVisibleHeight() const {
    return GetHeight() - (m_HorizontalScrollbar ? m_HorizontalScrollbar->GetHeight() : 0.0f);
}

void ScrollPanel::UpdateClip() {
    const auto clip = boost::make_shared<PolygonF>();
    // The clip is the visible part, starting at the origin.
    clip->SetRect(RectF(0.0f, 0.0f, GetVisibleWidth(), GetVisibleHeight()));
    m_ScrollArea->SetOutlinePolygon(clip);
}

void ScrollPanel::SetWidth(float w) {
    // The width is at least the horizontal bar's total width and the vertical bar's own width.
    // With width 300 and a 20-wide vertical bar, the bar sits at x 280.
    if (m_HorizontalScrollbar) w = std::max(w, m_HorizontalScrollbar->GetTotalWidth());
    if (m_VerticalScrollbar) {
        w = std::max(w, m_VerticalScrollbar->GetWidth());
        m_VerticalScrollbar->SetX(w - m_VerticalScrollbar->GetWidth());
    }
    SetSize(w, GetHeight());
    // The scroll area only grows here, so content larger than the view keeps its size.
    if (m_ScrollArea->GetWidth() < GetVisibleWidth()) m_ScrollArea->SetWidth(GetVisibleWidth());
    UpdateClip();
}

void ScrollPanel::SetHeight(float h) {
    if (m_VerticalScrollbar) h = std::max(h, m_VerticalScrollbar->GetTotalHeight());
    if (m_HorizontalScrollbar) {
        h = std::max(h, m_HorizontalScrollbar->GetHeight());
        m_HorizontalScrollbar->SetY(h - m_HorizontalScrollbar->GetHeight());
    }
    SetSize(GetWidth(), h);
    if (m_ScrollArea->GetHeight() < GetVisibleHeight()) m_ScrollArea->SetHeight(GetVisibleHeight());
    UpdateClip();
}

void ScrollPanel::AddComponent(GameNode* node) {
    GameTree::LinkNodeUnder(m_ScrollArea.get(), node);
    const Sprite* sprite = dynamic_cast<const Sprite*>(node);
    if (sprite == nullptr) return;
    // A sprite's right and bottom edges can enlarge the scroll area. Other nodes are linked but do
    // not resize it.
    const float right = sprite->GetLeft() + sprite->GetWidth();
    const float bottom = sprite->GetTop() + sprite->GetHeight();
    if (right > m_ScrollArea->GetWidth()) m_ScrollArea->SetWidth(right);
    if (bottom > m_ScrollArea->GetHeight()) m_ScrollArea->SetHeight(bottom);
}

void ScrollPanel::SetScrollProgressX(float progress) {
    KX2_ASSERT(progress > -.001f, "");
    KX2_ASSERT(progress < 1.001f, "");
    // The range is the content size minus the visible size. With content 500, visible 300 and
    // progress 0.5, x is -100. A range of zero or less pins the area at 0.
    const float range = m_ScrollArea->GetWidth() - GetVisibleWidth();
    m_ScrollArea->SetX(range <= 0.0f ? 0.0f : -progress * range);
    // From the bar itself the value is the same, and the bar stays quiet.
    if (m_HorizontalScrollbar) m_HorizontalScrollbar->SetValue(progress);
}

void ScrollPanel::SetScrollProgressY(float progress) {
    KX2_ASSERT(progress > -.001f, "");
    KX2_ASSERT(progress < 1.001f, "");
    const float range = m_ScrollArea->GetHeight() - GetVisibleHeight();
    m_ScrollArea->SetY(range <= 0.0f ? 0.0f : -progress * range);
    if (m_VerticalScrollbar) m_VerticalScrollbar->SetValue(progress);
}

int ScrollPanel::ScrollHorizontally(BaseObject* target, BaseObject* sender) {
    // Nothing scrolls unless both the target and the sender convert. The result is always 0.
    ScrollPanel* panel = safe_cast<ScrollPanel*>(target);
    const Slider* bar = safe_cast<Slider*>(sender);
    if (panel != nullptr && bar != nullptr) panel->SetScrollProgressX(bar->GetValue());
    return 0;
}

int ScrollPanel::ScrollVertically(BaseObject* target, BaseObject* sender) {
    ScrollPanel* panel = safe_cast<ScrollPanel*>(target);
    const Slider* bar = safe_cast<Slider*>(sender);
    if (panel != nullptr && bar != nullptr) panel->SetScrollProgressY(bar->GetValue());
    return 0;
}

bool ScrollPanel::OnMouseWheel(const ScrollMessageData& data) {
    Button* step = nullptr;
    // Wheel up uses a bar's decrease button and wheel down its increase button. The horizontal bar
    // is used when it has that button; otherwise the vertical bar is used.
    if (m_HorizontalScrollbar) {
        step = data.m_Up ? m_HorizontalScrollbar->GetDecButton() : m_HorizontalScrollbar->GetIncButton();
    }
    if (step == nullptr && m_VerticalScrollbar) {
        step = data.m_Up ? m_VerticalScrollbar->GetDecButton() : m_VerticalScrollbar->GetIncButton();
    }
    // Without a step button from either bar, the wheel event is reported as not handled.
    if (step == nullptr) return false;
    const LuaVar& table = GetLuaObject();
    // The step button runs with the panel's onScroll entry when the panel has a Lua table, and
    // with an empty LuaVar otherwise.
    step->Execute(table.IsTable() ? LuaVar(table["onScroll"]) : LuaVar(), this);
    return true;
}

}  // namespace KX2
