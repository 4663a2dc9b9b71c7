/*
 * These tests drive a Button through its mouse, key and cancel handlers. The fixture places the
 * button at (10, 10) with a four-frame 20 x 20 image, binds a free function that counts clicks,
 * and exposes the button to Lua. Before each table case the state flags are forced through
 * SetFlags, recorded sounds are drained with TakeSounds, and the counter is zeroed, so each check
 * sees one event only. The other tests cover frame choice for shorter images, the window's hover
 * cursor, Lua onClick taking precedence, fire-key parsing, save/setup round trips, script bindings
 * and hit tests.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/framework/GameTree.h"
#include "engine/framework/GameWindow.h"
#include "engine/framework/Message.h"
#include "engine/graphics/Image.h"
#include "engine/script/LuaTableRef.h"
#include "engine/sprite/Button.h"
#include "tests/sprite/WidgetFixture.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::ExpectReports;

// The bound method is a plain function pointer with no object of its own, so the count lives here;
// SetUp and every table case reset it to zero.
int g_Clicks = 0;
// Ignores both objects and returns the new count, so the first click after a reset returns 1.
int CountClick(BaseObject*, BaseObject*) { return ++g_Clicks; }
// Releases every child of the click's target. The ownership test uses it so that a click can free
// the very button being clicked, and then checks that the click still completes.
int DropChildren(BaseObject* target, BaseObject*) {
    GameTree::ReleaseChildren(dynamic_cast<GameNode*>(target));
    return 0;
}

// Short names for the three flag bits, so the case tables can combine them with |, as in kPressed
// | kOver.
constexpr int32_t kOver = Button::BUTTON_STATE_OVER;
constexpr int32_t kPressed = Button::BUTTON_STATE_PRESSED;
constexpr int32_t kDisabled = Button::BUTTON_STATE_DISABLED;

// b: a 20 x 20 button of four frames at (10, 10), fire key "a", clicks
// counted through its bound member function.
class ButtonTest : public KX2Test::WidgetTest {
protected:
    // The base fixture is set up first, because the button, MakeImage and SetGlobal below rely on
    // it.
    void SetUp() override {
        WidgetTest::SetUp();
        g_Clicks = 0;
        // The Noting wrapper supplies the TakeSounds used below to read back the sounds the button
        // played.
        button = new KX2Test::Noting<Button>;
        button->SetPosition(10.0f, 10.0f);
        button->SetImage(MakeImage(4, 20, 20));
        button->SetMethod(&CountClick);
        button->AddFireKey('a');
        // Makes the button the Lua global b, which the ScriptMethods and onClick tests call
        // through.
        SetGlobal("b", button.get());
    }
    // Drops the fixture's reference before the base fixture tears down its environment.
    void TearDown() override {
        button = nullptr;
        WidgetTest::TearDown();
    }

    // Flag by flag: a mask of several is cleared only when all are set.
    void SetFlags(int32_t flags) {
        // Each of the three bits is set or cleared on its own. For example, flags = kPressed |
        // kOver sets those two and clears kDisabled, whatever the button held before.
        for (int32_t flag : {kOver, kPressed, kDisabled}) button->SetStateFlag(flag, (flags & flag) != 0);
    }

    SmartPtr<KX2Test::Noting<Button>> button;
};

// A table of transitions. Each row gives the starting flags, one event, where it lands, and every
// result the event should produce.
TEST_F(ButtonTest, TheStateMachineFollowsMouseAndKeys) {
    // kMoveHeld differs from kMove only in passing the held-button flag to Mouse; kCancel calls
    // CancelInput, which returns no taken value.
    enum Event { kMove, kMoveHeld, kDown, kUp, kKeyDown, kKeyUp, kCharacter, kCancel };
    struct Case {
        const char* label;
        int32_t before;
        Event event;
        bool inside;
        int32_t after;
        bool taken;
        const char* sounds;
        int clicks;
        int32_t frame;
    };
    // With four frames, normal shows 0, over shows 1, pressed and over shows 2, and any disabled
    // state shows 3. Pressed without over shows 1, as in "out while pressed" and "a fire key
    // pressed".
    const Case cases[] = {
        {"hovering plays the over sound", 0, kMove, true, kOver, false, "over", 0, 1},
        {"staying over plays nothing", kOver, kMove, true, kOver, false, "", 0, 1},
        {"a disabled button follows the mouse quietly", kDisabled, kMove, true, kDisabled | kOver, false, "", 0, 3},
        {"the button held elsewhere does not hover", 0, kMoveHeld, true, 0, false, "", 0, 0},
        {"back over while pressed", kPressed, kMoveHeld, true, kPressed | kOver, false, "over", 0, 2},
        {"out while pressed", kPressed | kOver, kMoveHeld, false, kPressed, false, "", 0, 1},
        {"leaving", kOver, kMove, false, 0, false, "", 0, 0},
        {"a press elsewhere", kOver, kDown, false, 0, false, "", 0, 0},
        {"a press", kOver, kDown, true, kPressed | kOver, true, "click", 0, 2},
        {"a press on a disabled button", kDisabled, kDown, true, kDisabled | kOver, false, "disabled", 0, 3},
        {"a release outside", kPressed, kUp, false, 0, false, "", 0, 0},
        {"a release without a press", 0, kUp, true, kOver, false, "", 0, 1},
        {"a release on a disabled button", kDisabled | kPressed, kUp, true, kDisabled | kOver, false, "", 0, 3},
        {"a click, after which over is clear", kPressed | kOver, kUp, true, 0, true, "", 1, 0},
        {"a fire key pressed", 0, kKeyDown, true, kPressed, true, "", 0, 1},
        {"a fire key on a disabled button", kDisabled, kKeyDown, true, kDisabled, false, "", 0, 3},
        {"a fire key released clicks", kPressed, kKeyUp, true, 0, true, "", 1, 0},
        {"a fire key typed clicks", 0, kCharacter, true, 0, true, "", 1, 0},
        {"a fire key released on a disabled button", kDisabled, kKeyUp, true, kDisabled, false, "", 0, 3},
        {"cancelled input", kPressed | kOver, kCancel, true, 0, false, "", 0, 0},
    };
    for (const Case& c : cases) {
        SetFlags(c.before);
        // Discards any sound caused by SetFlags, so the sounds compared afterwards come only from
        // this row's event.
        button->TakeSounds();
        g_Clicks = 0;
        // 15 falls inside the button's square from 10 to 30; 50 falls outside it.
        const float at = c.inside ? 15.0f : 50.0f;
        bool taken = false;
        switch (c.event) {
            case kMove: taken = button->OnMouseMove(Mouse(at, at)); break;
            case kMoveHeld: taken = button->OnMouseMove(Mouse(at, at, true)); break;
            case kDown: taken = button->OnMouseLeftDown(Mouse(at, at, true)); break;
            case kUp: taken = button->OnMouseLeftUp(Mouse(at, at)); break;
            case kKeyDown: taken = button->OnKeyDown(Key('A')); break;
            case kKeyUp: taken = button->OnKeyUp(Key('A')); break;
            case kCharacter: taken = button->OnCharacter(Key('a')); break;
            case kCancel: button->CancelInput(); break;
        }
        EXPECT_EQ(button->GetStateFlags(), c.after) << c.label;
        EXPECT_EQ(taken, c.taken) << c.label;
        // The sounds come back as one string, and "" means nothing played.
        EXPECT_EQ(button->TakeSounds(), c.sounds) << c.label;
        EXPECT_EQ(g_Clicks, c.clicks) << c.label;
        EXPECT_EQ(button->GetFrameIndex(), c.frame) << c.label;
    }
    // Other keys are not the button's.
    EXPECT_FALSE(button->OnKeyDown(Key('b')));
    // Only 'a' is registered as a fire key, so 'b' and a space with engine code 17 are both left
    // unhandled.
    EXPECT_FALSE(button->OnKeyUp(Key(' ', 17)));
}

// A press inside followed by a drag out leaves pressed without over, which shows frame 1. The
// release outside is not taken, fires no click and returns the button to frame 0.
TEST_F(ButtonTest, PressingInsideAndReleasingOutsideFiresNothing) {
    EXPECT_TRUE(button->OnMouseLeftDown(Mouse(15, 15, true)));
    button->OnMouseMove(Mouse(50, 50, true));
    EXPECT_EQ(button->GetFrameIndex(), 1);
    EXPECT_FALSE(button->OnMouseLeftUp(Mouse(50, 50)));
    EXPECT_EQ(g_Clicks, 0);
    EXPECT_EQ(button->GetFrameIndex(), 0);
}

// The frame index is held to the image's last frame. With two frames, pressed and disabled both
// show 1; with three frames, disabled shows 2.
TEST_F(ButtonTest, ImagesWithFewerFramesShowTheirLast) {
    struct Case {
        int32_t frames;
        int32_t normal, over, pressed, disabled;
    };
    const Case cases[] = {{1, 0, 0, 0, 0}, {2, 0, 1, 1, 1}, {3, 0, 1, 2, 2}, {4, 0, 1, 2, 3}};
    for (const Case& c : cases) {
        button->SetImage(MakeImage(c.frames, 20, 20));
        // The states and expected frames are paired by index; the pressed state also includes
        // kOver, to match frame 2 of a four-frame image.
        const int32_t states[] = {0, kOver, kPressed | kOver, kDisabled};
        const int32_t expected[] = {c.normal, c.over, c.pressed, c.disabled};
        for (int i = 0; i < 4; ++i) {
            SetFlags(states[i]);
            EXPECT_EQ(button->GetFrameIndex(), expected[i]) << c.frames << " frames, state " << states[i];
        }
    }
}

// Hovering an enabled button claims the hand cursor for the window. Disabling the button drops the
// claim, and so does a completed click, because the click clears over.
TEST_F(ButtonTest, TheHandCursorIsClaimedWhileHoveredAndEnabled) {
    button->OnMouseMove(Mouse(15, 15));
    EXPECT_TRUE(button->IsHoverCursorActive());
    EXPECT_EQ(m_Window->ChooseCursorKind(), Button::kHoverCursorKind);
    button->SetEnabled(false);
    EXPECT_FALSE(button->IsHoverCursorActive());
    button->SetEnabled(true);
    EXPECT_TRUE(button->OnMouseLeftDown(Mouse(15, 15, true)));
    EXPECT_TRUE(button->OnMouseLeftUp(Mouse(15, 15)));
    EXPECT_FALSE(button->IsHoverCursorActive());
    EXPECT_NE(m_Window->ChooseCursorKind(), Button::kHoverCursorKind);
    // A button on its way out claims nothing.
    button->SetObsolete(true);
    button->OnMouseMove(Mouse(15, 15));
    EXPECT_FALSE(button->IsHoverCursorActive());
    // Nor does a button that goes while hovered leave its claim behind.
    SmartPtr<Button> other(new Button);
    other->SetSize(20.0f, 20.0f);
    other->OnMouseMove(Mouse(5, 5));
    EXPECT_EQ(m_Window->ChooseCursorKind(), Button::kHoverCursorKind);
    other = nullptr;
    EXPECT_NE(m_Window->ChooseCursorKind(), Button::kHoverCursorKind);
}

// The Lua handler records whether sender is b. Both the mouse click and the typed fire key call
// it, giving "true,true", while the bound CountClick stays at zero.
TEST_F(ButtonTest, ALuaClickHandlerWinsOverTheBoundMember) {
    Run("seen = {} function b.onClick(target, sender) seen[#seen + 1] = tostring(sender == b) end");
    button->OnMouseLeftDown(Mouse(15, 15, true));
    button->OnMouseLeftUp(Mouse(15, 15));
    button->OnCharacter(Key('a'));
    EXPECT_EQ(static_cast<std::string>(Run("return table.concat(seen, ',')")), "true,true");
    EXPECT_EQ(g_Clicks, 0);

    // A handler that drops the last reference to its button.
    SmartPtr<Button> owned(new Button(0.0f, 0.0f, nullptr, nullptr, MakeImage(1, 10, 10)));
    GameTree::LinkNodeUnder(button.get(), owned.get());
    Button* unowned = owned.get();
    owned = nullptr;
    // The target is b, so DropChildren releases b's children, including this button, in the middle
    // of its own click.
    unowned->SetTargetObject(button.get());
    unowned->SetMethod(&DropChildren);
    EXPECT_TRUE(unowned->OnMouseLeftDown(Mouse(15, 15, true)));
    EXPECT_TRUE(unowned->OnMouseLeftUp(Mouse(15, 15)));
    EXPECT_EQ(button->GetFirstChild(), nullptr);
}

TEST_F(ButtonTest, FireKeysFromPropertiesAndDescriptions) {
    // Spaces go, empty pieces are skipped, "#" reads hexadecimal.
    const auto node = Node({{"firekey", " a , ,#42,#20 ,x"}}, "Button");
    button->SetProperties(node.get());
    std::vector<std::string> texts;
    for (const KeyStroke& key : button->GetFireKeys()) texts.push_back(key.GetText());
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "b", " ", "x"}));
    // An uppercase 'A' matches the stored 'a', and so does the key parsed from the text "#41".
    EXPECT_TRUE(button->IsFireKey(KeyStroke('A')));
    EXPECT_TRUE(button->IsFireKey(KeyStroke(Button::ParseFireKey("#41"))));

    // A second description adds; a second property node replaces.
    button->Setup(Run("return {fireKey = {'q', ' ', 7, ''}}"));
    EXPECT_EQ(button->GetFireKeys().size(), 6);
    EXPECT_TRUE(button->IsFireKey(KeyStroke(' ')));
    // A property node replaces the whole list, leaving only z.
    button->SetProperties(Node({{"firekey", "z"}}, "Button").get());
    ASSERT_EQ(button->GetFireKeys().size(), 1);
    EXPECT_EQ(button->GetFireKeys()[0].GetText(), "z");
    // A plain space in the XML form is no key.
    button->SetProperties(Node({{"firekey", " "}}, "Button").get());
    EXPECT_EQ(button->GetFireKeys().size(), 0);
}

TEST_F(ButtonTest, SavedDescriptionsSetUpTheSameButton) {
    button->Setup(Run("return {enabled = false, soundSection = 'ui', clickSound = 'tick', overSound = 'hum', "
                      "disabledSound = 'buzz', fireKey = {'#0D', 'k'}, hitMaskThreshold = 0.25}"));
    LuaVar saved = Run("return {}");
    button->Save(saved);
    // The second saved key is the carriage return set by '#0D'. It is written back as "#D",
    // without the leading zero.
    EXPECT_EQ(static_cast<std::string>(saved["fireKey"][2]), "#D");

    // A fresh button set up from the saved table must match the original. That includes the 'a'
    // key from SetUp, which gives three keys.
    SmartPtr<Button> copy(new Button);
    copy->Setup(saved);
    EXPECT_FALSE(copy->IsEnabled());
    for (const char* kind : {"click", "over", "disabled", "section"}) EXPECT_EQ(copy->GetSound(kind), button->GetSound(kind));
    ASSERT_EQ(copy->GetFireKeys().size(), 3);
    EXPECT_EQ(copy->GetFireKeys()[0], KeyStroke('A'));
    EXPECT_EQ(copy->GetFireKeys()[1], KeyStroke('\r'));
    EXPECT_EQ(copy->GetFireKeys()[2], KeyStroke('K'));
    EXPECT_EQ(copy->GetHitMaskThreshold(), 0.25f);

    // An empty name removes its kind; the click handler is not saved.
    copy->Setup(Run("return {clickSound = '', onClick = 'return function() end'}"));
    EXPECT_EQ(copy->GetSound("click"), "");
    LuaVar again = Run("return {}");
    copy->Save(again);
    EXPECT_TRUE(LuaVar(again["clickSound"]).IsNil());
    EXPECT_TRUE(LuaVar(again["onClick"]).IsNil());
    EXPECT_TRUE(copy->GetLuaObject()["onClick"].IsFunction());

    // Reset brings back the defaults: enabled, no sound section, no fire keys and a negative
    // hit-mask threshold.
    copy->Reset();
    EXPECT_TRUE(copy->IsEnabled());
    EXPECT_EQ(copy->GetSound("section"), "");
    EXPECT_EQ(copy->GetFireKeys().size(), 0);
    EXPECT_LT(copy->GetHitMaskThreshold(), 0.0f);
}

TEST_F(ButtonTest, ScriptMethods) {
    // enabled() and isEnabled() both read the flag. setEnabled follows Lua truthiness, so nil
    // disables the button and 0 enables it.
    EXPECT_TRUE(static_cast<bool>(Run("return b:enabled()")));
    Run("b:setEnabled(nil)");
    EXPECT_FALSE(button->IsEnabled());
    EXPECT_FALSE(static_cast<bool>(Run("return b:isEnabled()")));
    // 0 is true in Lua.
    Run("b:setEnabled(0)");
    EXPECT_TRUE(button->IsEnabled());
    // Each error names its cause: a missing argument, a self that is not a table, a table with no
    // C++ object behind it, and an object of another class.
    EXPECT_NE(ErrorOf("b:setEnabled()").find("value expected"), std::string::npos);
    EXPECT_NE(ErrorOf("b.enabled(5)").find("table expected, got number"), std::string::npos);
    EXPECT_NE(ErrorOf("b.enabled({})").find("not a C++ object"), std::string::npos);
    SmartPtr<Sprite> sprite = NewSprite(0, 0, 5, 5);
    SetGlobal("s", sprite.get());
    EXPECT_NE(ErrorOf("b.enabled(s)").find("not a Button"), std::string::npos);
}

TEST_F(ButtonTest, ImagesAndHitsOfTheShape) {
    // A switch-only frame count is refused by a switch, never by a button.
    button->SetImage(MakeImage(7, 20, 20));
    // A seven-frame image is accepted, and the hit area stays the 20 x 20 square from 10 to 30:
    // 29.5 is inside and 30.5 is outside.
    EXPECT_TRUE(button->IsInside(29.5f, 29.5f));
    EXPECT_FALSE(button->IsInside(30.5f, 15.0f));
    // A button with no image and no size is hit nowhere, and one with zero height is not hit even
    // on its edge.
    SmartPtr<Button> empty(new Button);
    EXPECT_FALSE(empty->IsInside(0.0f, 0.0f));
    empty->SetSize(10.0f, 0.0f);
    EXPECT_FALSE(empty->IsInside(5.0f, 0.0f));
    // Set up from properties as the factory does.
    const auto node = Node({{"enabled", "false"}, {"clicksound", "tick"}, {"soundsection", "ui"}, {"width", "4"},
                            {"height", "4"}},
                           "Button");
    // The factory builds a Button from the node's properties. Its size of 4 x 4 at the origin puts
    // (3, 3) inside.
    const SmartPtr<GameNode> made = m_App->GetObjectFactory()->CreateObject(node.get());
    Button* made_button = dynamic_cast<Button*>(made.get());
    ASSERT_NE(made_button, nullptr);
    EXPECT_FALSE(made_button->IsEnabled());
    EXPECT_EQ(made_button->GetSound("click"), "tick");
    EXPECT_TRUE(made_button->IsInside(3.0f, 3.0f));
}

}  // namespace
}  // namespace KX2
