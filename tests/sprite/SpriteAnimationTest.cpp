/*
 * Checks that Lua animation steps on a sprite build modifiers that change it over time. The
 * fixture puts a sprite with an eight-frame image into the running scene A, names it s in Lua and
 * begins an animation on it. Each test then adds steps through addSequentialAnimation with a
 * sequence number, runs 20 ms frames and reads the sprite back. ClearAnimations finishes
 * everything between table cases, and ExpectReports catches the reports of misuse. CommandSprite
 * serves as a target that records the commands sent to it.
 */
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/modifier/ModifierDelay.h"
#include "engine/sprite/Button.h"
#include "engine/sprite/Label.h"
#include "tests/framework/SceneFixture.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::ExpectReports;

// Notes the commands that reach it.
class CommandSprite : public Sprite {
public:
    // BindLua in the constructor is what lets the test set this sprite as the Lua global t and
    // name it as a step's target.
    CommandSprite() : Sprite(0.0f, 0.0f, 10.0f, 10.0f) { BindLua(); }
    // Stores each command as "command value", so a ping carrying serial number 7 is recorded as
    // "ping 7".
    void HandleCommand(const std::string& command, int value) override {
        m_Commands.push_back(command + " " + std::to_string(value));
    }
    std::vector<std::string> m_Commands;
};

// s: a 20 x 10 sprite at (10, 20) with an image of eight frames, animated in
// the running scene A; scripts begin an animation before each test's steps.
class SpriteAnimationTest : public KX2Test::SceneTest {
protected:
    // A frame runs after GotoScene so that scene A is already running when the sprite is made; the
    // image has eight 4 x 4 frames and the animation named 'steps' is begun last.
    void SetUp() override {
        SceneTest::SetUp();
        m_Scene = AddScene("A");
        m_Manager->GotoScene(m_Scene);
        Frame();
        sprite = NewSprite(10.0f, 20.0f, 20.0f, 10.0f);
        sprite->SetImage(MakeImage(8, 4, 4));
        sprite->SetFrame(0);
        SetGlobal("s", sprite.get());
        Run("s.beginAnimation(s, 'steps')");
    }
    // The sprite and scene are released before the base teardown, which takes the interpreter down
    // with it.
    void TearDown() override {
        sprite = nullptr;
        m_Scene = nullptr;
        SceneTest::TearDown();
    }
    // Frames of 20 ms until that much time has passed.
    void Advance(int ms) {
        // Time is consumed in whole 20 ms frames, so a remainder rounds up: 30 ms runs two frames
        // (40 ms), and 0 ms runs none.
        for (; ms > 0; ms -= 20) Frame(20);
    }
    // Frame(0) lets the finished modifiers take effect without any time passing.
    void ClearAnimations() {
        m_Scenes->GetAnimTree()->FinishAllAnimations();
        Frame(0);
    }
    // The action is pasted in as Lua source, so Step("{x = 0}", 4) runs
    // s.addSequentialAnimation(s, 4, {x = 0}).
    void Step(const std::string& action, int number = 1) {
        Run("s.addSequentialAnimation(s, " + std::to_string(number) + ", " + action + ")");
    }

    SmartPtr<KX2Test::NotingScene> m_Scene;
    SmartPtr<Sprite> sprite;
};

// Matches the expression exactly and the message only as a substring, which separates reports that
// share an expression.
std::size_t CountOf(const ExpectReports& reports, const std::string& expression, const std::string& message) {
    std::size_t count = 0;
    for (const AssertionReport& report : reports.Reports()) {
        if (report.expression == expression && report.message.find(message) != std::string::npos) ++count;
    }
    return count;
}

// Used for angles and alpha, where the eased or converted values are not exact.
bool Near(float a, float b) { return std::fabs(a - b) < 1e-3f; }

