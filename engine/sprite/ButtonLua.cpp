/*
 * Connects Button to Lua and reads or writes its Lua description. Setup lets Sprite read the
 * description first; only for a table does it go on to the hit mask and input-listener settings,
 * the enabled flag, the sound section and sounds, the fire keys and "onClick". Save writes the
 * same keys back, leaving out defaults except "fireKey", which is always written. AddLuaAnimation
 * adds an enable or disable step when an animation action has an "enabled" key. The glue functions
 * become the "enabled", "isEnabled" and "setEnabled" methods of the "kxr.Button" metatable.
 */
#include <string>

#include "engine/core/StringHelpers.h"
#include "engine/framework/AnimTree.h"
#include "engine/modifier/ModifierMethod.h"
#include "engine/script/LuaBoxing.h"
#include "engine/script/LuaEngineCall.h"
#include "engine/script/LuaIterator.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"
#include "engine/sprite/Button.h"
#include "engine/sprite/SpriteAnimation.h"

namespace KX2 {

namespace {

// Both "enabled" and "isEnabled" map here; argument 1 must be a Button, and the result is true
// unless the disabled flag is set.
int glue_enabled(lua_State* lua) {
    lua_pushboolean(lua, CheckCppObjectOf<Button>(lua, 1)->IsEnabled());
    return 1;
}

int glue_setEnabled(lua_State* lua) {
    Button* button = CheckCppObjectOf<Button>(lua, 1);
    // A missing value raises a Lua error rather than counting as false; nil or false disables, and
    // any other value enables, as lua_toboolean decides.
    if (lua_gettop(lua) < 2) return luaL_error(lua, "value expected");
    button->SetEnabled(lua_toboolean(lua, 2) != 0);
    return 0;
}

// The null pair ends the list, as luaL_Reg arrays need.
const luaL_Reg kButtonMethods[] = {
    {"enabled", &EngineFunction<&glue_enabled>},
    {"isEnabled", &EngineFunction<&glue_enabled>},
    {"setEnabled", &EngineFunction<&glue_setEnabled>},
    {nullptr, nullptr},
};

// The sound-name keys of descriptions: the Lua keys and the kinds.
const struct {
    // The spellings Setup accepts, separated by "|" as in the other QueryKey calls; saveKey is the
    // single spelling Save writes, and kind is the key for SetSound and GetSound.
    const char* luaKeys;
    const char* saveKey;
    const char* kind;
} kSoundKeys[] = {
    {"clicksound|clickSound", "clickSound", "click"},
    {"oversound|overSound", "overSound", "over"},
    {"disabledsound|disabledSound", "disabledSound", "disabled"},
};

}  // namespace

void Button::BindButtonLua() {
    // "kxr.Sprite" is given as the base, and the three methods of kButtonMethods are added.
    SetupMetatableForObject("kxr.Button", this, "kxr.Sprite", nullptr, "Button", kButtonMethods);
}

void Button::Setup(const LuaVar& desc) {
    Sprite::Setup(desc);
    // A description that is not a table is left to Sprite::Setup alone.
    if (!desc.IsTable()) return;
    iHitMask::Setup(desc);
    iInputListener::Setup(desc);
    desc.QueryKey("enabled", this, &Button::SetEnabled);
    std::string text;
    // The section is set before the sounds below; the same text buffer is reused for every string
    // key.
    if (desc.QueryKey("soundsection|soundSection", text)) SetSoundSection(text);
    for (const auto& key : kSoundKeys) {
        if (desc.QueryKey(key.luaKeys, text)) SetSound(key.kind, text);
    }
    // Fire keys are added to whatever is already there; Setup does not clear them first.
    const LuaVar keys = desc.QueryVar("firekey|fireKey");
    if (keys.IsTable()) {
        for (LuaIterator<LuaVar> entry = keys.Begin(); entry != keys.End(); ++entry) {
            const LuaVar key = entry.GetValue();
            // An empty text names no character.
            if (key.IsString() && key.TryGet(text) && !text.empty()) AddFireKey(ParseFireKey(text));
        }
    }
    // A function is stored as is; a string is run as Lua source and its result is stored. Any
    // other type leaves "onClick" as it was.
    const LuaVar onClick = desc.QueryVar("onClick");
    if (onClick.IsFunction()) {
        m_LuaObject["onClick"] = onClick;
    } else if (onClick.IsString()) {
        m_LuaObject["onClick"] = m_LuaObject.RunFromString(static_cast<std::string>(onClick));
    }
}

void Button::Save(LuaVar& desc) {
    Sprite::Save(desc);
    iHitMask::Save(desc);
    iInputListener::Save(desc);
    // Enabled is the default, so only a disabled button writes the key.
    if (!IsEnabled()) desc["enabled"] = false;
    for (const auto& key : kSoundKeys) {
        const std::string name = GetSound(key.kind);
        if (!name.empty()) desc[key.saveKey] = name.c_str();
    }
    // The section is read back through the sound kind "section".
    const std::string section = GetSound("section");
    if (!section.empty()) desc["soundSection"] = section.c_str();
    // "fireKey" is always written, as an empty table when there are no keys.
    LuaVar keys = desc.CreateTable();
    for (int32_t i = 0; i < m_FireKeys.size(); ++i) {
        // Lua arrays start at 1; each key is written as "#" followed by IntToHexString of its
        // character.
        keys[i + 1] = ("#" + IntToHexString(static_cast<int32_t>(m_FireKeys[i].GetCharacter()))).c_str();
    }
    desc["fireKey"] = keys;
}

void Button::Save(const LuaVar& desc) const {
    // The const overload writes through a LuaVar built from desc, so both overloads write the same
    // keys.
    LuaVar table(desc);
    const_cast<Button*>(this)->Save(table);
}

void Button::AddLuaAnimation(ModifierPtr& result, const boost::shared_ptr<AnimTree>& tree, lua_State* aLua,
                             int duration) {
    Sprite::AddLuaAnimation(result, tree, aLua, duration);
    const AnimationAction action(aLua);
    // With no tree or no "enabled" key, result keeps what Sprite::AddLuaAnimation gave it.
    if (!tree || !action.Has("enabled")) return;
    // The enabled value is read from the action now; SetEnabled runs only when the modifier fires,
    // and result is replaced by the modifier the tree returns.
    ModifierPtr modifier = MakeModifierMethodParam<Button, bool>(this, &Button::SetEnabled, action.IsTrue("enabled"));
    result = tree->AddLuaModifier(modifier, SmartPtr<GameNode>(this), duration);
}

}  // namespace KX2
