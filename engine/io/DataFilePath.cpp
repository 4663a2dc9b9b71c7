/*
 * Resolves data-file names to paths on disk and reads files whole. FindDataFile first tries the
 * name as given, then walks it one path step at a time, taking the exact entry when it exists and
 * otherwise one that matches without regard to ASCII case. RegularFileOrProblem decides the final
 * result and fills a FileProblem with the reason. IsAllowedDataFileName screens names before
 * loading, while CheckDataFile and ReadWholeFile add an actual open of the found path.
 */
#include "engine/io/DataFilePath.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>
#include <vector>

#include "engine/core/Platform.h"
#include "engine/io/FileSystem.h"

namespace KX2 {
namespace {

namespace fs = std::filesystem;

bool EqualsIgnoringCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](unsigned char x, unsigned char y) {
               // Only 'A'..'Z' are folded; every other byte must match exactly.
               auto lower = [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; };
               return lower(x) == lower(y);
           });
}

std::vector<std::string> SplitPath(const std::string& path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    // The <= keeps a trailing empty part: "a/" gives "a" and "", "/x" gives "" and "x", "a//b"
    // gives "a", "" and "b", and an empty path gives one empty part.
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
// name order when several differ only in case. `error` tells why the folder
// could not be listed.
std::string FindEntryIgnoringCase(const fs::path& folder, const std::string& part, std::error_code& error)
{
    std::vector<std::string> matches;
    // An empty folder means the current one; a listing error stops the loop and is left in error
    // for the caller.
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
    // Byte order puts uppercase first: of "Data" and "data", "Data" is returned.
    return *std::min_element(matches.begin(), matches.end());
}

// Errors that mean nothing of the name is there: the search goes on in
// another letter case, or ends with "missing".
bool IsNotThere(const std::error_code& error)
{
    return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

void SetMissing(FileProblem& problem)
{
    problem.m_Reason = std::make_error_code(std::errc::no_such_file_or_directory).message();
    problem.m_Missing = true;
}

// The path when it is a regular file; else empty, with the problem.
std::string RegularFileOrProblem(const fs::path& path, FileProblem& problem)
{
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (fs::is_regular_file(status)) {
        return path.string();
    }
    if (fs::is_directory(status)) {
        problem.m_Reason = std::make_error_code(std::errc::is_a_directory).message();
    } else if (fs::exists(status)) {
        problem.m_Reason = "not a regular file";
    } else if (error && !IsNotThere(error)) {
        problem.m_Reason = error.message();
    } else {
        // A path that is not there, or an error that only says so, is reported as missing; other
        // errors keep the system's message.
        SetMissing(problem);
    }
    return std::string();
}

// The root holds everything, so it is never a folder that grants a name.
bool IsInside(const std::string& path, std::string folder)
{
    // Trailing slashes are dropped so "/save/" and "/save" test alike: "/save/x" is inside, while
    // "/saved/x" and "/save" itself are not.
    while (!folder.empty() && folder.back() == '/') {
        folder.pop_back();
    }
    return !folder.empty() && path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           path[folder.size()] == '/';
}

}  // namespace

bool IsAllowedDataFileName(const std::string& name)
{
    // Checked before normalising, which would turn "../" into "." and hide the step.
    std::string slashed = name;
    // Backslashes count as separators here, so "a\..\b" is refused like "a/../b".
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
    FileProblem ignored;
    return FindDataFile(name, folder, ignored);
}

std::string FindDataFile(const std::string& name, const std::string& folder, FileProblem& problem)
{
    problem = FileProblem();
    if (name.empty()) {
        SetMissing(problem);
        return std::string();
    }
    std::vector<std::string> parts = SplitPath(name);
    fs::path found;
    size_t first = 0;
    // A leading empty part marks an absolute name, so the walk starts at "/" with the second part.
    if (parts[0].empty()) {  // absolute: the root itself is not matched
        found = "/";
        first = 1;
    } else if (!folder.empty()) {
        found = folder;
    }
    // The walk below runs only when this direct path is missing; a path that exists but is a
    // folder or cannot be read returns at once with its reason.
    const std::string direct = RegularFileOrProblem(found / name, problem);
    if (!direct.empty() || !problem.m_Missing) {
        return direct;
    }
    for (size_t i = first; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        // Empty, "." and ".." steps name no entry to match, so they are appended unchanged.
        if (part.empty() || part == "." || part == "..") {
            found /= part;
            continue;
        }
        std::error_code error;
        fs::path exact = found / part;
        // An entry in the exact case wins over entries that differ only in case; it may be a
        // folder or a file, and the final check decides.
        if (fs::exists(exact, error)) {
            found = exact;
            continue;
        }
        std::string match = FindEntryIgnoringCase(found, part, error);
        // With no match, the problem left by the direct try still says missing, unless the folder
        // could not be listed for another reason.
        if (match.empty()) {
            if (error && !IsNotThere(error)) {
                problem.m_Reason = "cannot list " + (found.empty() ? std::string(".") : found.string()) + ": " +
                                   error.message();
                problem.m_Missing = false;
            }
            return std::string();
        }
        // For example, "Data/Tex.PNG" in "game", with only "game/data/tex.png" on disk, takes
        // "data" and then "tex.png" and returns "game/data/tex.png".
        found /= match;
    }
    return RegularFileOrProblem(found, problem);
}

FileProblem CheckDataFile(const std::string& name, const std::string& folder)
{
    FileProblem problem;
    const std::string path = FindDataFile(name, folder, problem);
    if (path.empty()) {
        return problem;
    }
    // Finding the file shows only that it exists; opening it shows whether it can be read, and the
    // handle is closed at once.
    std::FILE* file = OpenCFile("rb", path);
    if (file == nullptr) {
        problem.m_Reason = Platform::GetLastErrorText();
    } else {
        std::fclose(file);
    }
    return problem;
}

}  // namespace KX2


namespace KX2 {

bool ReadWholeFile(const std::string& path, std::string& bytes)
{
    FileProblem ignored;
    return ReadWholeFile(path, bytes, ignored);
}

bool ReadWholeFile(const std::string& path, std::string& bytes, FileProblem& problem)
{
    problem = FileProblem();
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenCFile("rb", path), &std::fclose);
    if (!file) {
        problem.m_Reason = Platform::GetLastErrorText();
        std::error_code error;
        // Missing is set only when the path is known not to exist; a failed existence check leaves
        // it false. On this failure bytes is left untouched.
        problem.m_Missing = !fs::exists(path, error) && !error;
        return false;
    }
    bytes.clear();
    char buffer[65536];
    size_t count = 0;
    while ((count = std::fread(buffer, 1, sizeof buffer, file.get())) > 0) {
        // The limit, INT32_MAX bytes, is checked before each append; on failure bytes keeps what
        // was read so far.
        if (bytes.size() + count > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
            problem.m_Reason = "larger than 2 GiB";
            return false;
        }
        bytes.append(buffer, count);
    }
    // fread returns 0 both at the end and on an error, so ferror separates a read failure from a
    // complete file.
    if (std::ferror(file.get()) != 0) {
        problem.m_Reason = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace KX2
