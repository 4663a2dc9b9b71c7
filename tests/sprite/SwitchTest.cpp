/*
 * Drives Switch widgets through a Lua-backed fixture. Make creates each switch, exposes it as a
 * Lua global of its name, and gives it checkedChanged and onClick handlers that append to the
 * shared events table. Tests then click the switches, set their state directly or build them from
 * property nodes, and read back Events and the noted sounds. Events empties the table on every
 * read, so each expectation covers only what happened since the previous read. The tests cover
 * group exclusivity, standalone toggling, frame choice per state, saving and restoring, and the
 * static list of live switches.
 */
#include <string>

#include <gtest/gtest.h>

#include "engine/framework/Message.h"
#include "engine/graphics/Image.h"
#include "engine/script/LuaTableRef.h"
#include "engine/sprite/Switch.h"
#include "tests/sprite/WidgetFixture.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::ExpectReports;
using NotingSwitch = KX2Test::Noting<Switch>;

// Counts calls made through the method bound with SetMethod; each call returns the new count, and
// SetUp zeroes it so every test counts only its own calls.
int g_Bound = 0;
int CountBound(BaseObject*, BaseObject*) { return ++g_Bound; }

// Switches of 20 x 20 with eight frames; "events" in Lua collects
// "<name>:true" for every checkedChanged (true: the sender is the switch)
// and "<name>:click" for every onClick.
class SwitchTest : public KX2Test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        // Both the counter and the events table are globals shared across tests, so each test
        // starts by clearing them.
        g_Bound = 0;
        Run("events = {}");
    }

    SmartPtr<NotingSwitch> Make(const std::string& name, int32_t group, float x = 0.0f) {
        SmartPtr<NotingSwitch> made(new NotingSwitch);
        // An eight-frame image of 20 x 20, so a switch placed at x covers x to x + 20 and the
        // point Click uses, x + 5 and 5, lands inside it.
        made->SetImage(MakeImage(8, 20, 20));
        made->SetPosition(x, 0.0f);
        made->SetGroup(group);
        made->SetName(name);
        // The global must exist before the script runs, since the script defines fields on it;
        // tostring(s == name) yields "true" only when the switch itself is the sender.
        SetGlobal(name, made.get());
        Run("function " + name + ".checkedChanged(t, s) events[#events + 1] = '" + name +
            ":' .. tostring(s == " + name + ") end function " + name + ".onClick() events[#events + 1] = '" +
            name + ":click' end");
        return made;
    }
    void Click(Switch* target) {
        // The press is made with the left button held and the release at the same point, so the
        // release falls inside the switch and counts as a click.
        const float x = target->GetX() + 5.0f;
        target->OnMouseLeftDown(Mouse(x, 5.0f, true));
        target->OnMouseLeftUp(Mouse(x, 5.0f));
    }
    // Joins and clears the table in one Lua chunk, so consecutive calls never repeat an event; a
    // bare call discards what came before.
    std::string Events() { return static_cast<std::string>(Run("local e = table.concat(events, ' ') events = {} return e")); }
};

TEST_F(SwitchTest, AGroupKeepsAtMostOneChecked) {
    // Switches sit 30 pixels apart so the 20-wide boxes never overlap; "other" is in group 2 to
    // show that unchecking stays within one group.
    SmartPtr<NotingSwitch> a = Make("a", 1, 0.0f);
    SmartPtr<NotingSwitch> b = Make("b", 1, 30.0f);
    SmartPtr<NotingSwitch> c = Make("c", 1, 60.0f);
    SmartPtr<NotingSwitch> other = Make("other", 2, 90.0f);
    a->SetChecked(true);
    other->SetChecked(true);
    EXPECT_TRUE(a->IsChecked());
    // Discards the events raised by the two SetChecked calls above.
    Events();

    Click(b.get());
    EXPECT_FALSE(a->IsChecked());
    EXPECT_TRUE(b->IsChecked());
    EXPECT_TRUE(other->IsChecked());
    // The one unchecked tells first; then the click.
    EXPECT_EQ(Events(), "a:true b:true b:click");
    // "click" comes from the press and "on" from b turning on; a turning off adds no sound to b.
    EXPECT_EQ(b->TakeSounds(), "click,on");

    // The checked one clicked again: nothing changes, no on/off sound.
    Click(b.get());
    EXPECT_TRUE(b->IsChecked());
    EXPECT_EQ(Events(), "b:click");
    EXPECT_EQ(b->TakeSounds(), "click");

    // Checking a checked switch again fires nothing; unchecking leaves none.
    b->SetChecked(true);
    EXPECT_EQ(Events(), "");
    b->SetChecked(false);
    // No member of group 1 is forced back on, so the group may end with none checked.
    EXPECT_FALSE(a->IsChecked() || b->IsChecked() || c->IsChecked());
    // Only b reports, since a and c were already unchecked.
    EXPECT_EQ(Events(), "b:true");
}

