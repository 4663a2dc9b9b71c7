/*
 * Drives TaskManager, TaskManagerTimed and TaskManagerFrameByFrame with a fake clock and recording
 * tasks. The tests check the order tasks run in, how elapsed time is padded, clamped and scaled,
 * the statistics line, and the frame-by-frame debug commands. Each test builds a FakeClock and
 * hands the manager the FrameClock from Make. RunFrame then advances the fake time before
 * UpdateTime and UpdateTasks, so the manager measures the frame's work as elapsed time.
 * RecordingTask writes each start, update and removal to a shared log, and its optional actions
 * let a test change the task list from inside the manager's own walk or destructor.
 */
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/framework/DebugMenu.h"
#include "engine/framework/TaskManager.h"
#include "engine/framework/TaskManagerFrameByFrame.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

// A clock that moves only when told to or when the manager sleeps.
struct FakeClock {
    int64_t m_Now = 1000;
    // Every sleep the manager asks for, in order, so tests can assert the pacing it chose even
    // when the sleep was for 0 ms.
    std::vector<int64_t> m_Sleeps;

    // Both lambdas capture this, so the FakeClock must outlive every manager built from it. In the
    // fixture, clock is declared before owner, so it is built first and destroyed last.
    FrameClock Make() {
        FrameClock clock;
        clock.m_Now = [this] { return m_Now; };
        clock.m_Sleep = [this](int64_t ms) {
            m_Sleeps.push_back(ms);
            // A sleep of zero or less is still recorded but leaves the time alone, which is how
            // the frame-by-frame test sees a logged sleep of 0.
            if (ms > 0) m_Now += ms;
        };
        return clock;
    }
};

// Logs "name start", "name <ms>" and "name removed". The log is held by reference, so it must
// outlive the task; every test declares it before its tasks.
class RecordingTask : public iTask {
public:
    RecordingTask(std::vector<std::string>& log, const std::string& name) : m_Log(log), m_Name(name) {}
    void OnStart() override { m_Log.push_back(m_Name + " start"); }
    void OnUpdate(int elapsedMs) override {
        m_Log.push_back(m_Name + " " + std::to_string(elapsedMs));
        m_Elapsed.push_back(elapsedMs);
        // Runs after the log entry, so an action that changes the manager's list does so with this
        // update already recorded.
        if (m_Action) m_Action();
    }
    void OnRemove() override {
        m_Log.push_back(m_Name + " removed");
        // Same order as in OnUpdate: the removal is logged before the action adds or re-adds
        // tasks.
        if (m_RemoveAction) m_RemoveAction();
    }
    std::function<void()> m_Action;
    std::function<void()> m_RemoveAction;
    // The elapsed values alone, kept apart from the log so tests can compare numbers without
    // parsing strings.
    std::vector<int> m_Elapsed;

private:
    std::vector<std::string>& m_Log;
    std::string m_Name;
};

// Runs one frame that took frameMs of work before the manager paces it.
void RunFrame(TaskManager& manager, FakeClock& clock, int64_t frameMs) {
    // Advancing the clock before UpdateTime makes frameMs the measured frame length. A pacing
    // sleep moves the clock further, and whether that sleep shows in this frame or the next
    // depends on the manager, as the timed and frame-by-frame tests show.
    clock.m_Now += frameMs;
    manager.UpdateTime();
    manager.UpdateTasks();
}

TEST(TaskManagerTest, TasksRunInOrderAndTasksAddedDuringAWalkStartNextFrame) {
    FakeClock clock;
    std::vector<std::string> log;
    auto late = boost::make_shared<RecordingTask>(log, "late");
    auto idle = boost::make_shared<RecordingTask>(log, "idle");
    {
        TaskManager manager(clock.Make());
        auto first = boost::make_shared<RecordingTask>(log, "first");
        auto second = boost::make_shared<RecordingTask>(log, "second");
        // Adds late while the manager is walking its list; the first frame's log shows late is not
        // started until the next frame.
        first->m_Action = [&] { manager.AddTask(late); };
        idle->SetActive(false);
        manager.AddTask(first);
        manager.AddTask(idle);
        manager.AddTask(second);
        // first is added a second time, yet each frame logs it only once.
        manager.AddTask(first);
        RunFrame(manager, clock, 20);
        // idle, added while inactive, is neither started nor updated.
        EXPECT_EQ((std::vector<std::string>{"first start", "first 20", "second start", "second 20"}), log);
        log.clear();
        first->m_Action = nullptr;
        idle->SetActive(true);
        RunFrame(manager, clock, 30);
        // late runs last because it was appended after second, and idle starts on its first active
        // frame.
        EXPECT_EQ((std::vector<std::string>{"first 30", "idle start", "idle 30", "second 30",
                                            "late start", "late 30"}),
                  log);
        log.clear();
        // second drops out of this frame's updates, and no "second removed" line appears here or
        // when the manager is destroyed.
        second->RequestRemove();
        RunFrame(manager, clock, 20);
        EXPECT_EQ((std::vector<std::string>{"first 20", "idle 20", "late 20"}), log);
        log.clear();
    }
    // Destroying the manager calls OnRemove on each remaining task in list order.
    EXPECT_EQ((std::vector<std::string>{"first removed", "idle removed", "late removed"}), log);
    // late outlives the manager and is left unregistered by its destruction.
    EXPECT_FALSE(late->IsRegistered());
}

