#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "engine/core/Mutex.h"

namespace KX2 {

// One thread around Run. Threads are never killed: stopping is a request that
// Run polls, and a join that times out logs so and keeps waiting.
class KXThread {
public:
    static constexpr uint64_t kWaitForever = ~uint64_t(0);

    KXThread();
    // Stops and joins a thread still running. A subclass whose Run uses its
    // own members or virtual functions must stop the thread in its own
    // destructor. Run may destroy its own object, and must then return
    // without touching it.
    virtual ~KXThread();
    KXThread(const KXThread&) = delete;
    KXThread& operator=(const KXThread&) = delete;

    virtual void Start();
    // True when the thread ended within the time-out (kWaitForever: none).
    virtual bool Join(uint64_t timeoutMilliseconds);
    // Asks the thread to pause in WaitIfSuspendRequested until Resume (the
    // interval only has to be positive).
    virtual void Suspend(int64_t sleepInterval);
    virtual void Resume();
    // Requests the stop, resumes the thread and waits for it to end.
    virtual void Terminate();
    virtual void RequestStop();
    virtual bool IsRunning();
    virtual bool IsCurrentThread();

    bool IsStopRequested() const { return m_StopRequested.load(); }
    int64_t GetStartTime();
    int64_t GetEndTime();
    int32_t GetExitCode() const { return m_ExitCode.load(); }

protected:
    virtual int32_t Run() = 0;
    // Called by the thread itself between its steps.
    void WaitIfSuspendRequested();

private:
    static void ThreadProc(KXThread* thread);
    // Joins an ended (or ending) std::thread so it is never destroyed joinable.
    void Reap();

    std::thread::id m_ThreadId;  // under m_Mutex
    std::thread m_Thread;        // under m_ReapMutex
    std::atomic<bool> m_Running{false};
    std::unique_ptr<Mutex> m_Mutex;
    std::atomic<bool> m_StopRequested{false};
    std::atomic<int64_t> m_SuspendInterval{0};
    std::mutex m_WakeMutex;  // orders Resume and RequestStop against the wait
    std::condition_variable m_Wake;
    int64_t m_StartTime = -1;  // milliseconds, under m_Mutex
    int64_t m_EndTime = -1;
    std::atomic<int32_t> m_ExitCode{0};
    std::mutex m_ReapMutex;
};

}  // namespace KX2