TEST_F(SpriteAnimationTest, KeysMakeTheirModifiers) {
    // Ninety degrees in radians, since the rotation keys take degrees while GetRotation is
    // compared in radians.
    const float quarter = 90.0f * 0.017453292f;
    struct Case {
        const char* action;
        int halfway;  // ms after which the half-way check runs; 0: none
        std::function<bool(Sprite&)> half;
        std::function<bool(Sprite&)> end;
    };
    const Case cases[] = {
        {"{x = 100, duration = 500}", 240, [](Sprite& s) { return s.GetX() > 10 && s.GetX() < 100; },
         [](Sprite& s) { return s.GetX() == 100 && s.GetY() == 20; }},
        {"{dx = 10, duration = 500}", 0, nullptr, [](Sprite& s) { return s.GetX() == 20 && s.GetY() == 20; }},
        {"{dy = -5}", 0, nullptr, [](Sprite& s) { return s.GetX() == 10 && s.GetY() == 15; }},
        // A relative key wins over the absolute ones.
        {"{x = 100, dy = 20, duration = 500}", 0, nullptr,
         [](Sprite& s) { return s.GetX() == 10 && s.GetY() == 40; }},
        {"{x = 100, y = 5, style = 'easeIn', duration = 400}", 200,
         [](Sprite& s) { return s.GetX() < 55; }, [](Sprite& s) { return s.GetX() == 100 && s.GetY() == 5; }},
        {"{alpha = 0, duration = 400}", 200, [](Sprite& s) { return Near(s.GetAlpha(), 0.5f); },
         [](Sprite& s) { return s.GetAlpha() == 0; }},
        {"{alpha = 0, style = 'easeOut', duration = 400}", 200, [](Sprite& s) { return s.GetAlpha() < 0.5f; },
         [](Sprite& s) { return s.GetAlpha() == 0; }},
        {"{color = {red = 0, alpha = '0.5'}}", 0, nullptr,
         [](Sprite& s) {
             const Color& c = s.GetColor();
             return c.r == 0 && c.g == 1 && c.b == 1 && std::fabs(c.a - 0.5f) < 0.01f;
         }},
        {"{rotation = 90}", 0, nullptr, [quarter](Sprite& s) { return Near(s.GetRotation(), quarter); }},
        {"{rotation = 90, duration = 400}", 200,
         [quarter](Sprite& s) { return s.GetRotation() > quarter * 0.3f && s.GetRotation() < quarter * 0.7f; },
         [quarter](Sprite& s) { return Near(s.GetRotation(), quarter); }},
        {"{drotation = 90}", 0, nullptr, [quarter](Sprite& s) { return Near(s.GetRotation(), 2 * quarter); }},
        {"{drotation = -90, duration = 200}", 0, nullptr, [](Sprite& s) { return Near(s.GetRotation(), 0); }},
        {"{scale = 2, scaleY = 3, duration = 100}", 0, nullptr,
         [](Sprite& s) { return s.GetScaleX() == 2 && s.GetScaleY() == 3; }},
        // Only the axis named moves.
        {"{scalex = 4}", 0, nullptr, [](Sprite& s) { return s.GetScaleX() == 4 && s.GetScaleY() == 1; }},
        {"{skewy = 0.5, skewY = 0.25}", 0, nullptr,
         [](Sprite& s) { return s.GetSkewX() == 0 && s.GetSkewY() == 0.25f; }},
        {"{frame = 3}", 0, nullptr, [](Sprite& s) { return s.GetFrameIndex() == 3; }},
        {"{frame = '3', dx = 0}", 0, nullptr, [](Sprite& s) { return s.GetFrameIndex() == 0; }},
        {"{startframe = 2, endframe = 5, endFrame = 7}", 100, [](Sprite& s) { return s.GetFrameIndex() == 4; },
         [](Sprite& s) { return s.GetFrameIndex() == 7; }},
        {"{startFrame = 6, endframe = 2, direction = 'backward', frameTime = 100}", 100,
         [](Sprite& s) { return s.GetFrameIndex() == 5; }, [](Sprite& s) { return s.GetFrameIndex() == 2; }},
        {"{startframe = 0, loops = 'forever'}", 400, [](Sprite& s) { return s.GetFrameIndex() == 2; },
         [](Sprite& s) { return s.GetFrameAnimation() == nullptr; }},
        {"{visible = false}", 0, nullptr, [](Sprite& s) { return !s.IsVisible(); }},
        {"{visible = 'invert'}", 0, nullptr, [](Sprite& s) { return !s.IsVisible(); }},
        {"{visible = 'yes'}", 0, nullptr, [](Sprite& s) { return s.IsVisible(); }},
        {"{obsolete = true}", 0, nullptr, [](Sprite& s) { return s.IsObsolete(); }},
        {"{obsolete = false, x = 0}", 0, nullptr, [](Sprite& s) { return !s.IsObsolete() && s.GetX() == 0; }},
        {"{blink = {startAlpha = 1, endAlpha = 0.5, fadeIn = 100, fadeOut = 100, loops = 2}}", 60,
         [](Sprite& s) { return s.GetAlpha() > 0.5f && s.GetAlpha() < 1; }, [](Sprite& s) { return s.GetAlpha() == 1; }},
    };
    // Every case starts from the same state; a rotation of a quarter turn makes drotation = 90 end
    // at half a turn and drotation = -90 end at zero.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        sprite->SetPosition(10.0f, 20.0f);
        sprite->SetAlpha(1.0f);
        sprite->SetColorARGB(0xFFFFFFFFu);
        sprite->SetRotation(quarter);
        sprite->SetScaleX(1.0f);
        sprite->SetScaleY(1.0f);
        sprite->SetSkewX(0.0f);
        sprite->SetSkewY(0.0f);
        sprite->SetFrame(0);
        sprite->SetVisible(true);
        sprite->SetObsolete(false);
        // The cases that animate to an absolute 90 start from zero, so the half-way check sees the
        // angle move.
        if (std::string(c.action).find("rotation = 90,") != std::string::npos) sprite->SetRotation(0.0f);
        Run("s.beginAnimation(s)");
        Step(c.action);
        // Starts the new step without advancing time, so the half-way check counts from this
        // point.
        Frame(0);
        if (c.halfway > 0) {
            Advance(c.halfway);
            EXPECT_TRUE(c.half(*sprite)) << "half-way";
        }
        // Whatever the half-way mark, about 1200 ms pass in total, which is longer than any of the
        // timed steps.
        Advance(1200 - c.halfway);
        EXPECT_TRUE(c.end(*sprite)) << "at the end";
        ClearAnimations();
    }
}

