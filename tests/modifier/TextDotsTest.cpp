/*
 * Tests the text-dots modifier, which writes its text into a label followed by one, two or three
 * dots, changing every 300 ms and starting over. The fixture's label lives in the test so it can
 * be dropped mid-test; with TreeTest's application that drop pauses the modifier, while the last
 * test runs without it.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/modifier/ModifierTextDots.h"
#include "engine/sprite/Label.h"
#include "tests/modifier/ModifierTestSupport.h"

namespace KX2 {
namespace {

using KX2Test::RunFrame;

class TextDotsTest : public KX2Test::TreeTest {
protected:
    SmartPtr<Label> m_Label{new Label(0.0f, 0.0f, 100.0f, 20.0f)};
};

TEST_F(TextDotsTest, DotsGrowEvery300MsAndStartOver) {
    m_Label->SetText("Loading");
    ModifierPtr dots = m_Tree->AddChild(MakeModifierTextDots(m_Label.get(), "Wait"));
    struct Step {
        int ms;
        const char* text;
    };
    // The label keeps its text until the first dot is due.
    const Step steps[] = {{100, "Loading"}, {199, "Loading"}, {1, "Wait."},  {300, "Wait.."}, {300, "Wait..."},
                          {300, "Wait"},    {300, "Wait."},   {650, "Wait..."}, {0, "Wait..."}};
    // By the clock: 299 ms keeps "Loading", 300 gives one dot, 900 three, 1200 none; the 650 ms
    // frame to 2150 crosses 1800 and 2100 and shows three dots, and a 0 ms frame changes nothing.
    int clock = 0;
    for (const Step& step : steps) {
        RunFrame(m_Tree, step.ms);
        clock += step.ms;
        EXPECT_EQ(m_Label->GetText().GetString(), step.text) << "at " << clock << " ms";
    }
    EXPECT_FALSE(dots->IsEnded());
    // Finishing ends the modifier and leaves the bare text with no dots.
    m_Tree->FinishAllAnimations();
    EXPECT_TRUE(dots->IsEnded());
    EXPECT_EQ(m_Label->GetText().GetString(), "Wait");
}

TEST_F(TextDotsTest, AGoneLabelPausesTheDots) {
    ModifierPtr dots = m_Tree->AddChild(MakeModifierTextDots(m_Label.get(), "Wait"));
    EXPECT_EQ(dots->GetClient().get(), m_Label.get());
    // No frame runs here; the pause and the cleared client come at once.
    m_Label = nullptr;
    EXPECT_TRUE(dots->IsPaused());
    EXPECT_FALSE(dots->GetClient());
    // The frame's purge removes the paused modifier, leaving the tree empty.
    RunFrame(m_Tree, 300);
    EXPECT_TRUE(m_Tree->GetMembers().empty());
}

TEST(TextDotsGoneTest, ALabelGoneWithoutNoticeIsNeverReached) {
    SmartPtr<Label> label(new Label(0.0f, 0.0f, 100.0f, 20.0f));
    ModifierPtr dots = MakeModifierTextDots(label.get(), "Wait");
    // Even without BeginModifier or a tree, 300 ms writes the first dot.
    dots->Update(300);
    EXPECT_EQ(label->GetText().GetString(), "Wait.");
    label = nullptr;
    dots->Update(300);
    EXPECT_TRUE(dots->IsPaused());
    dots->EndModifier();
    EXPECT_TRUE(dots->IsEnded());
}

}  // namespace
}  // namespace KX2