// The destructor's walk holds still while a task's OnRemove adds and removes
// tasks (enough to move the list's storage).
TEST(TaskManagerTest, TasksChangingTheListFromOnRemoveAtDestructionAreSafe) {
    FakeClock clock;
    std::vector<std::string> log;
    auto manager = std::make_unique<TaskManager>(clock.Make());
    auto first = boost::make_shared<RecordingTask>(log, "first");
    auto second = boost::make_shared<RecordingTask>(log, "second");
    manager->AddTask(first);
    manager->AddTask(second);
    // A raw pointer, so the remove actions can call back into the manager while unique_ptr::reset
    // is running its destructor.
    TaskManager* const dying = manager.get();
    first->m_RemoveAction = [dying, &log] {
        // 64 additions during the destructor's walk; none of the new tasks is ever started or
        // removed, as the log shows.
        for (int i = 0; i < 64; ++i) dying->AddTask(boost::make_shared<RecordingTask>(log, "new"));
    };
    // Re-adds first, which the destructor has already removed.
    second->m_RemoveAction = [dying, first] { dying->AddTask(first); };
    manager.reset();
    // Only the two tasks present when destruction began are removed.
    EXPECT_EQ((std::vector<std::string>{"first removed", "second removed"}), log);
}

// A 5 ms frame is padded by an 11 ms sleep to the 16 ms minimum, and the first update already
// reports the padded 16.
TEST(TaskManagerTest, TimedManagerSleepsToTheMinimumAndClampsLongFrames) {
    FakeClock clock;
    std::vector<std::string> log;
    TaskManagerTimed manager(clock.Make());
    auto task = boost::make_shared<RecordingTask>(log, "t");
    manager.AddTask(task);
    RunFrame(manager, clock, 5);
    EXPECT_EQ((std::vector<int64_t>{11}), clock.m_Sleeps);
    // 500 ms is clamped to 100 for the task; it and the 16 ms frame are long enough that no
    // further sleep is asked for.
    RunFrame(manager, clock, 500);
    RunFrame(manager, clock, 16);
    EXPECT_EQ((std::vector<int>{16, 100, 16}), task->m_Elapsed);
    EXPECT_EQ(1u, clock.m_Sleeps.size());
}

TEST(TaskManagerTest, StatisticsLineAfterOneSecondOfFrames) {
    FakeClock clock;
    TaskManagerTimed manager(clock.Make());
    // Empty until a full second of frames has been measured.
    EXPECT_TRUE(manager.GetStatsText().empty());
    // 60 frames of 16 and 17 ms reach 1000 ms on the last one.
    for (int frame = 0; frame < 59; ++frame) RunFrame(manager, clock, frame % 3 == 0 ? 16 : 17);
    EXPECT_TRUE(manager.GetStatsText().empty());
    RunFrame(manager, clock, 17);
    // 20 frames of 16 ms and 40 of 17 ms sum to 1000 ms: 1000 / 60 = 16.67 average, shortest 16,
    // longest 17.
    EXPECT_EQ("FPS: 60 Hz. Avg: 16.67 ms. Range: 16-17 ms.", manager.GetStatsText());
}

TEST(TaskManagerTest, StatisticsOfALongStallRecordTheUnclampedTime) {
    FakeClock clock;
    TaskManagerTimed manager(clock.Make());
    RunFrame(manager, clock, 5000);
    // One 5000 ms frame fills the second by itself. The statistics keep 5000 rather than the 100
    // the tasks get, and one frame in five seconds shows as 0 Hz.
    EXPECT_EQ("FPS: 0 Hz. Avg: 5000.00 ms. Range: 5000-5000 ms.", manager.GetStatsText());
}