TEST_F(SpriteAnimationTest, StepsFollowEachOtherAndBlocksRunTogether) {
    // The move ends before the fade begins.
    Step("{x = 100, duration = 1000}");
    // Sequence number 2 makes the fade wait until the step numbered 1 has ended.
    Step("{alpha = 0, duration = 500}", 2);
    // At 980 ms the 1000 ms move is still running, so the fade has not yet begun.
    Advance(980);
    EXPECT_EQ(sprite->GetAlpha(), 1.0f);
    // At 1240 ms the fade has run for about 240 of its 500 ms.
    Advance(260);
    EXPECT_EQ(sprite->GetX(), 100.0f);
    EXPECT_LT(sprite->GetAlpha(), 0.7f);
    Advance(500);

    // An instant key last in a step lets the next step start at once.
    Run("s.beginAnimation(s)");
    Step("{x = 0, visible = true, duration = 1000}");
    Step("{alpha = 1, duration = 200}", 2);
    // After 220 ms the move still has most of its 1000 ms to go, yet the second step has already
    // started.
    Advance(220);
    EXPECT_EQ(sprite->GetAlpha(), 1.0f);
    EXPECT_GT(sprite->GetX(), 0.0f);
    Advance(1000);

    // A block lasts as long as its longest step, then the next one starts.
    Run("s.beginAnimation(s) s.beginSimultaneousAnimation(s)");
    Step("{x = 50, duration = 300}");
    Step("{y = 70, duration = 800}", 2);
    Run("s.endSimultaneousAnimation(s)");
    Step("{alpha = 0, duration = 100}", 3);
    // At 320 ms the 300 ms move is done but the 800 ms one is not, so the step after the block is
    // still waiting.
    Advance(320);
    EXPECT_EQ(sprite->GetX(), 50.0f);
    EXPECT_LT(sprite->GetY(), 70.0f);
    EXPECT_EQ(sprite->GetAlpha(), 1.0f);
    Advance(500);
    EXPECT_EQ(sprite->GetY(), 70.0f);
    // At about 980 ms the block closed at 800 ms and the 100 ms fade has finished.
    Advance(160);
    EXPECT_EQ(sprite->GetAlpha(), 0.0f);
}

