/*
 * Tests the settings modifiers (alpha, scale, skew, rotation to a target and continuous rotation)
 * by running them in the test tree one frame at a time and reading the sprite after each frame.
 * TreeTest installs an application around m_Tree, so a destroyed sprite tells the tree and its
 * modifiers pause; the last test runs without that application to show a modifier noticing the
 * loss during its own update. Each test makes a fresh sprite, builds a modifier on it and removes
 * it from the tree afterwards, so cases never share tree members.
 */
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/modifier/ModifierAlpha.h"
#include "engine/modifier/ModifierAxes.h"
#include "engine/modifier/ModifierDelay.h"
#include "engine/modifier/ModifierRotation.h"
#include "engine/sprite/Sprite.h"
#include "tests/modifier/ModifierTestSupport.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::ExpectReports;
using KX2Test::RunFrame;

// Expected angles below are built from this constant and compared within 1e-5.
const float kPi = 3.14159265f;

// Every case gets a new 10 by 10 sprite at the origin, so no alpha, scale, skew or rotation
// carries over from an earlier case.
SmartPtr<Sprite> NewSprite() { return SmartPtr<Sprite>(new Sprite(0.0f, 0.0f, 10.0f, 10.0f)); }

// A default easing pair: with it the rotation expectations below rise in equal steps with time,
// e.g. 0.4 rad per 40 ms of a 100 ms turn to 1 rad.
EasingPair Linear() { return EasingPair(); }

class SettingsModifierTest : public KX2Test::TreeTest {
protected:
    // The value read after each frame of `ms`, until the modifier ends or
    // `frames` have run.
    std::vector<float> Frames(const ModifierPtr& modifier, int ms, int frames, const std::function<float()>& read) {
        // Frames adds the modifier to the tree itself, so callers must not add it first.
        m_Tree->AddChild(modifier);
        std::vector<float> values;
        // Stopping as soon as the modifier ends means a case whose expected list is longer than
        // its run comes back short and fails the size check, instead of reading values after the
        // end.
        for (int frame = 0; frame < frames && !modifier->IsEnded(); ++frame) {
            RunFrame(m_Tree, ms);
            // read runs after the frame's purge, so it sees the value the whole frame left behind.
            values.push_back(read());
        }
        return values;
    }
};

