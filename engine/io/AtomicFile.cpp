/*
 * Saves a file whole through the system's replace-by-rename, first clearing once per path, per
 * run, the temporaries that killed saves left.
 */
#include "engine/io/AtomicFile.h"

#include <mutex>
#include <set>

#include "engine/core/Log.h"
#include "platform/system/System.h"

namespace KX2 {

namespace {

std::mutex g_Mutex;
// Paths already cleared this run, shared by all threads under g_Mutex.
std::set<std::string> g_Cleared;

// Once a run for each file, before its first save: what a killed save left.
void RemoveStaleTemporariesOnce(const std::string& path)
{
    {
        std::lock_guard<std::mutex> lock(g_Mutex);
        // A failed insert means the path was already cleared.
        if (!g_Cleared.insert(path).second) return;
    }
    // The scan runs outside the lock, so saves of other files are not held up by it.
    const int removed = kxsys::RemoveStaleTemporaries(path);
    if (removed > 0)
        KX2_LOG(LOG_WARNING, "Removed %d temporary files that an interrupted save of '%s' left", removed, path.c_str());
}

}  // namespace

bool WriteFileAtomically(const std::string& path, const std::string& bytes)
{
    RemoveStaleTemporariesOnce(path);
    if (kxsys::ReplaceFile(path, bytes)) return true;
    // The system's reason is read right after the failure, before logging.
    const std::string why = kxsys::GetLastErrorText();
    KX2_LOG(LOG_WARNING, "Failed to save '%s' (a file already there is left as it was): %s", path.c_str(), why.c_str());
    return false;
}

}  // namespace KX2
