#pragma once

#include <string>

#include <boost/weak_ptr.hpp>

#include "engine/core/BaseObject.h"
#include "engine/core/KXVector.h"
#include "engine/framework/TaskManager.h"

namespace KX2 {

// The developer's task manager: scales time by one of 31 multipliers, pauses,
// steps single frames, caps the frame rate or fixes frames at 40 ms.
class TaskManagerFrameByFrame : public TaskManager, public BaseObject {
public:
    static constexpr int32_t kNormalIndex = 18;
    static constexpr int64_t kFixedFrameTime = 40;

    // The input handler keeps running while paused, so the debug menu still
    // answers.
    explicit TaskManagerFrameByFrame(const boost::weak_ptr<iTask>& inputHandler,
                                     const FrameClock& clock = FrameClock::System());

    void UpdateTasks() override;
    // Adds the "[T] Task Manager >" sub-menu and its global shortcuts.
    void SetDebugMenu(DebugMenu* debugMenu) override;
    // The handler of that sub-menu's entries.
    static int OnDebugMenuCommand(BaseObject* target, BaseObject* item);

    // What a debug-menu command did: whether the id was ours, whether the
    // menu should close, and the confirmation to show (may be empty).
    struct CommandResult {
        bool m_Known = false;
        bool m_Handled = false;
        std::string m_Message;
    };
    CommandResult ApplyCommand(const std::string& commandId);

    // 5 decimals with trailing zeros and point removed: "0.5", "10".
    static std::string FormatMultiplier(double multiplier);

    bool IsPaused() const { return m_Paused; }
    bool IsLimitingFps() const { return m_LimitFps; }
    bool HasFixedFrameTimes() const { return m_FixedFrameTimes; }
    int32_t GetMultiplierIndex() const { return m_MultiplierIdx; }
    double GetCurrentMultiplier() const { return m_CurrentMultiplier; }

private:
    void SetMultiplierIndex(int32_t index);
    int64_t NextFrameTime();

    boost::weak_ptr<iTask> m_InputHandler;
    bool m_Paused = false;
    bool m_StepOneFrame = false;
    bool m_LimitFps = true;
    bool m_FixedFrameTimes = false;
    int32_t m_MultiplierIdx = kNormalIndex;
    KXVector<double> m_Multipliers;
    double m_CurrentMultiplier = 1.0;
    double m_ScaledTime = 0.0;
};

}  // namespace KX2
