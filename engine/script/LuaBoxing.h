#pragma once

#include <cstddef>
#include <string>
#include <typeinfo>

#include <boost/shared_ptr.hpp>

#include "engine/core/BaseObject.h"
#include "engine/script/LuaHeaders.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

class GameNode;

// Builds the registry metatable "kxr.<Name>" of a boxed class once: the
// parent's fields, the class script's global table kxr.<Name>, then the C
// functions, which win. 0 on success or when it existed, 1 on failure.
int SetupMetatableForClass(lua_State* lua, const char* registryName, const char* parentName,
                           const char* script, const char* luaName, const luaL_Reg* functions);

// Argument n of a Lua C function as the live node its box refers to; raises a
// Lua error for anything else (not a table, no "__cpp", a destroyed node).
GameNode* CheckCppObject(lua_State* lua, int n);

// dynamic_cast<T*>(node), remembered for the node's own class: scripts call
// on nodes of one class again and again, and a cast that compares class names
// costs more than the rest of a call. A class's layout is fixed, so the offset
// found once holds for every node of it. The node's type is a template
// parameter so that typeid waits for GameNode to be complete where it is used.
template <class T, class Node = GameNode>
T* CastNode(Node* node) {
    if (node == nullptr) return nullptr;
    thread_local const std::type_info* lastClass = nullptr;
    thread_local std::ptrdiff_t lastOffset = 0;
    thread_local bool lastFits = false;
    const std::type_info* own = &typeid(*node);
    char* base = reinterpret_cast<char*>(node);
    if (own == lastClass) return lastFits ? reinterpret_cast<T*>(base + lastOffset) : nullptr;
    T* object = dynamic_cast<T*>(node);
    lastClass = own;
    lastFits = object != nullptr;
    lastOffset = object ? reinterpret_cast<char*>(object) - base : 0;
    return object;
}

// As CheckCppObject, and the node must be a T ("not a Sprite" otherwise).
template <class T>
T* CheckCppObjectOf(lua_State* lua, int n) {
    T* object = CastNode<T>(CheckCppObject(lua, n));
    if (object == nullptr) {
        const std::string message = "not a " + ClassNameOf(typeid(T));
        luaL_argerror(lua, n, message.c_str());
    }
    return object;
}

// A shared object a description hands over boxed (a light user data, or a
// table whose "__cpp" is one), found through T::FromBoxPointer. False for a
// value that is no box, and for a box of anything but a live T, which is
// reported; a null box gives true and an empty object.
template <class T>
bool ReadBoxedObject(const LuaVar& value, boost::shared_ptr<T>& object) {
    void* pointer = nullptr;
    if (!value.GetCppPointer(pointer)) return false;
    object = T::FromBoxPointer(pointer);
    const bool usable = pointer == nullptr || object;
    KX2_ASSERT(usable, "not a " + ClassNameOf(typeid(T)));
    return usable;
}

// The live node a Lua value boxes, or null (nil, no box, a destroyed node).
GameNode* UnboxNode(const LuaVar& value);
// The same for the value at `index` of lua's stack, read in place; false when
// only the box's metatable could tell (it has no "__cpp" field of its own).
bool UnboxNodeAt(lua_State* lua, int index, GameNode*& node);

// Pushes the node's box onto the stack of lua (a thread of the box's
// interpreter), or nil for null. A node without a box is reported ("Must
// have LuaState") and pushed as nil.
void PushBox(lua_State* lua, GameNode* node);

// Loads a class script as text with the chunk name "@" + path; precompiled
// chunks are refused. Leaves the chunk or an error message on the stack.
int LoadClassScript(lua_State* lua, const std::string& path);

}  // namespace KX2
