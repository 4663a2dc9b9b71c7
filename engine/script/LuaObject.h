#pragma once

namespace KX2 {

class LuaVar;

// An engine object that has a Lua table of its own (game nodes and
// everything derived from them).
class LuaObject {
public:
    virtual ~LuaObject() = default;
    virtual LuaVar& GetLuaObject() = 0;
};

}  // namespace KX2
