#pragma once

#include <cstdint>
#include <string>

#include "platform/registry/Registry.h"

namespace KX2 {

using kxreg::HKEY;

// Splits "a/b\c" into the key path "a\b" and the value name "c"; one trailing
// separator is dropped first; without a separator the whole path is the name.
void SplitRegistryPath(std::string& path, std::string& valueName);
// The settings key of a game.
std::string GetRegistryRoot(const std::string& gameId);

// Paths name the key and the value below `root`; missing keys are created.
bool WriteRegistryString(std::string path, HKEY root, const std::string& text);
bool WriteRegistryInt(std::string path, HKEY root, uint32_t value);
// 0 when the key or the value is missing.
uint32_t ReadRegistryInt(std::string path, HKEY root);

}  // namespace KX2
