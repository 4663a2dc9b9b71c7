/*
 * Drives blink and visibility modifiers through a modifier tree, one frame at a time, and checks
 * their effect on sprites and nodes. BlinkTest adds a blink to the fixture's tree and records the
 * sprite's alpha after each frame as a string, so each case compares one line of text. Other tests
 * blink two sprites at once, destroy sprites while the blink runs, and count reported bad
 * arguments. VisibleTest checks that hiding, showing and flipping each happen once, and that the
 * obsolete modifier marks its node.
 */
#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "engine/modifier/ModifierBlink.h"
#include "engine/modifier/ModifierVisible.h"
#include "engine/sprite/Sprite.h"
#include "tests/modifier/ModifierTestSupport.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::ExpectReports;
using KX2Test::RunFrame;

// The sprite is held by SmartPtr, so a test can destroy it by dropping the last reference.
SmartPtr<Sprite> NewSprite() { return SmartPtr<Sprite>(new Sprite(0.0f, 0.0f, 10.0f, 10.0f)); }

class BlinkTest : public KX2Test::TreeTest {
protected:
    // The sprite's alpha after each frame of `ms`; "E" marks the end.
    std::string Alphas(const ModifierPtr& blink, const Sprite& sprite, int ms, int frames) {
        // The blink is added once, and the loop stops in the frame it ends, so "E" follows the
        // last alpha; %g prints 0.25 as "0.25" and 1 as "1".
        m_Tree->AddChild(blink);
        std::string text;
        for (int frame = 0; frame < frames && !blink->IsEnded(); ++frame) {
            RunFrame(m_Tree, ms);
            char value[32];
            std::snprintf(value, sizeof value, "%s%g", text.empty() ? "" : " ", sprite.GetAlpha());
            text += value;
            if (blink->IsEnded()) text += "E";
        }
        return text;
    }
};

TEST_F(BlinkTest, PhasesFollowTheClock) {
    struct Case {
        const char* label;
        float start, end;
        int fadeIn, fadeOut, holdEnd, holdBegin, loops, ms, frames;
        const char* expected;
    };
    // Fields run start, end, fadeIn, fadeOut, holdEnd, holdBegin, loops, frame length and frame
    // count. With no fades and 500 ms holds at 100 ms frames, five frames show the end value 1 and
    // then five show the start value 0. No first value equals the preset 0.7, so the blink sets
    // alpha from its first frame.
    const Case cases[] = {
        {"the caret: shown 500 ms, hidden 500 ms", 0, 1, 0, 0, 500, 500, 0, 100, 16,
         "1 1 1 1 1 0 0 0 0 0 1 1 1 1 1 0"},
        {"one cycle of fades", 0, 1, 100, 100, 0, 0, 1, 25, 20, "0 0.25 0.5 0.75 1 0.75 0.5 0.25 0E"},
        {"two cycles with holds", 1, 0.5f, 100, 100, 100, 100, 2, 100, 20, "1 0.5 0.5 1 1 0.5 0.5 1E"},
        {"no phase has a length", 0.3f, 0.9f, 0, 0, 0, 0, 0, 16, 5, "0.3E"},
    };
    for (const Case& c : cases) {
        SmartPtr<Sprite> sprite = NewSprite();
        sprite->SetAlpha(0.7f);
        ModifierPtr blink = MakeModifierBlink(sprite.get(), c.start, c.end, c.fadeIn, c.fadeOut, c.holdEnd,
                                              c.holdBegin, c.loops);
        EXPECT_EQ(Alphas(blink, *sprite, c.ms, c.frames), c.expected) << c.label;
        // An ended blink has no client left; removing it empties the tree for the next case.
        EXPECT_FALSE(blink->GetClient()) << c.label;
        blink->RemoveFromParent();
    }
}

