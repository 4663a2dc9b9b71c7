/*
 * Tests Tooltip, which watches the mouse over a GameTree and picks the node under it. After a show
 * delay it displays that node's tooltip text in a renderer sprite for at most the remove delay,
 * placed near the mouse inside the window. The fixture gives the application a 200 x 100 stub
 * window and an empty tree. MakeTooltip builds a tooltip over that tree with a fake-font
 * ToolTipLabel, sets its delays from Lua and starts it; tests then move the mouse and step
 * OnUpdate by hand. Further tests cover renderers built from descriptions, tooltip label wrapping
 * and creating text widgets by class name.
 */
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/framework/GameTree.h"
#include "engine/framework/GameWindow.h"
#include "engine/framework/Message.h"
#include "engine/framework/MessageSender.h"
#include "engine/core/ObjectFactory.h"
#include "engine/sprite/Dialog.h"
#include "engine/sprite/LabelInput.h"
#include "engine/sprite/LabelStyle.h"
#include "engine/sprite/ToolTipLabel.h"
#include "engine/sprite/Tooltip.h"
#include "tests/sprite/FakeFont.h"
#include "tests/sprite/SpriteFixture.h"
#include "tests/support/ReportCapture.h"
#include "tests/support/StubWindow.h"

namespace KX2 {
namespace {

using KX2Test::ExpectReports;

// A 200 x 100 game whose tree holds sprites with tooltips; a tooltip with
// a tooltip label of the fake font (10 pixels a character, 20 high) is
// stepped by hand.
class TooltipTest : public KX2Test::SpriteTest {
protected:
    void SetUp() override {
        SpriteTest::SetUp();
        // The stub window supplies the 200 x 100 bounds that tooltip placement keeps within.
        m_App->SetGameWindow(boost::make_shared<KX2Test::StubWindow>(boost::make_shared<MessageSender>(), 200, 100));
        m_Root = SmartPtr<GameTree>(new GameTree);
    }
    void TearDown() override {
        // Releases in reverse order of setup, tooltip first and window last, before the base
        // fixture tears down.
        m_Tooltip.reset();
        m_Root = SmartPtr<GameTree>();
        m_App->SetGameWindow(boost::shared_ptr<GameWindow>());
        SpriteTest::TearDown();
    }

    SmartPtr<Sprite> AddSprite(GameNode* parent, float x, float y, float w, float h, const char* tooltip) {
        SmartPtr<Sprite> sprite = NewSprite(x, y, w, h);
        sprite->SetTooltip(tooltip);
        // Each sprite is linked as the last child, so later siblings follow earlier ones in the
        // tree.
        GameTree::LinkNodeUnder(parent, sprite.get());
        return sprite;
    }
    void MakeTooltip(int showDelay, int removeDelay) {
        // Each call replaces the previous tooltip, so every case in a loop starts from a fresh
        // state.
        m_Tooltip = boost::make_shared<Tooltip>(SmartPtr<GameNode>(m_Root.get()));
        SmartPtr<ToolTipLabel> label(new ToolTipLabel);
        label->SetFont(font);
        m_Tooltip->SetRenderer(label);
        m_Tooltip->Setup(Run("return {showDelay = " + std::to_string(showDelay) +
                             ", removeDelay = " + std::to_string(removeDelay) + "}"));
        m_Tooltip->OnStart();
    }
    void MoveMouse(float x, float y) { m_Tooltip->OnMouseMove(MouseMessageData(x, y)); }
    bool Shown() const { return m_Tooltip->GetRenderer()->IsVisible(); }
    std::string Text() const {
        return dynamic_cast<Label*>(m_Tooltip->GetRenderer().get())->GetText().GetString();
    }

    boost::shared_ptr<KX2Test::FakeFont> font = boost::make_shared<KX2Test::FakeFont>();
    SmartPtr<GameTree> m_Root;
    boost::shared_ptr<Tooltip> m_Tooltip;
};

TEST_F(TooltipTest, ShownAfterTheDelayForAtMostTheRemoveDelay) {
    struct Case {
        int showDelay;
        int removeDelay;
        int frameMs;
        int firstShown;
        int framesShown;
    };
    // The expected counts equal the delays divided by the frame time, rounded up. Thus 1000 / 16 =
    // 62.5 gives frame 63, and 10000 / 16 gives 625 frames. With 30 ms frames, 100 / 30 gives 4
    // and 50 / 30 gives 2; with 16 ms frames, 100 / 16 gives 7.
    const Case cases[] = {
        {1000, 10000, 16, 63, 625},
        {100, 50, 30, 4, 2},
        {0, 100, 16, 0, 7},
    };
    AddSprite(m_Root.get(), 50, 20, 40, 20, "Hi");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.showDelay);
        MakeTooltip(c.showDelay, c.removeDelay);
        MoveMouse(60, 25);
        int firstShown = -1;
        int framesShown = 0;
        // 2000 frames outlast every case's show and remove delays, so the count also covers hiding
        // while the mouse stays still.
        for (int frame = 0; frame < 2000; ++frame) {
            m_Tooltip->OnUpdate(c.frameMs);
            if (!Shown()) continue;
            if (firstShown < 0) firstShown = frame;
            ++framesShown;
        }
        EXPECT_EQ(firstShown, c.firstShown);
        EXPECT_EQ(framesShown, c.framesShown) << "then hidden while the mouse stays";
        EXPECT_EQ(Text(), "Hi");
    }
    // Leaving the node and coming back starts again.
    MoveMouse(150, 80);
    // The point 150, 80 lies outside the only sprite, so the next update clears the current node.
    m_Tooltip->OnUpdate(16);
    EXPECT_FALSE(m_Tooltip->GetCurrentNode());
    MoveMouse(60, 25);
    m_Tooltip->OnUpdate(16);
    EXPECT_TRUE(Shown()) << "no delay in the last case";
}

