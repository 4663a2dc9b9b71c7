#pragma once

#include <cstdint>
#include <string>

#include "platform/registry/Registry.h"

namespace KX2 {

class LuaVar;

using kxreg::HKEY;

// Splits "a/b\c" into the key path "a\b" and the value name "c"; one trailing
// separator is dropped first; without a separator the whole path is the name.
void SplitRegistryPath(std::string& path, std::string& valueName);
// The settings key of a game.
std::string GetRegistryRoot(const std::string& gameId);

// Sends what the registry store has to tell (damaged files, writes that
// fail) to the global log, or to the screen output while there is none.
void LogRegistryNotices();

// While one lives, what is written to the registry is kept and written in one
// rewrite of the store when the last one ends.
class RegistryBatch {
public:
    RegistryBatch() { kxreg::RegBeginBatch(); }
    ~RegistryBatch() { kxreg::RegEndBatch(); }
    RegistryBatch(const RegistryBatch&) = delete;
    RegistryBatch& operator=(const RegistryBatch&) = delete;
};

// Paths name the key and the value below `root`; missing keys are created.
bool WriteRegistryString(std::string path, HKEY root, const std::string& text);
bool WriteRegistryInt(std::string path, HKEY root, uint32_t value);
// 0 when the key or the value is missing.
uint32_t ReadRegistryInt(std::string path, HKEY root);

// Stores the booleans, numbers and strings of a Lua table as typed text
// values ("boolean:true", "number:0.500000", "string:x") of the key below the
// current user, in one rewrite. Keys marked true in the table's "volatile"
// sub-table are left out; values already stored are never deleted.
void WriteToRegistry(std::string registryRoot, const LuaVar& src);
// Overlays the table with the key's typed values, the machine's first and
// then the user's, so the user's win. Entries without a value are kept.
void ReadFromRegistry(LuaVar& dest, std::string registryRoot);
void ReadFromRegistryKey(HKEY root, LuaVar& dest, std::string registryRoot);

}  // namespace KX2
