/*
 * These tests click a ButtonURL placed in a Dialog. The platform's program starter is replaced by
 * NoteStart, so each launch is only recorded as its argument list. The dialog's Lua handleCommand
 * appends each command it receives, and after each click the button's name, home, shows that the
 * dialog's command handling ran. The cases cover which addresses are handed to xdg-open, leaving
 * full screen first, a script's onClick taking the click, and loading the picture and address from
 * properties and descriptions.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Platform.h"
#include "engine/framework/Message.h"
#include "engine/graphics/Image.h"
#include "engine/script/LuaTableRef.h"
#include "engine/sprite/ButtonURL.h"
#include "engine/sprite/Dialog.h"
#include "tests/sprite/WidgetFixture.h"
#include "tests/support/RecordingRenderer.h"
#include "tests/support/ReportCapture.h"
#include "tests/support/ScreenLog.h"

namespace KX2 {
namespace {

// One entry per program start, holding its full argument list; SetUp and each case clear it.
std::vector<std::vector<std::string>> g_Started;

// Returns true, so the starter reports success without starting anything.
bool NoteStart(const std::vector<std::string>& arguments) {
    g_Started.push_back(arguments);
    return true;
}

// u: a 20 x 20 URL button in dialog d; nothing is really started.
class ButtonURLTest : public KX2Test::WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        g_Started.clear();
        // The previous starter is kept and restored in TearDown, so later tests see the original.
        m_Previous = Platform::SetProgramStarter(&NoteStart);
        dialog = new Dialog;
        dialog->Setup(Run("return {}"));
        SetGlobal("d", dialog.get());
        button = new ButtonURL;
        button->SetSize(20.0f, 20.0f);
        button->SetName("home");
        SetGlobal("u", button.get());
        dialog->AddComponent(button.get(), true);
        // Each command the dialog receives is appended to the Lua table commands; Commands() joins
        // them with commas.
        Run("commands = {} function d.handleCommand(self, command) commands[#commands + 1] = command end");
    }
    void TearDown() override {
        Platform::SetProgramStarter(m_Previous);
        button = nullptr;
        dialog = nullptr;
        WidgetTest::TearDown();
    }
    // Both events fall at (5, 5), inside the 20 x 20 button.
    void Click() {
        button->OnMouseLeftDown(Mouse(5, 5, true));
        button->OnMouseLeftUp(Mouse(5, 5));
    }
    std::string Commands() { return static_cast<std::string>(Run("return table.concat(commands, ',')")); }

    Platform::ProgramStarter m_Previous = nullptr;
    SmartPtr<Dialog> dialog;
    SmartPtr<ButtonURL> button;
};

// Only http and https addresses with a host, in either case, and mailto addresses are handed on.
// Empty and bare-scheme text is refused, as are other schemes, a leading dash, plain paths, an
// embedded newline and a leading space.
TEST_F(ButtonURLTest, OnlyWebAndMailAddressesReachTheDesktop) {
    struct Case {
        const char* address;
        bool opened;
    };
    const Case cases[] = {
        {"https://example.org/page?q=1", true},
        {"HTTP://EXAMPLE.ORG", true},
        {"mailto:someone@example.org", true},
        {"", false},
        {"http://", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"-dhttp://example.org", false},
        {"ftp://example.org", false},
        {"/usr/bin/xterm", false},
        {"https://example.org/\nrm", false},
        {" https://example.org", false},
    };
    KX2Test::ScreenLog log;
    for (const Case& c : cases) {
        g_Started.clear();
        button->SetUrl(c.address);
        // The list has thirteen cases, and every one of them, opened or refused, adds home to
        // commands.
        Click();
        if (c.opened) {
            ASSERT_EQ(g_Started.size(), 1u) << c.address;
            // The address is passed to xdg-open as a separate argument, just as it was set.
            EXPECT_EQ(g_Started[0], (std::vector<std::string>{"xdg-open", c.address}));
        } else {
            EXPECT_TRUE(g_Started.empty()) << c.address;
        }
    }
    // Each click still ran the dialog's command handling.
    EXPECT_EQ(Commands(), "home,home,home,home,home,home,home,home,home,home,home,home,home");
    // A refused address is not written out.
    EXPECT_TRUE(log.Contains("refused"));
    // The log reports a refusal but never writes the refused address itself.
    EXPECT_FALSE(log.Contains("javascript"));
}

TEST_F(ButtonURLTest, FullScreenIsLeftFirstAndScriptsWin) {
    m_Window->SetFullscreen(true);
    // An empty address still takes the game out of full screen.
    Click();
    // In full screen, a click asks the window to minimise once, passing true, even when the
    // address is empty and nothing is opened.
    EXPECT_EQ(m_Window->m_MinimizeRequests, std::vector<bool>{true});
    EXPECT_TRUE(g_Started.empty());
    m_Window->SetFullscreen(false);
    button->SetUrl("https://example.org");
    Click();
    // Out of full screen, the click opens the address and adds no minimise request.
    EXPECT_EQ(m_Window->m_MinimizeRequests.size(), 1u);
    EXPECT_EQ(g_Started.size(), 1u);

    // A script's onClick takes the click: nothing opened, no command.
    Run("function u.onClick() end");
    Click();
    EXPECT_EQ(g_Started.size(), 1u);
    // The click handled by the script adds no command, so the count stays at two.
    EXPECT_EQ(Commands(), "home,home");
    // Without a bound member and a script there is nothing to open with.
    SmartPtr<ButtonURL> loose(new ButtonURL);
    loose->SetSize(20.0f, 20.0f);
    loose->SetUrl("https://example.org");
    loose->OnMouseLeftDown(Mouse(5, 5, true));
    // The loose button's release is still taken, but the start count stays at one.
    EXPECT_TRUE(loose->OnMouseLeftUp(Mouse(5, 5)));
    EXPECT_EQ(g_Started.size(), 1u);
}

TEST_F(ButtonURLTest, DescriptionsAndPicturesFromFiles) {
    // A resource section is set up and the resource renderer installed, so that the picture
    // written next can be loaded from file.
    UseResources("<Section name=\"gui\"/>");
    m_App->SetRenderer(m_ResourceRenderer);
    WritePicture("pics/link.png", 16, 64, 0xFF336699u);
    KX2Test::ScreenLog log;
    // Four frames unless told otherwise.
    button->SetProperties(Node({{"url", "https://example.org"}, {"file", "pics/link.png"}}, "ButtonURL").get());
    ASSERT_TRUE(button->GetImage());
    // With no frames given, the 16 x 64 picture is split into four frames. A frames value of 2.7
    // then gives two.
    EXPECT_EQ(button->GetImage()->GetFrameCount(), 4);
    button->Setup(Run("return {file = 'pics/link.png', frames = 2.7}"));
    EXPECT_EQ(button->GetImage()->GetFrameCount(), 2);
    EXPECT_EQ(button->GetUrl(), "https://example.org") << "a description without an address keeps it";

    // A file that does not load leaves the picture; the log names the file.
    const boost::shared_ptr<Image> kept = button->GetImage();
    {
        KX2Test::ExpectReports reports;
        // The uppercase URL key sets the address. The missing file raises exactly one
        // ERROR_DETECTED report and leaves the earlier picture in place.
        button->Setup(Run("return {URL = 'https://example.org/secret', file = 'pics/missing.png'}"));
        EXPECT_EQ(reports.CountOf("ERROR_DETECTED"), 1u) << "the resource tells of the missing file";
    }
    EXPECT_EQ(button->GetImage(), kept);
    EXPECT_TRUE(log.Contains("URL Button image not loaded: pics/missing.png"));
    // The log names the file that failed to load but not the address.
    EXPECT_FALSE(log.Contains("secret"));

    LuaVar saved = Run("return {}");
    button->Save(saved);
    // Save writes the address under URL but writes no file entry; Reset then clears the address.
    EXPECT_EQ(static_cast<std::string>(saved["URL"]), "https://example.org/secret");
    EXPECT_TRUE(LuaVar(saved["file"]).IsNil());
    button->Reset();
    EXPECT_EQ(button->GetUrl(), "");
}

}  // namespace
}  // namespace KX2
