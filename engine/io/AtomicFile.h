#pragma once

#include <string>

namespace KX2 {

// Writes the bytes to a private temporary file beside `path` and renames it
// over `path`, so a crash leaves the old file or the new one, never a part.
// The file gets the user's mode 0600. True on success.
bool WriteFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace KX2
