#include "engine/framework/Application.h"

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/io/FileSystem.h"
#include "platform/system/System.h"

namespace KX2 {

std::string Application::GetInstanceLockFileName() const {
    std::string folder = kxsys::GetRuntimeDirectory();
    if (folder.empty()) folder = GetTempDirectory();
    // The game id comes from the manifest: it must not steer the path.
    return folder + "/" + MakeValidFileName(UTF8String(m_GameID)).GetString() + ".lock";
}

bool Application::IsInstanceRunningOnSystem() {
    KX2_ASSERT(!GetGameID().empty(), "");
    if (m_InstanceMutex >= 0) return false;
    const std::string path = GetInstanceLockFileName();
    switch (kxsys::TryLockFile(path, m_InstanceMutex)) {
    case kxsys::FileLock::Taken:
        return false;
    case kxsys::FileLock::HeldElsewhere:
        KX2_LOG(LOG_INFO, "Another instance runs; its window cannot be brought forward here.");
        return true;
    case kxsys::FileLock::Failed:
        break;
    }
    // Without the lock nothing tells whether another instance runs; better
    // to run twice than not at all.
    KX2_LOG(LOG_WARNING, "Cannot lock %s: %s", path.c_str(), kxsys::GetLastErrorText().c_str());
    return false;
}

void Application::ReleaseInstanceLock() {
    kxsys::ReleaseFileLock(m_InstanceMutex);
    m_InstanceMutex = -1;
}

}  // namespace KX2
