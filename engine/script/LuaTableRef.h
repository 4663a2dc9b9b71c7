#pragma once

#include <string>

#include <boost/function/function_fwd.hpp>

#include "engine/script/LuaVar.h"

namespace KX2 {

class Image;

// One slot of one table, table[key], to read, write, test or call as a
// method; indexing a slot reaches nested slots, creating tables on the way.
class LuaTableRef {
public:
    LuaTableRef(const LuaVar& table, const LuaVar& key);
    LuaTableRef(const LuaTableRef& other) = default;

    lua_State* GetState() const { return m_Table.GetState(); }
    const LuaVar& GetTable() const { return m_Table; }
    const LuaVar& GetKey() const { return m_Key; }

    // Exactly one value ends up on the stack.
    void PushOntoStack() const;

    operator bool() const;
    operator float() const;
    operator std::string() const;
    bool IsNumber() const;
    bool IsString() const;
    bool IsTable() const;
    bool IsFunction() const;
    bool IsCallable() const;
    bool ConvertToBool() const;
    double ConvertToNumber() const;
    std::string GetTypeString() const;
    std::string GetTraceback() const;

    void AssignNil();
    void AssignNewTable();
    // Stores the value on the stack top and pops it.
    void AssignFromStack();
    LuaTableRef& operator=(float value);
    // Plain number literals would otherwise be ambiguous between float and bool.
    LuaTableRef& operator=(double value);
    LuaTableRef& operator=(int value);
    LuaTableRef& operator=(bool value);
    LuaTableRef& operator=(const char* value);
    LuaTableRef& operator=(Image* image);
    LuaTableRef& operator=(const LuaVar& var);
    LuaTableRef& operator=(const LuaTableRef& ref);
    // A new closure calling the function object (engine/script/LuaWrapper.h).
    template <class Signature>
    LuaTableRef& operator=(const boost::function<Signature>& function);
    template <class Signature>
    void PushFunction(const boost::function<Signature>& function);
    template <class Signature>
    void PushFunctionPointer(Signature* function);

    LuaTableRef operator[](const LuaVar& subkey);
    LuaTableRef operator[](int subkey);
    LuaTableRef operator[](const std::string& subkey);
    LuaTableRef operator[](const char* subkey);

    LuaVar Invoke();
    LuaVar Invoke(int argument);
    LuaVar Invoke(const std::string& argument, LuaObject* object);

private:
    LuaVar Read() const;
    LuaVar InvokeWith(int argCount, int base);
    // Calls the value with the table first and what `pushArguments` pushes
    // after it, `argCount` arguments in all.
    template <typename PushArguments>
    LuaVar InvokePushing(int argCount, PushArguments pushArguments);

    LuaVar m_Table;
    LuaVar m_Key;
};

}  // namespace KX2

#include "engine/script/LuaWrapper.h"
