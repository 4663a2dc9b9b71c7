#pragma once

#include <functional>
#include <string>

namespace KX2 {

// Whether the bytes of a file, in its stored form, can be read.
using CanLoadBytes = std::function<bool(const std::string& bytes)>;

// Copies a saved file that is about to be replaced by an empty or newer one
// to `path` + ".bak" (mode 0600), so its only good copy is never lost, and
// logs the copy and `why`. With `canLoad`, a ".bak" that reads is never
// replaced by a copy that does not: that copy goes to the first free
// ".bak.1" to ".bak.9", or over the oldest of them. False when there is no
// such file or the copy failed.
bool KeepBackupCopy(const std::string& path, const std::string& why, const CanLoadBytes& canLoad = CanLoadBytes());

}  // namespace KX2
