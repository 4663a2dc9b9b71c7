#include "engine/core/Mutex.h"

#include "engine/core/Assert.h"

namespace KX2 {

std::unique_ptr<Mutex> Mutex::Create(const std::string& name) {
    return std::make_unique<MutexWin32>(name);
}

MutexWin32::MutexWin32(const std::string& name) : m_Name(name) {}

MutexWin32::~MutexWin32() {
    KX2_ASSERT(m_LockCount == 0, "");
    // Destroying a held std::recursive_mutex is undefined: let go of it first.
    while (IsHeldHere() && m_LockCount > 0) Unlock();
}

bool MutexWin32::Lock() {
    m_Section.lock();
    if (m_LockCount++ == 0) m_Owner.store(std::this_thread::get_id());
    return true;
}

bool MutexWin32::Unlock() {
    {
        // Another thread's holds do not count: leaving a section this thread
        // does not hold is undefined, so it is reported and refused.
        const int32_t m_LockCount = IsHeldHere() ? this->m_LockCount : 0;
        KX2_ASSERT(m_LockCount > 0, "");
        if (m_LockCount <= 0) return false;
    }
    if (--m_LockCount == 0) m_Owner.store(std::thread::id());
    m_Section.unlock();
    return true;
}

MutexLock::MutexLock(Mutex* mutex) : m_Mutex(mutex) {
    // Locked once, outside the check: a silenced or re-evaluated check must
    // neither skip the lock nor take it twice.
    if (m_Mutex->Lock()) return;
    static bool silenced = false;
    bool debug = false;
    if (!silenced)
        ReportAssertion("m_Mutex->Lock()", "", __FILE__, __PRETTY_FUNCTION__, __LINE__, &silenced,
                        &debug);
}

MutexLock::~MutexLock() {
    if (m_Mutex) m_Mutex->Unlock();
    m_Mutex = nullptr;
}

}  // namespace KX2