// Each row gives a frame length and the value expected after each frame; e.g. alpha from 0.25 to 1
// over 300 ms in 100 ms frames moves 0.75 / 3 = 0.25 per frame: 0.5, 0.75, 1.0.
TEST_F(SettingsModifierTest, ValuesFollowTheClock) {
    struct Case {
        const char* label;
        std::function<void(Sprite&)> prepare;
        std::function<ModifierPtr(Sprite*)> make;
        std::function<float(const Sprite&)> read;
        int ms;
        std::vector<float> expected;
        bool ends;
    };
    const auto alpha = [](const Sprite& s) { return s.GetAlpha(); };
    const auto scaleX = [](const Sprite& s) { return s.GetScaleX(); };
    const auto skewY = [](const Sprite& s) { return s.GetSkewY(); };
    const auto rotation = [](const Sprite& s) { return s.GetRotation(); };
    const auto nothing = [](Sprite&) {};
    // The rotation rows expect their start angle after the first frame (0.0, then 0.4 and 0.8 for
    // 40 ms steps), while the alpha, scale and skew rows have already moved; kind 2 eases half the
    // time to 0.25, so scale X goes 1 + 2 × 0.25 = 1.5; 1250 ms frames on a 1000 ms turn land a
    // quarter turn further each time.
    const Case cases[] = {
        {"alpha to 1 from the current 0.25", [](Sprite& s) { s.SetAlpha(0.25f); },
         [](Sprite* s) { return MakeModifierAlphaTo(s, 1.0f, 300); }, alpha, 100, {0.5f, 0.75f, 1.0f}, true},
        {"alpha to 0 in 0 ms", nothing, [](Sprite* s) { return MakeModifierAlphaTo(s, 0.0f, 0); }, alpha, 16,
         {0.0f}, true},
        {"alpha from 1 to 0 ignores the current alpha", [](Sprite& s) { s.SetAlpha(0.3f); },
         [](Sprite* s) { return MakeModifierAlphaFromTo(s, 1.0f, 0.0f, 200); }, alpha, 50,
         {0.75f, 0.5f, 0.25f, 0.0f}, true},
        {"scale, easing in", nothing, [](Sprite* s) { return MakeModifierScale(s, 3.0f, 5.0f, 100, 2); }, scaleX,
         50, {1.5f, 3.0f}, true},
        {"skew from the current value", [](Sprite& s) { s.SetSkewY(1.0f); },
         [](Sprite* s) { return MakeModifierSkew(s, 0.5f, 0.0f, 100, 0); }, skewY, 25,
         {0.75f, 0.5f, 0.25f, 0.0f}, true},
        {"rotation to 1 rad, 40 ms steps", nothing,
         [](Sprite* s) { return MakeModifierRotationTo(s, 1.0f, 100, false, Linear()); }, rotation, 40,
         {0.0f, 0.4f, 0.8f, 1.0f}, true},
        {"rotation by pi/2 from 1 rad", [](Sprite& s) { s.SetRotation(1.0f); },
         [](Sprite* s) { return MakeModifierRotationTo(s, kPi / 2, 100, true, Linear()); }, rotation, 100,
         {1.0f, 1.0f + kPi / 2}, true},
        {"continuous turn, a quarter past one turn", nothing,
         [](Sprite* s) { return MakeModifierRotationContinuous(s, 1000, true, 0.0f, Linear()); }, rotation, 1250,
         {0.0f, kPi / 2, kPi}, false},
        {"continuous turn counter-clockwise from its start angle", [](Sprite& s) { s.SetRotation(2.0f); },
         [](Sprite* s) { return MakeModifierRotationContinuous(s, 1000, false, 0.5f, Linear()); }, rotation, 250,
         {0.5f, 0.5f - kPi / 2, 0.5f - kPi}, false},
    };
    for (const Case& c : cases) {
        SmartPtr<Sprite> sprite = NewSprite();
        c.prepare(*sprite);
        // The maker gets a raw pointer; the SmartPtr held here keeps the sprite alive until the
        // case ends.
        ModifierPtr modifier = c.make(sprite.get());
        const std::vector<float> got =
            Frames(modifier, c.ms, static_cast<int>(c.expected.size()), [&] { return c.read(*sprite); });
        ASSERT_EQ(got.size(), c.expected.size()) << c.label;
        for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-5) << c.label << " #" << i;
        // Only the continuous turns expect false: they never end on their own and are cut by the
        // frame count.
        EXPECT_EQ(modifier->IsEnded(), c.ends) << c.label;
        // A settings modifier made from a sprite reports that sprite as its client, still after it
        // has ended.
        EXPECT_EQ(modifier->GetClient().get(), sprite.get()) << c.label;
        // Without this the next case's Frames would run this modifier again in the same tree.
        modifier->RemoveFromParent();
    }
}

// Turning off Y before the first frame leaves the Y scale at the 2 set here while X reaches its
// target 4.
TEST_F(SettingsModifierTest, AnAxisLeftOutKeepsItsValue) {
    SmartPtr<Sprite> sprite = NewSprite();
    sprite->SetScaleY(2.0f);
    boost::shared_ptr<ModifierAxes> scale =
        boost::dynamic_pointer_cast<ModifierAxes>(MakeModifierScale(sprite.get(), 4.0f, 8.0f, 100, 0));
    scale->SetDoY(false);
    // The read value is ignored; the first 100 ms frame fills the 100 ms duration and ends the
    // modifier.
    Frames(scale, 100, 2, [] { return 0.0f; });
    EXPECT_TRUE(scale->IsEnded());
    EXPECT_FLOAT_EQ(sprite->GetScaleX(), 4.0f);
    EXPECT_FLOAT_EQ(sprite->GetScaleY(), 2.0f);
}