TEST_F(SwitchTest, AloneItTogglesAndSoundsEachWay) {
    // Group -1 leaves the switch on its own, so each click flips it; the bound method runs once
    // per toggling click, giving a count of 2 after two clicks.
    SmartPtr<NotingSwitch> box = Make("box", -1);
    box->SetMethod(&CountBound);
    Click(box.get());
    EXPECT_TRUE(box->IsChecked());
    EXPECT_EQ(box->TakeSounds(), "click,on");
    Click(box.get());
    EXPECT_FALSE(box->IsChecked());
    EXPECT_EQ(box->TakeSounds(), "click,off");
    EXPECT_EQ(Events(), "box:true box:click box:true box:click");
    EXPECT_EQ(g_Bound, 2);

    // Released elsewhere, or disabled: no change.
    box->OnMouseLeftDown(Mouse(5, 5, true));
    // The press lands inside, but the release at x 50 is outside the 20-wide switch, so
    // OnMouseLeftUp reports it unhandled and nothing toggles.
    EXPECT_FALSE(box->OnMouseLeftUp(Mouse(50, 5)));
    box->SetEnabled(false);
    // Discards the sounds so far, so only the disabled press and release are checked below.
    box->TakeSounds();
    box->OnMouseLeftDown(Mouse(5, 5, true));
    EXPECT_FALSE(box->OnMouseLeftUp(Mouse(5, 5)));
    // A disabled switch plays "disabled" once for the press and once for the release.
    EXPECT_EQ(box->TakeSounds(), "disabled,disabled");
    EXPECT_FALSE(box->IsChecked());
    // Fire keys click without checking, through "onClick" alone.
    box->SetEnabled(true);
    box->AddFireKey('x');
    Events();
    // The key-up is handled, yet only onClick runs: no checkedChanged, no toggle and no bound
    // call, so the count stays at 2.
    EXPECT_TRUE(box->OnKeyUp(Key('x')));
    EXPECT_FALSE(box->IsChecked());
    EXPECT_EQ(Events(), "box:click");
    EXPECT_EQ(g_Bound, 2);
}