TEST_F(BlinkTest, SpritesBlinkTogetherUntilTheLastHasGone) {
    SmartPtr<Sprite> first = NewSprite();
    SmartPtr<Sprite> second = NewSprite();
    // The first sprite is already the client from creation, so adding it again still leaves a
    // count of 2.
    auto blink = boost::dynamic_pointer_cast<ModifierBlink>(MakeModifierBlink(first.get(), 0, 1, 0, 0, 50, 50, 0));
    blink->AddClient(second.get());
    blink->AddClient(first.get());
    blink->SetClient(second);
    EXPECT_EQ(blink->GetSpriteCount(), 2);
    m_Tree->AddChild(blink);
    RunFrame(m_Tree, 10);
    EXPECT_FLOAT_EQ(first->GetAlpha(), 1.0f);
    EXPECT_FLOAT_EQ(second->GetAlpha(), 1.0f);
    // Dropping one sprite lowers the count without pausing; dropping the last pauses the blink,
    // and the next frame leaves the tree with no members.
    first = nullptr;
    EXPECT_EQ(blink->GetSpriteCount(), 1);
    EXPECT_FALSE(blink->IsPaused());
    RunFrame(m_Tree, 50);
    RunFrame(m_Tree, 50);
    EXPECT_FLOAT_EQ(second->GetAlpha(), 0.0f);
    second = nullptr;
    EXPECT_TRUE(blink->IsPaused());
    RunFrame(m_Tree, 50);
    EXPECT_TRUE(m_Tree->GetMembers().empty());
}

TEST(BlinkGoneTest, SpritesGoneWithoutNoticeAreNeverReached) {
    SmartPtr<Sprite> sprite = NewSprite();
    ModifierPtr blink = MakeModifierBlink(sprite.get(), 0, 1, 100, 100, 0, 0, 0);
    // Without a tree the modifier is driven by Update directly; losing the sprite between updates
    // pauses it.
    blink->Update(50);
    sprite = nullptr;
    blink->Update(50);
    EXPECT_TRUE(blink->IsPaused());
    blink->EndModifier();

    ExpectReports reports;
    // A null sprite and the two negative hold lengths are each reported once.
    MakeModifierBlink(nullptr, 0, 1, 100, 100, -1, -2, 0);
    EXPECT_EQ(reports.CountOf("sprite"), 1u);
    EXPECT_EQ(reports.CountOf("durationOfEnd >= 0"), 1u);
    EXPECT_EQ(reports.CountOf("durationOfBegin >= 0"), 1u);
}

class VisibleTest : public KX2Test::TreeTest {};

TEST_F(VisibleTest, ActionsHideShowAndFlipOnce) {
    struct Case {
        int action;
        bool visibleBefore;
        bool visibleAfter;
        const char* text;
    };
    const Case cases[] = {
        {ModifierVisible::kFalse, true, false, "hide; "},
        {ModifierVisible::kTrue, false, true, "show; "},
        {ModifierVisible::kFlip, false, true, "flip; "},
        {ModifierVisible::kFlip, true, false, "flip; "},
    };
    for (const Case& c : cases) {
        SmartPtr<GameNode> node(new GameNode);
        node->SetVisible(c.visibleBefore);
        // ToString ends with the action's text, which is checked by its last characters.
        ModifierPtr visible = m_Tree->AddChild(MakeModifierVisible(node.get(), c.action));
        const std::string text = visible->ToString();
        EXPECT_EQ(text.substr(text.size() - std::string(c.text).size()), c.text);
        RunFrame(m_Tree, 16);
        EXPECT_TRUE(visible->IsEnded());
        // Ended again by a completion walk: no second flip.
        visible->EndModifier();
        EXPECT_EQ(node->IsVisible(), c.visibleAfter) << c.action << " " << c.visibleBefore;
    }
}

TEST_F(VisibleTest, ObsoleteMarksItsNodeAndBadActionsAreReported) {
    SmartPtr<GameNode> node(new GameNode);
    ModifierPtr obsolete = MakeModifierObsolete(node.get());
    m_Tree->AddChild(obsolete);
    // Finishing ends the modifier and marks the node obsolete; action 3 below is none of the three
    // known actions and is reported.
    m_Tree->FinishAllAnimations();
    EXPECT_TRUE(obsolete->IsEnded());
    EXPECT_TRUE(node->IsObsolete());

    ExpectReports reports;
    MakeModifierVisible(node.get(), 3);
    EXPECT_EQ(reports.CountOf("m_Action == kFalse || m_Action == kTrue || m_Action == kFlip"), 1u);
}

}  // namespace
}  // namespace KX2
