/*
 * Tests an editable text field by driving it end to end: each SDL event is translated by the
 * headless window layer, dispatched as a window message, and then handed to the input handler,
 * which reaches the field linked under the game tree. SetUp builds the window, tree, input handler
 * and a first field in a fixed order, and TearDown releases them in reverse. Most tests run a
 * table of cases in a loop. In Editing, each case builds a fresh focused field, hooks the script's
 * textChanged counter, acts, and then checks the text, caret, selection and change count. Other
 * tests cover width limits and password masks, mouse hit-testing and dragging, leaving keys and
 * their bound actions, the caret sprite and blink, and setup from descriptions with the reports it
 * raises.
 */
#include <SDL.h>

#include <functional>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <gtest/gtest.h>

#include "engine/core/Platform.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/GameWindowWin32.h"
#include "engine/framework/InputHandler.h"
#include "engine/framework/Message.h"
#include "engine/framework/MessageSender.h"
#include "engine/framework/iMessageListener.h"
#include "engine/modifier/ModifierBlink.h"
#include "engine/sprite/LabelInput.h"
#include "platform/win32/Win32.h"
#include "platform/win32/Win32Layer.h"
#include "tests/platform/win32/SdlEvents.h"
#include "tests/sprite/FakeFont.h"
#include "tests/sprite/SpriteFixture.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::ExpectReports;

// The fake font's measures without control characters and "#".
class InputFont : public KX2Test::FakeFont {
public:
    // Code points below 32, 127 and '#' are refused, so a field using this font drops them. Typing
    // "a#" keeps only "a", and pasting "x#y" inserts "xy".
    bool HasCharacter(uint32_t codePoint) override { return codePoint >= 32 && codePoint != 127 && codePoint != '#'; }
};

// Keeps every message id in arrival order, so a test can compare the whole sequence at once.
class MessageIds : public iMessageListener {
public:
    void OnMessage(const Message& message) override { ids.push_back(message.m_Id); }
    std::vector<int32_t> ids;
};

// What the last bound action saw of the field.
struct Seen {
    // The defaults mark "not called": a test that expects focused false and caret 3 can only pass
    // if the action really ran.
    int32_t calls = 0;
    bool focused = true;
    int32_t caret = -1;
};
// Global because the bound action is a plain function with no context of its own; tests reset it
// before each check.
Seen g_Seen;

// The sender is cast to LabelInput. A failed cast records the field as unfocused with caret -1, so
// a wrong sender cannot pass the checks.
int SeeField(BaseObject*, BaseObject* sender) {
    const LabelInput* field = dynamic_cast<LabelInput*>(sender);
    ++g_Seen.calls;
    g_Seen.focused = field != nullptr && field->IsFocused();
    g_Seen.caret = field != nullptr ? field->GetCaretPos() : -1;
    return 0;
}

// A 100 x 20 field at (10, 10) in a 200 x 100 game window, its label at
// the field's origin. Input goes the whole way: SDL events through the
// headless window layer, the game window and the input handler. The
// clipboard is SDL's own, on its dummy video driver.
class LabelInputTest : public KX2Test::SpriteTest {
public:
    // The log sink is silenced before the layer starts, and the dummy video driver is hinted
    // before SDL's video starts, so SDL's clipboard works without a display. The input handler is
    // registered with the window's sender so the window's messages reach it.
    void SetUp() override {
        SpriteTest::SetUp();
        Win32Layer::SetLogSink([](Win32Layer::LogLevel, const std::string&) {});
        Win32Layer::Options options;
        options.headless = true;
        Win32Layer::Initialize(options);
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
        m_Sender = boost::make_shared<MessageSender>();
        m_Window = GameWindow::Create("Game", 200, 100, nullptr, m_Sender);
        ASSERT_TRUE(m_Window);
        m_App->SetGameWindow(m_Window);
        m_Root = SmartPtr<GameTree>(new GameTree);
        m_Input = boost::make_shared<InputHandler>(m_Window, SmartPtr<GameNode>(m_Root.get()));
        m_Sender->AddMessageListener(m_Input);
        // Fed before any key or click, so the window counts as focused from the start.
        Feed({Events().Window(SDL_WINDOWEVENT_FOCUS_GAINED)});
        m_Field = NewField();
        GameTree::LinkNodeUnder(m_Root.get(), m_Field.get());
        g_Seen = Seen();
    }
    // Releases in the reverse of SetUp: the field and tree go before the input handler, and the
    // game window is detached from the app before it is reset. SDL and the window layer shut down
    // last.
    void TearDown() override {
        m_Field = SmartPtr<LabelInput>();
        m_Root = SmartPtr<GameTree>();
        m_Input.reset();
        m_App->SetGameWindow(boost::shared_ptr<GameWindow>());
        m_Window.reset();
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        SDL_ResetHint(SDL_HINT_VIDEODRIVER);
        Win32Layer::Shutdown();
        Win32Layer::SetLogSink(nullptr);
        SpriteTest::TearDown();
    }

