/*
 * Runs each Lua call of a bound engine function: DoCall finds the wrapper in its closure's
 * upvalue, records the calling thread in m_CallState and runs the subclass's Invoke through
 * CallEngine. Invoke's argument readers consume values from stack position 1, with each TakeFront
 * anchoring a value through the interpreter's main stack. A lone table argument can supply the
 * arguments by the names and defaults in m_Parameters. Delete destroys the wrapper when the
 * collector frees its user datum.
 */
#include "engine/script/LuaWrapperBase.h"

#include "engine/script/LuaEngineCall.h"
#include "engine/script/LuaState.h"

namespace KX2 {

int LuaWrapperBase::DoCall(lua_State* lua) {
    auto* wrapper = static_cast<LuaWrapperBase*>(lua_touserdata(lua, lua_upvalueindex(1)));
    KX2_ASSERT(wrapper, "Wrapper object not found");
    if (wrapper == nullptr) return 0;
    if (!wrapper->HasLiveState()) return luaL_error(lua, "the Lua state of this function is gone");
    // Calls may nest (a bound function that runs Lua that calls another).
    lua_State* outer = wrapper->m_CallState;
    wrapper->m_CallState = lua;
    // Restore puts the outer thread back when DoCall's scope ends, so after a nested call the
    // outer call reads its own stack again.
    struct Restore {
        LuaWrapperBase* wrapper;
        lua_State* outer;
        ~Restore() { wrapper->m_CallState = outer; }
    } restore{wrapper, outer};
    return CallEngine(lua, [wrapper] { return wrapper->Invoke(); });
}

bool LuaWrapperBase::HasLiveState() const { return !m_Lua.expired() && m_LuaState->GetState() != nullptr; }

int LuaWrapperBase::Delete(lua_State* lua) {
    KX2_ASSERT(lua_isuserdata(lua, -1), "Expected a LuaWrapperBase user data");
    if (!lua_isuserdata(lua, -1)) return 0;
    // Lua owns the user datum's memory, so only the destructor runs here and Lua frees the block
    // itself.
    static_cast<LuaWrapperBase*>(lua_touserdata(lua, -1))->~LuaWrapperBase();
    return 0;
}

std::string LuaWrapperBase::GetTraceback() const {
    const boost::shared_ptr<LuaState> state = GetLuaState();
    return state ? state->GetTraceback() : std::string();
}

void LuaWrapperBase::TakeFront(LuaVar& out) const {
    const boost::shared_ptr<LuaState> state = GetLuaState();
    lua_State* owner = state ? state->GetState() : nullptr;
    if (owner == nullptr) return;
    // The value goes through the interpreter's main stack, where the LuaVar
    // lives, even when the call runs in a coroutine.
    lua_pushvalue(m_CallState, 1);
    // A copy is moved because lua_xmove takes from the top; the original is then removed so the
    // next argument sits at position 1.
    lua_xmove(m_CallState, owner, 1);
    out.ReferenceFromStack();
    lua_remove(m_CallState, 1);
}

void LuaWrapperBase::GetParameter(LuaVar& out) {
    const int count = lua_gettop(m_CallState);
    if (count == 0 && !m_Parameters.empty()) {
        out = m_Parameters.begin()->second.second;
        return;
    }
    KX2_ASSERT(lua_gettop(GetState()) > 0, "Not enough parameters!" + GetTraceback());
    if (count == 0) return;
    TakeFront(out);
    // With index 0 named "x", f{x=5} gives 5, while f{y=1} keeps the table itself, because the
    // lookup here is not positional.
    if (count == 1 && out.IsTable()) {
        LuaVar named(out.GetLua());
        if (LookupParameter(out, named, 0, false)) out = named;
    }
}

void LuaWrapperBase::GetParameters(LuaVar& first, LuaVar& second) {
    const int count = lua_gettop(m_CallState);
    if (count == 0 && m_Parameters.size() >= 2) {
        second = m_Parameters.at(1).second;
        first = m_Parameters.at(0).second;
        return;
    }
    KX2_ASSERT(lua_gettop(GetState()) > 0, "Not enough parameters!" + GetTraceback());
    if (count == 1 && lua_istable(m_CallState, 1)) {
        LuaVar table(first.GetLua());
        TakeFront(table);
        LookupParameter(table, second, 1, true);
        LookupParameter(table, first, 0, true);
        return;
    }
    KX2_ASSERT(lua_gettop(GetState()) >= 2, "Not enough parameters!" + GetTraceback());
    if (count >= 2) {
        // The stack a, b, c becomes b, a, c: second is taken from the front, which leaves a at
        // position 1 for first.
        lua_pushvalue(m_CallState, 2);
        lua_remove(m_CallState, 2);
        lua_insert(m_CallState, 1);
        TakeFront(second);
    }
    if (count >= 1) TakeFront(first);
}

bool LuaWrapperBase::LookupParameter(const LuaVar& table, LuaVar& out, int index,
                                     bool positional) const {
    const auto entry = m_Parameters.find(index);
    if (entry == m_Parameters.end()) {
        if (!positional) return false;
        out = table.QueryVar(index + 1);
        return !out.IsNil();
    }
    // The order of preference is the named key, then (when positional) table[index + 1] because
    // Lua arrays start at 1, then the default, which reports false.
    out = table.QueryVar(entry->second.first);
    if (!out.IsNil()) return true;
    if (positional) out = table.QueryVar(index + 1);
    if (out.IsNil()) {
        out = entry->second.second;
        return false;
    }
    return true;
}

void LuaWrapperBase::CheckObjectParameter(const void* object, int argument,
                                          const char* expected) const {
    if (object != nullptr) return;
    const std::string message = std::string(expected) + " expected";
    luaL_argerror(m_CallState, argument, message.c_str());
}

}  // namespace KX2
