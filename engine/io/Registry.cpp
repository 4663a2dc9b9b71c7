/*
 * Wraps the kxreg registry calls for the engine. A path given as one string is split into a key
 * path and a value name. Writes create the key if needed and set the value inside a RegistryBatch,
 * and reads give 0 on any failure. LogRegistryNotices installs the sink for the store's notices.
 */
#include "engine/io/Registry.h"

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/core/Platform.h"

namespace KX2 {

using namespace kxreg;

namespace {

// Creates the key if it is missing and sets one value. Returns false when the key cannot be
// created or the value cannot be set.
bool WriteValue(std::string path, HKEY root, DWORD type, const void* data, DWORD size) {
    std::string valueName;
    SplitRegistryPath(path, valueName);
    HKEY key = nullptr;
    bool ok;
    {
        // The key and its value in one rewrite.
        RegistryBatch batch;
        if (RegCreateKeyEx(root, path, KEY_WRITE, &key) != ERROR_SUCCESS) return false;
        ok = RegSetValueEx(key, valueName, type, data, size) == ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return ok;
}

}  // namespace

void LogRegistryNotices() {
    kxreg::SetNoticeSink([](const std::string& text) {
        // Before a global log exists, the text goes to the debug output, so early notices still
        // appear.
        if (Log::GetGlobal() != nullptr) {
            KX2_LOG_STRING(LOG_WARNING, "Registry: " + text);
        } else {
            Platform::OutputDebugString("", "Registry: " + text + "\n");
        }
    });
}

void SplitRegistryPath(std::string& path, std::string& valueName) {
    valueName.clear();
    if (path.empty()) return;
    for (char& c : path)
        if (c == '/') c = '\\';
    // For "a/b\c/" the slashes become backslashes and the trailing one is dropped, leaving
    // "a\b\c". The last separator then gives the value name "c" and the key path "a\b".
    if (path.back() == '\\') path.pop_back();
    const std::size_t pos = path.rfind('\\');
    if (pos == std::string::npos) {
        valueName.swap(path);
        return;
    }
    valueName = path.substr(pos + 1);
    path.erase(pos);
}

std::string GetRegistryRoot(const std::string& gameId) {
    return "Software\\Vantorel\\Games\\beta\\" + gameId;
}

bool WriteRegistryString(std::string path, HKEY root, const std::string& text) {
    // The size counts the terminating NUL, which REG_SZ data includes.
    return WriteValue(std::move(path), root, REG_SZ, text.c_str(),
                      static_cast<DWORD>(text.size() + 1));
}

bool WriteRegistryInt(std::string path, HKEY root, uint32_t value) {
    return WriteValue(std::move(path), root, REG_DWORD, &value, sizeof value);
}

uint32_t ReadRegistryInt(std::string path, HKEY root) {
    std::string valueName;
    SplitRegistryPath(path, valueName);
    HKEY key = nullptr;
    if (RegOpenKeyEx(root, path, KEY_READ, &key) != ERROR_SUCCESS) return 0;
    uint32_t value = 0;
    DWORD valueType = REG_NONE;
    DWORD size = sizeof value;
    const LONG status = RegQueryValueEx(key, valueName, &valueType, &value, &size);
    RegCloseKey(key);
    // A missing key, a missing value and a failed query all give 0, so a stored 0 cannot be told
    // apart from none.
    if (status != ERROR_SUCCESS) return 0;
    KX2_ASSERT(valueType == ( 4 ), "");
    return value;
}

}  // namespace KX2
