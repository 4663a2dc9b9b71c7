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

}  // namespace KX2

namespace KX2 {

// Reads a whole file (at most 2 GiB) into `bytes`; false when it cannot be read whole.
bool ReadWholeFile(const std::string& path, std::string& bytes);

}  // namespace KX2
