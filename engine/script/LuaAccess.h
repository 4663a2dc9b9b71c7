#pragma once

#include "engine/script/LuaHeaders.h"

namespace KX2 {

// Table access that a script mistake cannot turn into a panic: indexing a
// value that is not a table, or a metamethod that raises an error, outside a
// protected call would end the process. Plain tables take the raw path;
// anything else runs under lua_pcall, and an error is reported and read as
// nil (or as no entry).
namespace LuaAccess {

int AbsIndex(lua_State* state, int index);

// The key on the top is replaced by table[key].
void GetTable(lua_State* state, int table);
// Pushes table[key].
void GetField(lua_State* state, int table, const char* key);
// table[key] = value with the key below the value on the top; pops both.
void SetTable(lua_State* state, int table);
// table[key] = the value on the top; pops it.
void SetField(lua_State* state, int table, const char* key);
// As lua_next, but refuses a value that is not a table and survives an
// invalid key: false means the walk has ended (nothing pushed).
bool Next(lua_State* state, int table);
// Lua equality, "__eq" included.
bool Equal(lua_State* state, int first, int second);

}  // namespace LuaAccess

}  // namespace KX2
