/*
 * Implements LuaVar, a handle that keeps one Lua value alive through a reference in the registry
 * of the interpreter that its shared LuaState wraps. m_Ref is kNoRef or kNilRef, both of which
 * push nil, or a registry slot that copying, assignment, SetNil, AdoptState and the destructor
 * release. A copy pushes the value and takes its own reference; a move hands the slot over.
 * Conversions, type tests and table reads push the value, inspect it and pop it again. Calls go
 * through CallAndReturn, which runs lua_pcall under a traceback handler and a ScriptCall timer,
 * reports failures and packs the results into one LuaVar.
 */
#include "engine/script/LuaVar.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <set>
#include <utility>

#include "engine/core/StringHelpers.h"
#include "engine/script/LuaAccess.h"
#include "engine/script/LuaEngineCall.h"
#include "engine/script/LuaHeaders.h"
#include "engine/script/LuaIterator.h"
#include "engine/script/LuaObject.h"
#include "engine/script/LuaStackGuard.h"
#include "engine/script/ScriptLog.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"

namespace KX2 {

namespace {

// Out-of-range doubles would make the integer casts undefined.
int64_t ToInt64(double value) {
    // NaN has no integer value and maps to 0. Beyond ±9.2e18, just under 2^63 (about 9.223e18),
    // values clamp to the int64 limits.
    if (std::isnan(value)) return 0;
    if (value >= 9.2e18) return std::numeric_limits<int64_t>::max();
    if (value <= -9.2e18) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

// Clamps through the 64-bit value, so 3e10 gives INT_MAX and -3e10 gives INT_MIN instead of
// wrapping.
int ToInt(double value) {
    int64_t whole = ToInt64(value);
    if (whole > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (whole < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(whole);
}

// The length comes from Lua, so strings with embedded zero bytes survive. A value that is neither
// a string nor a number gives an empty string.
std::string TextOf(lua_State* state, int index) {
    size_t length = 0;
    const char* text = lua_tolstring(state, index, &length);
    return text != nullptr ? std::string(text, length) : std::string();
}

// Message handler of calls: the error with the traceback of where it came.
// An error that is no text is left as it is.
int AppendTraceback(lua_State* state) {
    // A stop request skips the traceback, so the error passes through unchanged.
    if (!lua_isstring(state, 1) || LuaState::IsStopRequested(state)) return 1;
    return CallEngine(state, [state] {
        const std::string text = TextOf(state, 1) + LuaState::BuildTraceback(state, "\r\n");
        lua_pushlstring(state, text.data(), text.size());
    }) + 1;
}

std::string FunctionText(lua_State* state, int index) {
    if (lua_iscfunction(state, index)) return "<C function>";
    std::string text = "<Lua function>";
    // lua_getinfo with '>' pops the function, so one free slot is enough for the copy pushed here.
    if (!lua_checkstack(state, 1)) return text;
    lua_Debug info;
    lua_pushvalue(state, index);
    // '>' takes the function from the top of the stack; 'n', 'S' and 'l' fill name, source and
    // linedefined. The source stands in when no name is found.
    if (lua_getinfo(state, ">nSl", &info) != 0) {
        const char* name = info.name != nullptr ? info.name : info.source;
        text += FormatString(" %s:%d", name != nullptr ? name : "", info.linedefined);
    }
    return text;
}

// Data tables may nest without end; deeper levels print as a mark.
constexpr std::size_t kMaxShownDepth = 16;

// `open` holds the tables being expanded on the way down: a table that
// contains itself prints as a mark instead of recursing forever.
std::string ValueText(lua_State* state, int index, const std::string& indent,
                      std::set<const void*>& open) {
    // Made absolute because the pushes below shift relative indices, and lua_next needs the table
    // at a fixed position.
    index = LuaAccess::AbsIndex(state, index);
    int type = lua_type(state, index);
    switch (type) {
        case LUA_TBOOLEAN: return lua_toboolean(state, index) ? "true" : "false";
        case LUA_TNUMBER: return DoubleToString(lua_tonumber(state, index));
        case LUA_TSTRING: return "\"" + TextOf(state, index) + "\"";
        case LUA_TFUNCTION: return FunctionText(state, index);
        case LUA_TTABLE: break;
        default: return "<" + LuaState::GetTypeString(type) + ">";
    }
    // Each level holds a key and a value on the stack, and a function
    // printed below it one more.
    if (open.size() >= kMaxShownDepth || !lua_checkstack(state, 3)) return "<too deep>";
    const void* table = lua_topointer(state, index);
    // The insert fails when this table is already being expanded higher up: for t.self = t, t
    // prints its contents with self = <recursive table>.
    if (!open.insert(table).second) return "<recursive table>";
    std::string text = "{\n";
    std::string inner = indent + "\t";
    lua_pushnil(state);
    while (lua_next(state, index) != 0) {
        // The key sits at -2 and the value at -1. ValueText converts only strings and numbers that
        // already have those types, so the key that lua_next resumes from stays unchanged.
        text += inner + ValueText(state, -2, inner, open) + " = " + ValueText(state, -1, inner, open) + "\n";
        // Pops the value and keeps the key for the next lua_next.
        lua_pop(state, 1);
    }
    // The table is removed once it has been expanded, so a sub-table shared by two fields prints
    // in full both times.
    open.erase(table);
    return text + indent + "}";
}

}  // namespace

// The copy shares the LuaState but takes its own registry reference, so each handle releases its
// reference on its own.
LuaVar::LuaVar(const LuaVar& other) : m_Lua(other.m_Lua) {
    if (GetState() == nullptr) return;
    other.PushOntoStack();
    ReferenceFromStack();
}

LuaVar::LuaVar(LuaVar&& other) noexcept : m_Lua(std::move(other.m_Lua)), m_Ref(other.m_Ref) {
    // The source is left with kNoRef, so its destructor releases nothing.
    other.m_Ref = kNoRef;
}

LuaVar::LuaVar(const LuaTableRef& slot) : m_Lua(slot.GetTable().GetLua()) {
    if (GetState() == nullptr) return;
    slot.PushOntoStack();
    ReferenceFromStack();
}

LuaVar LuaVar::CreateFromStack(const LuaStackIndex& index) {
    LuaVar value(index.m_Lua);
    // Takes the value at the index into a reference and removes it from the stack.
    value.ReferenceFromStack(index.m_Index);
    return value;
}

LuaVar::~LuaVar() {
    lua_State* state = GetState();
    // kNoRef and kNilRef are never registry slots, and a closed interpreter (null state) has
    // nothing left to release into.
    if (state != nullptr && m_Ref != kNoRef && m_Ref != kNilRef) {
        luaL_unref(state, LUA_REGISTRYINDEX, m_Ref);
    }
    m_Ref = kNoRef;
}

LuaVar& LuaVar::operator=(const LuaVar& other) {
    if (this == &other) return *this;
    if (other.GetState() != nullptr) {
        // A handle of another interpreter drops its reference there before it references the value
        // in the new one.
        if (other.m_Lua != m_Lua) AdoptState(other.m_Lua);
        other.PushOntoStack();
        ReferenceFromStack();
    } else if (GetState() != nullptr) {
        // Assigning a handle without an interpreter makes this one nil but keeps its own
        // interpreter.
        SetNil();
    }
    return *this;
}

LuaVar& LuaVar::operator=(LuaVar&& other) noexcept {
    if (this == &other) return *this;
    lua_State* state = GetState();
    // The old slot is released before the source's slot is taken over.
    if (state != nullptr && m_Ref != kNoRef && m_Ref != kNilRef) {
        luaL_unref(state, LUA_REGISTRYINDEX, m_Ref);
    }
    m_Lua = std::move(other.m_Lua);
    m_Ref = other.m_Ref;
    other.m_Ref = kNoRef;
    return *this;
}

LuaVar& LuaVar::operator=(const LuaTableRef& slot) {
    LuaVar value(slot);
    // Reads the slot's current value once, then moves the new reference in.
    return *this = std::move(value);
}

lua_State* LuaVar::GetState() const { return m_Lua ? m_Lua->GetState() : nullptr; }

bool LuaVar::RequireState() const {
    // The conversions below return their empty value when this is false.
    KX2_ASSERT(GetState(), "Must have LuaState");
    return GetState() != nullptr;
}

void LuaVar::PushOntoStack() const {
    lua_State* state = GetState();
    if (state == nullptr) return;
    // A handle without a registry slot pushes nil; a handle without an interpreter pushes nothing
    // at all.
    if (m_Ref == kNoRef || m_Ref == kNilRef) {
        lua_pushnil(state);
    } else {
        lua_rawgeti(state, LUA_REGISTRYINDEX, m_Ref);
    }
}

void LuaVar::ReferenceFromStack() {
    lua_State* state = GetState();
    if (state == nullptr) return;
    int previous = m_Ref;
    // luaL_ref pops the top value. For a nil it returns a negative ref, which is never unref'd.
    // The new slot is taken before the old one is released.
    m_Ref = luaL_ref(state, LUA_REGISTRYINDEX);
    if (previous != m_Ref && previous >= 0) luaL_unref(state, LUA_REGISTRYINDEX, previous);
}

void LuaVar::ReferenceFromStack(int index) {
    lua_State* state = GetState();
    if (state == nullptr) return;
    // At -1 the value is already on top, and luaL_ref pops it directly.
    if (index == -1) {
        ReferenceFromStack();
        return;
    }
    // Otherwise a copy is referenced and the original removed, so either way the value leaves the
    // stack and the values above it move down by one.
    index = LuaAccess::AbsIndex(state, index);
    lua_pushvalue(state, index);
    ReferenceFromStack();
    lua_remove(state, index);
}

void LuaVar::SetNil() {
    lua_State* state = GetState();
    // Only real registry slots are released; afterwards the handle knows its value is nil without
    // a registry lookup.
    if (state != nullptr && m_Ref >= 0) luaL_unref(state, LUA_REGISTRYINDEX, m_Ref);
    m_Ref = kNilRef;
}

// A nil of the same interpreter, so that results can take values later without AdoptState.
LuaVar LuaVar::GetNilRef() const {
    LuaVar nil(m_Lua);
    nil.m_Ref = kNilRef;
    return nil;
}

void LuaVar::AssignNewTable() {
    if (!RequireState()) return;
    lua_newtable(GetState());
    ReferenceFromStack();
}

LuaVar LuaVar::CreateTable() const {
    LuaVar table(m_Lua);
    table.AssignNewTable();
    return table;
}

LuaVar LuaVar::GetMetatable() const {
    LuaVar metatable = GetNilRef();
    if (!RequireState()) return metatable;
    lua_State* state = GetState();
    PushOntoStack();
    // lua_getmetatable pushes nothing when there is no metatable, so the result stays nil; the pop
    // removes the value itself either way.
    if (lua_getmetatable(state, -1) != 0) metatable.ReferenceFromStack();
    lua_pop(state, 1);
    return metatable;
}

LuaVar LuaVar::MakeValue(int value) const {
    LuaVar made = GetNilRef();
    if (!RequireState()) return made;
    lua_pushinteger(GetState(), value);
    made.ReferenceFromStack();
    return made;
}

LuaVar LuaVar::MakeValue(const std::string& value) const {
    LuaVar made = GetNilRef();
    if (!RequireState()) return made;
    lua_pushlstring(GetState(), value.data(), value.size());
    made.ReferenceFromStack();
    return made;
}

// A null pointer becomes an empty-string key.
LuaVar LuaVar::MakeValue(const char* value) const { return MakeValue(std::string(value != nullptr ? value : "")); }

void LuaVar::AdoptState(const boost::shared_ptr<LuaState>& lua) {
    lua_State* state = GetState();
    // A slot number means nothing in another interpreter's registry, so it is released here and
    // the handle is left without a value.
    if (state != nullptr && m_Ref >= 0) luaL_unref(state, LUA_REGISTRYINDEX, m_Ref);
    m_Ref = kNoRef;
    m_Lua = lua;
}

int LuaVar::GetLuaType() const {
    lua_State* state = GetState();
    if (state == nullptr) return LUA_TNONE;
    // Answers nil without touching the stack; LUA_TNONE stands for a missing interpreter.
    if (m_Ref == kNoRef || m_Ref == kNilRef) return LUA_TNIL;
    PushOntoStack();
    int type = lua_type(state, -1);
    lua_pop(state, 1);
    return type;
}

bool LuaVar::IsNil() const {
    int type = GetLuaType();
    // A handle without an interpreter also counts as nil.
    return type == LUA_TNIL || type == LUA_TNONE;
}

bool LuaVar::IsNumber() const { return GetLuaType() == LUA_TNUMBER; }
bool LuaVar::IsString() const { return GetLuaType() == LUA_TSTRING; }
bool LuaVar::IsBoolean() const { return GetLuaType() == LUA_TBOOLEAN; }
bool LuaVar::IsTable() const { return GetLuaType() == LUA_TTABLE; }
bool LuaVar::IsLightUserData() const { return GetLuaType() == LUA_TLIGHTUSERDATA; }
bool LuaVar::IsFunction() const { return GetLuaType() == LUA_TFUNCTION; }

bool LuaVar::IsCFunction() const {
    lua_State* state = GetState();
    if (state == nullptr) return false;
    PushOntoStack();
    bool isC = lua_iscfunction(state, -1) != 0;
    lua_pop(state, 1);
    return isC;
}

bool LuaVar::IsCallable() const {
    lua_State* state = GetState();
    if (state == nullptr) return false;
    LuaStackGuard guard(m_Lua);
    // At most three values are on the stack at once: the current link, its metatable and that
    // metatable's __call field.
    if (!lua_checkstack(state, 3)) return false;
    PushOntoStack();
    // Follows "__call" through metatables, one link on the stack at a time;
    // a chain that loops is not callable.
    std::set<const void*> seen;
    // Each turn replaces the table with its metatable's __call, read with rawget so __index is
    // ignored. If t's metatable has __call = f, t is callable; a __call that leads back to a table
    // already seen gives false.
    while (!lua_isfunction(state, -1)) {
        if (!lua_istable(state, -1) || !seen.insert(lua_topointer(state, -1)).second) return false;
        if (lua_getmetatable(state, -1) == 0) return false;
        lua_pushstring(state, "__call");
        lua_rawget(state, -2);
        lua_replace(state, -3);
        lua_pop(state, 1);
    }
    return true;
}

std::string LuaVar::GetTypeString() const { return LuaState::GetTypeString(GetLuaType()); }

bool LuaVar::operator==(const LuaVar& other) const {
    lua_State* state = GetState();
    // Values of different interpreters, or of none, are equal only when both are nil.
    if (state == nullptr || state != other.GetState()) return IsNil() && other.IsNil();
    PushOntoStack();
    other.PushOntoStack();
    bool equal = LuaAccess::Equal(state, -2, -1);
    lua_pop(state, 2);
    return equal;
}

LuaVar::operator bool() const {
    if (!RequireState()) return false;
    lua_State* state = GetState();
    PushOntoStack();
    bool value = false;
    // nil reads as false. Any other value that is not a boolean trips the assertion and then
    // follows Lua's truth rules.
    if (!lua_isnil(state, -1)) {
        KX2_ASSERT(lua_isboolean(GetState(), -1),
                   "This is not a boolean, it's a " + GetTypeString() + GetTraceback());
        value = lua_toboolean(state, -1) != 0;
    }
    lua_pop(state, 1);
    return value;
}

LuaVar::operator double() const {
    if (!RequireState()) return 0;
    lua_State* state = GetState();
    PushOntoStack();
    KX2_ASSERT(lua_isnumber(GetState(), -1),
               "This is not a number, it's a " + GetTypeString() + GetTraceback());
    // Strings that Lua can convert, such as "12", read as numbers; other values read as 0 once
    // past the assertion.
    double value = lua_isnumber(state, -1) ? lua_tonumber(state, -1) : 0;
    lua_pop(state, 1);
    return value;
}

LuaVar::operator std::string() const {
    if (!RequireState()) return std::string();
    lua_State* state = GetState();
    PushOntoStack();
    KX2_ASSERT(lua_isstring(GetState(), -1),
               "This is not a string, it's a " + GetTypeString() + GetTraceback());
    // lua_isstring also accepts numbers, which come back as Lua's text for them.
    std::string value = lua_isstring(state, -1) ? TextOf(state, -1) : std::string();
    lua_pop(state, 1);
    return value;
}

LuaVar::operator UTF8String() const { return UTF8String(static_cast<std::string>(*this)); }

UTF8String LuaVar::GetUTF8String() const { return static_cast<UTF8String>(*this); }

// Lua's truth rules: only nil and false give false, so 0 and "" are true here, unlike in
// ConvertToBool.
bool LuaVar::LuaToBoolean() const {
    lua_State* state = GetState();
    if (state == nullptr) return false;
    PushOntoStack();
    bool value = lua_toboolean(state, -1) != 0;
    lua_pop(state, 1);
    return value;
}

// A lenient reading: a number is true when it is not zero, a string only when it is exactly "true"
// ("1" and "yes" are false), and every other type is false.
bool LuaVar::ConvertToBool() const {
    lua_State* state = GetState();
    if (state == nullptr) return false;
    PushOntoStack();
    bool value = false;
    switch (lua_type(state, -1)) {
        case LUA_TBOOLEAN: value = lua_toboolean(state, -1) != 0; break;
        case LUA_TNUMBER: value = lua_tonumber(state, -1) != 0; break;
        case LUA_TSTRING: value = TextOf(state, -1) == "true"; break;
        default: break;
    }
    lua_pop(state, 1);
    return value;
}

double LuaVar::ConvertToNumber() const {
    lua_State* state = GetState();
    if (state == nullptr) return 0;
    PushOntoStack();
    double value = 0;
    switch (lua_type(state, -1)) {
        // false reads as 0 and true as 1; strings go through StringToDouble, and all other types
        // give 0.
        case LUA_TBOOLEAN: value = lua_toboolean(state, -1) ? 1 : 0; break;
        case LUA_TNUMBER: value = lua_tonumber(state, -1); break;
        case LUA_TSTRING: value = StringToDouble(TextOf(state, -1)); break;
        default: break;
    }
    lua_pop(state, 1);
    return value;
}

UTF8String LuaVar::ConvertToUTF8String() const {
    lua_State* state = GetState();
    if (state == nullptr) return UTF8String();
    PushOntoStack();
    std::string value;
    switch (lua_type(state, -1)) {
        case LUA_TBOOLEAN: value = lua_toboolean(state, -1) ? "true" : "false"; break;
        case LUA_TNUMBER: value = FloatToString(lua_tonumber(state, -1), -1, false); break;
        case LUA_TSTRING: value = TextOf(state, -1); break;
        default: break;
    }
    lua_pop(state, 1);
    return UTF8String(value);
}

LuaTableRef LuaVar::operator[](const LuaVar& key) {
    // A nil handle with an interpreter becomes a new table first, so v["a"]["b"] = 1 builds both
    // levels. The const overloads below never create a table.
    if (IsNil() && GetState() != nullptr) AssignNewTable();
    return LuaTableRef(*this, key);
}
LuaTableRef LuaVar::operator[](int key) { return (*this)[MakeValue(key)]; }
LuaTableRef LuaVar::operator[](const std::string& key) { return (*this)[MakeValue(key)]; }
LuaTableRef LuaVar::operator[](const char* key) { return (*this)[MakeValue(key)]; }
// Creates nothing, and passes a non-table on to LuaTableRef's assertion.
LuaTableRef LuaVar::operator[](const LuaVar& key) const { return LuaTableRef(*this, key); }
LuaTableRef LuaVar::operator[](int key) const { return (*this)[MakeValue(key)]; }
LuaTableRef LuaVar::operator[](const std::string& key) const { return (*this)[MakeValue(key)]; }
LuaTableRef LuaVar::operator[](const char* key) const { return (*this)[MakeValue(key)]; }

LuaVar LuaVar::QueryVar(const std::string& key) const {
    LuaVar field = GetNilRef();
    if (!RequireState()) return field;
    lua_State* state = GetState();
    PushOntoStack();
    LuaAccess::GetField(state, -1, key.c_str());
    // A key containing '|' lists alternatives, tried left to right after the whole key fails. For
    // "w|width", the field "w|width" is read first, then "w", then "width"; the first non-nil
    // value wins, and empty pieces, as in "a||b", are skipped.
    if (lua_isnil(state, -1) && key.find('|') != std::string::npos) {
        size_t start = 0;
        while (lua_isnil(state, -1) && start <= key.size()) {
            size_t end = key.find('|', start);
            if (end == std::string::npos) end = key.size();
            if (end > start) {
                // Pops the last nil, so the table is on top again for the next lookup.
                lua_pop(state, 1);
                LuaAccess::GetField(state, -1, key.substr(start, end - start).c_str());
            }
            start = end + 1;
        }
    }
    // The field is taken into a reference (popped), then the table below it is popped.
    field.ReferenceFromStack();
    lua_pop(state, 1);
    return field;
}

LuaVar LuaVar::QueryVar(int index) const {
    LuaVar field = GetNilRef();
    if (!RequireState()) return field;
    lua_State* state = GetState();
    PushOntoStack();
    // An integer key is an ordinary lookup, so index 1 reads the first array element.
    lua_pushinteger(state, index);
    LuaAccess::GetTable(state, -2);
    field.ReferenceFromStack();
    lua_pop(state, 1);
    return field;
}

namespace {

// Each conversion accepts only its own Lua type and otherwise leaves out unchanged, so QueryKey
// keeps the caller's default. A field holding the string "3" does not fill an int.
template <class T>
bool ConvertField(const LuaVar& field, T& out);

template <>
bool ConvertField(const LuaVar& field, float& out) {
    if (!field.IsNumber()) return false;
    out = static_cast<float>(static_cast<double>(field));
    return true;
}

template <>
bool ConvertField(const LuaVar& field, int& out) {
    if (!field.IsNumber()) return false;
    out = ToInt(static_cast<double>(field));
    return true;
}

template <>
bool ConvertField(const LuaVar& field, unsigned int& out) {
    if (!field.IsNumber()) return false;
    // The 64-bit value is taken modulo 2^32, so -1 gives 4294967295.
    out = static_cast<unsigned int>(ToInt64(static_cast<double>(field)));
    return true;
}

template <>
bool ConvertField(const LuaVar& field, bool& out) {
    if (!field.IsBoolean()) return false;
    out = static_cast<bool>(field);
    return true;
}

template <>
bool ConvertField(const LuaVar& field, std::string& out) {
    if (!field.IsString()) return false;
    out = static_cast<std::string>(field);
    return true;
}

template <>
bool ConvertField(const LuaVar& field, UTF8String& out) {
    if (!field.IsString()) return false;
    out = static_cast<UTF8String>(field);
    return true;
}

template <>
bool ConvertField(const LuaVar& field, LuaVar& out) {
    // A LuaVar target accepts only tables.
    if (!field.IsTable()) return false;
    out = field;
    return true;
}

}  // namespace

template <class T>
bool LuaVar::ReadKey(const std::string& key, T& out) const {
    return ConvertField(QueryVar(key), out);
}

bool LuaVar::QueryKey(const std::string& key, float& out) const { return ReadKey(key, out); }
bool LuaVar::QueryKey(const std::string& key, int& out) const { return ReadKey(key, out); }
bool LuaVar::QueryKey(const std::string& key, unsigned int& out) const { return ReadKey(key, out); }
bool LuaVar::QueryKey(const std::string& key, bool& out) const { return ReadKey(key, out); }
bool LuaVar::QueryKey(const std::string& key, std::string& out) const { return ReadKey(key, out); }
bool LuaVar::QueryKey(const std::string& key, UTF8String& out) const { return ReadKey(key, out); }
bool LuaVar::QueryKey(const std::string& key, LuaVar& out) const { return ReadKey(key, out); }
bool LuaVar::QueryKey(int index, float& out) const { return ConvertField(QueryVar(index), out); }
bool LuaVar::QueryKey(int index, int& out) const { return ConvertField(QueryVar(index), out); }

int LuaVar::GetStringIndex(const char* const* names) const {
    // names ends with a null pointer. The result is the position of the first equal entry, or -1
    // for no match or a value that is not a string: "mid" against {"low", "mid", nullptr} gives 1.
    if (!IsString() || names == nullptr) return -1;
    std::string text = static_cast<std::string>(*this);
    for (int i = 0; names[i] != nullptr; ++i) {
        if (text == names[i]) return i;
    }
    return -1;
}

int LuaVar::QueryKeyIndex(const std::string& key, const char* const* names) const {
    return QueryVar(key).GetStringIndex(names);
}

bool LuaVar::TryGet(std::string& out) const { return ConvertField(*this, out); }
bool LuaVar::TryGet(UTF8String& out) const { return ConvertField(*this, out); }
bool LuaVar::TryGet(unsigned int& out) const { return ConvertField(*this, out); }

LuaIterator<LuaVar> LuaVar::Begin() const { return LuaIterator<LuaVar>(*this); }

LuaIterator<LuaVar> LuaVar::End() const { return LuaIterator<LuaVar>(GetNilRef()); }

LuaVar LuaVar::Call(int argCount, int base) const {
    LuaVar result = GetNilRef();
    // The callee and argCount arguments must already sit above base on the stack.
    CallAndReturn(result, argCount, base);
    return result;
}

LuaVar LuaVar::operator()() const {
    if (!RequireState()) return GetNilRef();
    lua_State* state = GetState();
    LuaStackGuard guard(m_Lua);
    // base is taken before the function is pushed, so afterwards only the results stay above it.
    int base = lua_gettop(state);
    PushOntoStack();
    KX2_ASSERT(lua_isfunction(GetState(), -1),
               "Attempted to call " + GetTypeString() + ", not function." + GetTraceback());
    return Call(0, base);
}

LuaVar LuaVar::operator()(const LuaVar& argument) const {
    if (!RequireState()) return GetNilRef();
    lua_State* state = GetState();
    LuaStackGuard guard(m_Lua);
    int base = lua_gettop(state);
    PushOntoStack();
    KX2_ASSERT(lua_isfunction(GetState(), -1) || lua_istable(GetState(), -1),
               "Attempted to call " + GetTypeString() + ", not function or table." + GetTraceback());
    // An argument of another interpreter cannot cross over and is passed as nil.
    if (argument.GetState() == state) {
        argument.PushOntoStack();
    } else {
        lua_pushnil(state);
    }
    return Call(1, base);
}

void LuaVar::PushArgument(LuaObject* object) const {
    // No object, or an object whose table belongs to another interpreter, is passed as nil, which
    // keeps the argument count fixed.
    if (object == nullptr) {
        lua_pushnil(GetState());
        return;
    }
    const LuaVar& table = object->GetLuaObject();
    if (table.GetState() == GetState()) {
        table.PushOntoStack();
    } else {
        lua_pushnil(GetState());
    }
}

void LuaVar::PushArgument(BaseObject* object) const {
    if (object == nullptr) {
        lua_pushnil(GetState());
    } else {
        // Plain engine objects go in as light userdata, the form that UnboxPointer reads back.
        lua_pushlightuserdata(GetState(), object);
    }
}

template <class First, class Second>
LuaVar LuaVar::CallWithTwo(First first, Second second) const {
    if (!RequireState()) return GetNilRef();
    lua_State* state = GetState();
    LuaStackGuard guard(m_Lua);
    int base = lua_gettop(state);
    PushOntoStack();
    KX2_ASSERT(lua_isfunction(GetState(), -1) || lua_istable(GetState(), -1),
               "Attempted to call " + GetTypeString() + ", not function or table." + GetTraceback());
    PushArgument(first);
    PushArgument(second);
    return Call(2, base);
}

LuaVar LuaVar::operator()(LuaObject* first, LuaObject* second) const { return CallWithTwo(first, second); }
LuaVar LuaVar::operator()(BaseObject* first, LuaObject* second) const { return CallWithTwo(first, second); }
LuaVar LuaVar::operator()(LuaObject* first, BaseObject* second) const { return CallWithTwo(first, second); }
LuaVar LuaVar::operator()(BaseObject* first, BaseObject* second) const { return CallWithTwo(first, second); }

void LuaVar::CallAndReturn(LuaVar& result, int argCount, int base) const {
    lua_State* state = GetState();
    if (state == nullptr) return;
    DebugFunctionCall();
    // The callee's position, with argCount arguments above it.
    const int function = lua_gettop(state) - argCount;
    lua_pushcfunction(state, AppendTraceback);
    // The handler goes under the function, at the function's old index, and lua_pcall is given
    // that index. Removing it afterwards moves the results down so they start right above base.
    lua_insert(state, function);
    int status = 0;
    {
        // Scoped so that the timing covers only lua_pcall.
        const LuaState::ScriptCall call;
        status = lua_pcall(state, argCount, LUA_MULTRET, function);
    }
    lua_remove(state, function);
    if (status != 0) {
        // On failure one message is on top. A stop request is not reported, because that error is
        // the requested stop itself; the stack is then back at base and the result becomes nil.
        std::string text = lua_isstring(state, -1) ? TextOf(state, -1) : std::string();
        lua_pop(state, 1);
        if (!LuaState::IsStopRequested(state)) LuaState::ReportScriptError(state, "Lua call failed: " + text);
    }
    HandleReturnValues(result, base);
}

void LuaVar::HandleReturnValues(LuaVar& result, int base) const {
    lua_State* state = GetState();
    KX2_ASSERT(state, "Must have LuaState");
    if (state == nullptr) return;
    // A result handle of another interpreter drops its old reference first.
    if (result.m_Lua != m_Lua) result.AdoptState(m_Lua);
    // A failed call and a function that returns nothing both leave count at 0 and give nil.
    int count = lua_gettop(state) - base;
    if (count <= 0) {
        result.SetNil();
        return;
    }
    // Several results become one array table: results 5 and "a" give {5, "a"}, which takes the
    // first result's place while the rest are dropped.
    if (count > 1) {
        lua_createtable(state, count, 0);
        for (int i = 1; i <= count; ++i) {
            lua_pushvalue(state, base + i);
            lua_rawseti(state, -2, i);
        }
        lua_replace(state, base + 1);
        lua_settop(state, base + 1);
    }
    // Pops the one remaining value, which leaves the stack at base.
    result.ReferenceFromStack();
}

void LuaVar::DebugFunctionCall() const {
    lua_State* state = GetState();
    // Runs only when the owning state logs calls; the log holds the callee and the stack at the
    // time of the call.
    if (state == nullptr || !LuaState::IsLoggingCalls(state)) return;
    std::string text = "Calling " + ToString() + "\nCurrent Lua stack:\n" + GetStackDump();
    WriteScriptLog(__FILE__, "KX2::LuaVar::DebugFunctionCall", __LINE__, 0, text);
}

LuaVar LuaVar::RunFromString(const std::string& code) const {
    if (!RequireState()) return GetNilRef();
    lua_State* state = GetState();
    PushOntoStack();
    // The value travels through the global _this. The generated chunk copies it into a local,
    // clears the global and calls the code as a function of self, so the code can use self and its
    // return value becomes RunString's result.
    LuaAccess::SetField(state, LUA_GLOBALSINDEX, "_this");
    return m_Lua->RunString("local _wrapper_func = function(self)\t" + code +
                            "\t\t\t\t\t\t\tend\t\t\t\t\t\t\t\t\tlocal _this = _G._this;\t\t\t\t_G._this = "
                            "nil;\t\t\t\t\t\treturn _wrapper_func(_this)\t\t\t");
}

std::string LuaVar::ToString(const std::string& indent, bool showRef) const {
    lua_State* state = GetState();
    if (state == nullptr) return "<" + GetTypeString() + ">";
    PushOntoStack();
    std::string text = StackToString(state, -1, indent);
    lua_pop(state, 1);
    // Appends the registry slot, as in " (#12)", to tell handles apart.
    if (showRef && m_Ref >= 0) text += FormatString(" (#%d)", m_Ref);
    return text;
}

std::string LuaVar::StackToString(lua_State* state, int index, const std::string& indent) {
    // A fresh set on each call, so nothing carries over between prints.
    std::set<const void*> open;
    return ValueText(state, index, indent, open);
}

std::string LuaVar::GetTraceback() const { return m_Lua ? m_Lua->GetTraceback() : std::string(); }

std::string LuaVar::GetStackDump() const { return m_Lua ? m_Lua->GetStackDump() : std::string(); }

void* LuaVar::UnboxPointer() const {
    if (!RequireState()) return nullptr;
    lua_State* state = GetState();
    PushOntoStack();
    void* pointer = nullptr;
    // A table boxes an engine pointer in its "__cpp" field; both the field and the table are
    // popped, and a nil field gives null.
    if (lua_istable(state, -1)) {
        LuaAccess::GetField(state, -1, "__cpp");
        KX2_ASSERT(!lua_isnil(GetState(), -1),
                   "This table doesn't contain a '__cpp' field and cannot be un-boxed" + GetTraceback());
        if (!lua_isnil(state, -1)) {
            KX2_ASSERT(lua_islightuserdata(GetState(), -1),
                       "This table doesn't contain a light user data in its '__cpp' field but a " +
                           LuaState::GetTypeString(lua_type(state, -1)) + GetTraceback());
        }
        pointer = lua_touserdata(state, -1);
        lua_pop(state, 2);
        return pointer;
    }
    // Bare light userdata is read directly; nil gives null.
    if (!lua_isnil(state, -1)) {
        KX2_ASSERT(lua_islightuserdata(GetState(), -1),
                   "This is not light user data, it's a " + GetTypeString() + GetTraceback());
        pointer = lua_touserdata(state, -1);
    }
    lua_pop(state, 1);
    return pointer;
}

// The stored pointer is cast without any check, so it must have been pushed as this type.
LuaVar::operator BaseObject*() const { return static_cast<BaseObject*>(UnboxPointer()); }
LuaVar::operator GameNode*() const { return static_cast<GameNode*>(UnboxPointer()); }
LuaVar::operator Sprite*() const { return static_cast<Sprite*>(UnboxPointer()); }
LuaVar::operator Dialog*() const { return static_cast<Dialog*>(UnboxPointer()); }

// Reads like UnboxPointer but without assertions: out is set only when light userdata is found,
// directly or in __cpp, and pushed counts what has to be popped.
bool LuaVar::GetCppPointer(void*& out) const {
    lua_State* state = GetState();
    if (state == nullptr) return false;
    PushOntoStack();
    int pushed = 1;
    if (lua_istable(state, -1)) {
        LuaAccess::GetField(state, -1, "__cpp");
        pushed = 2;
    }
    bool found = lua_islightuserdata(state, -1) != 0;
    if (found) out = lua_touserdata(state, -1);
    lua_pop(state, pushed);
    return found;
}

}  // namespace KX2