TEST_F(SettingsModifierTest, DebugTextsShowFromAndTo) {
    SmartPtr<Sprite> sprite = NewSprite();
    sprite->SetAlpha(0.25f);
    // tail keeps the text from the first "in " on, so the leading part of ToString is not checked
    // here.
    const auto tail = [](const ModifierPtr& modifier) {
        const std::string text = modifier->ToString();
        return text.substr(text.find("in "));
    };
    ModifierPtr alpha = MakeModifierAlphaTo(sprite.get(), 1.0f, 300);
    // BeginModifier captures the current alpha 0.25 as the from value shown in the text.
    alpha->BeginModifier();
    EXPECT_EQ(tail(alpha), "in 300ms, progress = 0. [0.25 -> 1.00] ");
    boost::shared_ptr<ModifierAxes> skew =
        boost::dynamic_pointer_cast<ModifierAxes>(MakeModifierSkew(sprite.get(), 0.5f, 2.0f, 10, 0));
    EXPECT_EQ(tail(skew), "in 10ms, progress = 0. [1.00,1.00 -> 0.50,2.00] ");
    // A disabled axis leaves an empty slot beside the comma; with both axes off the whole bracket
    // is dropped.
    skew->SetDoY(false);
    EXPECT_EQ(tail(skew), "in 10ms, progress = 0. [1.00, -> 0.50,] ");
    skew->SetDoX(false);
    skew->SetDoY(true);
    EXPECT_EQ(tail(skew), "in 10ms, progress = 0. [,1.00 -> ,2.00] ");
    skew->SetDoY(false);
    EXPECT_EQ(tail(skew), "in 10ms, progress = 0. ");
    const std::string turning = MakeModifierRotationContinuous(sprite.get(), 500, true, 0.0f, Linear())->ToString();
    // These two texts put the timing after other parts, so the checks look for a piece instead of
    // comparing the tail.
    EXPECT_NE(turning.find("Continuously rotating in 500ms; "), std::string::npos) << turning;
    const std::string to = MakeModifierRotationTo(sprite.get(), 1.5f, 80, true, Linear())->ToString();
    EXPECT_NE(to.find("[0.00 -> 1.50] in 80ms; "), std::string::npos) << to;
}

// A duration of 0 or below is reported by each maker, and each such rotation ends on its first
// frame at its end value: the continuous one at its start angle 1.0, the other at its target 2.0,
// not at the sprite's 0.25.
TEST_F(SettingsModifierTest, RotationsWithoutDurationEndAtOnce) {
    SmartPtr<Sprite> sprite = NewSprite();
    sprite->SetRotation(0.25f);
    ExpectReports reports;
    ModifierPtr turn = MakeModifierRotationContinuous(sprite.get(), 0, true, 1.0f, Linear());
    ModifierPtr to = MakeModifierRotationTo(sprite.get(), 2.0f, -5, false, Linear());
    // Both makers report the same check text, so two reports are expected.
    EXPECT_EQ(reports.CountOf("m_Duration > 0"), 2u);
    m_Tree->AddChild(turn);
    RunFrame(m_Tree, 16);
    EXPECT_TRUE(turn->IsEnded());
    EXPECT_FLOAT_EQ(sprite->GetRotation(), 1.0f);
    m_Tree->AddChild(to);
    RunFrame(m_Tree, 16);
    EXPECT_TRUE(to->IsEnded());
    EXPECT_FLOAT_EQ(sprite->GetRotation(), 2.0f);
}

// After three 300 ms frames of a 1000 ms turn the angle is past the 0.5 start; finishing all
// animations ends the turn and puts the start angle back instead of leaving it mid-turn.
TEST_F(SettingsModifierTest, EndingAContinuousTurnPutsTheStartAngleBack) {
    SmartPtr<Sprite> sprite = NewSprite();
    ModifierPtr turn = MakeModifierRotationContinuous(sprite.get(), 1000, true, 0.5f, Linear());
    Frames(turn, 300, 3, [] { return 0.0f; });
    EXPECT_GT(sprite->GetRotation(), 0.5f);
    m_Tree->FinishAllAnimations();
    EXPECT_TRUE(turn->IsEnded());
    EXPECT_FLOAT_EQ(sprite->GetRotation(), 0.5f);
}

