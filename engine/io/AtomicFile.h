#pragma once

#include <string>

namespace KX2 {

// Writes the bytes to a private temporary file beside `path`, flushed to disk,
// and renames it over `path`, so a crash or a power cut leaves the old file or
// the new one, never a part. The file gets the user's mode 0600. True on
// success; a failure is logged with the system's reason, and the old file is
// untouched (also one that cannot be read, so was never loaded). Temporary
// files that killed saves left beside `path` go before its first save.
bool WriteFileAtomically(const std::string& path, const std::string& bytes);

}  // namespace KX2
