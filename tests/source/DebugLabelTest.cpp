/*
 * Tests the debug label: its hidden start and place, the rule of one instance, how its backdrop
 * sizes to its lines and drops used-up timed lines, and Control+D showing it over the current
 * scene. LinedLabel pushes lines straight into the label's line list, and MakeLabel builds a label
 * while checking the one report this fixture always causes. Control's state reaches the program as
 * SDL events translated by the Win32 layer for a headless window, while character keys go as
 * messages through the application's sender.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "engine/framework/Message.h"
#include "engine/framework/MessageSender.h"
#include "engine/graphics/Image.h"
#include "platform/win32/Win32Layer.h"
#include "source/DebugLabel.h"
#include "tests/framework/SceneFixture.h"
#include "tests/source/HeadlessWindow.h"

namespace {

using KX2::SmartPtr;

// Gives tests the lines no caller of the screen saver adds.
class LinedLabel : public KX2::DebugLabel {
public:
    // Returns the line's label so a test can later read where it was placed and whether it went
    // obsolete; a time of 0 makes a line that stays.
    SmartPtr<KX2::Label> AddLine(int32_t time, float width, float height) {
        const auto line = boost::make_shared<DebugLabelInfo>();
        line->m_Time = time;
        line->m_Label = SmartPtr<KX2::Label>(new KX2::Label(0.0f, 0.0f, width, height));
        line->m_Label->SetAutoSize(false);
        line->m_Label->SetSize(width, height);
        m_Lines.push_back(line);
        return line->m_Label;
    }
    int32_t LineCount() const { return m_Lines.size(); }
};

// The scene application has no game window: the label says so once and is
// made anyway.
class DebugLabelTest : public KX2Test::SceneTest {
protected:
    // The reports are counted only while the label is built: exactly one, and it must be the game
    // window check.
    SmartPtr<LinedLabel> MakeLabel() {
        KX2Test::ExpectReports reports;
        SmartPtr<LinedLabel> label(new LinedLabel());
        EXPECT_EQ(reports.CountOf("Application::Instance()->GetGameWindow() != 0"), 1u);
        EXPECT_EQ(reports.Count(), 1u);
        return label;
    }
};

TEST_F(DebugLabelTest, StartsHiddenAtItsPlace) {
    const SmartPtr<LinedLabel> label = MakeLabel();
    EXPECT_FALSE(label->IsVisible());
    EXPECT_EQ(label->GetX(), 5.0f);
    EXPECT_EQ(label->GetY(), 30.0f);
    EXPECT_EQ(label->GetPadding(), 15.0f);
}

// The second CreateInstance reports once and leaves a different instance in place, and
// ReleaseInstance leaves none.
TEST_F(DebugLabelTest, ASecondInstanceIsReportedAndReplacesTheFirst) {
    KX2Test::ExpectReports reports;
    KX2::DebugLabel::CreateInstance();
    const SmartPtr<KX2::DebugLabel> first = KX2::DebugLabel::GetInstance();
    ASSERT_TRUE(first);
    EXPECT_EQ(reports.CountOf("g_DebugLabel == 0"), 0u);
    KX2::DebugLabel::CreateInstance();
    EXPECT_EQ(reports.CountOf("g_DebugLabel == 0"), 1u);
    EXPECT_NE(KX2::DebugLabel::GetInstance(), first);
    KX2::DebugLabel::ReleaseInstance();
    EXPECT_FALSE(KX2::DebugLabel::GetInstance());
}

// The backdrop fits the lines: padded around, lines overlapping by 5; it is
// made again only when that size changes. A timed line goes in the frame that
// uses up its time; a line of time 0 stays.
TEST_F(DebugLabelTest, TheBackdropFitsItsLines) {
    const SmartPtr<LinedLabel> label = MakeLabel();
    // With no lines the backdrop is only its padding: 15 above plus 15 below gives a height of 30.
    label->Update(16);
    EXPECT_EQ(label->GetWidth(), 1.0f);
    EXPECT_EQ(label->GetHeight(), 30.0f);
    const boost::shared_ptr<KX2::Image> empty = label->GetImage();
    ASSERT_TRUE(empty);
    // Same size as before, so the image must be the very same object.
    label->Update(16);
    EXPECT_EQ(label->GetImage(), empty);

    const SmartPtr<KX2::Label> timed = label->AddLine(100, 100.0f, 20.0f);
    const SmartPtr<KX2::Label> kept = label->AddLine(0, 60.0f, 30.0f);
    // After 60 of the timed line's 100, it is still there with 40 left. It sits at the top
    // padding, 15; the kept line starts at 15 + 20 - 5 = 30. The width is 100 + 2 × 15 = 130, and
    // the height is 15 + (20 - 5) + (30 - 5) + 15.
    label->Update(60);
    EXPECT_EQ(timed->GetY(), 15.0f);
    EXPECT_EQ(kept->GetY(), 30.0f);
    EXPECT_EQ(label->GetWidth(), 130.0f);
    EXPECT_EQ(label->GetHeight(), 15.0f + 15.0f + 25.0f + 15.0f);

    // These 40 use up the rest of the timed line's time, so it goes and the kept line moves up to
    // 15. The width stays at 130 even though only a 60-wide line is left.
    label->Update(40);
    EXPECT_EQ(label->LineCount(), 1);
    EXPECT_TRUE(timed->IsObsolete());
    EXPECT_EQ(kept->GetY(), 15.0f);
    EXPECT_EQ(label->GetWidth(), 130.0f);
    EXPECT_EQ(label->GetHeight(), 15.0f + 25.0f + 15.0f);
    // A line of time 0 outlasts any amount of time.
    label->Update(100000);
    EXPECT_EQ(label->LineCount(), 1);
}

// Control+D shows the label over the current scene and hides it again; a
// "d" without Control, or Control with another key, does nothing.
TEST_F(DebugLabelTest, ControlDShowsItOverTheCurrentScene) {
    // The window only gives the Control events a window id to carry.
    const KX2Test::HeadlessWindow saverWindow("DebugLabelTest", 64, 48);
    const HWND window = saverWindow.Get();
    const auto control = [window](bool down) {
        SDL_Event event{};
        event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        event.key.windowID = Win32Layer::GetWindowId(window);
        event.key.keysym.sym = SDLK_LCTRL;
        event.key.keysym.scancode = SDL_SCANCODE_LCTRL;
        Win32Layer::TranslateEvent(event);
    };
    // The character goes as both values of the key message.
    const auto press = [this](uint32_t character) {
        m_App->GetMessageSender()->SendMessage(KX2::Message(
            KX2::MSG_KEY_DOWN, boost::make_shared<KX2::KeyboardMessageData>(character, static_cast<int32_t>(character))));
    };

    const SmartPtr<KX2Test::NotingScene> scene = AddScene("MENU");
    // One frame runs after GotoScene so the menu is the current scene before the label is made.
    m_Manager->GotoScene(SmartPtr<KX2::Scene>(scene.get()));
    Frame();
    const SmartPtr<LinedLabel> label = MakeLabel();
    press('d');
    EXPECT_FALSE(label->IsVisible());
    control(true);
    press('x');
    EXPECT_FALSE(label->IsVisible());
    EXPECT_EQ(label->GetParent(), nullptr);
    // With Control held, 'd' shows the label and attaches it to the scene as its last child.
    press('d');
    EXPECT_TRUE(label->IsVisible());
    EXPECT_EQ(label->GetParent(), scene.get());
    EXPECT_EQ(label->GetSibling(), nullptr) << "drawn last, over the scene";
    // An upper-case 'D' with Control also toggles, here hiding the label; it stays attached to the
    // scene.
    press('D');
    EXPECT_FALSE(label->IsVisible());
    EXPECT_EQ(label->GetParent(), scene.get());
    control(false);
    press('d');
    EXPECT_FALSE(label->IsVisible());
}

}  // namespace
