#pragma once

#include <climits>
#include <string>

#include "engine/script/LuaHeaders.h"

namespace KX2 {

class LuaVar;

// Reads the fields of the action table of one animation step, which sits
// on the top of the stack while the step is parsed. Numbers use Lua's own
// conversion: anything but a number or a numeric string reads as 0.
class AnimationAction {
public:
    explicit AnimationAction(lua_State* lua) : m_Lua(lua), m_Table(lua_gettop(lua)) {}

    lua_State* GetState() const { return m_Lua; }
    int GetTable() const { return m_Table; }
    // The Lua type of the field (LUA_TNIL when absent).
    int Type(const char* key) const;
    bool Has(const char* key) const { return Type(key) != LUA_TNIL; }
    double Number(const char* key) const;
    int Integer(const char* key) const { return ToInteger(Number(key)); }
    bool IsTrue(const char* key) const;
    // The field's text for strings and numbers; empty otherwise.
    std::string Text(const char* key) const;
    // The index of the field's text in the null-ended list, or the default
    // when absent; any other value raises the Lua error "invalid option".
    int Option(const char* key, const char* const* names, int defaultIndex) const;
    // Pushes the field (the caller pops it).
    void Push(const char* key) const;
    LuaVar Field(const char* key) const;

    // Truncated towards 0 and kept inside the int range.
    static int ToInteger(double value) {
        if (!(value == value)) return 0;
        if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
        if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
        return static_cast<int>(value);
    }

private:
    lua_State* m_Lua;
    int m_Table;
};

// The Lua methods of the sprite class that build animations from actions.
namespace SpriteAnimationLua {

int AddSequentialAnimation(lua_State* lua);
int BeginAnimation(lua_State* lua);
int BeginSimultaneousAnimation(lua_State* lua);
int EndSimultaneousAnimation(lua_State* lua);

}  // namespace SpriteAnimationLua

}  // namespace KX2
