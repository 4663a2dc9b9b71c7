#pragma once

#include <string>

namespace KX2Test {

// The stored typed text of one value below the current user, such as
// "boolean:true"; "<missing>" when the key or a text value is absent.
std::string ReadUserRegistryText(const std::string& keyPath, const std::string& name);

}  // namespace KX2Test
