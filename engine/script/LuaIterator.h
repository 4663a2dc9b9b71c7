#pragma once

#include "engine/core/Assert.h"
#include "engine/script/LuaAccess.h"
#include "engine/script/LuaHeaders.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

// Walks the entries of a table in the interpreter's `next` order, from
// LuaVar::Begin until it equals LuaVar::End. Existing fields may change
// during the walk; adding fields is not supported (as with `next`).
template <class T>
class LuaIterator {
public:
    explicit LuaIterator(const T& table) : m_Table(table), m_Key(table.GetNilRef()), m_Value(table.GetNilRef()) {
        KX2_ASSERT(table.IsNil() || table.IsTable(), "Reference must be a table");
        if (!m_Table.IsTable()) {
            m_Table.SetNil();
            return;
        }
        ++*this;
    }

    LuaIterator& operator++() {
        lua_State* state = m_Table.GetState();
        if (state == nullptr || m_Table.IsNil()) return *this;
        m_Table.PushOntoStack();
        m_Key.PushOntoStack();
        if (LuaAccess::Next(state, -2)) {
            m_Value.ReferenceFromStack();
            m_Key.ReferenceFromStack();
        } else {
            m_Table.SetNil();
            m_Key.SetNil();
            m_Value.SetNil();
        }
        lua_pop(state, 1);
        return *this;
    }

    bool operator==(const LuaIterator& iterator) const {
        KX2_ASSERT(m_Table.GetLua() == iterator.m_Table.GetLua(), "Must be the same lua states");
        if (m_Table.IsNil() || iterator.m_Table.IsNil()) {
            return m_Table.IsNil() && iterator.m_Table.IsNil();
        }
        return m_Table == iterator.m_Table && m_Key == iterator.m_Key;
    }
    bool operator!=(const LuaIterator& iterator) const { return !(*this == iterator); }

    T GetValue() const { return m_Value; }
    T GetKey() const { return m_Key; }

private:
    T m_Table;
    T m_Key;
    T m_Value;
};

}  // namespace KX2
