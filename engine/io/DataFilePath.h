#pragma once

#include <string>

namespace KX2 {

// False for names that would leave the data folder: names with a ".." step,
// and absolute paths but those the program makes in the saved-data folder.
bool IsAllowedDataFileName(const std::string& name);

// The path to open for a data file: the name itself when it exists, else a
// match found without regard to ASCII case, step by step in the same folders
// (data authored for case-insensitive file systems). Empty when none exists.
// A relative name is looked up in `folder` when one is given, else in the
// current folder.
std::string FindDataFile(const std::string& name, const std::string& folder = std::string());

// Why a file cannot be opened for reading, in the system's words.
struct FileProblem {
    std::string m_Reason;  // empty when it can be opened
    bool m_Missing = false;  // nothing of that name is there

    explicit operator bool() const { return !m_Reason.empty(); }
};

// FindDataFile that says why nothing was found: the reason is "No such file
// or directory" when nothing is there, else why the search stopped (for
// instance "Permission denied", or "cannot list FOLDER: ..." when a folder
// could not be read for a match in another letter case).
std::string FindDataFile(const std::string& name, const std::string& folder, FileProblem& problem);

// Whether the data file can be opened for reading; the problem when not.
FileProblem CheckDataFile(const std::string& name, const std::string& folder = std::string());

// Reads a whole file (at most 2 GiB) into `bytes`; false when it cannot be
// read whole.
bool ReadWholeFile(const std::string& path, std::string& bytes);
bool ReadWholeFile(const std::string& path, std::string& bytes, FileProblem& problem);

}  // namespace KX2
