#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/core/Assert.h"
#include "engine/core/UTF8String.h"

struct lua_State;

namespace KX2 {

class BaseObject;
class Dialog;
class GameNode;
class LuaObject;
class LuaState;
class LuaTableRef;
class Sprite;
template <class T>
class LuaIterator;

// A slot of the interpreter's stack that a LuaVar takes over.
struct LuaStackIndex {
    LuaStackIndex(const boost::shared_ptr<LuaState>& lua, int index = -1)
        : m_Lua(lua), m_Index(index) {}
    boost::shared_ptr<LuaState> m_Lua;
    int m_Index;
};

// The engine's handle to one Lua value, kept alive by a reference in the
// interpreter's registry. Every operation but PushOntoStack and
// ReferenceFromStack leaves the stack as it found it.
class LuaVar {
public:
    static constexpr int kNoRef = -2;
    static constexpr int kNilRef = -1;

    LuaVar() = default;
    // A value of the state that is nil until something is referenced.
    explicit LuaVar(const boost::shared_ptr<LuaState>& lua) : m_Lua(lua) {}
    LuaVar(const LuaVar& other);
    LuaVar(LuaVar&& other) noexcept;
    LuaVar(const LuaTableRef& slot);  // NOLINT: reading a slot is a value
    static LuaVar CreateFromStack(const LuaStackIndex& index);
    ~LuaVar();

    LuaVar& operator=(const LuaVar& other);
    LuaVar& operator=(LuaVar&& other) noexcept;
    LuaVar& operator=(const LuaTableRef& slot);

    const boost::shared_ptr<LuaState>& GetLua() const { return m_Lua; }
    lua_State* GetState() const;
    int GetRef() const { return m_Ref; }

    void PushOntoStack() const;
    void ReferenceFromStack();
    void ReferenceFromStack(int index);
    void SetNil();
    LuaVar GetNilRef() const;
    void AssignNewTable();
    LuaVar CreateTable() const;
    LuaVar GetMetatable() const;
    LuaVar MakeValue(int value) const;
    LuaVar MakeValue(const std::string& value) const;
    LuaVar MakeValue(const char* value) const;
    // Drops the reference and moves the value to another state.
    void AdoptState(const boost::shared_ptr<LuaState>& lua);

    bool IsNil() const;
    bool IsNumber() const;
    bool IsString() const;
    bool IsBoolean() const;
    bool IsTable() const;
    bool IsLightUserData() const;
    bool IsFunction() const;
    bool IsCFunction() const;
    bool IsCallable() const;
    int GetLuaType() const;
    std::string GetTypeString() const;
    bool operator==(const LuaVar& other) const;
    bool operator!=(const LuaVar& other) const { return !(*this == other); }

    // Strict conversions: another type is reported.
    operator bool() const;
    operator double() const;
    operator std::string() const;
    operator UTF8String() const;
    UTF8String GetUTF8String() const;
    bool LuaToBoolean() const;

    // Loose conversions: never reported.
    bool ConvertToBool() const;
    double ConvertToNumber() const;
    UTF8String ConvertToUTF8String() const;

    // The non-const forms turn nil into a new table first.
    LuaTableRef operator[](const LuaVar& key);
    LuaTableRef operator[](int key);
    LuaTableRef operator[](const std::string& key);
    LuaTableRef operator[](const char* key);
    LuaTableRef operator[](const LuaVar& key) const;
    LuaTableRef operator[](int key) const;
    LuaTableRef operator[](const std::string& key) const;
    LuaTableRef operator[](const char* key) const;

    // "a|b" looks up a, then b.
    LuaVar QueryVar(const std::string& key) const;
    LuaVar QueryVar(int index) const;

    bool QueryKey(const std::string& key, float& out) const;
    bool QueryKey(const std::string& key, int& out) const;
    bool QueryKey(const std::string& key, unsigned int& out) const;
    bool QueryKey(const std::string& key, bool& out) const;
    bool QueryKey(const std::string& key, std::string& out) const;
    bool QueryKey(const std::string& key, UTF8String& out) const;
    bool QueryKey(const std::string& key, LuaVar& out) const;
    bool QueryKey(int index, float& out) const;
    bool QueryKey(int index, int& out) const;

    // Reads the key and hands it to the setter when present.
    template <class Class, class T>
    bool QueryKey(const std::string& key, Class* object, void (Class::*setter)(T)) const;

    int GetStringIndex(const char* const* names) const;
    int QueryKeyIndex(const std::string& key, const char* const* names) const;

    bool TryGet(std::string& out) const;
    bool TryGet(UTF8String& out) const;
    bool TryGet(unsigned int& out) const;

    LuaIterator<LuaVar> Begin() const;
    LuaIterator<LuaVar> End() const;

    LuaVar operator()() const;
    LuaVar operator()(const LuaVar& argument) const;
    LuaVar operator()(LuaObject* first, LuaObject* second) const;
    LuaVar operator()(BaseObject* first, LuaObject* second) const;
    LuaVar operator()(LuaObject* first, BaseObject* second) const;
    LuaVar operator()(BaseObject* first, BaseObject* second) const;
    void CallAndReturn(LuaVar& result, int argCount, int base) const;
    void HandleReturnValues(LuaVar& result, int base) const;
    void DebugFunctionCall() const;
    LuaVar RunFromString(const std::string& code) const;

    std::string ToString(const std::string& indent = std::string(), bool showRef = false) const;
    std::string GetTraceback() const;
    std::string GetStackDump() const;
    // The debug text of a stack slot, without reference numbers.
    static std::string StackToString(lua_State* state, int index, const std::string& indent);

    operator BaseObject*() const;
    operator GameNode*() const;
    operator Sprite*() const;
    operator Dialog*() const;
    bool GetCppPointer(void*& out) const;

private:
    template <class T>
    bool ReadKey(const std::string& key, T& out) const;
    bool RequireState() const;
    void* UnboxPointer() const;
    void PushArgument(LuaObject* object) const;
    void PushArgument(BaseObject* object) const;
    template <class First, class Second>
    LuaVar CallWithTwo(First first, Second second) const;
    LuaVar Call(int argCount, int base) const;

    boost::shared_ptr<LuaState> m_Lua;
    int m_Ref = kNoRef;
};

template <class T>
struct LuaQueryTemp {
    typedef T type;
};
template <class T>
struct LuaQueryTemp<const T&> {
    typedef T type;
};

template <class Class, class T>
bool LuaVar::QueryKey(const std::string& key, Class* object, void (Class::*setter)(T)) const {
    KX2_ASSERT(object, "");
    if (object == nullptr) return false;
    typename LuaQueryTemp<T>::type value{};
    if (!QueryKey(key, value)) return false;
    (object->*setter)(value);
    return true;
}

}  // namespace KX2
