/*
 * Implements table slots. Each LuaTableRef keeps the table and the key as LuaVars and reaches the
 * slot again on every access, by pushing the table and the key and indexing through LuaAccess, so
 * a read always sees the current value. Reads go through Read, which copies the slot into a
 * LuaVar; writes push the new value and hand it to AssignFromStack. Indexing a slot that holds nil
 * first stores a new table there. Invoke calls the slot's value as a method, with the table as its
 * first argument.
 */
#include "engine/script/LuaTableRef.h"

#include "engine/core/Assert.h"
#include "engine/script/LuaAccess.h"
#include "engine/script/LuaHeaders.h"
#include "engine/script/LuaObject.h"
#include "engine/script/LuaStackGuard.h"
#include "engine/script/LuaState.h"

namespace KX2 {

LuaTableRef::LuaTableRef(const LuaVar& table, const LuaVar& key) : m_Table(table), m_Key(key) {
    // The table must already be a table; the non-const operator[] of LuaVar and of LuaTableRef
    // creates one before building a ref.
    KX2_ASSERT(table.IsTable(), "");
}

void LuaTableRef::PushOntoStack() const {
    lua_State* state = GetState();
    if (state == nullptr) return;
    m_Table.PushOntoStack();
    m_Key.PushOntoStack();
    // Replaces the key with table[key] and then removes the table beneath it, so the stack grows
    // by exactly one value.
    LuaAccess::GetTable(state, -2);
    lua_remove(state, -2);
}

// A fresh registry reference to the slot's current value; every accessor below reads the slot once
// through it.
LuaVar LuaTableRef::Read() const { return LuaVar(*this); }

LuaTableRef::operator bool() const { return static_cast<bool>(Read()); }
LuaTableRef::operator float() const { return static_cast<float>(static_cast<double>(Read())); }
LuaTableRef::operator std::string() const { return static_cast<std::string>(Read()); }
bool LuaTableRef::IsNumber() const { return Read().IsNumber(); }
bool LuaTableRef::IsString() const { return Read().IsString(); }
bool LuaTableRef::IsTable() const { return Read().IsTable(); }
bool LuaTableRef::IsFunction() const { return Read().IsFunction(); }
bool LuaTableRef::IsCallable() const { return Read().IsCallable(); }
bool LuaTableRef::ConvertToBool() const { return Read().ConvertToBool(); }
double LuaTableRef::ConvertToNumber() const { return Read().ConvertToNumber(); }
std::string LuaTableRef::GetTypeString() const { return Read().GetTypeString(); }
std::string LuaTableRef::GetTraceback() const { return m_Table.GetTraceback(); }

void LuaTableRef::AssignFromStack() {
    lua_State* state = GetState();
    if (state == nullptr) return;
    // value is the index of the value to store. With the value at 5, the table goes to 6, the key
    // to 7 and a copy of the value to 8; SetTable at -3 stores table[key] and pops 7 and 8.
    int value = lua_gettop(state);
    m_Table.PushOntoStack();
    m_Key.PushOntoStack();
    lua_pushvalue(state, value);
    LuaAccess::SetTable(state, -3);
    // Removes the table and the original value, so the stack is as it was before the caller pushed
    // the value.
    lua_settop(state, value - 1);
}

void LuaTableRef::AssignNil() {
    if (GetState() == nullptr) return;
    lua_pushnil(GetState());
    AssignFromStack();
}

void LuaTableRef::AssignNewTable() {
    if (GetState() == nullptr) return;
    lua_newtable(GetState());
    AssignFromStack();
}

LuaTableRef& LuaTableRef::operator=(float value) { return *this = static_cast<double>(value); }

LuaTableRef& LuaTableRef::operator=(int value) { return *this = static_cast<double>(value); }

LuaTableRef& LuaTableRef::operator=(double value) {
    if (GetState() == nullptr) return *this;
    lua_pushnumber(GetState(), value);
    AssignFromStack();
    return *this;
}

LuaTableRef& LuaTableRef::operator=(bool value) {
    if (GetState() == nullptr) return *this;
    lua_pushboolean(GetState(), value);
    AssignFromStack();
    return *this;
}

LuaTableRef& LuaTableRef::operator=(const char* value) {
    if (GetState() == nullptr) return *this;
    if (value == nullptr) {
        lua_pushnil(GetState());
    } else {
        lua_pushstring(GetState(), value);
    }
    AssignFromStack();
    return *this;
}

LuaTableRef& LuaTableRef::operator=(Image* image) {
    if (GetState() == nullptr) return *this;
    if (image == nullptr) {
        lua_pushnil(GetState());
    } else {
        // The pointer is stored as light userdata, which Lua neither owns nor tracks.
        lua_pushlightuserdata(GetState(), image);
    }
    AssignFromStack();
    return *this;
}

LuaTableRef& LuaTableRef::operator=(const LuaVar& var) {
    KX2_ASSERT(GetState() == var.GetState(), "Must be the same lua states");
    if (GetState() == nullptr) return *this;
    // A value of another interpreter cannot be pushed onto this one.
    if (var.GetState() == GetState()) {
        var.PushOntoStack();
    } else {
        lua_pushnil(GetState());
    }
    AssignFromStack();
    return *this;
}

LuaTableRef& LuaTableRef::operator=(const LuaTableRef& ref) {
    if (this == &ref) return *this;
    KX2_ASSERT(GetState() == ref.GetState(), "Must be the same lua states");
    // The other slot is read into a LuaVar first, so a = b stores b's current value, not a link to
    // b's slot.
    return *this = LuaVar(ref);
}

LuaTableRef LuaTableRef::operator[](const LuaVar& subkey) {
    lua_State* state = GetState();
    KX2_ASSERT(state, "Must have LuaState");
    LuaVar inner(*this);
    // A nil slot gets a new table and is read again, so the returned ref indexes that new table. A
    // slot holding any other non-table value reaches LuaTableRef's constructor as it is and trips
    // its assertion.
    if (state != nullptr && inner.IsNil()) {
        AssignNewTable();
        inner = LuaVar(*this);
    }
    return LuaTableRef(inner, subkey);
}

// Integer and string keys become LuaVars of the table's interpreter.
LuaTableRef LuaTableRef::operator[](int subkey) { return (*this)[m_Table.MakeValue(subkey)]; }
LuaTableRef LuaTableRef::operator[](const std::string& subkey) { return (*this)[m_Table.MakeValue(subkey)]; }
LuaTableRef LuaTableRef::operator[](const char* subkey) { return (*this)[m_Table.MakeValue(subkey)]; }

LuaVar LuaTableRef::InvokeWith(int argCount, int base) {
    LuaVar callee(*this);
    // The result starts as a nil of the same interpreter. CallAndReturn replaces it with the one
    // return value, with a table of several, or with nil on failure.
    LuaVar result = m_Table.GetNilRef();
    callee.CallAndReturn(result, argCount, base);
    return result;
}

template <typename PushArguments>
LuaVar LuaTableRef::InvokePushing(int argCount, PushArguments pushArguments) {
    lua_State* state = GetState();
    if (state == nullptr) return m_Table.GetNilRef();
    // base is the stack top before the callee is pushed, so everything above it after the call
    // counts as return values.
    int base = lua_gettop(state);
    LuaStackGuard guard(m_Table.GetLua());
    PushOntoStack();
    KX2_ASSERT(lua_isfunction(GetState(), -1) || lua_istable(GetState(), -1),
               "This is not a function or a table, it's a " + GetTypeString() + GetTraceback());
    // The table goes in as the first argument, as a colon call t:f(...) would pass it, and
    // argCount includes it.
    m_Table.PushOntoStack();
    pushArguments(state);
    return InvokeWith(argCount, base);
}

LuaVar LuaTableRef::Invoke() {
    // argCount 1: the table is the only argument.
    return InvokePushing(1, [](lua_State*) {});
}

LuaVar LuaTableRef::Invoke(int argument) {
    return InvokePushing(2, [argument](lua_State* state) { lua_pushinteger(state, argument); });
}

LuaVar LuaTableRef::Invoke(const std::string& argument, LuaObject* object) {
    return InvokePushing(3, [&argument, object](lua_State* state) {
        lua_pushlstring(state, argument.data(), argument.size());
        const LuaVar* table = object != nullptr ? &object->GetLuaObject() : nullptr;
        // An object bound to another interpreter, or no object, is passed as nil, so the argument
        // count stays 3.
        if (table != nullptr && table->GetState() == state) {
            table->PushOntoStack();
        } else {
            lua_pushnil(state);
        }
    });
}

}  // namespace KX2
