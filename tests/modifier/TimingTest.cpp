/*
 * Tests the timing base of the modifiers: the easing curves chosen by kind, ModifierFraction's
 * cycle and repeat counting, and ModifierDelay in its timed and watching modes. LoopRecorder
 * stores the last flag passed to each OnLoop, so a test can count loops and see which one ended
 * the run. Every test calls Update directly, with no tree or application.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/modifier/ModifierDelay.h"
#include "engine/modifier/ModifierFraction.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

class LoopRecorder : public ModifierFraction {
public:
    LoopRecorder(int duration, int repeat) : ModifierFraction(duration, repeat, EasingPair()) {}
    void OnLoop(bool last) override { m_Loops.push_back(last); }
    std::vector<bool> m_Loops;
};

struct EasingCase {
    InterpolationKind kind;
    float x;
    float y;
};

TEST(EasingTest, KindsGiveTheirCurves) {
    // Each row is an easing kind, an input and its expected output; kinds 4 and 5 go below 0 and
    // above 1 between the ends, and kinds 0, 9, -1 and 100 return the input unchanged.
    const EasingCase cases[] = {
        {0, 0.25f, 0.25f},      {1, 0.25f, 0.15625f},   {2, 0.25f, 0.0625f},
        {3, 0.25f, 0.4375f},    {1, 0.5f, 0.5f},        {2, 0.5f, 0.25f},
        {3, 0.75f, 0.9375f},    {4, 0.25f, 0.00390625f}, {4, 0.1f, -0.0539f},
        {5, 0.5f, 0.6875f},     {5, 0.9f, 1.0539f},     {6, 0.25f, 0.0625f},
        {6, 0.5f, 0.5f},        {7, 0.5f, 0.5625f},     {8, 0.5f, 0.4375f},
        {9, 0.3f, 0.3f},        {-1, 0.3f, 0.3f},       {100, 0.7f, 0.7f},
    };
    for (const EasingCase& c : cases) {
        EasingPair pair;
        SetInterpolationCurves(pair, c.kind);
        EXPECT_NEAR(ApplyInterpolationCurves(pair, c.x), c.y, 1e-4) << "kind " << c.kind << " x " << c.x;
    }
    // Whatever the kind, including -1 below the range, each curve starts at 0 and ends at 1.
    for (InterpolationKind kind = -1; kind <= 9; ++kind) {
        EasingPair pair;
        SetInterpolationCurves(pair, kind);
        EXPECT_NEAR(ApplyInterpolationCurves(pair, 0.0f), 0.0f, 1e-6) << kind;
        EXPECT_NEAR(ApplyInterpolationCurves(pair, 1.0f), 1.0f, 1e-6) << kind;
    }
}

TEST(ModifierFractionTest, ElapsedSpanningCyclesLoopsEachAndEndsOnTheLast) {
    LoopRecorder timer(100, 3);
    // 250 ms on a 100 ms cycle passes two cycle ends, neither last, leaving 1 of 3 repeats and 50
    // ms into the third cycle (progress 0.5); the next 100 ms reaches 150, ends the third cycle as
    // the last, and elapsed stops at 100.
    timer.Update(250);
    EXPECT_EQ(timer.m_Loops, (std::vector<bool>{false, false}));
    EXPECT_EQ(timer.GetRepeatCount(), 1);
    EXPECT_EQ(timer.GetElapsed(), 50);
    EXPECT_FLOAT_EQ(timer.GetProgress(), 0.5f);
    EXPECT_FALSE(timer.IsEnded());
    timer.Update(100);
    EXPECT_EQ(timer.m_Loops, (std::vector<bool>{false, false, true}));
    EXPECT_TRUE(timer.IsEnded());
    EXPECT_FLOAT_EQ(timer.GetProgress(), 1.0f);
    EXPECT_EQ(timer.GetElapsed(), 100);
}

TEST(ModifierFractionTest, ProgressDividesInFloatingPoint) {
    LoopRecorder timer(300, 1);
    // 100 of 300 ms gives about 0.333, where integer division would give 0.
    timer.Update(100);
    EXPECT_NEAR(timer.GetProgress(), 1.0f / 3.0f, 1e-6);
}

TEST(ModifierFractionTest, DurationZeroEndsAtTheFirstUpdate) {
    LoopRecorder timer(0, 5);
    // With a 0 ms cycle the first update ends at once with a single last loop, although 5 repeats
    // were asked for.
    timer.Update(16);
    EXPECT_EQ(timer.m_Loops, (std::vector<bool>{true}));
    EXPECT_TRUE(timer.IsEnded());
    EXPECT_FLOAT_EQ(timer.GetProgress(), 1.0f);
}

TEST(ModifierFractionTest, NegativeDurationIsReportedAndEndsAtOnce) {
    KX2Test::ExpectReports reports;
    LoopRecorder timer(-10, 1);
    EXPECT_EQ(reports.CountOf("m_Duration >= 0"), 1u);
    timer.Update(16);
    EXPECT_TRUE(timer.IsEnded());
}

TEST(ModifierFractionTest, RepeatCountZeroIsReportedAndRunsWithoutEnd) {
    KX2Test::ExpectReports reports;
    LoopRecorder timer(10, 0);
    EXPECT_EQ(reports.CountOf("m_RepeatCount != 0"), 1u);
    // After the report a repeat count of 0 runs like an endless one: 1000 ms on a 10 ms cycle
    // loops 100 times and never ends.
    timer.Update(1000);
    EXPECT_EQ(timer.m_Loops.size(), 100u);
    EXPECT_FALSE(timer.IsEnded());
}

TEST(ModifierFractionTest, EndlessRepeatLoopsAboutEveryNineteenthUpdate) {
    LoopRecorder timer(300, -1);
    std::vector<int> loopUpdates;
    for (int update = 1; update <= 100; ++update) {
        const std::size_t before = timer.m_Loops.size();
        timer.Update(16);
        if (timer.m_Loops.size() != before) loopUpdates.push_back(update);
    }
    // Loops fall where the summed 16 ms steps first reach each multiple of 300: 19 × 16 = 304, 38
    // × 16 = 608, 57 × 16 = 912, 75 × 16 = 1200, 94 × 16 = 1504, so each cycle's leftover carries
    // into the next.
    EXPECT_EQ(loopUpdates, (std::vector<int>{19, 38, 57, 75, 94}));
    EXPECT_FALSE(timer.IsEnded());
    EXPECT_EQ(timer.GetRepeatCount(), -1);
}

// A subclass that shortens its cycle to nothing must not hang the update.
class CollapsingTimer : public LoopRecorder {
public:
    CollapsingTimer() : LoopRecorder(10, -1) {}
    void OnLoop(bool last) override {
        LoopRecorder::OnLoop(last);
        m_Duration = 0;
    }
};

TEST(ModifierFractionTest, CycleShortenedToNothingEndsInsteadOfHanging) {
    CollapsingTimer timer;
    // The first loop comes at 10 ms and sets the duration to 0; the update then ends with a last
    // loop rather than looping on a cycle of zero length.
    timer.Update(25);
    EXPECT_EQ(timer.m_Loops, (std::vector<bool>{false, true}));
    EXPECT_TRUE(timer.IsEnded());
}

TEST(ModifierFractionTest, DebugTextShowsDurationAndElapsed) {
    LoopRecorder timer(300, 1);
    timer.Update(120);
    const std::string text = timer.ToString();
    // After 120 ms the text shows 120 after "progress =", the elapsed milliseconds rather than a
    // fraction.
    EXPECT_NE(text.find("in 300ms, progress = 120. "), std::string::npos) << text;
}

TEST(ModifierDelayTest, EndsWhenTheSummedTimeReachesTheDelay) {
    struct Case {
        int delay;
        int updatesToEnd;
    };
    // Each 16 ms update adds to a sum that ends the delay once it reaches it: 40 needs 16, 32, 48,
    // so 3 updates; 17 needs 2; 16, 0 and -5 end on the first.
    const Case cases[] = {{40, 3}, {0, 1}, {-5, 1}, {16, 1}, {17, 2}};
    for (const Case& c : cases) {
        ModifierPtr delay = MakeModifierDelay(c.delay);
        int updates = 0;
        // The cap of 10 updates stops a delay that never ends from looping forever.
        while (!delay->IsEnded() && updates < 10) {
            delay->Update(16);
            ++updates;
        }
        EXPECT_EQ(updates, c.updatesToEnd) << c.delay;
    }
    ModifierPtr delay = MakeModifierDelay(40);
    delay->Update(16);
    delay->Update(16);
    // 40 - 2 × 16 = 8 ms remain.
    EXPECT_EQ(static_cast<ModifierDelay*>(delay.get())->GetRemaining(), 8);
    EXPECT_NE(delay->ToString().find("for 8 ms to go; "), std::string::npos);
    // Past its end it is still a timed delay, not one waiting for a modifier.
    delay->Update(16);
    EXPECT_TRUE(delay->IsEnded());
    EXPECT_NE(delay->ToString().find("for 0 ms to go; "), std::string::npos) << delay->ToString();
}

TEST(ModifierDelayTest, WatchingModeWaitsForTheModifier) {
    ModifierPtr watched = MakeModifierDelay(20);
    // A delay built on another modifier ends only at an update that finds the watched one ended.
    ModifierDelay waiting(watched);
    waiting.Update(16);
    EXPECT_FALSE(waiting.IsEnded());
    watched->EndModifier();
    waiting.Update(16);
    EXPECT_TRUE(waiting.IsEnded());
    // The watched delay is only a temporary here; the expected text shows the watching delay does
    // not keep it alive.
    ModifierDelay orphan{ModifierPtr(MakeModifierDelay(5))};
    EXPECT_NE(orphan.ToString().find("for <empty>; "), std::string::npos) << orphan.ToString();
}

}  // namespace
}  // namespace KX2
