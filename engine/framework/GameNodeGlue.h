#pragma once

#include "engine/script/LuaHeaders.h"

namespace KX2 {

// The Lua methods of the class kxr.GameNode. Argument 1 is always the
// node's box.
int glue_tostring(lua_State* lua);
int glue_becomeChildOf(lua_State* lua);
int glue_bringToFront(lua_State* lua);
int glue_cancelAnimations(lua_State* lua);
int glue_child(lua_State* lua);
int glue_doOften(lua_State* lua);
int glue_isVisible(lua_State* lua);
int glue_moveBehind(lua_State* lua);
int glue_moveInFrontOf(lua_State* lua);
int glue_parent(lua_State* lua);
int glue_parentX(lua_State* lua);
int glue_parentY(lua_State* lua);
int glue_removeFromParent(lua_State* lua);
int glue_setName(lua_State* lua);
int glue_setSuspended(lua_State* lua);
int glue_setVisible(lua_State* lua);
int glue_setX(lua_State* lua);
int glue_setY(lua_State* lua);
int glue_suspended(lua_State* lua);
int glue_x(lua_State* lua);
int glue_y(lua_State* lua);
int glue_name(lua_State* lua);

// The method table registered into "kxr.GameNode", null-terminated.
extern const luaL_Reg kGameNodeMethods[];

}  // namespace KX2
