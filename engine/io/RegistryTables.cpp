/*
 * Moves a Lua settings table to and from registry values. Writing turns each boolean, number or
 * string entry into a REG_SZ text with a type prefix and sets it on the current user's key inside
 * one RegistryBatch. Reading enumerates a key's values, parses each prefix back and assigns the
 * result into the table, so the value read last for a name wins. Reading depends on names and data
 * fitting the fixed buffers.
 */
#include <cstring>

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/core/StringHelpers.h"
#include "engine/io/Registry.h"
#include "engine/script/LuaHeaders.h"
#include "engine/script/LuaIterator.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"

namespace KX2 {

using namespace kxreg;

namespace {

// Both buffers count the terminating NUL; longer names or data are skipped.
constexpr DWORD kNameBufferSize = 261;
constexpr DWORD kDataBufferSize = 261;

bool SetTypedValue(HKEY key, const std::string& name, const std::string& text) {
    return RegSetValueEx(key, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1)) ==
           ERROR_SUCCESS;
}

// The typed text of a value, false for a type the registry cannot hold.
bool TypedText(const LuaVar& value, std::string& text) {
    if (value.IsBoolean()) {
        text = std::string("boolean:") + (value.LuaToBoolean() ? "true" : "false");
    } else if (value.IsNumber()) {
        // With six fixed decimals, 1e-7 is written as "number:0.000000" and reads back as 0.
        text = "number:" + FormatString("%lf", value.ConvertToNumber());
    } else if (value.IsString()) {
        text = "string:" + static_cast<std::string>(value);
    } else {
        return false;
    }
    return true;
}

// A stored value that does not read as its type leaves the table's own
// value, which the next save then writes over it.
void StoreTypedValue(LuaVar& dest, const std::string& name, const std::string& data) {
    // Without a colon, both the prefix and the rest are empty, so the data falls to the warning
    // branch. "string:a:b" splits at the first colon and keeps "a:b".
    const std::size_t colon = data.find(':');
    const std::string prefix = colon == std::string::npos ? std::string() : data.substr(0, colon + 1);
    const std::string rest = colon == std::string::npos ? std::string() : data.substr(colon + 1);
    lua_State* state = dest.GetState();
    double number = 0;
    // Only the exact words true and false count, so "boolean:1" is ignored.
    if (prefix == "boolean:" && (rest == "true" || rest == "false")) {
        lua_pushboolean(state, rest == "true");
    } else if (prefix == "number:" && TryStringToDouble(rest, number)) {
        lua_pushnumber(state, number);
    } else if (prefix == "string:") {
        lua_pushlstring(state, rest.data(), rest.size());
    } else {
        // Read only to name the kept value in the warning.
        const LuaVar kept = dest[name];
        KX2_LOG(LOG_WARNING, "Ignoring the stored setting %s=\"%s\": not a boolean, number or string of that form; "
                "keeping %s", name.c_str(), data.c_str(), kept.IsNil() ? "none" : kept.ToString().c_str());
        return;
    }
    // Pops the value pushed by one of the branches into dest[name]. The warning branch returns
    // before pushing anything, so nothing is left on the stack.
    dest[name].AssignFromStack();
}

}  // namespace

void WriteToRegistry(std::string registryRoot, const LuaVar& src) {
    KX2_ASSERT(!registryRoot.empty(), "");
    KX2_ASSERT(src.IsTable(), "");
    // Without a key the values would land in the hive's root.
    if (registryRoot.empty() || !src.IsTable()) return;
    RegistryBatch batch;
    HKEY key = nullptr;
    if (RegCreateKeyEx(HKEY_CURRENT_USER, registryRoot, KEY_WRITE, &key) != ERROR_SUCCESS) return;
    // Read once. Any entry whose key maps to a true value in this table is skipped below.
    const LuaVar volatileList = src["volatile"];
    for (LuaIterator<LuaVar> it = src.Begin(); it != src.End(); ++it) {
        const LuaVar entryKey = it.GetKey();
        const LuaVar value = it.GetValue();
        const std::string name = entryKey.ConvertToUTF8String().GetString();
        if (volatileList.IsTable() && LuaVar(volatileList[entryKey]).ConvertToBool()) continue;
        std::string text;
        if (!TypedText(value, text)) {
            // The volatile table itself is not an error: it is written as an empty text instead.
            if (value != volatileList) {
                KX2_ERROR("Cannot save lua type " + value.GetTypeString());
                continue;
            }
            text.clear();
        }
        // A failed set is not reported, and the loop goes on with the next entry.
        SetTypedValue(key, name, text);
    }
    RegCloseKey(key);
}

void ReadFromRegistry(LuaVar& dest, std::string registryRoot) {
    KX2_ASSERT(!registryRoot.empty(), "");
    KX2_ASSERT(dest.IsTable(), "");
    if (!dest.IsTable()) return;
    ReadFromRegistryKey(HKEY_LOCAL_MACHINE, dest, registryRoot);
    ReadFromRegistryKey(HKEY_CURRENT_USER, dest, registryRoot);
}

void ReadFromRegistryKey(HKEY root, LuaVar& dest, std::string registryRoot) {
    if (!dest.IsTable()) return;
    HKEY key = nullptr;
    // A missing key leaves the table unchanged.
    if (RegOpenKeyEx(root, registryRoot, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return;
    DWORD valueCount = 0;
    if (RegQueryInfoKey(key, nullptr, &valueCount) != ERROR_SUCCESS) {
        RegCloseKey(key);
        return;
    }
    for (DWORD index = 0; index < valueCount; ++index) {
        // Zeroed for each value, so a shorter entry keeps no bytes of the previous one.
        char name[kNameBufferSize] = {};
        char data[kDataBufferSize] = {};
        DWORD nameSize = kNameBufferSize;
        DWORD dataSize = kDataBufferSize;
        DWORD type = REG_NONE;
        // On failure the index still advances, so one unreadable value does not stop the rest.
        if (RegEnumValue(key, index, name, &nameSize, &type, data, &dataSize) != ERROR_SUCCESS) continue;
        // Only non-empty REG_SZ data is used, so the empty text written for the volatile table is
        // never read back.
        if (type != REG_SZ || dataSize == 0 || data[0] == '\0') continue;
        // strnlen stops at the first NUL within dataSize, so the NUL counted in dataSize does not
        // become part of the text.
        const std::string text(data, strnlen(data, dataSize));
        StoreTypedValue(dest, std::string(name, nameSize), text);
    }
    RegCloseKey(key);
}

}  // namespace KX2
