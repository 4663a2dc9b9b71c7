/*
 * Implements the slider declared in Slider.h. SetProperties and Setup do the configuration in a
 * similar order. Each links the holder under the slider, swaps in the knob, reads the range and
 * the travel points, then places the holder from the value. During a drag, OnMouseLeftDown works
 * out a grab offset. OnMouseMove and UpdateButtonPosAndValue then project each mouse point onto
 * the travel segment. From that point they set both the holder and the value. The knob's pressed
 * flag marks a drag in progress, and OnMouseLeftUp clears it. The step buttons call the static
 * IncreaseValue and DecreaseValue, with the slider as their target.
 */
#include "engine/sprite/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/framework/GameTree.h"
#include "engine/framework/Message.h"
#include "engine/graphics/AnchorPoint.h"
#include "engine/io/PropertyNode.h"
#include "engine/math/GameMath.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"
#include "engine/sprite/AppLookups.h"

namespace KX2 {

namespace {

const char* const PROP_ENABLED = "enabled";
const char* const PROP_MINVALUE = "minvalue";
const char* const PROP_MAXVALUE = "maxvalue";
const char* const PROP_VERTICAL = "vertical";
const char* const PROP_MINX = "minx";
const char* const PROP_MINY = "miny";
const char* const PROP_MAXX = "maxx";
const char* const PROP_MAXY = "maxy";
const char* const PROP_NODE_BUTTON = "button";
const char* const PROP_NODE_INCBUTTON = "incbutton";
const char* const PROP_NODE_DECBUTTON = "decbutton";

// The value is written only when the property exists, so a missing key keeps the field's current
// value, such as a default from Reset. The return value tells callers whether anything was read.
bool ReadFloat(const PropertyNode& node, const char* id, float& value) {
    if (!node.HasProperty(id)) return false;
    value = node.GetPropertyPtr(id)->AsFloat();
    return true;
}

float Distance(const Point_t<float>& a, const Point_t<float>& b) { return std::hypot(b.x - a.x, b.y - a.y); }

// Exact float comparison: it is used only to spot a travel whose two ends are the same point.
bool operator==(const Point_t<float>& a, const Point_t<float>& b) { return a.x == b.x && a.y == b.y; }
bool operator!=(const Point_t<float>& a, const Point_t<float>& b) { return !(a == b); }

}  // namespace

// The holder exists from construction, so every later call can use m_ButtonHolder without a null
// check. It is linked into the tree only later, by LinkHolder.
Slider::Slider() : m_ButtonHolder(new GameNode()) {}

// Drops the three buttons first, then the holder that the knob is linked under.
Slider::~Slider() {
    m_IncButton = nullptr;
    m_DecButton = nullptr;
    m_SliderButton = nullptr;
    m_ButtonHolder = nullptr;
}

// Only a holder without a parent is linked, so repeated SetProperties or Setup calls never link it
// under the slider a second time.
void Slider::LinkHolder() {
    if (m_ButtonHolder->GetParent() == nullptr) GameTree::LinkNodeUnder(this, m_ButtonHolder.get());
}

// A null slot is accepted. A live button is marked obsolete before the slider drops its reference.
void Slider::Discard(SmartPtr<Button>& button) {
    if (button) button->SetObsolete(true);
    button = nullptr;
}

void Slider::ReplaceKnob(const SmartPtr<GameNode>& node) {
    // Passing the current knob again must not Discard it, or the knob would be marked obsolete
    // while still in use.
    if (m_SliderButton.get() == node.get()) return;
    Discard(m_SliderButton);
    m_SliderButton = safe_dynamic_cast<Button>(node);
}

void Slider::AttachKnob() {
    if (!m_SliderButton) return;
    // The slider drives the knob's looks; the knob takes no input itself.
    m_SliderButton->SetSelfInputActive(false);
    GameTree::LinkNodeUnder(m_ButtonHolder.get(), m_SliderButton.get());
    // When the value is unchanged, SetValue fires nothing. Here it only re-places the holder and
    // checks the value against the range.
    SetValue(m_SliderValue);
}

// Step buttons are linked under the slider itself, not under the holder, so they stay at the ends
// while the knob moves.
void Slider::ReplaceStepButton(SmartPtr<Button>& slot, const SmartPtr<GameNode>& node, Method method) {
    Discard(slot);
    slot = safe_dynamic_cast<Button>(node);
    if (!slot) return;
    slot->SetTargetObject(this);
    slot->SetMethod(method);
    GameTree::LinkNodeUnder(this, slot.get());
}

void Slider::SetProperties(PropertyNode* node) {
    // A null node leaves the slider untouched, including its Sprite settings.
    if (node == nullptr) return;
    Sprite::SetProperties(node);
    LinkHolder();
    if (node->HasProperty(PROP_ENABLED)) SetEnabled(node->GetPropertyPtr(PROP_ENABLED)->AsBool());
    // Placed once both ends are known: a range read half-way may be empty.
    const bool hasMin = ReadFloat(*node, PROP_MINVALUE, m_MinValue);
    const bool hasMax = ReadFloat(*node, PROP_MAXVALUE, m_MaxValue);
    if (hasMin || hasMax) UpdateButtonPosByValue();
    if (node->HasProperty(PROP_VERTICAL)) m_IsVertical = node->GetPropertyPtr(PROP_VERTICAL)->AsBool();
    bool hasTravel = ReadFloat(*node, PROP_MINX, m_MinPos.x);
    // ReadFloat runs before the `||`, so all four keys are read even after an earlier one was
    // found. hasTravel records whether any of them was given.
    hasTravel = ReadFloat(*node, PROP_MINY, m_MinPos.y) || hasTravel;
    hasTravel = ReadFloat(*node, PROP_MAXX, m_MaxPos.x) || hasTravel;
    hasTravel = ReadFloat(*node, PROP_MAXY, m_MaxPos.y) || hasTravel;
    // A knob description is expected. Without one the slider has no knob, and every mouse handler
    // returns false.
    KX2_ASSERT(node->HasProperty(PROP_NODE_BUTTON), "");
    if (node->HasProperty(PROP_NODE_BUTTON)) {
        ReplaceKnob(CreateNode(node->GetPropertyPtr(PROP_NODE_BUTTON)));
        AttachKnob();
    }
    if (node->HasProperty(PROP_NODE_INCBUTTON)) {
        ReplaceStepButton(m_IncButton, CreateNode(node->GetPropertyPtr(PROP_NODE_INCBUTTON)), &Slider::IncreaseValue);
    }
    if (node->HasProperty(PROP_NODE_DECBUTTON)) {
        ReplaceStepButton(m_DecButton, CreateNode(node->GetPropertyPtr(PROP_NODE_DECBUTTON)), &Slider::DecreaseValue);
    }
    // The default travel is worked out only after the knob exists, because it depends on the
    // knob's size.
    if (!hasTravel) ResetButtonPosToImageSize();
}

void Slider::Setup(const LuaVar& desc) {
    Sprite::Setup(desc);
    // A description that is not a table configures only the Sprite part.
    if (!desc.IsTable()) return;
    iInputListener::Setup(desc);
    LinkHolder();
    const LuaVar button = desc.QueryVar("button");
    void* pointer = nullptr;
    bool newKnob = false;
    // The "button" entry can be an existing C++ node held in Lua, or a table describing a new one.
    // Any other value keeps the current knob.
    if (button.GetCppPointer(pointer)) {
        ReplaceKnob(SmartPtr<GameNode>(UnboxNode(button)));
        newKnob = true;
    } else if (button.IsTable()) {
        ReplaceKnob(CreateNode(button));
        newKnob = true;
    }
    desc.QueryKey("enabled", this, &Slider::SetEnabled);
    desc.QueryKey("vertical", m_IsVertical);
    // Each key is accepted in lowercase or camelCase. Save writes the camelCase form.
    desc.QueryKey("minx|minX", m_MinPos.x);
    desc.QueryKey("miny|minY", m_MinPos.y);
    desc.QueryKey("maxx|maxX", m_MaxPos.x);
    desc.QueryKey("maxy|maxY", m_MaxPos.y);
    const bool hasMin = desc.QueryKey("minvalue|minValue", m_MinValue);
    const bool hasMax = desc.QueryKey("maxvalue|maxValue", m_MaxValue);
    if (hasMin || hasMax) UpdateButtonPosByValue();
    // The range is read before "value", so SetValue checks against the new range. A differing
    // value also fires "valueChanged" during setup.
    desc.QueryKey("value", this, &Slider::SetValue);
    // The knob is attached only after the range and travel are known, so its first placement uses
    // them.
    if (newKnob) AttachKnob();
    // The step buttons are placed after "vertical" is read, because their anchors and positions
    // depend on it.
    PlaceStepButtons();
    UpdateButtonPosByValue();
}

// Writes only the fields that differ from the defaults Reset restores. For example, a range of 0
// to 1 saves neither minValue nor maxValue.
void Slider::Save(LuaVar& desc) {
    Sprite::Save(desc);
    iInputListener::Save(desc);
    if (!m_IsEnabled) desc["enabled"] = false;
    if (m_IsVertical) desc["vertical"] = true;
    if (m_MinPos.x != 0.0f) desc["minX"] = m_MinPos.x;
    if (m_MinPos.y != 0.0f) desc["minY"] = m_MinPos.y;
    if (m_MaxPos.x != 0.0f) desc["maxX"] = m_MaxPos.x;
    if (m_MaxPos.y != 0.0f) desc["maxY"] = m_MaxPos.y;
    if (m_MinValue != 0.0f) desc["minValue"] = m_MinValue;
    if (m_MaxValue != 1.0f) desc["maxValue"] = m_MaxValue;
    if (m_SliderValue != 0.0f) desc["value"] = m_SliderValue;
}

// Delegates to the non-const Save through a local LuaVar built from desc.
void Slider::Save(const LuaVar& desc) const {
    LuaVar table(desc);
    const_cast<Slider*>(this)->Save(table);
}

// Keeps the holder but discards all three buttons, marking them obsolete.
void Slider::Reset() {
    Sprite::Reset();
    iInputListener::Reset();
    m_IsEnabled = true;
    m_SliderValue = 0.0f;
    m_MinValue = 0.0f;
    m_MaxValue = 1.0f;
    m_IsVertical = false;
    m_MinPos = Point_t<float>();
    m_MaxPos = Point_t<float>();
    m_GrabOffset = Point_t<float>();
    Discard(m_SliderButton);
    Discard(m_IncButton);
    Discard(m_DecButton);
}

void Slider::SetEnabled(bool enabled) {
    // An unchanged flag returns early, so the buttons are not touched.
    if (enabled == m_IsEnabled) return;
    m_IsEnabled = enabled;
    for (Button* button : {m_SliderButton.get(), m_IncButton.get(), m_DecButton.get()}) {
        if (button != nullptr) button->SetEnabled(enabled);
    }
}

// Only asserts. The value is never clamped. With min 1 and max 0 the allowed span is still 0 to 1.
void Slider::CheckValue(float value) const {
    KX2_ASSERT(value >= std::min(m_MinValue, m_MaxValue), "");
    KX2_ASSERT(value <= std::max(m_MinValue, m_MaxValue), "");
}

void Slider::FireValueChanged() {
    const LuaVar& table = GetLuaObject();
    // The table's "valueChanged" entry, or an empty var when the Lua object is not a table, is
    // handed to Execute with the slider as sender.
    Execute(table.IsTable() ? LuaVar(table["valueChanged"]) : LuaVar(), this);
}

void Slider::SetValue(float value) {
    // Compared before storing, so the event fires only for a real change. Out-of-range values are
    // still stored and placed.
    const bool changed = value != m_SliderValue;
    CheckValue(value);
    m_SliderValue = value;
    UpdateButtonPosByValue();
    if (changed) FireValueChanged();
}

void Slider::UpdateButtonPosByValue() {
    KX2_ASSERT(m_MaxValue != m_MinValue, "");
    // With an empty range there is no fraction to compute. The holder stays where it is.
    if (m_MaxValue == m_MinValue) return;
    // A magnitude: a value below the range lies as far after the start.
    const float t = std::fabs((m_SliderValue - m_MinValue) / (m_MaxValue - m_MinValue));
    m_ButtonHolder->SetX(m_MinPos.x + (m_MaxPos.x - m_MinPos.x) * t);
    m_ButtonHolder->SetY(m_MinPos.y + (m_MaxPos.y - m_MinPos.y) * t);
}

void Slider::UpdateButtonPosAndValue(float x, float y) {
    const float totalDist = Distance(m_MinPos, m_MaxPos);
    KX2_ASSERT(m_MinPos != m_MaxPos, "");
    KX2_ASSERT(totalDist != 0, "");
    if (m_MinPos != m_MaxPos && totalDist != 0.0f) {
        // Removes the grab offset to turn the mouse point into travel coordinates. For example, a
        // track at global (100,50) clicked off the knob at (150,55) gives p = (50,5).
        const Point_t<float> p(x - m_GrabOffset.x, y - m_GrabOffset.y);
        Point_t<float> closest;
        Math::ClosestPointOnSegment(m_MinPos, m_MaxPos, &closest, p);
        m_ButtonHolder->SetPosition(closest.x, closest.y);
        // The value follows the distance along the travel. With travel (10,5) to (190,5), closest
        // point (50,5) and range 0 to 1, the value is 40/180, about 0.222.
        const float value = m_MinValue + (m_MaxValue - m_MinValue) * (Distance(m_MinPos, closest) / totalDist);
        // Rounding must not carry a point of the travel out of the range.
        m_SliderValue = std::min(std::max(value, std::min(m_MinValue, m_MaxValue)), std::max(m_MinValue, m_MaxValue));
    }
    // Fires even when the value is unchanged or the travel has no length.
    CheckValue(m_SliderValue);
    FireValueChanged();
}

void Slider::ResetButtonPosToImageSize() {
    // Without a knob the travel keeps its current points.
    if (!m_SliderButton) return;
    const float w = GetWidth();
    const float h = GetHeight();
    const float knobW = m_SliderButton->GetWidth();
    const float knobH = m_SliderButton->GetHeight();
    if (m_IsVertical) {
        KX2_ASSERT(GetHeight() != m_SliderButton->GetHeight(), "");
        // The knob's centre stays half a knob inside each end. A horizontal track of 200x20 with a
        // 20x20 knob gives travel (10,10) to (190,10).
        m_MinPos = Point_t<float>(w / 2.0f, knobH / 2.0f);
        m_MaxPos = Point_t<float>(w / 2.0f, h - knobH / 2.0f);
    } else {
        KX2_ASSERT(GetWidth() != m_SliderButton->GetWidth(), "");
        m_MinPos = Point_t<float>(knobW / 2.0f, h / 2.0f);
        m_MaxPos = Point_t<float>(w - knobW / 2.0f, h / 2.0f);
    }
    UpdateButtonPosByValue();
}

void Slider::PlaceStepButtons() {
    const float w = GetWidth();
    const float h = GetHeight();
    if (m_DecButton) {
        // The decrease button sits at the start of the track. Horizontally it is anchored by its
        // right side at the left edge; vertically, by its bottom at the top edge.
        m_DecButton->SetAnchorPointType(m_IsVertical ? kAnchorPoint_Bottom : kAnchorPoint_Right);
        m_DecButton->SetPosition(m_IsVertical ? w / 2.0f : 0.0f, m_IsVertical ? 0.0f : h / 2.0f);
    }
    if (m_IncButton) {
        // The increase button mirrors that at the far end: anchored by its left side at x = w, or
        // by its top at y = h.
        m_IncButton->SetAnchorPointType(m_IsVertical ? kAnchorPoint_Top : kAnchorPoint_Left);
        m_IncButton->SetPosition(m_IsVertical ? w / 2.0f : w, m_IsVertical ? h : h / 2.0f);
    }
}

int Slider::IncreaseValue(BaseObject* target, BaseObject*) {
    Slider* slider = safe_cast<Slider*>(target);
    if (slider == nullptr) return 0;
    // A step is a tenth of the range, signed like the range. The sender is not used.
    const float step = (slider->m_MaxValue - slider->m_MinValue) / 10.0f;
    const float next = slider->m_SliderValue + step;
    // Not past the maximum, whichever way the range runs.
    slider->SetValue(step >= 0.0f ? std::min(next, slider->m_MaxValue) : std::max(next, slider->m_MaxValue));
    return 0;
}

int Slider::DecreaseValue(BaseObject* target, BaseObject*) {
    Slider* slider = safe_cast<Slider*>(target);
    if (slider == nullptr) return 0;
    const float step = (slider->m_MaxValue - slider->m_MinValue) / 10.0f;
    const float next = slider->m_SliderValue - step;
    // The same bound toward m_MinValue. For range 0 to 1, value 0.05 gives -0.05, which becomes 0.
    slider->SetValue(step >= 0.0f ? std::max(next, slider->m_MinValue) : std::min(next, slider->m_MinValue));
    return 0;
}

float Slider::GetTotalWidth() const {
    float width = GetWidth();
    // A vertical slider's step buttons lie above and below it, so only a horizontal slider adds
    // their widths.
    if (m_IsVertical) return width;
    if (m_IncButton) width += m_IncButton->GetWidth();
    if (m_DecButton) width += m_DecButton->GetWidth();
    return width;
}

float Slider::GetTotalHeight() const {
    float height = GetHeight();
    // Likewise, only a vertical slider adds the step buttons' heights.
    if (!m_IsVertical) return height;
    if (m_IncButton) height += m_IncButton->GetHeight();
    if (m_DecButton) height += m_DecButton->GetHeight();
    return height;
}

bool Slider::OnMouseMove(const MouseMessageData& data) {
    if (!m_IsEnabled || !m_SliderButton) return false;
    // While the knob is pressed, each move drags it. Otherwise the move only updates the knob's
    // hover flag. The handler returns false in both cases.
    if (m_SliderButton->HasStateFlag(Button::BUTTON_STATE_PRESSED)) {
        UpdateButtonPosAndValue(data.m_X, data.m_Y);
    } else {
        m_SliderButton->SetStateFlag(Button::BUTTON_STATE_OVER, m_SliderButton->IsInside(data.m_X, data.m_Y));
    }
    return false;
}

bool Slider::OnMouseLeftDown(const MouseMessageData& data) {
    if (!m_IsEnabled || !m_SliderButton) return false;
    const bool onKnob = m_SliderButton->IsInside(data.m_X, data.m_Y);
    if (!onKnob && !IsInside(data.m_X, data.m_Y)) return false;
    // A click on the track but off the knob uses only the slider's position as offset. The holder
    // then jumps to the clicked point of the travel.
    m_GrabOffset = GetGlobalPosition();
    if (onKnob) {
        // The knob stays where it was taken hold of.
        const Point_t<float> holder = m_ButtonHolder->GetGlobalPosition();
        m_GrabOffset.x += data.m_X - holder.x;
        m_GrabOffset.y += data.m_Y - holder.y;
    }
    UpdateButtonPosAndValue(data.m_X, data.m_Y);
    m_SliderButton->SetStateFlag(Button::BUTTON_STATE_PRESSED, true);
    m_SliderButton->SetStateFlag(Button::BUTTON_STATE_OVER, true);
    // A press on the knob or the track is consumed.
    return true;
}

bool Slider::OnMouseLeftUp(const MouseMessageData& data) {
    // The flags are cleared even when the slider is disabled or the release lands elsewhere.
    if (!m_SliderButton) return false;
    const bool onKnob = m_SliderButton->IsInside(data.m_X, data.m_Y);
    // The release counts as handled only when a press was in progress and the button is let go
    // over the knob or the track.
    const bool taken = m_IsEnabled && (onKnob || IsInside(data.m_X, data.m_Y)) &&
                       m_SliderButton->HasStateFlag(Button::BUTTON_STATE_PRESSED);
    m_SliderButton->SetStateFlag(Button::BUTTON_STATE_OVER, onKnob);
    m_SliderButton->SetStateFlag(Button::BUTTON_STATE_PRESSED, false);
    return taken;
}

}  // namespace KX2
