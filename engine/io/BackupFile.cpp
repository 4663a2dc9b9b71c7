#include "engine/io/BackupFile.h"

#include "engine/io/AtomicFile.h"
#include "engine/io/DataFilePath.h"
#include "engine/io/FileSystem.h"

namespace KX2 {

bool KeepBackupCopy(const std::string& path) {
    std::string bytes;
    if (!FileExists(path) || !ReadWholeFile(path, bytes)) return false;
    return WriteFileAtomically(path + ".bak", bytes);
}

}  // namespace KX2
