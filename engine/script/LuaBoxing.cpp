/*
 * Ties game nodes to their Lua boxes. A box is a table whose "__cpp" field holds a light user data
 * that GameNode::FromBoxPointer turns back into a live node, and a node keeps its box as a
 * registry reference. SetupMetatableForClass fills a registry metatable in three layers, each
 * overwriting the one before: the parent metatable's fields, the fields of the table the class
 * script leaves at kxr.<luaName>, then the C functions. The class table then takes that metatable
 * as well.
 */
#include "engine/script/LuaBoxing.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/core/StringHelpers.h"
#include "engine/framework/GameNode.h"
#include "engine/script/LuaAccess.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

namespace {

// Copies every field of the table at source into the table at target.
void CopyFields(lua_State* lua, int source, int target) {
    lua_pushnil(lua);
    while (LuaAccess::Next(lua, source)) {
        lua_pushvalue(lua, -2);
        // [key, value, key] becomes [key, key, value]; rawset pops the copy and the value and
        // leaves the key for the next step. A source that is not a table, such as a parent never
        // registered and read as nil, copies nothing.
        lua_insert(lua, -2);
        lua_rawset(lua, target);
    }
}

// Registry and threads: two states share one interpreter exactly when they
// share the registry.
bool SameInterpreter(lua_State* a, lua_State* b) {
    if (a == b) return true;
    return lua_topointer(a, LUA_REGISTRYINDEX) == lua_topointer(b, LUA_REGISTRYINDEX);
}

}  // namespace

int LoadClassScript(lua_State* lua, const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        lua_pushstring(lua, FormatString("cannot open %s: %s", path.c_str(), std::strerror(errno)).c_str());
        return LUA_ERRFILE;
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return LoadLuaChunk(lua, text, "@" + path, path);
}

int SetupMetatableForClass(lua_State* lua, const char* registryName, const char* parentName,
                           const char* script, const char* luaName, const luaL_Reg* functions) {
    KX2_ASSERT(lua != 0, "");
    if (lua == nullptr) return 1;
    const int base = lua_gettop(lua);
    luaL_getmetatable(lua, registryName);
    const bool exists = !lua_isnil(lua, -1);
    lua_settop(lua, base);
    // A class set up once is left as it is; either way the stack is back at base.
    if (exists) return 0;

    luaL_newmetatable(lua, registryName);
    const int metatable = lua_gettop(lua);
    if (parentName != nullptr) {
        luaL_getmetatable(lua, parentName);
        // Copied first so that every later layer overrides the parent's entries.
        CopyFields(lua, lua_gettop(lua), metatable);
        lua_settop(lua, metatable);
    }
    if (script != nullptr) {
        int error = LoadClassScript(lua, script);
        if (error == 0) {
            const LuaState::ScriptCall call;
            // The script runs with no arguments and its results are dropped; what counts is the
            // kxr.<luaName> table it leaves behind.
            error = lua_pcall(lua, 0, 0, 0);
        }
        if (error != 0) {
            const char* text = lua_tostring(lua, -1);
            const std::string message = text != nullptr ? text : "";
            KX2_ASSERT(error == 0, "");
            if (Log* log = Log::GetGlobal()) {
                log->WriteAt(__FILE__, "KX2::SetupMetatableForClass", __LINE__, LOG_ERROR, "%s",
                             ("setupMetatableForClass:" + message).c_str());
            }
            Platform::KXMessageBox(message, "setupMetatableForClass", nullptr);
            lua_settop(lua, base);
            return 1;
        }
    }
    LuaAccess::GetField(lua, LUA_GLOBALSINDEX, "kxr");
    // Protected reads: a missing or non-table "kxr" is reported and reads as nil, which the check
    // below catches.
    LuaAccess::GetField(lua, -1, luaName);
    const int classTable = lua_gettop(lua);
    if (lua_isnil(lua, classTable)) {
        KX2_ERROR(std::string("Class metatable not found: ") + luaName);
        lua_settop(lua, base);
        return 1;
    }
    CopyFields(lua, classTable, metatable);
    lua_pushvalue(lua, metatable);
    // Instances that carry this metatable find their methods and fields in the metatable itself.
    lua_setfield(lua, metatable, "__index");
    lua_pushvalue(lua, metatable);
    // With no library name, luaL_register puts the functions into the table on the top, which is
    // the metatable copy, overwriting any script fields of the same name.
    luaL_register(lua, nullptr, functions);
    lua_settop(lua, classTable);
    if (lua_istable(lua, classTable)) {
        lua_pushvalue(lua, metatable);
        // kxr.<luaName> then falls back to the C functions and the parent's fields as well.
        lua_setmetatable(lua, classTable);
    }
    lua_settop(lua, base);
    return 0;
}

GameNode* CheckCppObject(lua_State* lua, int n) {
    // luaL_typerror raises a Lua error and does not return; luaL_argerror below does the same.
    if (!lua_istable(lua, n)) luaL_typerror(lua, n, "table");
    // Not raw: a "__cpp" reached through "__index" counts here, unlike in UnboxNodeAt. A field
    // that is not user data gives a null pointer.
    lua_getfield(lua, n, "__cpp");
    const void* pointer = lua_touserdata(lua, -1);
    lua_pop(lua, 1);
    GameNode* node = GameNode::FromBoxPointer(pointer);
    if (node == nullptr) luaL_argerror(lua, n, "not a C++ object");
    return node;
}

GameNode* UnboxNode(const LuaVar& value) {
    void* pointer = nullptr;
    if (!value.IsTable() || !value.GetCppPointer(pointer)) return nullptr;
    return GameNode::FromBoxPointer(pointer);
}

bool UnboxNodeAt(lua_State* lua, int index, GameNode*& node) {
    node = nullptr;
    // A value that is not a table is answered at once as no node.
    if (!lua_istable(lua, index)) return true;
    lua_pushliteral(lua, "__cpp");
    // The read is raw, so no metamethod runs and nothing can raise.
    lua_rawget(lua, index);
    const int type = lua_type(lua, -1);
    const void* pointer = type == LUA_TLIGHTUSERDATA ? lua_touserdata(lua, -1) : nullptr;
    lua_pop(lua, 1);
    if (type == LUA_TNIL) return false;
    // An own field that is not a light user data gives true with a null node.
    node = pointer ? GameNode::FromBoxPointer(pointer) : nullptr;
    return true;
}

void PushBox(lua_State* lua, GameNode* node) {
    if (node == nullptr) {
        lua_pushnil(lua);
        return;
    }
    const LuaVar& box = node->GetLuaObject();
    lua_State* owner = box.GetState();
    KX2_ASSERT(owner, "Must have LuaState");
    // Negative references such as LUA_NOREF and LUA_REFNIL point at no registry entry, and a
    // reference is only valid in its own interpreter's registry.
    if (owner == nullptr || box.GetRef() < 0 || !SameInterpreter(lua, owner)) {
        lua_pushnil(lua);
        return;
    }
    // Every thread of that interpreter reads the same registry, so the reference also holds from
    // lua.
    lua_rawgeti(lua, LUA_REGISTRYINDEX, box.GetRef());
}

}  // namespace KX2
