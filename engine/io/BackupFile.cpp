#include "engine/io/BackupFile.h"

#include <filesystem>
#include <system_error>

#include "engine/core/Log.h"
#include "engine/io/AtomicFile.h"
#include "engine/io/DataFilePath.h"
#include "engine/io/FileSystem.h"

namespace KX2 {

namespace {

constexpr int kNumberedBackups = 9;

// A numbered name for a copy that must not replace the readable ".bak".
std::string NumberedBackupName(const std::string& path) {
    namespace fs = std::filesystem;
    std::string oldest;
    fs::file_time_type oldestTime = fs::file_time_type::max();
    for (int number = 1; number <= kNumberedBackups; ++number) {
        const std::string name = path + ".bak." + std::to_string(number);
        std::error_code error;
        const fs::file_time_type time = fs::last_write_time(name, error);
        if (error) return name;
        if (time < oldestTime) {
            oldestTime = time;
            oldest = name;
        }
    }
    return oldest;
}

}  // namespace

bool KeepBackupCopy(const std::string& path, const std::string& why, const CanLoadBytes& canLoad) {
    std::string bytes;
    if (!FileExists(path)) return false;
    std::string backup = path + ".bak";
    FileProblem problem;
    if (!ReadWholeFile(path, bytes, problem)) {
        KX2_LOG(LOG_WARNING, "Cannot keep %s as %s (%s): cannot read it: %s", path.c_str(), backup.c_str(), why.c_str(),
                problem.m_Reason.c_str());
        return false;
    }
    std::string kept;
    if (canLoad && FileExists(backup) && ReadWholeFile(backup, kept) && canLoad(kept) && !canLoad(bytes)) {
        backup = NumberedBackupName(path);
    }
    if (!WriteFileAtomically(backup, bytes)) {
        KX2_LOG(LOG_WARNING, "Cannot keep %s as %s (%s): the copy failed", path.c_str(), backup.c_str(), why.c_str());
        return false;
    }
    KX2_LOG(LOG_WARNING, "Kept %s as %s: %s", path.c_str(), backup.c_str(), why.c_str());
    return true;
}

}  // namespace KX2
