/*
 * Lua bindings and description reading for ParticleEffect. Each effect gets a kxr.ParticleEffect
 * metatable based on kxr.Sprite, with play, start, stop and addInitialTime. Library, section,
 * emitter and playback options are read from property nodes or Lua description tables.
 */
#include <cstdint>
#include <string>

#include "engine/io/PropertyNode.h"
#include "engine/particles/ParticleEffect.h"
#include "engine/script/LuaBoxing.h"
#include "engine/script/LuaEngineCall.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

namespace {

const char* const PROP_LIBRARY = "library";
const char* const PROP_SECTION = "section";
const char* const PROP_DEFAULT = "default";

// Truncated toward zero; numbers beyond an int (or NaN) would not convert.
int32_t ToInt(double value) {
    // Written with negations so that NaN fails both tests: NaN gives INT32_MIN, 3e9 gives
    // INT32_MAX and -2.7 gives -2.
    if (!(value > -2147483648.0)) return INT32_MIN;
    if (!(value < 2147483648.0)) return INT32_MAX;
    return static_cast<int32_t>(value);
}

ParticleEffect* Self(lua_State* lua) { return CheckCppObjectOf<ParticleEffect>(lua, 1); }

int glue_play(lua_State* lua) {
    Self(lua)->Play();
    return 0;
}

int glue_stop(lua_State* lua) {
    Self(lua)->Stop();
    return 0;
}

int glue_addInitialTime(lua_State* lua) {
    ParticleEffect* effect = Self(lua);
    // Takes exactly self and one number; any other count raises a Lua error, which does not
    // return.
    if (lua_gettop(lua) != 2) luaL_argerror(lua, 3, "too many arguments");
    effect->AddInitialTime(ToInt(luaL_checknumber(lua, 2)));
    return 0;
}

// "start" is another name for play, and the null entry ends the list.
const luaL_Reg kParticleEffectMethods[] = {
    {"play", &EngineFunction<&glue_play>},
    {"start", &EngineFunction<&glue_play>},
    {"stop", &EngineFunction<&glue_stop>},
    {"addInitialTime", &EngineFunction<&glue_addInitialTime>},
    {nullptr, nullptr},
};

// A text the description gives, else the empty text.
std::string StringOf(const LuaVar& desc, const char* key) {
    std::string text;
    const LuaVar value = desc.QueryVar(key);
    if (value.IsString()) value.TryGet(text);
    return text;
}

}  // namespace

void ParticleEffect::BindParticleEffectLua() {
    SetupMetatableForObject("kxr.ParticleEffect", this, "kxr.Sprite", nullptr, "ParticleEffect",
                            kParticleEffectMethods);
}

void ParticleEffect::SetProperties(PropertyNode* node) {
    if (node == nullptr) return;
    Sprite::SetProperties(node);
    if (node->HasProperty(PROP_LIBRARY)) {
        // A library needs its section.
        KX2_ASSERT(node->HasProperty(PROP_SECTION), "");
        UseLibrary(node->GetString(PROP_SECTION), node->GetString(PROP_LIBRARY));
    }
    if (node->HasProperty(PROP_DEFAULT)) {
        SetEmitter(node->GetString(PROP_DEFAULT));
    } else {
        // Without a default, the first emitter is chosen.
        SetEmitter(0);
    }
}

void ParticleEffect::Setup(const LuaVar& desc) {
    Sprite::Setup(desc);
    if (!desc.IsTable()) return;
    // Runs even when the table names no library, with empty texts for both.
    UseLibrary(StringOf(desc, PROP_SECTION), StringOf(desc, PROP_LIBRARY));
    const LuaVar emitter = desc.QueryVar("emitter|default");
    if (emitter.IsString()) {
        SetEmitter(static_cast<std::string>(emitter));
    } else if (emitter.IsNumber()) {
        // A numeric emitter is an index, truncated.
        SetEmitter(ToInt(static_cast<double>(emitter)));
    } else {
        SetEmitter(0);
    }
    const LuaVar remove = desc.QueryVar("removeWhenFinished");
    if (remove.IsBoolean()) m_RemoveWhenFinished = static_cast<bool>(remove);
    const LuaVar play = desc.QueryVar("play|start");
    // Only an explicit true starts playing at once.
    if (play.IsBoolean() && static_cast<bool>(play)) Play();
}

}  // namespace KX2
