/*
 * Binds C++ functions into Lua as callable closures. PushFunction picks a wrapper class for the
 * signature through LuaWrapperFor, builds it in place inside a Lua userdata whose `__gc` runs
 * LuaWrapperBase::Delete, and pushes a C closure of LuaWrapperBase::DoCall holding that userdata
 * as its one upvalue. Each wrapper's Invoke takes its parameters off the stack, converts them
 * through LuaParameter, calls the stored function, pushes any result with PushLuaResult and
 * returns the number of results. LuaWrapperFor covers void signatures of up to two parameters and
 * returning signatures of up to one.
 */
#pragma once

#include <new>
#include <string>
#include <type_traits>
#include <typeinfo>

#include <boost/function.hpp>

#include "engine/core/BaseObject.h"
#include "engine/core/UTF8String.h"
#include "engine/script/LuaBoxing.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaWrapperBase.h"

namespace KX2 {

// How a parameter taken off the stack becomes an argument of the bound
// function.
template <class T>
struct LuaParameter;

template <>
struct LuaParameter<const std::string&> {
    // Value is the owned type the converted argument is held in while the bound function runs.
    typedef std::string Value;
    static Value Convert(LuaWrapperBase&, const LuaVar& value, int) {
        return static_cast<std::string>(value);
    }
};

template <>
struct LuaParameter<const UTF8String&> {
    typedef UTF8String Value;
    static Value Convert(LuaWrapperBase&, const LuaVar& value, int) {
        return static_cast<UTF8String>(value);
    }
};

template <>
struct LuaParameter<const LuaVar&> {
    typedef LuaVar Value;
    // Hands back the caller's LuaVar itself, so it must outlive the call; in LuaWrapper1 and
    // LuaWrapperRet1 it is the local `parameter` of WithFirstParameter.
    static const LuaVar& Convert(LuaWrapperBase&, const LuaVar& value, int) { return value; }
};

// Boxed engine objects: a nil, a destroyed object or one of another class
// raises a Lua argument error before anything is called.
template <class T>
struct LuaParameter<T*> {
    typedef T* Value;
    static T* Convert(LuaWrapperBase& wrapper, const LuaVar& value, int argument) {
        return Check(wrapper, UnboxNode(value), argument);
    }
    // In place at `index` of the call's stack, with no LuaVar made; false when
    // that cannot tell and Convert must.
    static bool FromStack(LuaWrapperBase& wrapper, int index, int argument, T*& out) {
        GameNode* node = nullptr;
        // When UnboxNodeAt cannot tell, `out` is left as it was and the false return sends
        // WithFirstParameter to the Convert path.
        if (!UnboxNodeAt(wrapper.GetState(), index, node)) return false;
        out = Check(wrapper, node, argument);
        return true;
    }
    static T* Check(LuaWrapperBase& wrapper, GameNode* node, int argument) {
        // The first check rejects a missing node under the name "object"; the second reports the
        // expected class name when the node exists but CastNode gives null, as for a node of an
        // unrelated class.
        wrapper.CheckObjectParameter(node, argument, "object");
        T* object = CastNode<T>(node);
        if (object == nullptr) {
            const std::string expected = ClassNameOf(typeid(T));
            wrapper.CheckObjectParameter(nullptr, argument, expected.c_str());
        }
        return object;
    }
};

// Calls `call` with the first parameter: a boxed object read in place at the
// front of the stack when it can be, else taken off the stack as a LuaVar and
// converted; the same checks either way.
template <class A, class Call>
int WithFirstParameter(LuaWrapperBase& wrapper, Call call) {
    // Compile-time branch, so FromStack, which only the pointer specialization has, is never
    // instantiated for string or LuaVar parameters.
    if constexpr (std::is_pointer<A>::value) {
        A object = nullptr;
        // Argument 1 is read at stack index 1, and only when FrontInPlace allows it.
        if (wrapper.FrontInPlace() && LuaParameter<A>::FromStack(wrapper, 1, 1, object)) return call(object);
    }
    // Starts as nil in this state; GetParameter fills it from the stack.
    LuaVar parameter(wrapper.GetLuaState());
    wrapper.GetParameter(parameter);
    return call(LuaParameter<A>::Convert(wrapper, parameter, 1));
}

inline void PushLuaResult(lua_State* lua, bool value) { lua_pushboolean(lua, value ? 1 : 0); }

inline void PushLuaResult(lua_State* lua, const std::string& value) {
    lua_pushstring(lua, value.c_str());
}

// Nodes as their boxes, other objects as light user data.
template <class T>
void PushLuaResult(lua_State* lua, T* object) {
    // A null object becomes nil, not an empty box.
    if (object == nullptr) {
        lua_pushnil(lua);
    } else if constexpr (std::is_base_of<GameNode, T>::value) {
        PushBox(lua, object);
    } else {
        // Light user data carries no type and no lifetime, so Lua does not keep this object alive.
        lua_pushlightuserdata(lua, const_cast<void*>(static_cast<const void*>(object)));
    }
}

class LuaWrapper : public LuaWrapperBase {
public:
    LuaWrapper(const boost::shared_ptr<LuaState>& lua, const boost::function<void()>& function)
        : LuaWrapperBase(lua), m_Function(function) {}
    int Invoke() override {
        m_Function();
        return 0;
    }

private:
    boost::function<void()> m_Function;
};

template <class A>
class LuaWrapper1 : public LuaWrapperBase {
public:
    LuaWrapper1(const boost::shared_ptr<LuaState>& lua, const boost::function<void(A)>& function)
        : LuaWrapperBase(lua), m_Function(function) {}
    int Invoke() override {
        // The generic lambda accepts the argument from either path of WithFirstParameter.
        return WithFirstParameter<A>(*this, [this](auto&& a) {
            m_Function(a);
            return 0;
        });
    }

private:
    boost::function<void(A)> m_Function;
};

template <class A, class B>
class LuaWrapper2 : public LuaWrapperBase {
public:
    LuaWrapper2(const boost::shared_ptr<LuaState>& lua, const boost::function<void(A, B)>& function)
        : LuaWrapperBase(lua), m_Function(function) {}
    int Invoke() override {
        LuaVar first(GetLuaState());
        LuaVar second(GetLuaState());
        GetParameters(first, second);
        // Converting the first parameter into a named local before the call fixes the order:
        // argument 1 is checked and reported before argument 2, which the unspecified order of
        // function arguments would not guarantee.
        typename LuaParameter<A>::Value a = LuaParameter<A>::Convert(*this, first, 1);
        m_Function(a, LuaParameter<B>::Convert(*this, second, 2));
        return 0;
    }

private:
    boost::function<void(A, B)> m_Function;
};

template <class R>
class LuaWrapperRet : public LuaWrapperBase {
public:
    LuaWrapperRet(const boost::shared_ptr<LuaState>& lua, const boost::function<R()>& function)
        : LuaWrapperBase(lua), m_Function(function) {}
    int Invoke() override {
        PushLuaResult(GetState(), m_Function());
        // One result is left on the stack for Lua.
        return 1;
    }

private:
    boost::function<R()> m_Function;
};

template <class R, class A>
class LuaWrapperRet1 : public LuaWrapperBase {
public:
    LuaWrapperRet1(const boost::shared_ptr<LuaState>& lua, const boost::function<R(A)>& function)
        : LuaWrapperBase(lua), m_Function(function) {}
    int Invoke() override {
        return WithFirstParameter<A>(*this, [this](auto&& a) {
            PushLuaResult(GetState(), m_Function(a));
            return 1;
        });
    }

private:
    boost::function<R(A)> m_Function;
};

// The wrapper class of each signature.
template <class Signature>
struct LuaWrapperFor;
// More specialized than R(), so void functions get LuaWrapper, which pushes nothing, rather than
// LuaWrapperRet<void>.
template <>
struct LuaWrapperFor<void()> {
    typedef LuaWrapper Type;
};
template <class A>
struct LuaWrapperFor<void(A)> {
    typedef LuaWrapper1<A> Type;
};
template <class A, class B>
struct LuaWrapperFor<void(A, B)> {
    typedef LuaWrapper2<A, B> Type;
};
template <class R>
struct LuaWrapperFor<R()> {
    typedef LuaWrapperRet<R> Type;
};
template <class R, class A>
struct LuaWrapperFor<R(A)> {
    typedef LuaWrapperRet1<R, A> Type;
};

template <class Signature>
void LuaTableRef::PushFunction(const boost::function<Signature>& function) {
    typedef typename LuaWrapperFor<Signature>::Type Wrapper;
    lua_State* lua = GetState();
    // Without a state nothing is pushed.
    if (lua == nullptr) return;
    // Lua owns this memory but frees it without running destructors, so the wrapper is built here
    // with placement new and torn down by Delete when `__gc` fires.
    void* memory = lua_newuserdata(lua, sizeof(Wrapper));
    new (memory) Wrapper(m_Table.GetLua(), function);
    lua_newtable(lua);
    lua_pushcfunction(lua, &LuaWrapperBase::Delete);
    lua_setfield(lua, -2, "__gc");
    // The metatable is on top and the userdata at -2, so this pops the metatable.
    lua_setmetatable(lua, -2);
    // The closure consumes the userdata as its upvalue, so the net effect is one closure on the
    // stack.
    lua_pushcclosure(lua, &LuaWrapperBase::DoCall, 1);
}

template <class Signature>
void LuaTableRef::PushFunctionPointer(Signature* function) {
    PushFunction(boost::function<Signature>(function));
}

template <class Signature>
LuaTableRef& LuaTableRef::operator=(const boost::function<Signature>& function) {
    // Checked first because PushFunction pushes nothing without a state, so there would be no
    // value to assign.
    if (GetState() == nullptr) return *this;
    PushFunction(function);
    // Consumes the closure that PushFunction left on top.
    AssignFromStack();
    return *this;
}

}  // namespace KX2
