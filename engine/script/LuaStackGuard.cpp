#include "engine/script/LuaStackGuard.h"

#include <exception>

#include "engine/core/Assert.h"
#include "engine/script/LuaHeaders.h"
#include "engine/script/LuaState.h"

namespace KX2 {

LuaStackGuard::LuaStackGuard(const boost::shared_ptr<LuaState>& lua)
    : m_Lua(lua ? lua : LuaState::NoInterpreter()), m_Unwinding(std::uncaught_exceptions()) {
    KX2_ASSERT(m_Lua->GetState(), "");
    if (m_Lua->GetState() == nullptr) return;
    m_StackSize = lua_gettop(m_Lua->GetState());
    KX2_ASSERT(m_StackSize >= 0, "Stack size must be 0 or more");
}

LuaStackGuard::~LuaStackGuard() {
    lua_State* state = m_Lua->GetState();
    if (state == nullptr) return;
    // A Lua error passing through: the protected call that catches it resets
    // the stack itself, and popping now would drop the error object.
    if (std::uncaught_exceptions() > m_Unwinding) return;
    // A stack that fell below the mark was popped by someone else; pushing
    // filler back would only hide that fault.
    int delta = GetStackDelta();
    KX2_ASSERT(delta >= 0, "The stack fell below its guarded height");
    if (delta > 0) lua_pop(state, delta);
}

int LuaStackGuard::GetStackDelta() const {
    lua_State* state = m_Lua->GetState();
    if (state == nullptr) return 0;
    int stackSize = lua_gettop(state);
    KX2_ASSERT(stackSize >= 0, "Stack size must be 0 or more");
    return stackSize - m_StackSize;
}

}  // namespace KX2
