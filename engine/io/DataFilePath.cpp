#include "engine/io/DataFilePath.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>
#include <vector>

#include "engine/io/FileSystem.h"

namespace KX2 {
namespace {

namespace fs = std::filesystem;

bool EqualsIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
               return lower(x) == lower(y);
           });
}

std::vector<std::string> SplitPath(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) {
            end = path.size();
        }
        parts.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// The entry of `folder` named `part` without regard to case; the first in
// name order when several differ only in case.
std::string FindEntryIgnoringCase(const fs::path& folder, const std::string& part)
{
    std::error_code error;
    std::vector<std::string> matches;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, error), end;
         !error && it != end; it.increment(error)) {
        std::string entry = it->path().filename().string();
        if (EqualsIgnoringCase(entry, part)) {
            matches.push_back(entry);
        }
    }
    if (matches.empty()) {
        return std::string();
    }
    return *std::min_element(matches.begin(), matches.end());
}

// The root holds everything, so it is never a folder that grants a name.
bool IsInside(const std::string& path, std::string folder)
{
    while (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
    }
    return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

bool IsRegularFile(const fs::path& path)
{
    std::error_code error;
    return fs::is_regular_file(path, error);
}

}  // namespace

bool IsAllowedDataFileName(const std::string& name)
{
    // Checked before normalising, which would turn "../" into "." and hide the step.
    std::string slashed = name;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    for (const std::string& part : SplitPath(slashed)) {
        if (part == "..") {
            return false;
        }
    }
    std::string normalized = NormalizeFileName(name);
    bool absolute = !normalized.empty() &&
                    (normalized[0] == '/' || (normalized.size() > 1 && normalized[1] == ':'));
    if (!absolute) {
        return true;
    }
    // Data files name their files relative to the data folder; the only
    // absolute names are the program's own, in the saved-data folder.
    return IsInside(normalized, NormalizeFileName(GetSavedDataDirectory()));
}

std::string FindDataFile(const std::string& name, const std::string& folder)
{
    if (name.empty()) {
        return std::string();
    }
    std::vector<std::string> parts = SplitPath(name);
    fs::path found;
    size_t first = 0;
    if (parts[0].empty()) {  // absolute: the root itself is not matched
        found = "/";
        first = 1;
    } else if (!folder.empty()) {
        found = folder;
    }
    if (IsRegularFile(found / name)) {
        return (found / name).string();
    }
    for (size_t i = first; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        if (part.empty() || part == "." || part == "..") {
            found /= part;
            continue;
        }
        std::error_code error;
        fs::path exact = found / part;
        if (fs::exists(exact, error)) {
            found = exact;
            continue;
        }
        std::string match = FindEntryIgnoringCase(found, part);
        if (match.empty()) {
            return std::string();
        }
        found /= match;
    }
    return IsRegularFile(found) ? found.string() : std::string();
}

}  // namespace KX2


namespace KX2 {

bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) {
        return false;
    }
    std::streamoff size = in.tellg();
    if (size < 0 || size > std::numeric_limits<int32_t>::max()) {
        return false;
    }
    in.seekg(0);
    bytes.resize(static_cast<size_t>(size));
    in.read(&bytes[0], size);
    return in.gcount() == size;
}

}  // namespace KX2
