/*
 * Counts nested locks so that only the first Lock calls DoLock and only the last matching Unlock
 * calls DoUnlock; the outermost lock's mode decides which nested locks are allowed.
 */
#include "engine/core/Lockable.h"

#include "engine/core/Assert.h"

namespace KX2 {

Lockable::~Lockable() = default;

bool Lockable::Lock(bool readOnly) {
    if (m_LockCount <= 0) {
        if (!DoLock(readOnly)) return false;
        m_ReadOnly = readOnly;
        ++m_LockCount;
        return true;
    }
    if (readOnly || !m_ReadOnly) {
        ++m_LockCount;
        return true;
    }
    KX2_ERROR("Trying to lock for writing, while already locked read only.");
    return false;
}

bool Lockable::Unlock() {
    if (m_LockCount <= 0) return true;
    if (--m_LockCount == 0) return DoUnlock();
    return true;
}

}  // namespace KX2
