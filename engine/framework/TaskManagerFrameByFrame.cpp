/*
 * A debug task manager that scales each frame's time by a multiplier picked from a fixed table. It
 * can also pause, step one frame, use fixed frame times and toggle the FPS limit. Debug menu items
 * send command ids through OnDebugMenuCommand to ApplyCommand, which changes the flags and
 * multiplier that UpdateTasks reads. Scaled time builds up as a double, and the tasks receive the
 * difference of its whole milliseconds, so fractions carry over between frames.
 */
#include "engine/framework/TaskManagerFrameByFrame.h"

#include <cmath>

#include "engine/core/Assert.h"
#include "engine/core/Platform.h"
#include "engine/core/StringHelpers.h"
#include "engine/framework/DebugMenu.h"

namespace KX2 {

namespace {

// Ascending multipliers; the starting index must point at 1.0, as the constructor asserts.
const double kMultipliers[] = {0,   0.00001, 0.0001, 0.001, 0.002, 0.003, 0.005, 0.008,
                               0.01, 0.02,   0.03,   0.05,  0.08,  0.1,   0.2,   0.3,
                               0.5, 0.8,     1.0,    1.5,   2.0,   3.0,   5.0,   8.0,
                               10,  15,      20,     40,    80,    100,   1000};

// Display time passed to the debug menu's ShowMessage.
constexpr int32_t kMessageTime = 2000;

}  // namespace

TaskManagerFrameByFrame::TaskManagerFrameByFrame(const boost::weak_ptr<iTask>& inputHandler,
                                                 const FrameClock& clock)
    : TaskManager(clock), m_InputHandler(inputHandler) {
    for (double multiplier : kMultipliers) m_Multipliers.push_back(multiplier);
    KX2_ASSERT(m_Multipliers[m_MultiplierIdx] == 1.0, "");
}

// Drops trailing zeros and a bare point: 1.0 becomes "1.00000" and then "1", 1.5 becomes "1.5",
// and 0.00001 stays whole. The point always exists after "%.5f", so the last non-zero character is
// never before it.
std::string TaskManagerFrameByFrame::FormatMultiplier(double multiplier) {
    std::string text = FormatString("%.5f", static_cast<float>(multiplier));
    const std::size_t point = text.find('.');
    if (point == std::string::npos) return text;
    const std::size_t last = text.find_last_not_of('0');
    text.erase(last == point ? point : last + 1);
    return text;
}

int64_t TaskManagerFrameByFrame::NextFrameTime() {
    if (m_FixedFrameTimes) return kFixedFrameTime;
    // Reached while paused only when stepping a frame: the step lasts the minimum frame time, or
    // 50 ms when that is 0 or less.
    if (m_Paused) return m_MinFrameTime > 0 ? m_MinFrameTime : 50;
    const int64_t elapsed = m_CurrentTime - m_PreviousTime;
    // The clock is not read again: the sleep counts into the next frame.
    if (m_LimitFps) Sleep(elapsed < m_MinFrameTime ? m_MinFrameTime - elapsed : 0);
    // Returns the time measured before the sleep.
    return elapsed;
}

void TaskManagerFrameByFrame::UpdateTasks() {
    // While paused, only the input handler runs, with 0 ms; RunTasks is not called, so no frame is
    // counted.
    if (m_Paused && !m_StepOneFrame) {
        const boost::shared_ptr<iTask> inputHandler = m_InputHandler.lock();
        if (inputHandler) inputHandler->OnUpdate(0);
        return;
    }
    // A step is used up by this one frame.
    m_StepOneFrame = false;
    if (m_DebugMenu != nullptr) {
        if (m_Paused) AddDebugLine("Paused");
        if (m_CurrentMultiplier != 1.0) {
            AddDebugLine("Frame time multiplier: " + FormatMultiplier(m_CurrentMultiplier));
        }
    }
    int64_t timePassed = NextFrameTime();
    RecordFrameTime(timePassed);
    if (timePassed > kMaxFrameTime) timePassed = kMaxFrameTime;
    KX2_ASSERT(timePassed >= 0, "");
    const double old = m_ScaledTime;
    // Example with multiplier 0.3 and 16 ms frames: the scaled time goes 0 to 4.8, so the tasks
    // get 4. Next it goes to 9.6, so they get 9 - 4 = 5. At multiplier 0 the tasks still run, each
    // with 0 ms.
    m_ScaledTime += static_cast<double>(timePassed) * m_CurrentMultiplier;
    RunTasks(static_cast<int>(static_cast<int64_t>(std::floor(m_ScaledTime)) -
                              static_cast<int64_t>(std::floor(old))));
}

void TaskManagerFrameByFrame::SetDebugMenu(DebugMenu* debugMenu) {
    TaskManager::SetDebugMenu(debugMenu);
    if (debugMenu == nullptr) return;
    // A "TASK" submenu opened with 't', holding one item per entry below.
    DebugMenuItem* tasks = debugMenu->AddNewItem(debugMenu, "TASK", "[T] Task Manager >", nullptr, nullptr, 7, KeyStroke('t'));
    // Keys with an engine code are strokes of that key without a character;
    // the others are characters.
    const struct {
        const char* label;
        const char* id;
        uint32_t key;
        KeyStroke extra[2];
    } entries[] = {
        {"[N] Normal Speed", "NORMAL", 'n', {KeyStroke('0')}},
        {"[D] Slow Down Tasks", "SLOWDOWN", 'd', {KeyStroke(0, Platform::KEY_MINUS), KeyStroke('-')}},
        {"[S] Speed Up Tasks", "SPEEDUP", 's', {KeyStroke(0, Platform::KEY_PLUS), KeyStroke('=')}},
        {"[ ] Pause / Play", "PAUSEPLAY", 0, {KeyStroke('|'), KeyStroke('\\')}},
        {"[ ] Next Frame", "NEXTFRAME", 0, {KeyStroke('}'), KeyStroke(']')}},
        {"[M] Zero Speed", "MINSPEED", 'm', {}},
        {"[X] Maximum Speed", "MAXSPEED", 'x', {}},
        {"[L] Toggle FPS limit", "LIMITFPS", 'l', {}},
        {"[F] Toggle fixed frame times", "FIXEDFRAMES", 'f', {}},
    };
    for (const auto& entry : entries) {
        DebugMenuItem* item = debugMenu->AddNewItem(tasks, entry.id, entry.label, this,
                                                    &TaskManagerFrameByFrame::OnDebugMenuCommand, -1,
                                                    KeyStroke(entry.key));
        for (const KeyStroke& extra : entry.extra) {
            // Empty strokes, such as the default ones of entries without extras, add no shortcut.
            if (extra.HasText() || extra.GetKeyCode() != 0) debugMenu->AddShortcut(extra, item);
        }
    }
}

// Shows the command's message, if there is one, and marks the item handled when the command says
// so. It always returns 0.
int TaskManagerFrameByFrame::OnDebugMenuCommand(BaseObject* target, BaseObject* item) {
    auto* manager = safe_cast<TaskManagerFrameByFrame*>(target);
    DebugMenuItem* chosen = safe_cast<DebugMenuItem*>(item);
    if (manager == nullptr || chosen == nullptr) return 0;
    const CommandResult result = manager->ApplyCommand(chosen->GetName());
    if (!result.m_Message.empty() && manager->m_DebugMenu != nullptr) {
        manager->m_DebugMenu->ShowMessage(result.m_Message, kMessageTime);
    }
    if (result.m_Handled) chosen->m_Handled = true;
    return 0;
}

void TaskManagerFrameByFrame::SetMultiplierIndex(int32_t index) {
    m_MultiplierIdx = index;
    // No range check here: callers keep the index within the table.
    m_CurrentMultiplier = m_Multipliers[m_MultiplierIdx];
}

TaskManagerFrameByFrame::CommandResult TaskManagerFrameByFrame::ApplyCommand(
    const std::string& commandId) {
    CommandResult result;
    result.m_Known = true;
    const std::string speedMessage = "Speed is Now Multiplied by: ";
    // Index of the highest multiplier, 30 for the 31 entries.
    const int32_t last = static_cast<int32_t>(m_Multipliers.size()) - 1;
    if (commandId == "NORMAL") {
        // NORMAL, MINSPEED, MAXSPEED, LIMITFPS and FIXEDFRAMES mark themselves handled; the
        // stepping, pausing and speed-change commands do not.
        SetMultiplierIndex(kNormalIndex);
        result.m_Message = "Restored Speed to Normal";
        result.m_Handled = true;
    } else if (commandId == "SLOWDOWN") {
        // Stops at index 0, and the message still reports the current value.
        if (m_MultiplierIdx > 0) SetMultiplierIndex(m_MultiplierIdx - 1);
        result.m_Message = speedMessage + FormatMultiplier(m_CurrentMultiplier);
    } else if (commandId == "SPEEDUP") {
        // Stepping up stops one short of the last index, at 100; only MAXSPEED reaches the top
        // entry.
        if (m_MultiplierIdx < last - 1) SetMultiplierIndex(m_MultiplierIdx + 1);
        result.m_Message = speedMessage + FormatMultiplier(m_CurrentMultiplier);
    } else if (commandId == "PAUSEPLAY") {
        m_Paused = !m_Paused;
        result.m_Message = m_Paused ? "Game paused" : "Unpaused";
    } else if (commandId == "NEXTFRAME") {
        // Consumed by the next UpdateTasks, even while paused; it shows no message.
        m_StepOneFrame = true;
    } else if (commandId == "MINSPEED") {
        SetMultiplierIndex(0);
        result.m_Message = "Set Speed to Zero";
        result.m_Handled = true;
    } else if (commandId == "MAXSPEED") {
        SetMultiplierIndex(last);
        result.m_Message = "Set Speed to Maximum";
        result.m_Handled = true;
    } else if (commandId == "LIMITFPS") {
        m_LimitFps = !m_LimitFps;
        result.m_Message = m_LimitFps ? "Capped FPS" : "Unlimited FPS";
        result.m_Handled = true;
    } else if (commandId == "FIXEDFRAMES") {
        m_FixedFrameTimes = !m_FixedFrameTimes;
        result.m_Message = m_FixedFrameTimes ? "Fixed frame times" : "Variable frame times";
        result.m_Handled = true;
    } else {
        // Only an unknown id reports itself as not known.
        result.m_Known = false;
    }
    return result;
}

}  // namespace KX2
