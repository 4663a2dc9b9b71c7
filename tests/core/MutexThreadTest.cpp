/*
 * Checks the engine's recursive mutex and its thread base class: lock counting and blocking across
 * threads, reports on misuse, and the lifecycle of a KXThread subclass through Start, Join,
 * Suspend, Resume, RequestStop, Terminate and destruction. Worker drives most thread checks; its
 * atomic fields let the test thread steer its Run loop and watch its progress. Spinner shows that
 * the base destructor alone can end a running or suspended Run. Destroyed runs a destructor on a
 * detached thread, so a hang fails the check instead of blocking the whole run.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "engine/core/KXThread.h"
#include "engine/core/Log.h"
#include "engine/core/Mutex.h"
#include "platform/system/System.h"
#include "tests/support/ReportCapture.h"
#include "tests/support/TempHome.h"
#include "tests/support/Wait.h"

namespace {

// Runs until asked to stop, or for `steps` passes of 1 ms when that is set.
class Worker : public KX2::KXThread {
public:
    explicit Worker(int steps = -1) : m_Steps(steps) {}
    // Terminate runs here, before the base destructor, because Run reads Worker's own members and
    // those are destroyed before the base destructor starts.
    ~Worker() override { Terminate(); }

    // Completed passes; restarting the same object keeps adding to it.
    std::atomic<int> m_Passes{0};
    // True only while Run is blocked in WaitIfSuspendRequested.
    std::atomic<bool> m_Paused{false};
    std::atomic<bool> m_PauseBetweenPasses{false};
    // Interval handed to Suspend on each pass when pausing is on.
    std::atomic<int64_t> m_PauseMilliseconds{5};
    // Passes during which a stop request is ignored; it drops by one every pass with no floor, so
    // going negative still satisfies the <= 0 check.
    std::atomic<int> m_IgnoreStopFor{0};

protected:
    // Returns 7 so that callers can tell this exit code apart from the default.
    int32_t Run() override {
        for (int i = 0; m_Steps < 0 || i < m_Steps; ++i) {
            // The stop check comes first in each pass, so a stop seen after a wake ends the loop
            // before another pass is counted.
            if (IsStopRequested() && m_IgnoreStopFor.load() <= 0) break;
            if (m_PauseBetweenPasses.load()) {
                // Run suspends itself and then blocks until the test thread calls Resume or
                // RequestStop.
                Suspend(m_PauseMilliseconds.load());
                m_Paused = true;
                WaitIfSuspendRequested();
                m_Paused = false;
            }
            ++m_Passes;
            --m_IgnoreStopFor;
            kxsys::SleepMilliseconds(1);
        }
        return 7;
    }

private:
    // Negative means no pass limit: the loop ends only on a stop request.
    int m_Steps;
};

// Its Run uses nothing but the base, so the base's destructor alone must stop
// it, also while it waits in a suspension.
std::atomic<bool> g_SpinnerWaiting{false};

class Spinner : public KX2::KXThread {
protected:
    int32_t Run() override {
        // Set before the wait, so the test knows Run has begun even when it then blocks in a
        // suspension.
        g_SpinnerWaiting = true;
        WaitIfSuspendRequested();
        while (!IsStopRequested()) kxsys::SleepMilliseconds(1);
        return 0;
    }
};

// Destroys the object on a thread of its own; false when that does not end
// (the stuck destructor is then left to itself).
bool Destroyed(std::unique_ptr<KX2::KXThread> thread) {
    // Shared because the detached thread can outlive this function when the destructor hangs.
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread([owned = std::move(thread), done]() mutable {
        owned.reset();
        *done = true;
    }).detach();
    // False when WaitUntil gives up, which counts as a stuck destructor.
    return KX2Test::WaitUntil([&] { return done->load(); });
}

}  // namespace

// Two nested holds give a count of 2. Releasing the inner one drops it to 1, and the other thread
// stays blocked until the outer hold is released too.
TEST(Mutex, NestingNeedsOneUnlockPerLock) {
    auto mutex = KX2::Mutex::Create("Nested");
    auto* win32 = static_cast<KX2::MutexWin32*>(mutex.get());
    EXPECT_EQ(win32->GetName(), "Nested");
    std::atomic<bool> gotIt{false};
    std::thread other;
    {
        KX2::MutexLock outer(mutex.get());
        {
            KX2::MutexLock inner(mutex.get());
            EXPECT_EQ(win32->GetLockCount(), 2);
            other = std::thread([&] {
                KX2::MutexLock lock(mutex.get());
                gotIt = true;
            });
        }
        EXPECT_EQ(win32->GetLockCount(), 1);
        // Gives the other thread time to try the lock before checking that it is still waiting.
        kxsys::SleepMilliseconds(20);
        EXPECT_FALSE(gotIt.load()) << "another thread must wait for the last unlock";
    }
    // Joined first, so the other thread's own lock has been released before the count is expected
    // to be 0.
    other.join();
    EXPECT_TRUE(gotIt.load());
    EXPECT_EQ(win32->GetLockCount(), 0);
}

// Each misuse is reported once under the expression of the broken condition: an unlock with no
// hold, an unlock from a thread that does not hold the lock, and destruction while still locked.
TEST(Mutex, UnbalancedUnlockAndDestroyingWhileLockedAreReported) {
    KX2Test::ExpectReports reports;
    auto mutex = KX2::Mutex::Create("Unbalanced");
    EXPECT_FALSE(mutex->Unlock());
    EXPECT_EQ(reports.CountOf("m_LockCount > 0"), 1u);
    mutex->Lock();
    std::thread other([&] { EXPECT_FALSE(mutex->Unlock()) << "not this thread's hold"; });
    other.join();
    EXPECT_EQ(reports.CountOf("m_LockCount > 0"), 2u);
    mutex.reset();
    EXPECT_EQ(reports.CountOf("m_LockCount == 0"), 1u);
}

// A thread that never started can be joined with a zero limit, and its start time stays -1.
TEST(KXThread, JoinOfANeverStartedThreadIsImmediate) {
    Worker worker;
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_TRUE(worker.Join(0));
    EXPECT_EQ(worker.GetStartTime(), -1);
}

TEST(KXThread, JoinWithoutLimitWaitsForTheEnd) {
    Worker worker(30);
    worker.Start();
    EXPECT_TRUE(worker.IsRunning());
    EXPECT_TRUE(worker.Join(KX2::KXThread::kWaitForever));
    EXPECT_FALSE(worker.IsRunning());
    EXPECT_EQ(worker.m_Passes.load(), 30);
    EXPECT_EQ(worker.GetExitCode(), 7);
    EXPECT_GE(worker.GetEndTime(), worker.GetStartTime());
    // A second run adds another 30 passes to the first 30, giving 60.
    worker.Start();  // an ended thread may start again
    EXPECT_TRUE(worker.Join(KX2::KXThread::kWaitForever));
    EXPECT_EQ(worker.m_Passes.load(), 60);
}

// Join(0) times out at once and logs it, but keeps waiting, so it returns false even though all 60
// passes have run.
TEST(KXThread, JoinThatTimesOutLogsAndKeepsWaiting) {
    KX2Test::TempHome home;
    KX2::Log::SetGlobal(std::make_unique<KX2::Log>(KX2::LOG_INFO | KX2::LOG_OUTPUT_FILE, "log",
                                                   "Software\\Test", "Threads"));
    Worker worker(60);
    worker.Start();
    EXPECT_FALSE(worker.Join(0));
    EXPECT_FALSE(worker.IsRunning()) << "the thread is never killed: the join waited for it";
    EXPECT_EQ(worker.m_Passes.load(), 60);
    const std::string text = KX2Test::TempHome::ReadFile(KX2::Log::GetGlobal()->GetFileName());
    EXPECT_NE(text.find("\tThread has timed out!\n"), std::string::npos) << text;
    KX2::Log::DestroyGlobal();
}

TEST(KXThread, TerminateAndDestructorStopAndJoin) {
    auto worker = std::make_unique<Worker>();
    worker->Start();
    // Terminate leaves the worker stopped and able to start again.
    worker->Terminate();
    EXPECT_FALSE(worker->IsRunning());
    worker->Start();
    ASSERT_TRUE(KX2Test::WaitUntil([&] { return worker->m_Passes.load() >= 3; }));
    worker.reset();  // must not leave a joinable std::thread behind
}

TEST(KXThread, TheBaseDestructorStopsARunningOrSuspendedThread) {
    // In the suspended case, Suspend(20) before Start makes Run block in WaitIfSuspendRequested.
    // In both cases the spinner is still running 30 ms later when it is destroyed.
    for (bool suspended : {false, true}) {
        g_SpinnerWaiting = false;
        auto spinner = std::make_unique<Spinner>();
        if (suspended) spinner->Suspend(20);
        spinner->Start();
        ASSERT_TRUE(KX2Test::WaitUntil([] { return g_SpinnerWaiting.load(); }));
        kxsys::SleepMilliseconds(30);
        EXPECT_TRUE(spinner->IsRunning());
        EXPECT_TRUE(Destroyed(std::move(spinner))) << "suspended: " << suspended;
    }
}

// A Run that ends its own object leaves no joinable std::thread behind and
// touches nothing of the object afterwards (ASan watches the rest of the run).
TEST(KXThread, ARunMayDestroyItsOwnObject) {
    // Static because the local struct's destructor cannot capture a local variable.
    static std::atomic<bool> destroyed{false};
    struct SelfEnding : KX2::KXThread {
        ~SelfEnding() override { destroyed = true; }
        int32_t Run() override {
            // Run frees its own object; the base must not touch any member after Run returns.
            delete this;
            return 3;
        }
    };
    (new SelfEnding)->Start();
    ASSERT_TRUE(KX2Test::WaitUntil([] { return destroyed.load(); }));
    // Leaves time for the rest of the thread's run to finish under ASan's watch.
    kxsys::SleepMilliseconds(20);
}

TEST(KXThread, SuspendPausesTheThreadUntilResumed) {
    Worker worker;
    worker.m_PauseBetweenPasses = true;
    worker.Start();
    // Once the worker reports it is paused, its pass count must not move for 30 ms.
    ASSERT_TRUE(KX2Test::WaitUntil([&] { return worker.m_Paused.load(); }));
    const int passes = worker.m_Passes.load();
    kxsys::SleepMilliseconds(30);
    EXPECT_EQ(worker.m_Passes.load(), passes);
    worker.Resume();
    EXPECT_TRUE(KX2Test::WaitUntil([&] { return worker.m_Passes.load() != passes; }));
    // Resume after RequestStop wakes the paused worker so that its next stop check ends the loop.
    worker.RequestStop();
    worker.Resume();
    EXPECT_TRUE(worker.Join(KX2::KXThread::kWaitForever));
}

// A suspended thread sleeps until it is resumed or stopped, not in steps of
// its interval: here an hour, which no test would wait out.
TEST(KXThread, ASuspendedThreadWakesAtOnceWhenResumedOrStopped) {
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "resumed");
        Worker worker;
        worker.m_PauseBetweenPasses = true;
        // One hour, so waking within WaitUntil's limit can only come from Resume or RequestStop.
        worker.m_PauseMilliseconds = 3600 * 1000;
        worker.Start();
        ASSERT_TRUE(KX2Test::WaitUntil([&] { return worker.m_Paused.load(); }));
        // Woken, the worker must not pause again: a 1 ms window of m_Paused
        // false is easy to miss on a loaded machine.
        worker.m_PauseBetweenPasses = false;
        if (stop)
            worker.RequestStop();
        else
            worker.Resume();
        EXPECT_TRUE(KX2Test::WaitUntil([&] { return !worker.m_Paused.load(); }));
        worker.RequestStop();
        worker.Resume();
        EXPECT_TRUE(worker.Join(KX2::KXThread::kWaitForever));
    }
}

// Suspend(0) reports a non-positive interval, a second Start while running reports "!IsRunning()",
// and WaitIfSuspendRequested called from a thread other than the object's own reports
// "IsCurrentThread()".
TEST(KXThread, MisuseIsReported) {
    KX2Test::ExpectReports reports;
    Worker worker;
    // Keeps the first run alive through stop requests, so the second Start is sure to find it
    // running.
    worker.m_IgnoreStopFor = 20;
    worker.Suspend(0);
    EXPECT_EQ(reports.CountOf("sleepInterval > 0"), 1u);
    worker.Start();
    worker.Start();
    EXPECT_EQ(reports.CountOf("!IsRunning()"), 1u);
    struct Peek : KX2::KXThread {
        int32_t Run() override { return 0; }
        void Wait() { WaitIfSuspendRequested(); }
    } idle;
    idle.Wait();
    EXPECT_EQ(reports.CountOf("IsCurrentThread()"), 1u);
}
