#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/core/TransactionVector.h"
#include "engine/framework/FrameClock.h"
#include "engine/framework/iTask.h"

namespace KX2 {

class DebugMenu;

// Runs the per-frame tasks in the order they were added and keeps the frame
// statistics. The frame driver calls UpdateTime, then UpdateTasks, once per
// pass.
class TaskManager {
public:
    static constexpr int64_t kDefaultMinFrameTime = 16;
    static constexpr int64_t kMaxFrameTime = 100;

    explicit TaskManager(const FrameClock& clock = FrameClock::System());
    virtual ~TaskManager();
    TaskManager(const TaskManager&) = delete;
    TaskManager& operator=(const TaskManager&) = delete;

    virtual void ResetTiming();
    virtual void SetDebugMenu(DebugMenu* debugMenu);
    // One frame without pacing or clamping.
    virtual void UpdateTasks();

    // During a walk the task joins at the walk's end, so it first runs on
    // the next frame.
    void AddTask(const boost::shared_ptr<iTask>& task);
    void UpdateTime();
    void RunTasks(int elapsedMs);

    // 1000 / maxFps ms; a rate of 0 or less is refused and the old minimum
    // kept.
    bool SetMaxFps(int32_t maxFps);
    int64_t GetMinFrameTime() const { return m_MinFrameTime; }
    void SetStatsInterval(int64_t interval) { m_StatsInterval = interval; }
    const std::string& GetStatsText() const { return m_StatsText; }
    float GetAverageFrameTime() const { return m_AverageFrameTime; }
    uint64_t GetFrameCount() const { return m_FrameCount; }
    int64_t GetCurrentTime() const { return m_CurrentTime; }
    int64_t GetPreviousTime() const { return m_PreviousTime; }

protected:
    // A line of the debug menu's debug text for this frame.
    virtual void AddDebugLine(const std::string& line);
    void RecordFrameTime(int64_t frameTime);
    int64_t ReadClock() const { return m_Clock.m_Now(); }
    void Sleep(int64_t ms) const { m_Clock.m_Sleep(ms); }

    FrameClock m_Clock;
    uint64_t m_FrameCount = 0;
    // Read by the resource loader thread for the last-use time of new image data.
    std::atomic<int64_t> m_CurrentTime{0};
    int64_t m_PreviousTime = 0;
    int64_t m_ShortestFrame = 2147483647;
    int64_t m_LongestFrame = -1;
    float m_AverageFrameTime = -1.0f;
    int64_t m_MinFrameTime = kDefaultMinFrameTime;
    int64_t m_StatsInterval = 1000;
    int64_t m_StatsStartTime = 0;
    uint64_t m_StatsStartFrame = 0;
    std::string m_StatsText;
    DebugMenu* m_DebugMenu = nullptr;
    TransactionVector<boost::shared_ptr<iTask>> m_Tasks;

private:
    void UpdateStatistics();
};

// The normal manager: sleeps up to the minimum frame time and hands the tasks
// at most 100 ms.
class TaskManagerTimed : public TaskManager {
public:
    explicit TaskManagerTimed(const FrameClock& clock = FrameClock::System()) : TaskManager(clock) {}
    void UpdateTasks() override;
};

}  // namespace KX2
