/*
 * Reads one string value below HKEY_CURRENT_USER through the kxreg calls. It returns "<missing>"
 * when the key does not open, the query fails or the value is not REG_SZ.
 */
#include "tests/support/RegistryText.h"

#include "engine/io/Registry.h"

namespace KX2Test {

std::string ReadUserRegistryText(const std::string& keyPath, const std::string& name) {
    kxreg::HKEY key = nullptr;
    if (kxreg::RegOpenKeyEx(kxreg::HKEY_CURRENT_USER, keyPath, kxreg::KEY_READ, &key) != kxreg::ERROR_SUCCESS) {
        return "<missing>";
    }
    char buffer[1024] = {};
    kxreg::DWORD size = sizeof buffer;
    kxreg::DWORD type = kxreg::REG_NONE;
    const kxreg::LONG status = kxreg::RegQueryValueEx(key, name, &type, buffer, &size);
    kxreg::RegCloseKey(key);
    if (status != kxreg::ERROR_SUCCESS || type != kxreg::REG_SZ) return "<missing>";
    // The size counts the terminating NUL, which is dropped; a size of zero gives empty text.
    return std::string(buffer, size > 0 ? size - 1 : 0);
}

}  // namespace KX2Test
