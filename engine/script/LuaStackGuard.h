#pragma once

#include <boost/shared_ptr.hpp>

namespace KX2 {

class LuaState;

// Pops the interpreter's stack back to the height it had when the guard was
// made, so an early return cannot leave values behind.
class LuaStackGuard {
public:
    explicit LuaStackGuard(const boost::shared_ptr<LuaState>& lua);
    ~LuaStackGuard();
    LuaStackGuard(const LuaStackGuard&) = delete;
    LuaStackGuard& operator=(const LuaStackGuard&) = delete;

    int GetStackDelta() const;

private:
    boost::shared_ptr<LuaState> m_Lua;
    int m_StackSize = 0;
    int m_Unwinding = 0;
};

}  // namespace KX2