// Settings held by no node give the modifier no client, yet the fade still drives them: two 50 ms
// frames of a 100 ms fade reach alpha 1.
TEST_F(SettingsModifierTest, SettingsOfNoNodeHaveNoClient) {
    GraphicsSettings settings;
    settings.SetAlpha(0.0f);
    ModifierPtr fade = MakeModifierAlphaFromTo(&settings, 0.0f, 1.0f, 100);
    EXPECT_FALSE(fade->GetClient());
    Frames(fade, 50, 2, [] { return 0.0f; });
    EXPECT_FLOAT_EQ(settings.GetAlpha(), 1.0f);

    ExpectReports reports;
    // For such settings the rotate-to maker reports its check once and also has no client.
    ModifierPtr turn = MakeModifierRotationTo(&settings, 1.0f, 100, false, Linear());
    EXPECT_EQ(reports.CountOf("settings == 0"), 1u);
    EXPECT_FALSE(turn->GetClient());
}

// For each kind of settings modifier a delay is hung under it and the sprite dropped after one
// frame; the next frame's purge removes the paused modifier and moves the delay up as the tree's
// only member.
TEST_F(SettingsModifierTest, ARemovedNodePausesItsModifiersAndTheirChildrenMoveUp) {
    const std::function<ModifierPtr(Sprite*)> makers[] = {
        [](Sprite* s) { return MakeModifierAlphaTo(s, 0.0f, 500); },
        [](Sprite* s) { return MakeModifierScale(s, 2.0f, 2.0f, 500, 0); },
        [](Sprite* s) { return MakeModifierSkew(s, 2.0f, 2.0f, 500, 0); },
        [](Sprite* s) { return MakeModifierRotationTo(s, 2.0f, 500, false, Linear()); },
        [](Sprite* s) { return MakeModifierRotationContinuous(s, 500, true, 0.0f, Linear()); },
    };
    for (const auto& make : makers) {
        SmartPtr<Sprite> sprite = NewSprite();
        // AddChild returns the added modifier, which then parents the delay.
        ModifierPtr modifier = m_Tree->AddChild(make(sprite.get()));
        ModifierPtr next = modifier->AddChild(MakeModifierDelay(1000));
        RunFrame(m_Tree, 100);
        // No frame runs between the drop and the checks, so the pause and the cleared client come
        // from the application's notice, not from an update.
        sprite = nullptr;
        EXPECT_TRUE(modifier->IsPaused()) << modifier->ToString();
        EXPECT_FALSE(modifier->GetClient());
        RunFrame(m_Tree, 100);
        ASSERT_EQ(m_Tree->GetMembers().size(), 1) << modifier->ToString();
        EXPECT_EQ(m_Tree->GetMembers()[0], next);
        // Removing the delay leaves the tree empty for the next maker.
        next->RemoveFromParent();
    }
}

// Each modifier is driven by hand: begun, updated once with the sprite alive, then updated after
// the sprite is gone; that update is expected to pause it, and after EndModifier its text names no
// client.
TEST(SettingsModifierGoneTest, ANodeGoneWithoutNoticeIsNeverReached) {
    // No application: nothing tells the modifiers that the node goes.
    const std::function<ModifierPtr(Sprite*)> makers[] = {
        [](Sprite* s) { return MakeModifierAlphaTo(s, 0.0f, 500); },
        [](Sprite* s) { return MakeModifierScale(s, 2.0f, 2.0f, 500, 0); },
        [](Sprite* s) { return MakeModifierRotationContinuous(s, 500, true, 0.0f, Linear()); },
    };
    for (const auto& make : makers) {
        SmartPtr<Sprite> sprite = NewSprite();
        ModifierPtr modifier = make(sprite.get());
        modifier->BeginModifier();
        modifier->Update(100);
        sprite = nullptr;
        modifier->Update(100);
        EXPECT_TRUE(modifier->IsPaused()) << modifier->ToString();
        modifier->EndModifier();
        EXPECT_EQ(modifier->ToString().find("Client"), std::string::npos);
    }
}

}  // namespace
}  // namespace KX2
