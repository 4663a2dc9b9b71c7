/*
 * Gives table reads, writes, iteration and equality that go raw on plain tables and otherwise run
 * the operation as a small C function under lua_pcall. CallWithTable slides that function and the
 * table beneath the arguments already pushed, so inside the call the table is always index 1.
 * Indexes are made absolute first so that those pushes do not shift them. A failed call leaves the
 * stack as success would, with nil or false in place of the result.
 */
#include "engine/script/LuaAccess.h"

#include <cmath>
#include <string>

#include "engine/core/Assert.h"
#include "engine/core/StringHelpers.h"
#include "engine/script/LuaState.h"

namespace KX2 {

namespace LuaAccess {

namespace {

int ProtectedGetTable(lua_State* state) {
    // Inside the protected call the stack is [table, key]; gettable replaces the key, possibly
    // through "__index".
    lua_gettable(state, 1);
    return 1;
}

int ProtectedSetTable(lua_State* state) {
    lua_settable(state, 1);
    return 0;
}

int ProtectedNext(lua_State* state) { return lua_next(state, 1) != 0 ? 2 : 0; }

int ProtectedEqual(lua_State* state) {
    lua_pushboolean(state, lua_equal(state, 1, 2));
    return 1;
}

// A table without a metatable can only answer raw.
bool IsPlainTable(lua_State* state, int index) {
    if (lua_type(state, index) != LUA_TTABLE) return false;
    if (lua_getmetatable(state, index) == 0) return true;
    // getmetatable pushed the metatable, which was only needed as a yes or no.
    lua_pop(state, 1);
    return false;
}

// Runs function with the table and the `argCount` values on the top, which
// it consumes; gives false after reporting an error (the stack then holds
// nothing of the call).
bool CallWithTable(lua_State* state, lua_CFunction function, int table, int argCount,
                   int results) {
    lua_pushcfunction(state, function);
    // For one argument, [key, f] becomes [f, key]; the table is then pushed and slid under the
    // key, giving [f, table, key].
    lua_insert(state, -argCount - 1);
    lua_pushvalue(state, table);
    lua_insert(state, -argCount - 1);
    const LuaState::ScriptCall call;
    if (lua_pcall(state, argCount + 1, results, 0) == 0) return true;
    const char* text = lua_tostring(state, -1);
    // An error raised by a stop request is expected and is not reported.
    if (!LuaState::IsStopRequested(state)) KX2_ERROR(FormatString("Lua access failed: %s", text != nullptr ? text : ""));
    lua_pop(state, 1);
    return false;
}

}  // namespace

int AbsIndex(lua_State* state, int index) {
    // Pseudo-indexes such as the registry, the globals and upvalues lie at or below
    // LUA_REGISTRYINDEX and stay as they are; with 5 values on the stack, -1 becomes 5.
    if (index > 0 || index <= LUA_REGISTRYINDEX) return index;
    return lua_gettop(state) + index + 1;
}

void GetTable(lua_State* state, int table) {
    table = AbsIndex(state, table);
    if (IsPlainTable(state, table)) {
        lua_rawget(state, table);
        return;
    }
    // The failed call consumed the key, so nil takes its place just as a result would.
    if (!CallWithTable(state, ProtectedGetTable, table, 1, 1)) lua_pushnil(state);
}

void GetField(lua_State* state, int table, const char* key) {
    table = AbsIndex(state, table);
    lua_pushstring(state, key);
    GetTable(state, table);
}

void SetTable(lua_State* state, int table) {
    table = AbsIndex(state, table);
    // rawset raises errors of its own for these keys.
    bool validKey = !lua_isnil(state, -2) &&
                    !(lua_type(state, -2) == LUA_TNUMBER && std::isnan(lua_tonumber(state, -2)));
    if (validKey && IsPlainTable(state, table)) {
        lua_rawset(state, table);
        return;
    }
    CallWithTable(state, ProtectedSetTable, table, 2, 0);
}

void SetField(lua_State* state, int table, const char* key) {
    table = AbsIndex(state, table);
    lua_pushstring(state, key);
    // Moves the key under the value, giving the [key, value] order SetTable expects.
    lua_insert(state, -2);
    SetTable(state, table);
}

bool Next(lua_State* state, int table) {
    table = AbsIndex(state, table);
    if (lua_type(state, table) != LUA_TTABLE) {
        // Pops the key, so a caller's loop ends with the stack as lua_next would leave it.
        lua_pop(state, 1);
        return false;
    }
    // The height below the key: with the key at 4, base is 3, and a found entry leaves key and
    // value at 4 and 5.
    int base = lua_gettop(state) - 1;
    if (!CallWithTable(state, ProtectedNext, table, 1, LUA_MULTRET)) return false;
    return lua_gettop(state) - base == 2;
}

bool Equal(lua_State* state, int first, int second) {
    first = AbsIndex(state, first);
    second = AbsIndex(state, second);
    if (lua_rawequal(state, first, second)) return true;
    int type = lua_type(state, first);
    // "__eq" is only consulted between two tables or two full user data, so any other pair that is
    // not raw equal differs.
    if (type != lua_type(state, second) || (type != LUA_TTABLE && type != LUA_TUSERDATA)) {
        return false;
    }
    // The second value is the one argument; inside the call, first is index 1 and second is index
    // 2.
    lua_pushvalue(state, second);
    if (!CallWithTable(state, ProtectedEqual, first, 1, 1)) return false;
    bool equal = lua_toboolean(state, -1) != 0;
    lua_pop(state, 1);
    return equal;
}

}  // namespace LuaAccess

}  // namespace KX2