TEST_F(SwitchTest, CheckedFramesFollowTheImage) {
    SmartPtr<Switch> six = Make("six", -1);
    {
        // A seven-frame image trips the frame-count assertion exactly once; six frames, set next,
        // pass.
        ExpectReports reports;
        six->SetImage(MakeImage(7, 20, 20));
        EXPECT_EQ(reports.CountOf("image == 0 || IsValidFrameCount(image->GetFrameCount())"), 1u);
    }
    six->SetImage(MakeImage(6, 20, 20));
    struct Case {
        int32_t frames;
        bool checked;
        int32_t flags;
        int32_t frame;
    };
    // Read together, the expected frames start the checked set at half the frame count (3 of 6, 4
    // of 8 or 9). They add 1 for over, 2 for pressed (pressed wins when over is also set) and 3
    // for disabled. For 6 frames, checked and disabled gives 3 + 3 = 6, one past the end, so frame
    // 5 is shown.
    const Case cases[] = {
        {6, true, Button::BUTTON_STATE_OVER, 4},
        {6, false, Button::BUTTON_STATE_DISABLED, 3},
        {6, true, 0, 3},
        // Past the last frame: the last is shown.
        {6, true, Button::BUTTON_STATE_DISABLED, 5},
        {8, true, Button::BUTTON_STATE_DISABLED, 7},
        {8, true, Button::BUTTON_STATE_OVER | Button::BUTTON_STATE_PRESSED, 6},
        {8, false, Button::BUTTON_STATE_DISABLED, 3},
        {9, true, 0, 4},
    };
    for (const Case& c : cases) {
        // A fresh switch per case, so no checked state or flag from an earlier case carries over.
        SmartPtr<Switch> made(new Switch(0.0f, 0.0f, nullptr, nullptr, MakeImage(c.frames, 20, 20)));
        made->SetChecked(c.checked);
        for (int32_t flag : {Button::BUTTON_STATE_OVER, Button::BUTTON_STATE_PRESSED, Button::BUTTON_STATE_DISABLED}) {
            // Every flag is written, on or off, so each case sees exactly its own flags.
            made->SetStateFlag(flag, (c.flags & flag) != 0);
        }
        EXPECT_EQ(made->GetFrameIndex(), c.frame) << c.frames << " frames, flags " << c.flags << ", checked " << c.checked;
    }
}

TEST_F(SwitchTest, DescriptionsAndGroupsAcrossTheTree) {
    SmartPtr<Switch> early = Make("early", 0);
    early->SetChecked(true);
    // Made elsewhere, by properties: checking it unchecks the earlier one.
    const auto node = Node({{"groupid", "#0"}, {"checked", "true"}, {"onsound", "up"}, {"offsound", "down"}}, "Switch");
    // The factory builds the switch from a "Switch" node; "#0" is read as group 0, and onsound and
    // offsound become the "on" and "off" sounds.
    const SmartPtr<GameNode> made = m_App->GetObjectFactory()->CreateObject(node.get());
    Switch* late = dynamic_cast<Switch*>(made.get());
    ASSERT_NE(late, nullptr);
    EXPECT_TRUE(late->IsChecked());
    EXPECT_FALSE(early->IsChecked());
    EXPECT_EQ(late->GetGroup(), 0);
    EXPECT_EQ(late->GetSound("on"), "up");

    LuaVar saved = Run("return {}");
    // Save writes the group, checked state and off sound under the keys "group", "checked" and
    // "offSound".
    late->Save(saved);
    EXPECT_EQ(static_cast<double>(saved["group"]), 0.0);
    EXPECT_TRUE(static_cast<bool>(saved["checked"]));
    EXPECT_EQ(static_cast<std::string>(saved["offSound"]), "down");
    SmartPtr<Switch> copy(new Switch);
    // Setup from the saved table yields a checked switch in group 0, which unchecks late, as only
    // one member of a group stays checked.
    copy->Setup(saved);
    EXPECT_EQ(copy->GetGroup(), 0);
    EXPECT_TRUE(copy->IsChecked());
    EXPECT_FALSE(late->IsChecked());

    // No group: no "group" saved; a group set later keeps the state.
    SmartPtr<Switch> lone(new Switch);
    LuaVar plain = Run("return {}");
    lone->Save(plain);
    // A switch with no group writes no "group" key at all.
    EXPECT_TRUE(LuaVar(plain["group"]).IsNil());
    // SetGroup on a checked switch keeps it checked; Reset then returns the group to -1 and
    // unchecks it.
    copy->SetGroup(5);
    EXPECT_TRUE(copy->IsChecked());
    copy->Reset();
    EXPECT_EQ(copy->GetGroup(), -1);
    EXPECT_FALSE(copy->IsChecked());

    // Every switch alive is listed, in the order made, until it goes.
    const int32_t count = Switch::GetAllSwitches().size();
    lone = nullptr;
    EXPECT_EQ(Switch::GetAllSwitches().size(), count - 1);
    EXPECT_EQ(Switch::GetAllSwitches()[0], early.get());
}

}  // namespace
}  // namespace KX2