    // The field is published as the script global "field" before Setup, so later script strings
    // can refer to it. The font is set after Setup because the label only exists once Setup has
    // built it from the description.
    SmartPtr<LabelInput> NewField() {
        SmartPtr<LabelInput> field(new LabelInput(10.0f, 10.0f, 100.0f, 20.0f));
        SetGlobal("field", field.get());
        field->Setup(Run("return {label = {class = 'Label'}}"));
        field->GetLabel()->SetFont(font);
        return field;
    }

    // Events carry the game window's SDL id so the layer routes them to this window. The cast
    // assumes the win32 game window.
    Win32Test::SdlEvents Events() const {
        const auto window = boost::dynamic_pointer_cast<GameWindowWin32>(m_Window);
        return Win32Test::SdlEvents(Win32Layer::GetWindowId(window->GetHandle()));
    }

    // After each event the thread's message queue is drained and the input handler updated once
    // with 0. Each event is therefore fully handled before the next one arrives.
    void Feed(const std::vector<SDL_Event>& events) {
        for (const SDL_Event& event : events) {
            Win32Layer::TranslateEvent(event);
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
            m_Input->OnUpdate(0);
        }
    }
    void Type(const char* text) { Feed({Events().Text(text)}); }
    // A press followed by its release.
    void Tap(SDL_Keycode key) { Feed({Events().Key(true, key), Events().Key(false, key)}); }
    // The key with Shift or Control held.
    void With(SDL_Keycode modifier, SDL_Keycode key) {
        // The modifier is pressed first and released last, so the key is seen with it held.
        Feed({Events().Key(true, modifier), Events().Key(true, key), Events().Key(false, key),
              Events().Key(false, modifier)});
    }
    void Click(int x, int y, Uint8 clicks = 1) {
        // Press and release at the same point. A click count of 2 makes a double click.
        Feed({Events().Button(true, SDL_BUTTON_LEFT, x, y, clicks), Events().Button(false, SDL_BUTTON_LEFT, x, y)});
    }
    std::string Clipboard() const { return Platform::GetClipboardText(nullptr).GetString(); }
    // Counts "textChanged" in the script's global "changes".
    int32_t CountChanges() {
        // Resets the counter and installs the handler on the current field. The return value is
        // always 0 and is not used.
        Run("changes = 0 field.textChanged = function() changes = changes + 1 end");
        return 0;
    }
    // The Lua number comes back as a double and is narrowed to an integer.
    int32_t Changes() { return static_cast<int32_t>(static_cast<double>(Run("return changes"))); }
    std::string Selection() const {
        // Written as "begin-end", so a caret at 3 with nothing selected reads "3-3".
        return std::to_string(m_Field->GetSelBegin()) + "-" + std::to_string(m_Field->GetSelEnd());
    }

    boost::shared_ptr<InputFont> font = boost::make_shared<InputFont>();
    boost::shared_ptr<MessageSender> m_Sender;
    boost::shared_ptr<GameWindow> m_Window;
    SmartPtr<GameTree> m_Root;
    boost::shared_ptr<InputHandler> m_Input;
    SmartPtr<LabelInput> m_Field;
};

