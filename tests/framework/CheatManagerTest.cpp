/*
 * Tests the cheat manager inside a full application, started from a manifest on a headless Win32
 * layer. The cases cover switching cheat mode with Ctrl+F8, typing a cheat name letter by letter,
 * counted or open extra characters, bindings to scenes and dialogs, reports for names that shadow
 * each other, the debug menu's cheat entries and the crash cheat. Keys either pass through the
 * layer and input handler with one frame per event, or go straight to the manager's OnKeyDown.
 * NoteCheat records each run in g_Calls, which SetUp clears. The fixture's raw pointers to the
 * managers stay valid until TearDown's Cleanup.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include <cctype>
#include <csignal>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/core/Log.h"
#include "engine/core/Platform.h"
#include "engine/framework/Application.h"
#include "engine/framework/CheatManager.h"
#include "engine/framework/DebugMenu.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/GameWindowWin32.h"
#include "engine/framework/Message.h"
#include "engine/framework/MessageSender.h"
#include "engine/framework/Scene.h"
#include "engine/framework/SceneManager.h"
#include "engine/framework/TaskManager.h"
#include "engine/framework/iInputListener.h"
#include "engine/io/Registry.h"
#include "platform/win32/Win32Layer.h"
#include "tests/framework/ApplicationFixture.h"
#include "tests/framework/ScenesApp.h"
#include "tests/platform/win32/SdlEvents.h"
#include "tests/support/ReportCapture.h"

namespace {

using KX2::CheatManager;
using KX2::Dialog;
using KX2::Platform::KEY_ESCAPE;
using KX2::Platform::KEY_F7;
using KX2::Platform::KEY_RETURN;

// One run of NoteCheat: the place the cheat ran in, its parameter, and the extra characters typed.
struct Call {
    Dialog* place;
    int parameter;
    std::string typed;
};
std::vector<Call> g_Calls;

// Copies typed into the record, so later changes to the manager's buffer leave the record as it
// was.
bool NoteCheat(Dialog* place, int32_t parameter, std::string& typed) {
    g_Calls.push_back({place, parameter, typed});
    return true;
}

// A node of the game under the menu that notes the key presses reaching it.
class KeyNode : public KX2::GameNode, public KX2::iInputListener {
public:
    bool IsInputListener() const override { return true; }
    // A key with a code is stored as '#' followed by its number, otherwise as its text. Returning
    // false leaves the key untaken.
    bool OnKeyDown(const KX2::KeyboardMessageData& data) override {
        m_Keys.push_back(data.m_KeyStroke.GetKeyCode() ? "#" + std::to_string(data.m_KeyStroke.GetKeyCode())
                                                       : data.m_KeyStroke.GetText());
        return false;
    }
    std::vector<std::string> m_Keys;
};

// The commands build the managers in this order. Scenes come from scenes.xml and SCENE_A is
// activated. The cheat manager comes last, after the debug menu whose cheat entries the tests
// read, and its playsound attribute is what GetPlaySound reports.
const char* const kManifest =
    "<C name=\"log\" priority=\"info\" output=\"file\"/><C name=\"lua\"/><C name=\"basicproperties\"/>"
    "<C name=\"datamanager\"><Vector id=\"files\"><F file=\"properties/scenes.xml\"/></Vector></C>"
    "<C name=\"gametree\"/><C name=\"animtree\"/><C name=\"gamewindow\" width=\"800\" height=\"600\"/>"
    "<C name=\"inputhandler\"/><C name=\"taskmanager\"/><C name=\"scenemanager\"/><C name=\"createscenes\"/>"
    "<C name=\"activatescene\" scene=\"SCENE_A\"/><C name=\"debugmenu\"/><C name=\"cheatmanager\" playsound=\"true\"/>";

// The application's managers on a headless window layer, scene A current.
class Cheats : public KX2Test::ApplicationFixture<KX2Test::ScenesApp> {
protected:
    void SetUp() override {
        // The layer starts headless with its log discarded, before the application opens its game
        // window on it.
        Win32Layer::SetLogSink([](Win32Layer::LogLevel, const std::string&) {});
        Win32Layer::Options options;
        options.headless = true;
        Win32Layer::Initialize(options);
        ApplicationFixture::SetUp();
        g_Calls.clear();
        // The scripts the application loads are written as stubs that only define the kxr tables.
        Write("engine/config.lua", "");
        Write("engine/GameNode.lua", "kxr.GameNode = {}\n");
        Write("engine/Sprite.lua", "kxr.Sprite = {}\nkxr.Dialog = {}\nkxr.Button = {}\n");
        // Defines SCENE_A and one dialog, MENU, which the tests construct inside a scene.
        Write("properties/scenes.xml",
              "<root><Node id=\"scenes\"><Scene id=\"SCENE_A\"/></Node>"
              "<Node id=\"dialogs\"><Dialog id=\"MENU\"/></Node></root>");
        StartUp(kManifest);
        // After Connect, one frame runs the tasks once. The asserts then require all three
        // managers and SCENE_A as the current scene.
        m_App->Connect();
        Frame();
        m_Cheats = m_App->GetCheatManager().get();
        m_Menu = m_App->GetDebugMenu();
        m_Scenes = m_App->GetSceneManager().get();
        ASSERT_TRUE(m_Cheats && m_Menu && m_Scenes);
        ASSERT_EQ(m_Scenes->GetCurrentScene(), m_Scenes->FindScene("SCENE_A"));
    }
    void TearDown() override {
        // Cleanup runs before the fixture's own teardown, and the layer shuts down only after the
        // application is gone.
        m_App->Cleanup();
        ApplicationFixture::TearDown();
        Win32Layer::Shutdown();
        Win32Layer::SetLogSink(nullptr);
    }

    void Frame() {
        m_App->GetTaskManager()->UpdateTime();
        m_App->GetTaskManager()->UpdateTasks();
    }
    // Sends the key straight to the cheat manager, skipping the input handler. The result tells
    // whether the manager took the key.
    bool Press(uint32_t character, int32_t keyCode = 0) {
        return m_Cheats->OnKeyDown(KX2::KeyboardMessageData(character, keyCode));
    }
    void Type(const std::string& text) {
        // Every character must be taken, and one that is dropped fails with that character.
        for (char c : text) EXPECT_TRUE(Press(static_cast<uint32_t>(c))) << c;
    }
    void CheatModeOn() {
        // Toggles with a null item. The tests read the states as 0 for off, 1 for waiting for a
        // name and 2 for waiting for extra characters.
        CheatManager::ToggleCheatMode(m_Cheats, nullptr);
        ASSERT_EQ(m_Cheats->GetCheatState(), 1);
    }
    std::string Shown() const { return m_Menu->GetMessage(); }
    // The window's key events, through the layer and the input handler, a
    // frame each: the Control key is looked up when its frame hands out F8.
    void Feed(const std::vector<SDL_Event>& events) {
        // Each event becomes a window message and the queue is drained to the window procedure.
        // One frame then runs, so every key gets a frame of its own.
        for (const SDL_Event& event : events) {
            Win32Layer::TranslateEvent(event);
            MSG message;
            while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
            Frame();
        }
    }
    Win32Test::SdlEvents Events() const {
        // The window must be the Win32 one, because the SDL events are addressed to its layer
        // window ID.
        auto* window = dynamic_cast<KX2::GameWindowWin32*>(m_App->GetGameWindow().get());
        return Win32Test::SdlEvents(Win32Layer::GetWindowId(window->GetHandle()));
    }
    // Collects the names of the item's children in menu order. FindItem must find id.
    std::vector<std::string> IdsUnder(const std::string& id) const {
        std::vector<std::string> ids;
        for (const auto& item : m_Menu->FindItem(id)->GetItems()) ids.push_back(item->GetName());
        return ids;
    }

    CheatManager* m_Cheats = nullptr;
    KX2::DebugMenu* m_Menu = nullptr;
    KX2::SceneManager* m_Scenes = nullptr;
};

}  // namespace

TEST_F(Cheats, CtrlF8SwitchesCheatModeOnAndTheTypedTextSlidesOntoTheCheat) {
    // The node records which key presses get past the cheat manager into the game tree.
    const KX2::SmartPtr<KeyNode> game(new KeyNode());
    KX2::GameTree::LinkNodeUnderAtFront(m_App->GetGameTree(), game.get());
    const Win32Test::SdlEvents e = Events();
    // Without Control held, F8 is passed on and the state stays 0.
    Feed({e.Key(true, SDLK_F8), e.Key(false, SDLK_F8)});
    EXPECT_EQ(m_Cheats->GetCheatState(), 0) << "F8 alone does nothing";
    // The toggle happens on F8's frame while Control is still down.
    Feed({e.Key(true, SDLK_LCTRL), e.Key(true, SDLK_F8), e.Key(false, SDLK_F8), e.Key(false, SDLK_LCTRL)});
    EXPECT_EQ(m_Cheats->GetCheatState(), 1);
    EXPECT_EQ(Shown(), "Cheat mode ON.");
    // Only key downs reach OnKeyDown: the lone F8, Control and the second F8 make three, so the F8
    // that toggled is passed on too.
    EXPECT_EQ(game->m_Keys.size(), 3u) << "F8 twice and Ctrl reach the game";

    // Reports from here on are captured, so that the Assert cheat's report can be counted.
    KX2Test::ExpectReports reports;
    game->m_Keys.clear();
    // F7 is taken too: the menu stays closed while a cheat is typed.
    Feed({e.Key(true, SDLK_F7), e.Key(true, SDLK_x), e.Key(true, SDLK_a), e.Key(true, SDLK_s), e.Key(true, SDLK_s),
          e.Key(true, SDLK_e), e.Key(true, SDLK_r), e.Key(true, SDLK_t)});
    // The x fits no cheat and is dropped, and "assert" then completes the built-in Assert cheat,
    // whose report is the only ERROR_DETECTED. None of the keys, F7 included, reached the game.
    EXPECT_TRUE(game->m_Keys.empty());
    EXPECT_FALSE(m_Menu->IsChecked());
    ASSERT_EQ(reports.CountOf("ERROR_DETECTED"), 1u);
    EXPECT_EQ(reports.Reports()[0].message, "Assert via Cheats");
    EXPECT_EQ(Shown(), "Cheat \"Assert\" activated with \"assert\" as extra parameter.");
    EXPECT_EQ(m_Cheats->GetCheatState(), 0) << "each activation ends cheat mode";
    // Activation empties the typed buffer.
    EXPECT_EQ(m_Cheats->GetTypedText(), "");

    // Two F8 downs under one Control: the first turns cheat mode on and the second turns it off,
    // which leaves state 0 and the OFF message.
    Feed({e.Key(true, SDLK_LCTRL), e.Key(true, SDLK_F8), e.Key(true, SDLK_F8), e.Key(false, SDLK_LCTRL)});
    EXPECT_EQ(Shown(), "Cheat mode OFF.");
    EXPECT_EQ(m_Cheats->GetCheatState(), 0);
}

TEST_F(Cheats, KeysThatCannotLeadToACheatAreDroppedAndEscapeOrReturnCancel) {
    CheatModeOn();
    Type("asx");
    // a and s start "assert", but x fits no cheat, so the whole buffer is emptied while cheat mode
    // stays on.
    EXPECT_EQ(m_Cheats->GetTypedText(), "");
    EXPECT_EQ(m_Cheats->GetCheatState(), 1);
    Type("cRa");
    // Letters are lowered, so R counts as r.
    EXPECT_EQ(m_Cheats->GetTypedText(), "cra") << "a start of crash is kept";
    EXPECT_TRUE(Press(0, KEY_F7)) << "a key without a character is taken and adds nothing";
    EXPECT_EQ(m_Cheats->GetTypedText(), "cra");
    EXPECT_FALSE(m_Menu->IsChecked());

    // Return and Escape each cancel. Only the second pass has to turn cheat mode on again.
    for (int32_t key : {KEY_RETURN, KEY_ESCAPE}) {
        if (m_Cheats->GetCheatState() == 0) CheatModeOn();
        EXPECT_TRUE(Press(0, key));
        EXPECT_EQ(Shown(), "Cheat canceled.");
        EXPECT_EQ(m_Cheats->GetCheatState(), 0);
        // With cheat mode off, the manager no longer takes plain characters.
        EXPECT_FALSE(Press('a')) << "cheat mode is off again";
    }
    // Only the built-in cheats are registered here, so NoteCheat never ran.
    EXPECT_TRUE(g_Calls.empty());
}

TEST_F(Cheats, ExtraCharactersAreCountedOrEndedByReturn) {
    // The last argument counts extra characters: 3 waits for exactly three, and -1 takes any
    // number until Return. 'w' and 'n' are the parameters handed to NoteCheat.
    m_Cheats->AddCheat("Warp", "warp", &NoteCheat, 'w', nullptr, 3);
    m_Cheats->AddCheat("Any", "any", &NoteCheat, 'n', nullptr, -1);
    CheatModeOn();
    Type("warp");
    EXPECT_EQ(m_Cheats->GetCheatState(), 2);
    EXPECT_EQ(Shown(), "Type the 3 extra characters: ");
    EXPECT_EQ(m_Menu->GetMessageTime(), 1000000);
    Type("1x");
    EXPECT_EQ(Shown(), "Type the 3 extra characters: 1x");
    // The third character completes the count, so the cheat runs with "1x3" and no Return is
    // needed.
    Type("3");
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0].typed, "1x3");
    EXPECT_EQ(g_Calls[0].parameter, 'w');
    EXPECT_EQ(Shown(), "Cheat \"Warp\" activated with \"1x3\" as extra parameter.");
    EXPECT_EQ(m_Cheats->GetCheatState(), 0);

    struct Case {
        const char* extra;
        int32_t end;
        bool runs;
    };
    // Return runs the open cheat even with no extras, while Escape cancels it.
    const Case cases[] = {{"", KEY_RETURN, true}, {"ab", KEY_RETURN, true}, {"ab", KEY_ESCAPE, false}};
    for (const Case& c : cases) {
        g_Calls.clear();
        CheatModeOn();
        Type(std::string("any") + c.extra);
        EXPECT_EQ(Shown(), std::string("Type some extra characters: ") + c.extra);
        EXPECT_TRUE(Press(0, c.end));
        EXPECT_EQ(g_Calls.size(), c.runs ? 1u : 0u) << c.extra;
        if (c.runs && !g_Calls.empty()) {
            EXPECT_EQ(g_Calls[0].typed, c.extra);
        } else if (!c.runs) {
            EXPECT_EQ(Shown(), "Cheat canceled.");
        }
        EXPECT_EQ(m_Cheats->GetCheatState(), 0);
    }
}

TEST_F(Cheats, RegistrationReportsCheatsThatShadowEachOther) {
    KX2::Scene* a = m_Scenes->FindScene("SCENE_A");
    KX2::Scene* b = m_Scenes->FindScene("SCENE_B");
    struct Case {
        const char* first;
        Dialog* firstPlace;
        const char* second;
        Dialog* secondPlace;
        std::vector<std::string> reports;
    };
    // Reports are named by the expression that failed. same means equal names, longer means the
    // new name lies inside an existing one, and shorter means an existing name lies inside the new
    // one.
    const std::string same = "mapCheat.compare(newCheat) != 0";
    const std::string longer = "mapCheat.find(newCheat) == std::string::npos";
    const std::string shorter = "newCheat.find(mapCheat) == std::string::npos";
    // Names compare lowered, so Enable then eNABLE counts both as the same and as containing. The
    // same name bound to two different scenes gives no report, but bound to a scene and to nowhere
    // it does. nab lies inside xenable. An empty name is reported both for itself and as lying
    // inside enable.
    const Case cases[] = {
        {"enable", nullptr, "enableit", nullptr, {shorter}},
        {"enableit", nullptr, "enable", nullptr, {longer}},
        {"Enable", nullptr, "eNABLE", nullptr, {same, shorter}},
        {"unable", a, "unable", b, {}},
        {"unable", a, "unable", nullptr, {same, shorter}},
        {"xenable", nullptr, "nab", nullptr, {longer}},
        {"enable", nullptr, "", nullptr, {"!newCheat.empty()", longer}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        // A new manager per case keeps each pair apart from the other cases and from the
        // application's manager.
        CheatManager cheats(m_App->GetInputHandler(), m_App->GetSceneManager());
        KX2Test::ExpectReports reports;
        cheats.AddCheat("First", c.first, &NoteCheat, 1, c.firstPlace);
        cheats.AddCheat("Second", c.second, &NoteCheat, 2, c.secondPlace);
        std::vector<std::string> got;
        for (const auto& report : reports.Reports()) got.push_back(report.expression);
        EXPECT_EQ(got, c.reports);
        const auto lower = [](std::string text) {
            for (char& ch : text) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
            return text;
        };
        // FindCheat takes the lowered name, and in every case it finds the second cheat.
        ASSERT_TRUE(cheats.FindCheat(lower(c.second)));
        EXPECT_EQ(cheats.FindCheat(lower(c.second))->m_Name, "Second");
        // Both stay unless the second replaced the first.
        EXPECT_TRUE(cheats.FindCheat(lower(c.first)));
    }
    // The shorter cheat runs as soon as it is typed: the longer one never can.
    KX2Test::ExpectReports reports;
    // The shadowing reports from this pair are captured here. Typing "enable" then runs the
    // shorter cheat at once and ends cheat mode, so the next i is not taken.
    m_Cheats->AddCheat("Enable", "enable", &NoteCheat, 1);
    m_Cheats->AddCheat("Enable it", "enableit", &NoteCheat, 2);
    CheatModeOn();
    Type("enable");
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0].parameter, 1);
    EXPECT_FALSE(Press('i'));
}

TEST_F(Cheats, BoundCheatsRunOnlyWhereTheyAreBound) {
    KX2::Scene* a = m_Scenes->FindScene("SCENE_A");
    KX2::Scene* b = m_Scenes->FindScene("SCENE_B");
    // Bound to scene B while A is current, the cheat's name reports "not valid here" and ends
    // cheat mode with no call.
    m_Cheats->AddCheat("OnB", "onb", &NoteCheat, 'b', b);
    CheatModeOn();
    Type("onb");
    EXPECT_EQ(Shown(), "Cheat \"OnB\" not valid here.");
    EXPECT_TRUE(g_Calls.empty());
    EXPECT_EQ(m_Cheats->GetCheatState(), 0);

    m_Scenes->GotoScene(b);
    Frame();
    CheatModeOn();
    Type("onb");
    ASSERT_EQ(g_Calls.size(), 1u);
    // With B current, the handler receives B as its place.
    EXPECT_EQ(g_Calls[0].place, b);

    // A dialog of the current scene counts while it takes input.
    Dialog* menuOfB = b->ConstructDialog("MENU");
    Dialog* menuOfA = a->ConstructDialog("MENU");
    ASSERT_TRUE(menuOfA && menuOfB);
    m_Cheats->AddCheat("Dialog B", "dlgb", &NoteCheat, 'd', menuOfB);
    m_Cheats->AddCheat("Dialog A", "dlga", &NoteCheat, 'e', menuOfA);
    struct Case {
        const char* cheat;
        bool takesInput;
        Dialog* place;  // null: not valid here
    };
    // B's menu counts only while it takes input. A's menu never counts, because A is not the
    // current scene.
    const Case cases[] = {{"dlgb", true, menuOfB}, {"dlgb", false, nullptr}, {"dlga", true, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cheat) + (c.takesInput ? " taking input" : ""));
        g_Calls.clear();
        menuOfB->SetSelfInputActive(c.takesInput);
        menuOfA->SetSelfInputActive(c.takesInput);
        CheatModeOn();
        Type(c.cheat);
        ASSERT_EQ(g_Calls.size(), c.place ? 1u : 0u);
        if (c.place) {
            EXPECT_EQ(g_Calls[0].place, c.place);
        } else {
            EXPECT_NE(Shown().find("not valid here."), std::string::npos) << Shown();
        }
    }

    // A binding that has gone leaves its cheat valid nowhere.
    KX2::SmartPtr<Dialog> passing(new Dialog());
    m_Cheats->AddCheat("Gone", "gone", &NoteCheat, 'g', passing.get());
    passing = KX2::SmartPtr<Dialog>();
    g_Calls.clear();
    CheatModeOn();
    Type("gone");
    EXPECT_TRUE(g_Calls.empty());
    EXPECT_EQ(Shown(), "Cheat \"Gone\" not valid here.");
}

TEST_F(Cheats, TheMenuListsEveryCheatAndRunsItWithCheatModeOff) {
    // The name Warp is lowered for the menu id warp. Opening the menu and running a frame builds
    // its entries.
    m_Cheats->AddCheat("Warp", "Warp", &NoteCheat, 's', nullptr, 2);
    m_Cheats->AddCheat("Level", "level", &NoteCheat, '7', nullptr, -1);
    m_Menu->SetChecked(true);
    Frame();
    EXPECT_EQ(IdsUnder("CHEATMAN"), (std::vector<std::string>{"CHEATMODE", "assert", "crash", "warp", "level"}));
    struct Row {
        const char* id;
        const char* label;
        const char* key;
    };
    // Warp and Level show their parameters as [S] and [7] and their extra counts as [2] and [*],
    // with -1 shown as *. The built-in entries have the shortcuts ~ and #.
    const Row rows[] = {{"CHEATMAN", "[C] Cheats >", "c"},        {"CHEATMODE", "[C] Toggle Cheat Mode", "c"},
                        {"assert", "Assert", "~"},                {"crash", "Crash", "#"},
                        {"warp", "[S] Warp [2]", "s"},            {"level", "[7] Level [*]", "7"}};
    for (const Row& row : rows) {
        const KX2::DebugMenuItem* item = m_Menu->FindItem(row.id);
        ASSERT_NE(item, nullptr) << row.id;
        EXPECT_EQ(item->GetLabel(), row.label);
        EXPECT_EQ(item->GetShortcut().GetText(), row.key) << row.id;
    }
    EXPECT_EQ(m_Menu->FindItem("CHEATMAN")->GetPriority(), -100);
    EXPECT_TRUE(m_Cheats->GetPlaySound()) << "from the command";

    {
        KX2Test::ExpectReports reports;
        KX2::DebugMenuItem* assertItem = m_Menu->FindItem("assert");
        // Choosing an entry runs its cheat as if it were typed: the report, the message and the
        // closed menu follow.
        assertItem->ExecuteIfBound(assertItem);
        EXPECT_EQ(reports.CountOf("ERROR_DETECTED"), 1u);
    }
    EXPECT_EQ(Shown(), "Cheat \"Assert\" activated with \"assert\" as extra parameter.");
    EXPECT_FALSE(m_Menu->IsChecked()) << "a chosen cheat closes the menu";

    m_Menu->SetChecked(true);
    KX2::DebugMenuItem* warp = m_Menu->FindItem("warp");
    // A cheat that needs extras moves to state 2 and prompts instead of running.
    warp->ExecuteIfBound(warp);
    EXPECT_EQ(m_Cheats->GetCheatState(), 2);
    EXPECT_EQ(Shown(), "Type the 2 extra characters: ");
    EXPECT_FALSE(m_Menu->IsChecked());

    m_Menu->SetChecked(true);
    KX2::DebugMenuItem* mode = m_Menu->FindItem("CHEATMODE");
    // Cheat mode was left at state 2 by Warp, so the toggle turns it off.
    mode->ExecuteIfBound(mode);
    EXPECT_EQ(Shown(), "Cheat mode OFF.");
    EXPECT_FALSE(m_Menu->IsChecked());

    // A cheat registered again replaces its entry instead of leaving one
    // whose cheat has gone.
    {
        KX2Test::ExpectReports reports;
        // Registering warp again without extras reports twice, as the same name and as containing.
        // Its entry moves to the end, and running it passes the name itself as the typed text.
        m_Cheats->AddCheat("Warp", "warp", &NoteCheat, 's', nullptr, 0);
        EXPECT_EQ(reports.Count(), 2u);
    }
    EXPECT_EQ(IdsUnder("CHEATMAN"), (std::vector<std::string>{"CHEATMODE", "assert", "crash", "level", "warp"}));
    warp = m_Menu->FindItem("warp");
    warp->ExecuteIfBound(warp);
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0].typed, "warp");
}

TEST_F(Cheats, TheMenusKeysReachTheCheats) {
    // Characters go to the menu's OnCharacter and F7 to its OnKeyDown, following the menu's own
    // key path.
    const auto character = [this](uint32_t c) { m_Menu->OnCharacter(KX2::KeyboardMessageData(c, 0)); };
    m_Menu->OnKeyDown(KX2::KeyboardMessageData(0, KX2::Platform::KEY_F7));
    character('c');
    EXPECT_TRUE(m_Menu->FindItem("CHEATMAN")->IsChecked());
    // The sub-menu's own "c" is its first entry, the switch of cheat mode.
    character('c');
    EXPECT_EQ(m_Cheats->GetCheatState(), 1);
    EXPECT_FALSE(m_Menu->IsChecked());
    m_Menu->OnKeyDown(KX2::KeyboardMessageData(0, KX2::Platform::KEY_F7));
    character('c');
    KX2Test::ExpectReports reports;
    // The ~ shortcut in the reopened sub-menu runs Assert, and that ends the cheat mode turned on
    // above.
    character('~');
    EXPECT_EQ(reports.CountOf("ERROR_DETECTED"), 1u);
    EXPECT_EQ(m_Cheats->GetCheatState(), 0);
}

TEST_F(Cheats, CrashEndsTheProgramThroughTheAbortPathWithTheLogFlushed) {
    // The fast style forks without running the test again, so the child keeps this fixture's
    // started application.
    testing::FLAGS_gtest_death_test_style = "fast";
    const std::string key = m_App->GetBetaRegistryKey();
    const std::string logFile = KX2::Log::GetGlobal()->GetFileName();
    KX2::DebugMenuItem* crash = m_Menu->FindItem("crash");
    ASSERT_NE(crash, nullptr);
    // The child must die by SIGABRT with the message on stderr. The parent then finds the crashed
    // flag under the beta key and the message in the log file, so the log was written before the
    // abort.
    EXPECT_EXIT(crash->ExecuteIfBound(crash), testing::KilledBySignal(SIGABRT), "Aborting: Crash via Cheats");
    EXPECT_EQ(KX2::ReadRegistryInt(key + "\\crashed", kxreg::HKEY_CURRENT_USER), 1u);
    EXPECT_NE(KX2Test::TempHome::ReadFile(logFile).find("Crash via Cheats"), std::string::npos);
}

TEST_F(Cheats, WithoutAnInputHandlerItIsReportedAndTheMenuStillRunsCheats) {
    KX2Test::ExpectReports reports;
    // A null input handler is reported by the constructor, in a report that names inputHandler.
    CheatManager cheats(boost::shared_ptr<KX2::InputHandler>(), m_App->GetSceneManager());
    EXPECT_EQ(reports.CountOf("inputHandler"), 1u);
    cheats.AddCheat("Zap", "zap", &NoteCheat, 'z');
    // OnCheatItem runs the cheat directly with a null item, without any key input.
    CheatManager::OnCheatItem(cheats.FindCheat("zap").get(), nullptr);
    ASSERT_EQ(g_Calls.size(), 1u);
    EXPECT_EQ(g_Calls[0].place, m_Scenes->FindScene("SCENE_A")) << "an unbound cheat runs in the current scene";
}