TEST_F(TooltipTest, TheLastNodeUnderTheMouseWinsAndLaterDialogsClearIt) {
    SmartPtr<Sprite> first = AddSprite(m_Root.get(), 0, 0, 100, 100, "first");
    SmartPtr<Sprite> second = AddSprite(m_Root.get(), 0, 0, 100, 100, "second");
    SmartPtr<Sprite> hidden = AddSprite(m_Root.get(), 0, 0, 100, 100, "hidden");
    hidden->SetVisible(false);
    AddSprite(hidden.get(), 0, 0, 100, 100, "under a hidden node");
    AddSprite(m_Root.get(), 0, 0, 10, 10, "elsewhere");
    MakeTooltip(0, 1000);
    MoveMouse(50, 50);
    // first, second and hidden all cover 50, 50; second is expected because the hidden sprite and
    // its child are passed over, and the 10 x 10 sprite does not reach the mouse.
    m_Tooltip->OnUpdate(16);
    EXPECT_EQ(Text(), "second");

    // A dialog after it, even one away from the mouse, clears it.
    SmartPtr<Dialog> dialog(new Dialog);
    dialog->SetSize(10.0f, 10.0f);
    dialog->SetPosition(150.0f, 0.0f);
    GameTree::LinkNodeUnder(m_Root.get(), dialog.get());
    m_Tooltip->OnUpdate(16);
    EXPECT_FALSE(m_Tooltip->GetCurrentNode());
    EXPECT_FALSE(Shown());
    // Placed at -150 inside the dialog at x 150, the child spans 0 to 200 and covers the mouse, so
    // a node within the dialog can supply the tooltip.
    AddSprite(dialog.get(), -150, 0, 200, 100, "inside the dialog");
    m_Tooltip->OnUpdate(16);
    EXPECT_EQ(Text(), "inside the dialog");
    // Once the dialog is obsolete, the next update again finds second under the mouse.
    dialog->SetObsolete(true);
    m_Tooltip->OnUpdate(16);
    EXPECT_EQ(Text(), "second");
}

TEST_F(TooltipTest, PlacedNearTheMouseInsideTheWindow) {
    struct Case {
        const char* name;
        float mouseX;
        float mouseY;
        float x;
        float y;
    };
    // The text "Ho" is 20 x 20; with the margin, 23 x 23.
    const Case cases[] = {
        {"below the mouse", 50, 20, 50, 44},
        {"beside it near the bottom", 50, 70, 66, 70},
        {"at the bottom", 50, 90, 66, 77},
        {"at the right edge", 190, 20, 177, 44},
        {"left of the mouse in the corner", 190, 90, 165, 77},
    };
    AddSprite(m_Root.get(), 0, 0, 200, 100, "Ho");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeTooltip(0, 1000);
        MoveMouse(c.mouseX, c.mouseY);
        m_Tooltip->OnUpdate(16);
        ASSERT_TRUE(Shown());
        EXPECT_EQ(m_Tooltip->GetRenderer()->GetX(), c.x);
        EXPECT_EQ(m_Tooltip->GetRenderer()->GetY(), c.y);
        // 5, 5 is still inside the 200 x 100 sprite, so the same showing continues.
        MoveMouse(5, 5);
        m_Tooltip->OnUpdate(16);
        EXPECT_EQ(m_Tooltip->GetRenderer()->GetX(), c.x) << "placed once per showing";
    }
}