TEST_F(LabelInputTest, Editing) {
    // "text" is the starting text and "result" the expected text. "changes" counts textChanged
    // calls made during "act".
    struct Case {
        const char* name;
        const char* text;
        std::function<void(LabelInputTest&)> act;
        const char* result;
        int32_t caret;
        const char* selection;
        int32_t changes;
    };
    // "typing" gives 3 changes for two events, so each inserted character counts. In "missing
    // characters", the '#' is dropped from three typed characters, leaving 2 changes and caret 2.
    // The result holds a multi-byte character, so the caret counts characters, not bytes.
    const Case cases[] = {
        {"typing", "", [](LabelInputTest& t) { t.Type("ab"); t.Type("c"); }, "abc", 3, "3-3", 3},
        {"missing characters are left out", "", [](LabelInputTest& t) { t.Type("a#\xC3\xA9"); }, "a\xC3\xA9", 2,
         "2-2", 2},
        {"backspace at the start", "abc", [](LabelInputTest& t) { t.Tap(SDLK_BACKSPACE); }, "abc", 0, "0-0", 0},
        {"delete at the end", "abc", [](LabelInputTest& t) { t.Tap(SDLK_END); t.Tap(SDLK_DELETE); }, "abc", 3,
         "3-3", 0},
        {"backspace", "abc", [](LabelInputTest& t) { t.Tap(SDLK_END); t.Tap(SDLK_BACKSPACE); }, "ab", 2, "2-2", 1},
        {"delete", "abc", [](LabelInputTest& t) { t.Tap(SDLK_DELETE); }, "bc", 0, "0-0", 1},
        {"arrows stop at the ends", "abc",
         [](LabelInputTest& t) {
             // Left at position 0 and Right past the end leave the caret clamped, and nothing
             // changes.
             t.Tap(SDLK_LEFT);
             for (int i = 0; i < 5; ++i) t.Tap(SDLK_RIGHT);
         },
         "abc", 3, "3-3", 0},
        {"typing replaces the selection", "hello",
         [](LabelInputTest& t) {
             // End puts the caret at 5, and two Shift+Left presses select 3-5. Typing "p" then
             // replaces "lo", giving "help" with one change.
             t.Tap(SDLK_END);
             t.With(SDLK_LSHIFT, SDLK_LEFT);
             t.With(SDLK_LSHIFT, SDLK_LEFT);
             t.Type("p");
         },
         "help", 4, "4-4", 1},
        {"shift home, then shift end", "abcdef",
         [](LabelInputTest& t) {
             // The caret at 3 is the anchor. Shift+Home selects 0-3, and Shift+End then extends
             // from the same anchor to 3-6, with the caret at 6.
             for (int i = 0; i < 3; ++i) t.Tap(SDLK_RIGHT);
             t.With(SDLK_LSHIFT, SDLK_HOME);
             EXPECT_EQ(t.Selection(), "0-3");
             t.With(SDLK_RSHIFT, SDLK_END);
         },
         "abcdef", 6, "3-6", 0},
        {"select all and delete", "abc", [](LabelInputTest& t) { t.With(SDLK_LCTRL, SDLK_a); t.Tap(SDLK_DELETE); },
         "", 0, "0-0", 1},
        {"maximum length", "",
         [](LabelInputTest& t) {
             // Only five of the six typed characters are inserted, one change each.
             t.m_Field->SetMaxLength(5);
             t.Type("abcdef");
         },
         "abcde", 5, "5-5", 5},
        {"maximum width", "",
         [](LabelInputTest& t) {
             // Only three characters fit under 35, so "d" is refused.
             t.m_Field->SetMaxWidth(35);
             t.Type("abcd");
         },
         "abc", 3, "3-3", 3},
        {"filter", "",
         [](LabelInputTest& t) {
             // Only characters listed in the filter pass, so "a" and "b" are dropped.
             t.m_Field->SetFilter("0123456789");
             t.Type("a1b2");
         },
         "12", 2, "2-2", 2},
        {"copy everything", "abc",
         [](LabelInputTest& t) {
             // With nothing selected, Ctrl+C copies the whole text and moves nothing.
             t.With(SDLK_LCTRL, SDLK_c);
             EXPECT_EQ(t.Clipboard(), "abc");
         },
         "abc", 0, "0-0", 0},
        {"cut the selection", "abcdef",
         [](LabelInputTest& t) {
             // Three Shift+Right presses select 0-3, and Ctrl+X moves "abc" to the clipboard,
             // leaving "def".
             for (int i = 0; i < 3; ++i) t.With(SDLK_LSHIFT, SDLK_RIGHT);
             t.With(SDLK_LCTRL, SDLK_x);
             EXPECT_EQ(t.Clipboard(), "abc");
         },
         "def", 0, "0-0", 1},
        {"paste over the selection", "abcdef",
         [](LabelInputTest& t) {
             // Right puts the caret at 1 and Shift+Right selects 1-2. The paste replaces "b" with
             // "xy", since '#' is missing from the font, and the caret ends at 3.
             Platform::SetClipboardText("x#y");
             t.Tap(SDLK_RIGHT);
             t.With(SDLK_LSHIFT, SDLK_RIGHT);
             t.With(SDLK_LCTRL, SDLK_v);
         },
         "axycdef", 3, "3-3", 1},
        {"a paste beyond the length inserts nothing", "abcd",
         [](LabelInputTest& t) {
             // Four characters plus three pasted would exceed 5, so the whole paste is refused
             // rather than cut short.
             t.m_Field->SetMaxLength(5);
             Platform::SetClipboardText("xyz");
             t.With(SDLK_LCTRL, SDLK_v);
         },
         "abcd", 0, "0-0", 0},
        {"passwords are not copied", "abc",
         [](LabelInputTest& t) {
             // Neither copy nor cut touches the clipboard on a password field, yet the cut still
             // deletes the text, which counts as one change.
             Platform::SetClipboardText("before");
             t.m_Field->SetPassword(true);
             t.With(SDLK_LCTRL, SDLK_c);
             t.With(SDLK_LCTRL, SDLK_x);
             EXPECT_EQ(t.Clipboard(), "before");
         },
         "", 0, "0-0", 1},
    };
    // Each field is marked obsolete before the next Purge. Every case then builds and links a
    // fresh field, so no state carries from one case to the next.
    m_Field->SetObsolete(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GameTree::Purge(m_Root.get());
        m_Field = NewField();
        GameTree::LinkNodeUnder(m_Root.get(), m_Field.get());
        // The text is set before the counter is installed, so the starting text is not counted as
        // a change.
        m_Field->SetText(c.text);
        m_Field->SetFocused(true);
        CountChanges();
        c.act(*this);
        EXPECT_EQ(m_Field->GetText().GetString(), c.result);
        EXPECT_EQ(m_Field->GetCaretPos(), c.caret);
        EXPECT_EQ(Selection(), c.selection);
        EXPECT_EQ(Changes(), c.changes);
        m_Field->SetObsolete(true);
    }
}