TEST(TaskManagerTest, MaxFpsOfZeroOrLessIsRefused) {
    FakeClock clock;
    TaskManagerTimed manager(clock.Make());
    EXPECT_TRUE(manager.SetMaxFps(30));
    // 1000 / 30 gives a 33 ms minimum frame time.
    EXPECT_EQ(33, manager.GetMinFrameTime());
    // Counts the reports raised while it lives; each refused value raises one with the text
    // "maxFps > 0".
    KX2Test::ExpectReports reports;
    EXPECT_FALSE(manager.SetMaxFps(0));
    EXPECT_FALSE(manager.SetMaxFps(-5));
    // A refused value leaves the previous limit in place.
    EXPECT_EQ(33, manager.GetMinFrameTime());
    EXPECT_EQ(2u, reports.CountOf("maxFps > 0"));
}

// input is passed to the manager as its input handler, the one task still updated while paused;
// task stands for all other work.
struct FrameByFrameFixture : ::testing::Test {
    FakeClock clock;
    std::vector<std::string> log;
    boost::shared_ptr<RecordingTask> input = boost::make_shared<RecordingTask>(log, "input");
    boost::shared_ptr<RecordingTask> task = boost::make_shared<RecordingTask>(log, "task");
    // Shared, as the debug menu's entries hold it weakly.
    boost::shared_ptr<TaskManagerFrameByFrame> owner =
        boost::make_shared<TaskManagerFrameByFrame>(boost::weak_ptr<iTask>(input), clock.Make());
    TaskManagerFrameByFrame& manager = *owner;

    void SetUp() override {
        // input is added first, so it runs before task in every frame.
        manager.AddTask(input);
        manager.AddTask(task);
    }
};

TEST_F(FrameByFrameFixture, MultipliersCarryTheFractionBetweenFrames) {
    struct Case {
        std::vector<std::string> commands;
        double multiplier;
        std::vector<int64_t> frames;
        std::vector<int> expected;
    };
    // MINSPEED gives 0 even for a 500 ms frame. Two SLOWDOWNs from NORMAL reach 0.5, so two 5 ms
    // frames yield 2 and then 3 as the half millisecond carries over. NORMAL still clamps 500 to
    // 100.
    const Case cases[] = {
        {{"MINSPEED"}, 0.0, {10, 10, 500}, {0, 0, 0}},
        {{"NORMAL", "SLOWDOWN", "SLOWDOWN"}, 0.5, {10, 10, 5, 5}, {5, 5, 2, 3}},
        {{"NORMAL"}, 1.0, {500, 16}, {100, 16}},
    };
    manager.ApplyCommand("LIMITFPS");  // no pacing sleeps in the way
    for (const Case& c : cases) {
        for (const std::string& command : c.commands) manager.ApplyCommand(command);
        EXPECT_DOUBLE_EQ(c.multiplier, manager.GetCurrentMultiplier());
        task->m_Elapsed.clear();
        for (int64_t frame : c.frames) RunFrame(manager, clock, frame);
        EXPECT_EQ(c.expected, task->m_Elapsed) << c.multiplier;
    }
    // At 0.01 each 10 ms frame adds 0.1 ms: about every tenth frame passes 1.
    manager.ApplyCommand("MINSPEED");
    for (int step = 0; step < 8; ++step) manager.ApplyCommand("SPEEDUP");
    ASSERT_DOUBLE_EQ(0.01, manager.GetCurrentMultiplier());
    task->m_Elapsed.clear();
    for (int frame = 0; frame < 25; ++frame) RunFrame(manager, clock, 10);
    int passed = 0;
    for (int elapsed : task->m_Elapsed) passed += elapsed;
    // 25 frames × 10 ms × 0.01 = 2.5 ms, passed on as whole milliseconds: 2 in total and never
    // more than 1 in a frame.
    EXPECT_EQ(2, passed);
    EXPECT_LE(*std::max_element(task->m_Elapsed.begin(), task->m_Elapsed.end()), 1);
}

// The sleep after the 5 ms frame is the 11 ms left of the minimum, and the 30 ms frame asks for 0.
// The 11 ms is not seen by the first update but by the second: 11 + 30 = 41.
TEST_F(FrameByFrameFixture, LimitSleepsTheRestOfTheMinimumWithoutRereadingTheClock) {
    RunFrame(manager, clock, 5);
    RunFrame(manager, clock, 30);
    EXPECT_EQ((std::vector<int64_t>{11, 0}), clock.m_Sleeps);
    EXPECT_EQ((std::vector<int>{5, 41}), task->m_Elapsed);  // the sleep counts into the next frame
}

