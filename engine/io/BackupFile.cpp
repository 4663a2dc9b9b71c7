/*
 * Copies a file about to be replaced into a backup through an atomic write. An unreadable copy is
 * kept from replacing a readable backup.
 */
#include "engine/io/BackupFile.h"

#include "engine/core/Log.h"
#include "engine/io/AtomicFile.h"
#include "engine/io/DataFilePath.h"
#include "engine/io/FileSystem.h"
#include "platform/system/System.h"

namespace KX2 {

bool KeepBackupCopy(const std::string& path, const std::string& why, const CanLoadBytes& canLoad) {
    std::string bytes;
    // A missing file returns false without a log entry.
    if (!FileExists(path)) return false;
    std::string backup = path + ".bak";
    FileProblem problem;
    if (!ReadWholeFile(path, bytes, problem)) {
        KX2_LOG(LOG_WARNING, "Cannot keep %s as %s (%s): cannot read it: %s", path.c_str(), backup.c_str(), why.c_str(),
                problem.m_Reason.c_str());
        return false;
    }
    std::string kept;
    // A numbered name is used only when canLoad is given, the existing ".bak" reads and loads, and
    // the current bytes do not load.
    if (canLoad && FileExists(backup) && ReadWholeFile(backup, kept) && canLoad(kept) && !canLoad(bytes)) {
        backup = kxsys::NumberedBackupName(path);
    }
    // Written atomically, so an interrupted copy leaves the earlier backup whole.
    if (!WriteFileAtomically(backup, bytes)) {
        KX2_LOG(LOG_WARNING, "Cannot keep %s as %s (%s): the copy failed", path.c_str(), backup.c_str(), why.c_str());
        return false;
    }
    KX2_LOG(LOG_WARNING, "Kept %s as %s: %s", path.c_str(), backup.c_str(), why.c_str());
    return true;
}

}  // namespace KX2
