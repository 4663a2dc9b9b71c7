#pragma once

#include <cstdio>
#include <string>

#include "engine/core/UTF8String.h"

namespace KX2 {

// Backslashes become "/", runs of "/" collapse, "./" goes. Case is kept.
std::string NormalizeFileName(const std::string& name);
// NormalizeFileName without a leading "/", in ASCII lower case.
std::string MakeStandardFileName(const std::string& name);
// A form of arbitrary text that is safe as a file name: reserved device
// names, control characters and the special characters become "#" and the
// character's code in hexadecimal.
UTF8String MakeValidFileName(const UTF8String& text);
// The text before the last separator; empty when there is none.
std::string GetDirectoryOnly(const std::string& path);
// The one way paths are joined: "folder/name", or the name alone for an
// empty folder; a folder that ends in "/" gets no second one.
std::string JoinPath(const std::string& folder, const std::string& name);
// The lower-case text after the last "."; the whole name when there is none.
std::string GetFileExtension(const std::string& name);

// fopen on a UTF-8 path; files it creates are private to the user.
std::FILE* OpenCFile(const std::string& mode, const std::string& path);
bool RemoveFile(const std::string& path);
// True for an existing file; false for folders.
bool FileExists(const std::string& path);
// Creates the folder and every missing parent; errors are ignored.
void CreateDirectoryPath(const std::string& path);

std::string GetWorkingDirectory();
std::string GetModuleFilePath();
std::string GetModuleDirectory();
// Saved data lives under the user's XDG data folder: Linux has no folder
// that every user may write.
std::string GetGamesDataDirectory();
std::string GetSavedDataDirectory();
std::string GetTempDirectory();
// Ends in "/"; empty when no home folder is known.
std::string GetDesktopDirectory();
// Saved files stay private to their user here, so there is nothing to widen.
bool GrantEveryoneAccess(const std::string& path);

}  // namespace KX2