TEST_F(FrameByFrameFixture, PauseRunsOnlyTheInputHandlerAndNextFrameStepsOnce) {
    manager.ApplyCommand("PAUSEPLAY");
    RunFrame(manager, clock, 20);
    RunFrame(manager, clock, 20);
    // While paused, only input is updated, with 0 ms each time, and no frame is counted.
    EXPECT_EQ((std::vector<int>{0, 0}), input->m_Elapsed);
    EXPECT_TRUE(task->m_Elapsed.empty());
    EXPECT_EQ(0u, manager.GetFrameCount());
    manager.ApplyCommand("NEXTFRAME");
    RunFrame(manager, clock, 20);
    RunFrame(manager, clock, 20);
    // NEXTFRAME lets exactly one frame through to task; it reports 16 ms although 20 were
    // measured.
    EXPECT_EQ((std::vector<int>{16}), task->m_Elapsed);
    manager.ApplyCommand("FIXEDFRAMES");
    manager.ApplyCommand("NEXTFRAME");
    RunFrame(manager, clock, 20);
    // After FIXEDFRAMES the stepped frame reports 40 ms instead of 16, and the two steps make a
    // frame count of 2.
    EXPECT_EQ(40, task->m_Elapsed.back());
    EXPECT_EQ(2u, manager.GetFrameCount());
}

TEST_F(FrameByFrameFixture, DebugLinesNeedADebugMenu) {
    manager.ApplyCommand("SLOWDOWN");
    manager.ApplyCommand("PAUSEPLAY");
    manager.ApplyCommand("NEXTFRAME");
    // Runs with no debug menu set, so this frame's lines go nowhere.
    RunFrame(manager, clock, 20);
    const SmartPtr<DebugMenu> menu(new DebugMenu());
    // The manager gets a raw pointer, so menu must stay alive while frames run.
    manager.SetDebugMenu(menu.get());
    manager.ApplyCommand("NEXTFRAME");
    RunFrame(manager, clock, 20);
    const KXVector<std::string>& lines = menu->GetDebugText();
    // "Paused" and the multiplier of 0.8 that one SLOWDOWN from normal left.
    EXPECT_EQ((std::vector<std::string>{"Paused", "Frame time multiplier: 0.8"}),
              std::vector<std::string>(lines.begin(), lines.end()));
}

TEST_F(FrameByFrameFixture, CommandsAndTheirMessages) {
    struct Case {
        const char* command;
        double multiplier;
        bool handled;
        const char* message;
    };
    // The multiplier carries from case to case. Only MAXSPEED, NORMAL, MINSPEED, LIMITFPS and
    // FIXEDFRAMES report m_Handled; the speed steps, PAUSEPLAY and NEXTFRAME do not. LIMITFPS
    // toggles, as its two messages show.
    const Case cases[] = {
        {"SPEEDUP", 1.5, false, "Speed is Now Multiplied by: 1.5"},
        {"MAXSPEED", 1000, true, "Set Speed to Maximum"},
        {"SPEEDUP", 1000, false, "Speed is Now Multiplied by: 1000"},
        {"SLOWDOWN", 100, false, "Speed is Now Multiplied by: 100"},
        {"SPEEDUP", 100, false, "Speed is Now Multiplied by: 100"},
        {"NORMAL", 1, true, "Restored Speed to Normal"},
        {"MINSPEED", 0, true, "Set Speed to Zero"},
        {"SLOWDOWN", 0, false, "Speed is Now Multiplied by: 0"},
        {"SPEEDUP", 0.00001, false, "Speed is Now Multiplied by: 0.00001"},
        {"LIMITFPS", 0.00001, true, "Unlimited FPS"},
        {"LIMITFPS", 0.00001, true, "Capped FPS"},
        {"FIXEDFRAMES", 0.00001, true, "Fixed frame times"},
        {"PAUSEPLAY", 0.00001, false, "Game paused"},
        {"PAUSEPLAY", 0.00001, false, "Unpaused"},
        {"NEXTFRAME", 0.00001, false, ""},
    };
    for (const Case& c : cases) {
        const auto result = manager.ApplyCommand(c.command);
        EXPECT_TRUE(result.m_Known);
        EXPECT_EQ(c.handled, result.m_Handled) << c.command;
        EXPECT_EQ(c.message, result.m_Message) << c.command;
        EXPECT_DOUBLE_EQ(c.multiplier, manager.GetCurrentMultiplier()) << c.command;
    }
    // DEBUGTEXT is not one of this manager's commands.
    EXPECT_FALSE(manager.ApplyCommand("DEBUGTEXT").m_Known);
}

}  // namespace
}  // namespace KX2