// Each expected length is derived from its keys: two path loops of 1000 ms make 2000, three loops
// of 200 + 200 + 100 + 100 ms make 1800, and a blink with zero loops leaves the plain 50 ms
// duration.
TEST_F(SpriteAnimationTest, PathsAndBlinksLengthenTheirStep) {
    struct Case {
        const char* action;
        int steps;
    };
    // The block's closing delay waits for the lengthened step.
    const Case cases[] = {
        {"{path = {{x = 0, y = 0}, {100, 0}, {100, 100}}, pathLoops = 2, duration = 1000}", 2000},
        {"{path = {{0, 0}, {50, 50}}, smooth = 0, duration = 300}", 300},
        {"{blink = {1, 0, 200, 200, 100, 100, 3}, duration = 50}", 1800},
        {"{blink = {loops = 0}, duration = 50}", 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        Run("s.beginAnimation(s) s.beginSimultaneousAnimation(s)");
        Step(c.action);
        Run("s.endSimultaneousAnimation(s)");
        // After endSimultaneousAnimation the tree's Lua parent is the delay that closes the block.
        const auto* delay = dynamic_cast<ModifierDelay*>(m_Scenes->GetAnimTree()->GetLuaParent().get());
        ASSERT_NE(delay, nullptr);
        EXPECT_EQ(delay->GetRemaining(), c.steps);
        ClearAnimations();
    }

    // The path ends on its last point after both passes.
    Run("s.beginAnimation(s)");
    Step("{path = {{x = 0, y = 0}, {100, 0}, {100, 100}}, smooth = 0, pathLoops = 2, duration = 500}");
    // 520 ms covers one 500 ms pass; the second Advance brings the total to 1040 ms, which covers
    // both.
    Advance(520);
    EXPECT_TRUE(sprite->GetX() < 100.0f || sprite->GetY() < 100.0f) << "one pass of two";
    Advance(520);
    EXPECT_EQ(sprite->GetX(), 100.0f);
    EXPECT_EQ(sprite->GetY(), 100.0f);
}

TEST_F(SpriteAnimationTest, ScriptKeysCallCommandAndMakeChildren) {
    SmartPtr<CommandSprite> target(new CommandSprite);
    SetGlobal("t", target.get());
    Run("calls = 0 polls = 0");
    Step("{call = function() calls = calls + 1 end, newChild = {class = 'Sprite', name = 'kid'},"
         " command = 'ping', target = t}");
    // The function is polled until it returns false, so polls ends at 3 and the chain moves on
    // only then.
    Step("{delay = function() polls = polls + 1 return polls < 3 end}", 2);
    Step("{delay = 100}", 3);
    Step("{x = 0}", 4);
    Advance(100);
    EXPECT_EQ(static_cast<int>(Run("return calls").ConvertToNumber()), 1);
    ASSERT_NE(sprite->GetChild("kid", false), nullptr);
    ASSERT_EQ(target->m_Commands.size(), 1u);
    EXPECT_EQ(target->m_Commands[0], "ping " + std::to_string(sprite->GetSerialNumber()));
    EXPECT_GT(sprite->GetSerialNumber(), 0);
    EXPECT_NE(sprite->GetSerialNumber(), target->GetSerialNumber());
    EXPECT_EQ(static_cast<int>(Run("return polls").ConvertToNumber()), 3);
    // The 100 ms delay of step 3 has not run out yet, so the x = 0 of step 4 has not been applied.
    EXPECT_EQ(sprite->GetX(), 10.0f) << "the delay still runs";
    Advance(200);
    EXPECT_EQ(sprite->GetX(), 0.0f);
    // Pointing t at the sprite means the global no longer names the command sprite once the test
    // releases it.
    SetGlobal("t", sprite.get());
    target = nullptr;
}

TEST_F(SpriteAnimationTest, ALabelsTextChangesWhenItsStepIsReached) {
    SmartPtr<Label> label(new Label);
    label->SetText(UTF8String("before"));
    SetGlobal("l", label.get());
    Run("l.beginAnimation(l)");
    Run("l.addSequentialAnimation(l, 1, {x = 5, duration = 200})");
    Run("l.addSequentialAnimation(l, 2, {text = 42})");
    // The "sprite" key animates another sprite in the label's sequence.
    Run("l.addSequentialAnimation(l, 3, {sprite = s, x = 1})");
    // At 100 ms the label's 200 ms move is still running, so neither the text step nor the step
    // for s has been reached.
    Advance(100);
    EXPECT_EQ(label->GetText().GetString(), "before");
    EXPECT_EQ(sprite->GetX(), 10.0f);
    // By 260 ms the move is over and the instant steps 2 and 3 have both run.
    Advance(160);
    EXPECT_EQ(label->GetText().GetString(), "42");
    EXPECT_EQ(sprite->GetX(), 1.0f);
}

TEST_F(SpriteAnimationTest, AButtonIsEnabledWhenItsStepIsReached) {
    SmartPtr<Button> button(new Button);
    SetGlobal("b", button.get());
    Run("b.beginAnimation(b)");
    Run("b.addSequentialAnimation(b, 1, {x = 5, duration = 200})");
    Run("b.addSequentialAnimation(b, 2, {enabled = false})");
    Run("b.addSequentialAnimation(b, 3, {x = 6, duration = 200})");
    // In Lua the number 0 counts as true, so this step enables the button again.
    Run("b.addSequentialAnimation(b, 4, {enabled = 0})");
    Advance(100);
    EXPECT_TRUE(button->IsEnabled()) << "not when the action is parsed";
    Advance(160);
    EXPECT_FALSE(button->IsEnabled());
    Advance(200);
    EXPECT_TRUE(button->IsEnabled()) << "any value but false and nil enables";
}

TEST_F(SpriteAnimationTest, InvalidOptionsRaiseAndKeepWhatWasMadeBefore) {
    const std::pair<const char*, const char*> cases[] = {
        {"{style = 'bouncy', x = 50}", "invalid option 'bouncy'"},
        {"{x = 50, startframe = 0, direction = 'sideways'}", "invalid option 'sideways'"},
        {"{x = 50, startframe = 0, type = 3}", "invalid option '3'"},
        {"{x = 50, startframe = 0, type = {}}", "invalid option 'table'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        sprite->SetX(10.0f);
        Run("s.beginAnimation(s)");
        EXPECT_NE(ErrorOf(std::string("s.addSequentialAnimation(s, 1, ") + c.first + ")").find(c.second),
                  std::string::npos);
        // The time lets any modifier made before the error run, so the check sees whether the x =
        // 50 move was kept.
        Advance(40);
        // Style comes first: nothing was made before it.
        EXPECT_EQ(sprite->GetX(), std::string(c.first).find("style") == std::string::npos ? 50.0f : 10.0f);
        ClearAnimations();
    }
}

TEST_F(SpriteAnimationTest, MisuseIsReportedOrRaised) {
    const std::pair<const char*, const char*> errors[] = {
        {"s.addSequentialAnimation(s, 1)", "bad argument #1 to 'addSequentialAnimation' (wrong number of arguments)"},
        {"s.beginAnimation(s, 'a', 1)", "bad argument #3 to 'beginAnimation' (wrong number of arguments)"},
        {"s.beginSimultaneousAnimation(s, 1)",
         "bad argument #2 to 'beginSimultaneousAnimation' (wrong number of arguments)"},
        {"s.endSimultaneousAnimation(s, 1)", "bad argument #2 to 'endSimultaneousAnimation' (wrong number of arguments)"},
        {"s.addSequentialAnimation(s, 1, {sprite = {}})", "not a C++ object"},
        {"s.addSequentialAnimation(s, 1, {command = 'go', target = 3})", "table expected, got number"},
    };
    for (const auto& c : errors) {
        // ErrorOf is called a second time only to print the message when the check fails.
        EXPECT_NE(ErrorOf(c.first).find(c.second), std::string::npos) << c.first << " gave " << ErrorOf(c.first);
    }

    ExpectReports reports;
    // A nil action gives back nil and raises one ERROR_DETECTED report.
    EXPECT_TRUE(Run("return s.addSequentialAnimation(s, 1, nil) == nil").ConvertToBool());
    EXPECT_EQ(CountOf(reports, "ERROR_DETECTED", "nil action passed to animate()"), 1u);
    // A resize step hands back the same table it was given, which the script checks by identity.
    EXPECT_TRUE(Run("local a = {resize = 1} return s.addSequentialAnimation(s, 6, a) == a").ConvertToBool());
    EXPECT_EQ(reports.Count(), 1u) << "a resize step makes nothing and says nothing";
    // An empty table makes no modifier, and the report names its sequence number, 7.
    Step("{}", 7);
    EXPECT_EQ(CountOf(reports, "theMod != NULL", "Animation sequence 7 may be invalid or have only nil values"),
              1u);
    // Reported, passed over, and the step goes on.
    Step("{newChild = 5, call = 'f', x = 3}", 8);
    // In Lua's type codes 5 is a table and 6 a function, so these reports come from newChild = 5
    // and call = 'f'.
    EXPECT_EQ(reports.CountOf("(lua_type(aLua, (-1)) == 5)"), 1u);
    EXPECT_EQ(reports.CountOf("(lua_type(aLua, (-1)) == 6)"), 1u);
    Step("{path = {{1, 2}, 7, {3, 4}}, smooth = 0}", 9);
    // The bare 7 in the point list is reported as not being a table.
    EXPECT_EQ(reports.CountOf("it.GetValue().IsTable()"), 1u);
    Advance(40);
    // No child was made from newChild = 5, while x = 3 was still applied.
    EXPECT_EQ(sprite->GetFirstChild(), nullptr);
    EXPECT_EQ(sprite->GetX(), 3.0f);
}

}  // namespace
}  // namespace KX2
