/*
 * Implements a checkable button. A static registry of every live switch is filled by the
 * constructor and emptied by the destructor, and SetChecked walks it to uncheck the other switches
 * that share its group id. A switch is configured from a property node or a Lua table and written
 * back by Save. The checked state is a button state flag, and UpdateButtonState moves the frame
 * into the checked set. OnMouseLeftUp toggles the switch on a completed click.
 */
#include "engine/sprite/Switch.h"

#include <string>

#include "engine/core/StringHelpers.h"
#include "engine/framework/Message.h"
#include "engine/graphics/Image.h"
#include "engine/io/PropertyNode.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

namespace {

const char* const PROP_GROUPID = "groupid";
const char* const PROP_CHECKED = "checked";
const char* const PROP_ONSOUND = "onsound";
const char* const PROP_OFFSOUND = "offsound";

// Never freed: switches may die in static destructors.
KXVector<Switch*>& AllSwitches() {
    static auto* switches = new KXVector<Switch*>;
    return *switches;
}

}  // namespace

Switch::Switch(float x, float y, BaseObject* target, Method method, const boost::shared_ptr<Image>& image)
    : Button(x, y, target, method, image) {
    // Registration is what lets group members find each other across the whole tree.
    AllSwitches().push_back(this);
}

Switch::~Switch() { AllSwitches().Remove(this); }

const KXVector<Switch*>& Switch::GetAllSwitches() { return AllSwitches(); }

void Switch::SetProperties(PropertyNode* node) {
    if (node == nullptr) return;
    Button::SetProperties(node);
    // The group id arrives as a string and is parsed to an int.
    if (node->HasProperty(PROP_GROUPID)) SetGroup(StringToInt(node->GetString(PROP_GROUPID)));
    if (node->HasProperty(PROP_CHECKED)) SetChecked(node->GetPropertyPtr(PROP_CHECKED)->AsBool());
    if (node->HasProperty(PROP_ONSOUND)) SetSound("on", node->GetString(PROP_ONSOUND));
    if (node->HasProperty(PROP_OFFSOUND)) SetSound("off", node->GetString(PROP_OFFSOUND));
}

void Switch::Setup(const LuaVar& desc) {
    Button::Setup(desc);
    if (!desc.IsTable()) return;
    int group = 0;
    if (desc.QueryKey("group", group)) SetGroup(group);
    desc.QueryKey("checked", this, &Switch::SetChecked);
    std::string name;
    // Both spellings are accepted; Save writes only the camelCase one.
    if (desc.QueryKey("onsound|onSound", name)) SetSound("on", name);
    if (desc.QueryKey("offsound|offSound", name)) SetSound("off", name);
}

void Switch::Save(LuaVar& desc) {
    Button::Save(desc);
    // Defaults (no group, unchecked, no sound) are left out, so the table holds only non-default
    // values.
    if (m_GroupId != -1) desc["group"] = m_GroupId;
    if (IsChecked()) desc["checked"] = true;
    const std::string on = GetSound("on");
    if (!on.empty()) desc["onSound"] = on.c_str();
    const std::string off = GetSound("off");
    if (!off.empty()) desc["offSound"] = off.c_str();
}

void Switch::Save(const LuaVar& desc) const {
    LuaVar table(desc);
    // Wraps the given handle in a non-const LuaVar and forwards it to the writing overload.
    const_cast<Switch*>(this)->Save(table);
}

void Switch::Reset() {
    Button::Reset();
    m_GroupId = -1;
    // The extra hit node is marked obsolete and released, and the group is dropped.
    if (m_ExtraHitNode) m_ExtraHitNode->SetObsolete(true);
    m_ExtraHitNode = nullptr;
}

bool Switch::IsInside(float x, float y) {
    // The extra hit node widens the clickable area beyond the button itself.
    if (m_ExtraHitNode && m_ExtraHitNode->IsInside(x, y)) return true;
    return Button::IsInside(x, y);
}

bool Switch::IsValidFrameCount(int32_t frameCount) const { return frameCount == 6 || frameCount >= 8; }

void Switch::UpdateButtonState() {
    Button::UpdateButtonState();
    if (!IsChecked()) return;
    // Six-frame images hold three plain and three checked frames; otherwise the checked set starts
    // four later, e.g. frame 2 becomes 6 with eight frames.
    const int32_t offset = m_Image && m_Image->GetFrameCount() == 6 ? 3 : 4;
    // A checked, disabled six-frame switch would ask for a seventh frame.
    SetFrame(ClampFrame(GetFrameIndex() + offset));
}

void Switch::SetChecked(bool checked) {
    // An unchanged state is a no-op, so checkedChanged fires only on real changes.
    if (IsChecked() == checked) return;
    if (checked && m_GroupId != -1) {
        // By index: a handler may make or destroy switches.
        for (int32_t i = 0; i < AllSwitches().size(); ++i) {
            Switch* other = AllSwitches()[i];
            // Unchecking never enters this loop, so the recursion is one level deep.
            if (other != this && other->m_GroupId == m_GroupId) other->SetChecked(false);
        }
    }
    // The flag is set after the others are unchecked, so their handlers still see this switch
    // unchecked.
    SetStateFlag(BUTTON_STATE_CHECKED, checked);
    const LuaVar& table = GetLuaObject();
    if (table.IsTable()) TryExecuteLuaFunc(table["checkedChanged"], this);
}

bool Switch::OnMouseLeftUp(const MouseMessageData& data) {
    if (!IsInside(data.m_X, data.m_Y)) {
        SetStateFlag(BUTTON_STATE_OVER, false);
        SetStateFlag(BUTTON_STATE_PRESSED, false);
        return false;
    }
    if (!IsEnabled()) PlayButtonSound("disabled");
    // A click counts only if the press began on this switch.
    if (!IsEnabled() || !HasStateFlag(BUTTON_STATE_PRESSED)) {
        SetStateFlag(BUTTON_STATE_OVER, true);
        SetStateFlag(BUTTON_STATE_PRESSED, false);
        return false;
    }
    // Keeps a reference through the handlers, which may release the switch.
    const SmartPtr<GameNode> keep(this);
    // A checked switch in a group stays checked when clicked, as a radio button does, but onClick
    // still fires.
    if (m_GroupId == -1 || !IsChecked()) {
        SetChecked(!IsChecked());
        ExecuteIfBound(this);
        if (IsChecked()) {
            PlayButtonSound("on");
        } else if (m_GroupId == -1) {
            PlayButtonSound("off");
        }
    }
    const LuaVar& table = GetLuaObject();
    if (table.IsTable()) TryExecuteLuaFunc(table["onClick"], this);
    SetStateFlag(BUTTON_STATE_OVER, false);
    SetStateFlag(BUTTON_STATE_PRESSED, false);
    return true;
}

}  // namespace KX2
