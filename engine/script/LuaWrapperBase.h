#pragma once

#include <map>
#include <string>
#include <utility>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/script/LuaHeaders.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

class LuaState;

// An engine function object living in a full user datum, reached by Lua
// through a C closure whose one upvalue is that user datum. The collector
// destroys it with the closure.
class LuaWrapperBase {
public:
    explicit LuaWrapperBase(const boost::shared_ptr<LuaState>& lua) : m_Lua(lua), m_LuaState(lua.get()) {}
    virtual ~LuaWrapperBase() = default;
    LuaWrapperBase(const LuaWrapperBase&) = delete;
    LuaWrapperBase& operator=(const LuaWrapperBase&) = delete;

    // Takes the parameters, calls, pushes the results; the result count.
    virtual int Invoke() = 0;

    // The C function of every closure, and the "__gc" of every wrapper.
    static int DoCall(lua_State* lua);
    static int Delete(lua_State* lua);

    boost::shared_ptr<LuaState> GetLuaState() const { return m_Lua.lock(); }
    // Checked on every call: without taking a reference to the state.
    bool HasLiveState() const;
    // The thread running the current call.
    lua_State* GetState() const { return m_CallState; }
    std::string GetTraceback() const;

    // Parameters are taken off the front of the stack, so the next one moves
    // to position 1. One table argument stands for the whole list.
    void GetParameter(LuaVar& out);
    void GetParameters(LuaVar& first, LuaVar& second);
    bool LookupParameter(const LuaVar& table, LuaVar& out, int index, bool positional) const;

    // Whether the next parameter is the value at stack position 1 as it
    // stands: there is one, and no named parameters could stand for it.
    bool FrontInPlace() const { return m_Parameters.empty() && lua_gettop(m_CallState) >= 1; }

    // Raises a Lua argument error for a null object parameter, so a bound
    // member is never called on null.
    void CheckObjectParameter(const void* object, int argument, const char* expected) const;

protected:
    // Takes the value at stack position 1 of the call into out.
    void TakeFront(LuaVar& out) const;

    std::map<int, std::pair<std::string, LuaVar>> m_Parameters;
    boost::weak_ptr<LuaState> m_Lua;
    LuaState* m_LuaState;  // read only while m_Lua has not expired
    lua_State* m_CallState = nullptr;
};

}  // namespace KX2