// A width of 35 keeps "abc". With the two-character mask, each character is measured as two, so 45
// keeps "ab", shown as "****". After ResetPasswordMask, each of the four characters shows as the
// same multi-byte sequence.
TEST_F(LabelInputTest, ShownTextFitsTheMaximumWidth) {
    m_Field->SetMaxWidth(35);
    m_Field->SetText("abcdef");
    EXPECT_EQ(m_Field->GetText().GetString(), "abc");
    m_Field->SetPassword(true);
    m_Field->SetPasswordMask("**");
    m_Field->SetMaxWidth(45);
    m_Field->SetText("abcdef");
    EXPECT_EQ(m_Field->GetText().GetString(), "ab") << "each character shows as two";
    EXPECT_EQ(m_Field->GetLabel()->GetText().GetString(), "****");
    m_Field->ResetPasswordMask();
    m_Field->SetText("abcd");
    EXPECT_EQ(m_Field->GetLabel()->GetText().GetString(), "\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2\xE2\x80\xA2");
}

// In "ab, cd ef" the boundaries in window x are 8 + 10 * index. For example, x = 21 is nearest
// boundary 1 (at 18), and x = 23 lies 5 from both 18 and 28, so the tie goes to index 2. A double
// click at 14 selects "ab" as 0-2. At 51 it selects "cd " as 4-7, and at 92 it selects "ef" as
// 7-9.
TEST_F(LabelInputTest, MouseSelection) {
    m_Field->SetText("ab, cd ef");
    struct Case {
        const char* name;
        int x;
        Uint8 clicks;
        const char* selection;
        int32_t caret;
    };
    // Boundaries lie 10 apart from x = 8 on: the label's text is moved
    // left by the font's padding.
    const Case cases[] = {
        {"nearest boundary", 21, 1, "1-1", 1},
        {"a tie goes to the later", 23, 1, "2-2", 2},
        {"left of the text", 11, 1, "0-0", 0},
        {"beyond the text", 100, 1, "9-9", 9},
        {"a word without its comma", 14, 2, "0-2", 2},
        {"a word with the space after it", 51, 2, "4-7", 7},
        {"the last word to the end", 92, 2, "7-9", 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Click(c.x, 15, c.clicks);
        EXPECT_TRUE(m_Field->IsFocused());
        EXPECT_EQ(Selection(), c.selection);
        EXPECT_EQ(m_Field->GetCaretPos(), c.caret);
    }
    m_Field->SetText("abcdef");
    // The press at 21 anchors at boundary 1, and the drag ends at 52, nearest boundary 4 (at 48).
    // The selection's X values are 10 per character: 10 for index 1 and 40 for index 4.
    Feed({Events().Button(true, SDL_BUTTON_LEFT, 21, 15), Events().Motion(45, 15), Events().Motion(52, 15),
          Events().Button(false, SDL_BUTTON_LEFT, 52, 15)});
    EXPECT_EQ(Selection(), "1-4");
    EXPECT_EQ(m_Field->GetSelBeginX(), 10.0f);
    EXPECT_EQ(m_Field->GetSelEndX(), 40.0f);
    EXPECT_TRUE(m_Field->HasCursorClaim());
    // A click outside the field, at (150, 50), unfocuses it and releases the cursor claim.
    Click(150, 50);
    EXPECT_FALSE(m_Field->IsFocused());
    EXPECT_FALSE(m_Field->HasCursorClaim());
    EXPECT_EQ(Selection(), "1-4") << "without a caret sprite the selection stays";
}

// A caret image is set so the field has a caret sprite to show and hide. SeeField is bound to all
// three leaving actions.
TEST_F(LabelInputTest, LeavingKeysUnfocusBeforeTheirEvents) {
    m_Field->SetCursorImage(MakeImage(1, 2, 20));
    m_Field->SetText("abc");
    for (iGuiMethod* action : {&m_Field->OnReturnAction(), &m_Field->OnEscapeAction(), &m_Field->OnTabAction()}) {
        action->SetMethod(&SeeField);
    }
    for (SDL_Keycode key : {SDLK_RETURN, SDLK_TAB, SDLK_ESCAPE}) {
        SCOPED_TRACE(key);
        // A click at 15 puts the caret at index 1, so the caret at 3 seen in the action shows that
        // leaving moved it to the end first.
        Click(15, 15);
        ASSERT_TRUE(m_Field->IsFocused());
        EXPECT_TRUE(m_Field->GetCursor()->IsVisible());
        g_Seen = Seen();
        Tap(key);
        EXPECT_EQ(g_Seen.calls, 1);
        EXPECT_FALSE(g_Seen.focused);
        EXPECT_EQ(g_Seen.caret, 3) << "the caret stands at the end";
        EXPECT_FALSE(m_Field->GetCursor()->IsVisible());
    }
    EXPECT_FALSE(m_Field->HasCursorClaim()) << "Escape gives the I-beam back";
    g_Seen = Seen();
    // A script onReturn set on the field takes precedence over the bound method, so SeeField is
    // not called.
    Run("returned = nil field.onReturn = function(target, sender) returned = sender end");
    Click(15, 15);
    Tap(SDLK_RETURN);
    EXPECT_TRUE(static_cast<bool>(Run("return returned == field"))) << "a script function wins";
    EXPECT_EQ(g_Seen.calls, 0);
}

TEST_F(LabelInputTest, CaretFollowsTheTextAndBlinks) {
    // The app's anim tree is made before the field, which builds a blink modifier for its caret.
    // The listener on the app's sender records the field's messages.
    m_App->MakeAnimTree();
    const auto ids = boost::make_shared<MessageIds>();
    m_App->GetMessageSender()->AddMessageListener(ids);
    SmartPtr<LabelInput> field = NewField();
    field->SetProperties(Node({{"cursorx", "1"}}, "LabelInput").get());
    field->Setup(Run("return {focused = true}"));
    field->SetCursorImage(MakeImage(1, 2, 20));
    // The on time of 300 becomes the blink's hold end and the off time of 200 its hold begin, as
    // the checks below show.
    field->SetCaretDurations(300, 200);
    field->SetFocused(true);
    field->InsertText("ab");
    // Two characters, less the label's padding, plus the offset.
    EXPECT_EQ(field->GetCursor()->GetX(), 10.0f + 10.0f - 2.0f + 1.0f);
    EXPECT_EQ(field->GetCursor()->GetY(), -2.0f);
    EXPECT_EQ(field->GetCursor()->GetParent(), field.get());
    EXPECT_EQ(field->GetCursor()->GetSibling(), nullptr) << "drawn after the label";
    const auto* blink = dynamic_cast<ModifierBlink*>(field->GetCaretBlink().get());
    ASSERT_TRUE(blink);
    EXPECT_EQ(blink->GetHoldEnd(), 300);
    EXPECT_EQ(blink->GetHoldBegin(), 200);
    // After Reset, the caret and label are gone and both caret times are 500.
    field->Reset();
    EXPECT_EQ(field->GetCaretOnTime(), 500) << "a blink after a reset has a cycle";
    EXPECT_EQ(field->GetCaretOffTime(), 500);
    EXPECT_FALSE(field->GetCursor());
    EXPECT_FALSE(field->GetLabel());
    field = SmartPtr<LabelInput>();
    // The field is released before the listener is removed, so its destroyed message is captured.
    // The field is focused twice, through Setup's focused = true and through SetFocused, and two
    // activations are expected.
    m_App->GetMessageSender()->RemoveMessageListener(ids.get());
    EXPECT_EQ(ids->ids, (std::vector<int32_t>{MSG_TEXT_INPUT_CREATED, MSG_TEXT_INPUT_ACTIVATED,
                                             MSG_TEXT_INPUT_ACTIVATED, MSG_TEXT_INPUT_DESTROYED}));
}

// The Color values list alpha first: "selcolor" with "selalpha" 0.25 gives 0.25 followed by the
// colour channels. Only "durationon" is given, and the off time takes the same 250.
TEST_F(LabelInputTest, DescriptionsAndAFieldWithoutALabel) {
    SmartPtr<LabelInput> field(new LabelInput);
    field->SetProperties(Node({{"width", "80"}, {"maxlength", "4"}, {"text", "raw#"}, {"cursorx", "2"},
                               {"maxwidth", "70"}, {"selcolor", "#00FF00"}, {"selalpha", "0.25"},
                               {"leftoffset", "3"}, {"durationon", "250"}},
                              "LabelInput")
                             .get());
    EXPECT_EQ(field->GetWidth(), 80.0f);
    EXPECT_EQ(field->GetMaxLength(), 4);
    EXPECT_EQ(field->GetText().GetString(), "raw#") << "stored as it is";
    EXPECT_EQ(field->GetCursorOffsetX(), 2.0f);
    EXPECT_EQ(field->GetMaxWidth(), 70);
    EXPECT_EQ(field->GetSelectionColor(), Color(0.25f, 0.0f, 1.0f, 0.0f));
    EXPECT_EQ(field->GetOffsets().GetLeft(), 3);
    EXPECT_EQ(field->GetCaretOnTime(), 250);
    EXPECT_EQ(field->GetCaretOffTime(), 250) << "off follows on";
    {
        ExpectReports reports;
        // Without a label, each edit raises one report about m_Label and leaves the stored text as
        // it was.
        field->InsertCharacter('a');
        field->SetText("b");
        EXPECT_EQ(reports.CountOf("m_Label"), 2u);
        EXPECT_EQ(field->GetText().GetString(), "raw#");
    }
    // The new selectionColor replaces the channels but keeps the earlier alpha of 0.25. The
    // borderColor table gives only r, so the unnamed channels take 1.
    field->Setup(Run("return {label = {class = 'Label', x = 4}, caption = {class = 'Label', text = 'Name'},"
                     " filter = 'ab', password = true, passwordmask = '*', maxLength = 9, topOffset = 1,"
                     " selectionColor = 0xFF0000FF, borderColor = {r = 0.5}}"));
    ASSERT_TRUE(field->GetLabel());
    EXPECT_EQ(field->GetLabel()->GetParent(), field.get());
    EXPECT_EQ(field->GetLabel()->GetX(), 4.0f);
    ASSERT_TRUE(field->GetCaption());
    EXPECT_EQ(field->GetCaption()->GetText().GetString(), "Name");
    EXPECT_EQ(field->GetFilter().GetString(), "ab");
    EXPECT_TRUE(field->IsPassword());
    EXPECT_EQ(field->GetMaxLength(), 9);
    EXPECT_EQ(field->GetOffsets().GetTop(), 1);
    EXPECT_EQ(field->GetSelectionColor(), Color(0.25f, 0.0f, 0.0f, 1.0f)) << "alpha kept";
    EXPECT_EQ(field->GetSelectionBorderColor(), Color(1.0f, 0.5f, 1.0f, 1.0f)) << "read over white";
    ExpectReports reports;
    // A label description of class Sprite fails the cast to a label. This raises one report and
    // leaves the field with no label.
    field->Setup(Run("return {label = {class = 'Sprite'}}"));
    EXPECT_EQ(reports.CountOf("dynamic_cast<T*>(object.get())"), 1u);
    EXPECT_FALSE(field->GetLabel());
}

}  // namespace
}  // namespace KX2
