/*
 * Drives the per-frame tasks and keeps frame statistics. UpdateTime shifts the current clock
 * reading to previous and reads the clock again. UpdateTasks then passes the difference to
 * RunTasks; the timed variant first sleeps up to the minimum frame time and caps the value.
 * RunTasks walks the task list, drops tasks that asked to be removed, and starts each active
 * registered task once before its first update. It then counts the frame and, every
 * m_StatsInterval ms, rebuilds the statistics text that the next frame adds to the debug menu.
 */
#include "engine/framework/TaskManager.h"

#include "engine/core/Assert.h"
#include "engine/core/StringHelpers.h"
#include "engine/framework/DebugMenu.h"

namespace KX2 {

TaskManager::TaskManager(const FrameClock& clock) : m_Clock(clock) {
    // Both times start at construction, so the first statistics period is measured from here.
    m_CurrentTime = ReadClock();
    m_StatsStartTime = m_CurrentTime;
}

TaskManager::~TaskManager() {
    // OnRemove may add or remove tasks: they wait for the walk's end.
    TransactionVector<boost::shared_ptr<iTask>>::ScopedWalk walk(m_Tasks);
    for (const auto& task : m_Tasks.GetItems()) {
        // Each task is marked unregistered before its OnRemove runs.
        task->m_Registered = false;
        task->OnRemove();
    }
}

void TaskManager::ResetTiming() {
    // -1 means no period has been measured yet.
    m_AverageFrameTime = -1.0f;
    m_StatsStartTime = m_CurrentTime;
    m_StatsStartFrame = m_FrameCount;
}

void TaskManager::SetDebugMenu(DebugMenu* debugMenu) { m_DebugMenu = debugMenu; }

void TaskManager::AddDebugLine(const std::string& line) {
    if (m_DebugMenu != nullptr) m_DebugMenu->AddDebugLine(line);
}

void TaskManager::UpdateTasks() { RunTasks(static_cast<int>(m_CurrentTime - m_PreviousTime)); }

void TaskManager::AddTask(const boost::shared_ptr<iTask>& task) {
    KX2_ASSERT(task, "");
    if (!task) return;
    m_Tasks.Add(task);
    task->m_Registered = true;
}

void TaskManager::UpdateTime() {
    m_PreviousTime = m_CurrentTime;
    m_CurrentTime = ReadClock();
}

bool TaskManager::SetMaxFps(int32_t maxFps) {
    KX2_ASSERT(maxFps > 0, "max_fps must be greater than 0");
    if (maxFps <= 0) return false;
    // Integer division: 60 gives 16 ms, and rates above 1000 give 0, so no frame ever sleeps.
    m_MinFrameTime = 1000 / maxFps;
    return true;
}

void TaskManager::RecordFrameTime(int64_t frameTime) {
    // Range for the current statistics period; UpdateStatistics resets it.
    if (frameTime > m_LongestFrame) m_LongestFrame = frameTime;
    if (frameTime < m_ShortestFrame) m_ShortestFrame = frameTime;
}

void TaskManager::RunTasks(int elapsedMs) {
    // Adds the text of the last finished period on every frame until the next one is built.
    if (m_DebugMenu != nullptr && !m_StatsText.empty()) AddDebugLine(m_StatsText);
    {
        TransactionVector<boost::shared_ptr<iTask>>::ScopedWalk walk(m_Tasks);
        for (const auto& item : m_Tasks.GetItems()) {
            // The local copy keeps the task alive through its calls even if it is removed during
            // them.
            const boost::shared_ptr<iTask> task = item;
            if (task->m_RemoveRequested) {
                // Inside the walk the removal takes effect at the walk's end.
                m_Tasks.Remove(task);
                continue;
            }
            // Inactive or unregistered tasks stay in the list but are neither started nor updated.
            if (!task->m_Active || !task->m_Registered) continue;
            if (!task->m_Started) {
                task->OnStart();
                task->m_Started = true;
            }
            task->OnUpdate(elapsedMs);
        }
    }
    // Counted before the statistics, whose period time already includes this
    // frame: 60 frames in 1000 ms read 60 Hz, not 59.
    ++m_FrameCount;
    UpdateStatistics();
}

void TaskManager::UpdateStatistics() {
    // An interval of 0 or less turns the statistics off.
    if (m_StatsInterval <= 0 || m_CurrentTime - m_StatsStartTime < m_StatsInterval) return;
    // The period holds at least the frame just run, so the count is never 0.
    const uint64_t frames = m_FrameCount - m_StatsStartFrame;
    m_AverageFrameTime =
        static_cast<float>(m_CurrentTime - m_StatsStartTime) / static_cast<float>(frames);
    // Guards the division for a near-zero average.
    const std::string rate = m_AverageFrameTime <= 0.001f
                                 ? std::string("~")
                                 : FormatString("%.lf", 1000.0 / m_AverageFrameTime);
    m_StatsText = "FPS: " + rate + " Hz. Avg: " + FormatString("%.2f", m_AverageFrameTime) +
                  " ms. Range: " + FormatString("%lld", static_cast<long long>(m_ShortestFrame)) +
                  "-" + FormatString("%lld", static_cast<long long>(m_LongestFrame)) + " ms.";
    m_StatsStartTime = m_CurrentTime;
    m_StatsStartFrame = m_FrameCount;
    // Reset so that the next frame's time sets both ends of the range.
    m_ShortestFrame = 2147483647;
    m_LongestFrame = -1;
}

// Example: with a 16 ms minimum and 10 ms elapsed, it sleeps 6 ms and rereads the clock, so the
// sleep counts into this frame. A 250 ms hitch is recorded as 250 in the range but reaches the
// tasks as 100.
void TaskManagerTimed::UpdateTasks() {
    int64_t elapsed = m_CurrentTime - m_PreviousTime;
    if (elapsed < m_MinFrameTime) {
        Sleep(m_MinFrameTime - elapsed);
        m_CurrentTime = ReadClock();
        elapsed = m_CurrentTime - m_PreviousTime;
    }
    RecordFrameTime(elapsed);
    if (elapsed > kMaxFrameTime) elapsed = kMaxFrameTime;
    RunTasks(static_cast<int>(elapsed));
}

}  // namespace KX2