TEST_F(TooltipTest, RenderersComeFromDescriptions) {
    m_Tooltip = boost::make_shared<Tooltip>(SmartPtr<GameNode>(m_Root.get()));
    // Both the lowercase "showdelay" and the camel-case "removeDelay" take effect; the renderer is
    // built from its class name, linked under the root and hidden.
    m_Tooltip->Setup(Run("return {renderer = {class = 'ToolTipLabel'}, showdelay = 5, removeDelay = 6}"));
    SmartPtr<Sprite> first = m_Tooltip->GetRenderer();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->GetParent(), m_Root.get());
    EXPECT_FALSE(first->IsVisible());
    EXPECT_EQ(m_Tooltip->GetShowDelay(), 5);
    EXPECT_EQ(m_Tooltip->GetRemoveDelay(), 6);
    ExpectReports reports;
    // A renderer class that is not a sprite trips the cast assertion once, leaves no renderer and
    // marks the earlier renderer obsolete.
    m_Tooltip->Setup(Run("return {renderer = {class = 'GameNode'}}"));
    EXPECT_EQ(reports.CountOf("dynamic_cast<T*>(object.get())"), 1u);
    EXPECT_FALSE(m_Tooltip->GetRenderer());
    EXPECT_TRUE(first->IsObsolete());
    // An update with no renderer is stepped once before the tooltip is dropped.
    m_Tooltip->OnUpdate(16);
    m_Tooltip.reset();

    const auto node = Node({{"showdelay", "7"}, {"removedelay", "8"}}, "Tooltip");
    node->AddNode("renderer", "ToolTipLabel");
    m_Tooltip = boost::make_shared<Tooltip>(SmartPtr<GameNode>(m_Root.get()));
    // The same settings come from a property node: attributes for the delays and a child node
    // naming the renderer class.
    m_Tooltip->SetProperties(node.get());
    EXPECT_TRUE(m_Tooltip->GetRenderer());
    EXPECT_EQ(m_Tooltip->GetShowDelay(), 7);
    EXPECT_EQ(m_Tooltip->GetRemoveDelay(), 8);
}

TEST_F(TooltipTest, TooltipLabelsWrapAndNarrowToTheirText) {
    // The font reaches Lua as light userdata under a global, so the Setup table can refer to it by
    // name.
    lua_pushlightuserdata(L(), font.get());
    lua_setglobal(L(), "theFont");
    SmartPtr<ToolTipLabel> label(new ToolTipLabel);
    label->Setup(Run("return {font = theFont, maxWidth = 100, backgroundColor = 0xFF102030, borderColor = {g = 0},"
                     " padding = 4}"));
    EXPECT_EQ(label->GetWrapStyle(), Label::kWrapStyle_WordWrap);
    EXPECT_EQ(label->GetPadStyle(), Label::kPadStyle_None);
    EXPECT_EQ(label->GetBoxPadding(), 4.0f);
    Color background;
    background.SetARGB(0xFF102030u);
    EXPECT_EQ(label->GetBackgroundColor(), background);
    EXPECT_EQ(label->GetBorderColor(), Color(1.0f, 1.0f, 0.0f, 1.0f)) << "read over white";
    // With the fake font, "aaaa bbbb cccc" is 140 pixels, which wraps at 100 into two lines; the
    // longest, "aaaa bbbb", is 90, and both the maximum width and the width narrow to it.
    label->SetTooltip("aaaa bbbb cccc");
    EXPECT_EQ(label->GetLineList().m_Lines.size(), 2);
    EXPECT_EQ(label->GetMaxWidth(), 90.0f) << "as wide as the longest line";
    EXPECT_EQ(label->GetWidth(), 90.0f);
    label->SetTooltip("dddd eeee");
    EXPECT_EQ(label->GetLineList().m_Lines.size(), 1) << "the maximum width comes back for each text";

    SmartPtr<ToolTipLabel> unbounded(new ToolTipLabel);
    unbounded->SetFont(font);
    // Without a maximum width the label keeps auto width and sizes to the whole text: 14
    // characters x 10 = 140 pixels.
    unbounded->SetTooltip("aaaa bbbb cccc");
    EXPECT_EQ(unbounded->GetWrapStyle(), Label::kWrapStyle_AutoWidth);
    EXPECT_EQ(unbounded->GetMaxWidth(), 0.0f);
    EXPECT_EQ(unbounded->GetWidth(), 140.0f);
}

TEST_F(TooltipTest, TextWidgetsAreMadeByName) {
    // The object factory builds each text widget from a Lua description naming only its class.
    const SmartPtr<GameNode> style = m_App->GetObjectFactory()->CreateObject(Run("return {class = 'LabelStyle'}"));
    EXPECT_TRUE(dynamic_cast<LabelStyle*>(style.get()));
    const SmartPtr<GameNode> input = m_App->GetObjectFactory()->CreateObject(Run("return {class = 'LabelInput'}"));
    EXPECT_TRUE(dynamic_cast<LabelInput*>(input.get()));
    const SmartPtr<GameNode> label = m_App->GetObjectFactory()->CreateObject(Run("return {class = 'ToolTipLabel'}"));
    EXPECT_TRUE(dynamic_cast<ToolTipLabel*>(label.get()));
}

}  // namespace
}  // namespace KX2
