#include "engine/io/ResourceManager.h"

#include <string>

#include "engine/script/LuaEngineCall.h"
#include "engine/script/LuaHeaders.h"
#include "engine/script/LuaState.h"

namespace KX2 {

namespace {

const char* const kEngineTable = "kxr";

ResourceManager* Manager(lua_State* state) {
    return static_cast<ResourceManager*>(lua_touserdata(state, lua_upvalueindex(1)));
}

int LuaClearLoadProgress(lua_State* state) {
    ResourceManager* manager = Manager(state);
    CallEngine(state, [manager] { manager->ClearLoadProgress(); });
    return 0;
}

// startLoading and waitingFor are one operation under two names.
int LuaWaitingFor(lua_State* state) {
    const std::string sectionName = luaL_checkstring(state, 1);
    ResourceManager* manager = Manager(state);
    bool result = false;
    CallEngine(state, [&] { result = manager->WaitingFor(sectionName, true); });
    lua_pushboolean(state, result ? 1 : 0);
    return 1;
}

// Leaves the engine table on the stack, creating it when missing.
void PushEngineTable(lua_State* state) {
    lua_getglobal(state, kEngineTable);
    if (lua_istable(state, -1)) return;
    lua_pop(state, 1);
    lua_newtable(state);
    lua_pushvalue(state, -1);
    lua_setglobal(state, kEngineTable);
}

// Registered and removed together, from this one list.
const struct {
    const char* name;
    lua_CFunction function;
} kFunctions[] = {{"clearLoadProgress", &LuaClearLoadProgress},
                  {"startLoading", &LuaWaitingFor},
                  {"waitingFor", &LuaWaitingFor}};

}  // namespace

void ResourceManager::RegisterLuaFunctions() {
    lua_State* state = m_Lua ? m_Lua->GetState() : nullptr;
    if (state == nullptr) return;
    PushEngineTable(state);
    for (const auto& entry : kFunctions) {
        lua_pushlightuserdata(state, this);
        lua_pushcclosure(state, entry.function, 1);
        lua_setfield(state, -2, entry.name);
    }
    lua_pop(state, 1);
}

// The functions point at this manager: scripts must not reach it once it is gone.
void ResourceManager::UnregisterLuaFunctions() {
    lua_State* state = m_Lua ? m_Lua->GetState() : nullptr;
    if (state == nullptr) return;
    lua_getglobal(state, kEngineTable);
    if (lua_istable(state, -1)) {
        for (const auto& entry : kFunctions) {
            lua_pushnil(state);
            lua_setfield(state, -2, entry.name);
        }
    }
    lua_pop(state, 1);
}

}  // namespace KX2
