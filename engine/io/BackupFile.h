#pragma once

#include <string>

namespace KX2 {

// Copies a saved file that is about to be replaced by an empty or newer one
// to `path` + ".bak" (mode 0600), so its only good copy is never lost.
// False when there is no such file or the copy failed.
bool KeepBackupCopy(const std::string& path);

}  // namespace KX2
