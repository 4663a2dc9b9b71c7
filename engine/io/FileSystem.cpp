/*
 * Path and file-name helpers, plus thin wrappers over the kxsys platform calls.
 * MakeStandardFileName builds on NormalizeFileName to give a lower-case, root-relative name, and
 * MakeValidFileName turns arbitrary text such as a game ID into a single path component. The
 * saved-data folders nest: GetGamesDataDirectory creates the games folder under the data home,
 * GetSavedDataDirectory adds a folder named from the game ID, and GetTempDirectory adds "_temp"
 * beneath that. Each of these calls creates the folder it returns.
 */
#include "engine/io/FileSystem.h"

#include <cstring>

#include "engine/core/Assert.h"
#include "engine/core/StringHelpers.h"
#include "engine/framework/Application.h"
#include "platform/system/System.h"

namespace KX2 {

namespace {

// Only A to Z change, so the bytes of UTF-8 sequences, all at or above 0x80, pass through
// untouched.
char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLower(std::string text) {
    for (char& c : text) c = AsciiLower(c);
    return text;
}

// Replaces every occurrence, each search going on from the last replacement.
void ReplaceFromLast(std::string& text, const std::string& search, const std::string& with) {
    // pos is not moved past the replacement, so the shortened text is searched again at the same
    // place: "a///b" becomes "a//b" and then "a/b".
    std::size_t pos = 0;
    while ((pos = text.find(search, pos)) != std::string::npos) text.replace(pos, search.size(), with);
}

bool IsReserved(const std::string& text) {
    static const char* const names[] = {"CON",  "PRN",  "AUX",  "CLOCK$", "NUL",  "COM0", "COM1",
                                        "COM2", "COM3", "COM4", "COM5",   "COM6", "COM7", "COM8",
                                        "COM9", "LPT0", "LPT1", "LPT2",   "LPT3", "LPT4", "LPT5",
                                        "LPT6", "LPT7", "LPT8", "LPT9"};
    for (const char* name : names) {
        const std::size_t n = std::strlen(name);
        if (text.compare(0, n, name) != 0) continue;
        // A name matches only as the whole text or when a dot follows it: "COM1" and "COM1.txt"
        // are reserved, "COM10" and "CONSOLE" are not; the comparison is case-sensitive.
        if (text.size() == n || text[n] == '.') return true;
    }
    return false;
}

bool MustEscape(uint32_t c) {
    // Control characters and code points 0x7F to 0xBF are always escaped; the punctuation list
    // applies only below 0x80, and it includes "#" itself, so a literal "#" in the text becomes
    // "#23".
    if (c < 0x20 || (c >= 0x7F && c <= 0xBF)) return true;
    return c < 0x80 && std::strchr("*+#:?[]|<>/\\\"", static_cast<int>(c)) != nullptr;
}

}  // namespace

std::string NormalizeFileName(const std::string& name) {
    // Backslashes become "/" first, so the collapse below also joins mixed separators such as
    // "a\/b".
    std::string out = name;
    for (char& c : out)
        if (c == '\\') c = '/';
    ReplaceFromLast(out, "//", "/");
    ReplaceFromLast(out, "./", "");
    return out;
}

std::string MakeStandardFileName(const std::string& aFileName) {
    KX2_ASSERT(!aFileName.empty(), "");
    std::string out = NormalizeFileName(aFileName);
    // After the collapse at most one leading "/" remains, so a single erase makes the name
    // root-relative.
    if (!out.empty() && out[0] == '/') out.erase(0, 1);
    return AsciiLower(out);
}

UTF8String MakeValidFileName(const UTF8String& text) {
    // The reserved check looks at the whole text; when it matches, only the first code point is
    // escaped, so "CON.txt" becomes "#43ON.txt".
    const bool reserved = IsReserved(text.GetString());
    UTF8String out;
    for (UTF8String::iterator it(text); !it.IsAtEnd(); ++it) {
        const uint32_t c = it.GetCodePoint();
        const bool first = it.GetTextPosition() == 0;
        // Escapes use uppercase hexadecimal without padding: ":" becomes "#3A" and a leading "."
        // becomes "#2E"; every other code point is copied as its own UTF-8 bytes.
        if ((first && (reserved || c == '.' || c == ' ')) || MustEscape(c))
            out.Append(FormatString("#%X", c));
        else
            out.Append(text.GetString().substr(it.GetBufferPosition(), it.GetByteLength()));
    }
    KX2_ASSERT(out.Length() < 260, "");
    return out;
}

std::string GetDirectoryOnly(const std::string& path) {
    if (path.empty()) {
        // An empty path is logged as an error and comes back empty.
        KX2_ERROR("Directory path empty.");
        return path;
    }
    const std::size_t pos = path.find_last_of("/\\");
    return pos == std::string::npos ? "" : path.substr(0, pos);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

std::string GetFileExtension(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    // With no dot, the name is returned in its own case; with one, only the part after the last
    // dot is lowered, so "a.B" gives "b".
    if (dot == std::string::npos) return name;
    return AsciiLower(name.substr(dot + 1));
}

std::FILE* OpenCFile(const std::string& mode, const std::string& path) {
    return kxsys::OpenFile(path, mode);
}

bool RemoveFile(const std::string& path) { return kxsys::RemoveFile(path); }

bool FileExists(const std::string& path) { return kxsys::IsRegularFile(path); }

void CreateDirectoryPath(const std::string& path) {
    // An existing file stops the walk. Parents are created first by recursion, and pos > 0 keeps
    // "/x" from recursing into an empty root.
    if (path.empty() || kxsys::IsRegularFile(path)) return;
    const std::size_t pos = path.find_last_of("/\\");
    if (pos != std::string::npos && pos > 0) CreateDirectoryPath(path.substr(0, pos));
    kxsys::MakeDirectory(path);
}

std::string GetWorkingDirectory() { return kxsys::GetCurrentDirectory(); }

std::string GetModuleFilePath() { return kxsys::GetExecutablePath(); }

std::string GetModuleDirectory() {
    const std::string path = GetModuleFilePath();
    const std::size_t pos = path.find_last_of("/\\");
    return pos == std::string::npos ? "" : path.substr(0, pos);
}

std::string GetGamesDataDirectory() {
    std::string folder = kxsys::GetDataHome();
    // With no data home there is no games folder, and the saved-data and temp folders fall back in
    // turn.
    if (folder.empty()) return "";
    if (folder.back() != '/') folder += "/";
    folder += "Vantorel/Games/Beta";
    CreateDirectoryPath(folder);
    return NormalizeFileName(folder);
}

std::string GetSavedDataDirectory() {
    const std::string games = GetGamesDataDirectory();
    if (games.empty()) return "";
    const Application* app = Application::Instance();
    const std::string id = app ? app->GetGameID() : "";
    const std::string folder = games + "/" + MakeValidFileName(id).GetString();
    // Only the last level is made here, because GetGamesDataDirectory has already created the
    // levels above it.
    kxsys::MakeDirectory(folder);
    return folder;
}

std::string GetTempDirectory() {
    const std::string saved = GetSavedDataDirectory();
    // With no saved-data folder, "_temp" is relative to the working directory.
    const std::string folder = saved.empty() ? "_temp" : saved + "/_temp";
    kxsys::MakeDirectory(folder);
    return folder;
}

std::string GetDesktopDirectory() {
    const std::string desktop = kxsys::GetDesktopDirectory();
    return desktop.empty() ? "" : desktop + "/";
}

bool GrantEveryoneAccess(const std::string&) { return true; }

}  // namespace KX2
