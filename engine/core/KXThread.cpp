#include "engine/core/KXThread.h"

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "platform/system/System.h"

namespace KX2 {

namespace {

int64_t Now() { return static_cast<int64_t>(kxsys::MonotonicMilliseconds()); }

// The object this thread runs; cleared when its Run destroys it, so that the
// thread touches nothing of it afterwards.
thread_local KXThread* t_Running = nullptr;

}  // namespace

KXThread::KXThread() : m_Mutex(Mutex::Create("ThreadMutex")) {}

KXThread::~KXThread() {
    if (t_Running != this) {
        Terminate();
        return;
    }
    // Destroyed from inside its own Run: nobody can wait for this thread,
    // which ends as soon as Run returns.
    t_Running = nullptr;
    std::lock_guard<std::mutex> lock(m_ReapMutex);
    m_Thread.detach();
}

void KXThread::Start() {
    if (!IsRunning()) Reap();
    std::lock_guard<std::mutex> reap(m_ReapMutex);
    MutexLock lock(m_Mutex.get());
    KX2_ASSERT(!IsRunning(), "");
    if (IsRunning()) return;  // one std::thread per object: a second would be lost
    m_StartTime = -1;
    m_EndTime = -1;
    // Cleared here, not by the new thread: a stop requested right after
    // Start must not be lost.
    m_StopRequested.store(false);
    m_Running.store(true);
    // The thread's first step waits for this lock, so it starts only after
    // its id is stored.
    m_Thread = std::thread(&KXThread::ThreadProc, this);
    m_ThreadId = m_Thread.get_id();
}

void KXThread::ThreadProc(KXThread* thread) {
    {
        MutexLock lock(thread->m_Mutex.get());
        thread->m_StartTime = Now();
        thread->m_EndTime = -1;
    }
    t_Running = thread;
    const int32_t exitCode = thread->Run();
    if (t_Running == nullptr) return;
    t_Running = nullptr;
    thread->m_ExitCode.store(exitCode);
    MutexLock lock(thread->m_Mutex.get());
    thread->m_ThreadId = std::thread::id();
    thread->m_EndTime = Now();
    thread->m_Running.store(false);
}

bool KXThread::Join(uint64_t timeoutMilliseconds) {
    KX2_ASSERT(!IsCurrentThread(), "");
    if (IsCurrentThread()) return false;
    const int64_t start = Now();
    bool timedOut = false;
    while (IsRunning()) {
        Resume();
        if (!timedOut && timeoutMilliseconds != kWaitForever &&
            static_cast<uint64_t>(Now() - start) >= timeoutMilliseconds) {
            timedOut = true;
            KX2_LOG(LOG_ERROR, "%s", "Thread has timed out!");
        }
        kxsys::SleepMilliseconds(1);
    }
    Reap();
    return !timedOut;
}

void KXThread::Reap() {
    std::lock_guard<std::mutex> lock(m_ReapMutex);
    if (m_Thread.joinable() && m_Thread.get_id() != std::this_thread::get_id()) m_Thread.join();
}

void KXThread::Terminate() {
    RequestStop();
    // The thread itself cannot wait for its own end.
    if (IsCurrentThread()) return;
    Resume();
    Reap();
}

void KXThread::Suspend(int64_t sleepInterval) {
    KX2_ASSERT(sleepInterval > 0, "");
    m_SuspendInterval.store(sleepInterval);
}

void KXThread::Resume() {
    {
        // Under the lock, so that a thread about to wait cannot miss it.
        std::lock_guard<std::mutex> lock(m_WakeMutex);
        m_SuspendInterval.store(0);
    }
    m_Wake.notify_all();
    if (!IsCurrentThread()) std::this_thread::yield();
}

// Sleeps until resumed or asked to stop: an idle thread does not wake to look.
void KXThread::WaitIfSuspendRequested() {
    // Not through the vtable: destructors rewrite it while the thread runs.
    KX2_ASSERT_AS(KXThread::IsCurrentThread(), "IsCurrentThread()", "");
    std::unique_lock<std::mutex> lock(m_WakeMutex);
    m_Wake.wait(lock, [this] { return m_SuspendInterval.load() <= 0 || m_StopRequested.load(); });
}

void KXThread::RequestStop() {
    {
        std::lock_guard<std::mutex> lock(m_WakeMutex);
        m_StopRequested.store(true);
    }
    m_Wake.notify_all();
}

bool KXThread::IsRunning() { return m_Running.load(); }

bool KXThread::IsCurrentThread() {
    MutexLock lock(m_Mutex.get());
    return m_ThreadId == std::this_thread::get_id() && m_ThreadId != std::thread::id();
}

int64_t KXThread::GetStartTime() {
    MutexLock lock(m_Mutex.get());
    return m_StartTime;
}

int64_t KXThread::GetEndTime() {
    MutexLock lock(m_Mutex.get());
    return m_EndTime;
}

}  // namespace KX2
