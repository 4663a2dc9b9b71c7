/*
 * Tests the debug menu by feeding it real messages through the application's MessageSender and
 * running one task-manager frame per message. MenuApp installs a minimal set of managers: a game
 * tree, a stub window whose height drives the layout, an input handler, and a timed task manager
 * whose clock reads m_Now. The fixture makes that app the Application instance, connects it, and
 * listens for MSG_DEBUG_MENU. Send dispatches a message and then runs a 16 ms frame, so each check
 * sees the menu after it has handled the input. NoteItem records handled entries in a global list
 * that TearDown clears.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/core/Platform.h"
#include "engine/framework/Application.h"
#include "engine/framework/DebugMenu.h"
#include "engine/framework/FrameClock.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/InputHandler.h"
#include "engine/framework/Message.h"
#include "engine/framework/MessageSender.h"
#include "engine/framework/TaskManager.h"
#include "engine/framework/iInputListener.h"
#include "engine/framework/iMessageListener.h"
#include "tests/support/StubWindow.h"

namespace KX2 {
namespace {

// Entry names in the order the tests expect them.
typedef std::vector<std::string> Names;

// The managers the menu works with: a tree, a window of a chosen height,
// input and a task manager on a clock that moves only when told.
class MenuApp : public Application {
public:
    MenuApp() : Application("test.xml") {}
    // Replaces the managers with test versions; the window height set here decides how many rows
    // fit in a column.
    void Build(int32_t windowHeight) {
        m_GameTree = SmartPtr<GameTree>(new GameTree());
        m_GameWindow = boost::make_shared<KX2Test::StubWindow>(m_MessageSender, 800, windowHeight);
        m_InputHandler.reset(new InputHandler(m_GameWindow, SmartPtr<GameNode>(m_GameTree.get())));
        // The clock returns m_Now and its sleep does nothing, so time moves only when Frame
        // advances m_Now.
        FrameClock clock;
        clock.m_Now = [this] { return m_Now; };
        clock.m_Sleep = [](int64_t) {};
        m_TaskManager.reset(new TaskManagerTimed(clock));
        m_DebugMenu = SmartPtr<DebugMenu>(new DebugMenu());
    }
    // Milliseconds; starts at 1000 and grows only through Frame.
    int64_t m_Now = 1000;
};

// Notes every chosen entry that reaches the listeners.
class ChoiceListener : public iMessageListener {
public:
    // Ignores other message ids, and records a null entry when a menu message carries no data.
    void OnMessage(const Message& message) override {
        if (message.m_Id != MSG_DEBUG_MENU) return;
        const boost::shared_ptr<DebugMenuMessageData> data = message.GetData<DebugMenuMessageData>();
        m_Items.push_back(data ? data->m_Item : nullptr);
    }
    std::vector<DebugMenuItem*> m_Items;
};

// A node under the menu that notes the characters that reach it.
class KeyNode : public GameNode, public iInputListener {
public:
    bool IsInputListener() const override { return true; }
    // Appends every character it is handed, so the tests can see which keys the menu let through
    // to the tree.
    bool OnCharacter(const KeyboardMessageData& data) override {
        m_Characters += data.m_KeyStroke.GetText();
        return false;
    }
    std::string m_Characters;
};

// Global because the entry handler is a plain function pointer with no object to write to.
Names g_Handled;

// The second argument is the chosen entry. Returning 0 leaves the menu open, as the digit test
// shows.
int NoteItem(BaseObject*, BaseObject* item) {
    g_Handled.push_back(dynamic_cast<DebugMenuItem*>(item)->GetName());
    return 0;
}

class DebugMenuTest : public ::testing::Test {
protected:
    void SetUp() override { MakeApp(600); }
    // Clears the instance and the global list, which would otherwise carry over into the next
    // test.
    void TearDown() override {
        Application::SetInstance({});
        g_Handled.clear();
    }
    // The app becomes the instance before Build and Connect run, and the choice listener is added
    // only once the menu exists.
    void MakeApp(int32_t windowHeight) {
        m_App = boost::make_shared<MenuApp>();
        Application::SetInstance(m_App);
        m_App->Build(windowHeight);
        m_App->Connect();
        m_Menu = m_App->GetDebugMenu();
        m_App->GetMessageSender()->AddMessageListener(m_Choices);
    }

    // One frame of the given length: input, then the tick.
    void Frame(int64_t ms = 16) {
        // The clock moves first, so UpdateTime measures the full ms before the tasks run.
        m_App->m_Now += ms;
        m_App->GetTaskManager()->UpdateTime();
        m_App->GetTaskManager()->UpdateTasks();
    }
    void KeyDown(int32_t keyCode, uint32_t character = 0) {
        // KeyboardMessageData takes the character first and the key code second.
        Send(Message(MSG_KEY_DOWN, boost::make_shared<KeyboardMessageData>(character, keyCode)));
    }
    void Type(const std::string& characters) {
        // One message and one frame per character, so each keystroke is handled before the next
        // arrives.
        for (char c : characters) {
            Send(Message(MSG_CHARACTER, boost::make_shared<KeyboardMessageData>(static_cast<uint32_t>(c), 0)));
        }
    }
    void Send(const Message& message) {
        m_App->GetMessageSender()->SendMessage(message);
        Frame();
    }
    // A sub-menu under the root with entries "E0", "E1", ... that note
    // their choice.
    DebugMenuItem* AddSubmenu(const std::string& id, uint32_t key, int count) {
        // The sub-menu gets priority 100 and its letter key. Its entries all share -1, so they
        // keep the order they were added in.
        DebugMenuItem* sub = m_Menu->AddNewItem(m_Menu, id, "[" + id + "] >", nullptr, nullptr, 100, KeyStroke(key));
        for (int i = 0; i < count; ++i) {
            const std::string name = "E" + std::to_string(i);
            m_Menu->AddNewItem(sub, name, name, nullptr, &NoteItem, -1, KeyStroke());
        }
        return sub;
    }

    boost::shared_ptr<MenuApp> m_App;
    DebugMenu* m_Menu = nullptr;
    boost::shared_ptr<ChoiceListener> m_Choices = boost::make_shared<ChoiceListener>();
};

TEST_F(DebugMenuTest, F7OpensTheMenuNamingTheRootAndClosesIt) {
    KeyDown(Platform::KEY_F7);
    EXPECT_TRUE(m_Menu->IsChecked());
    EXPECT_TRUE(m_Menu->GetSubmenuNode()->IsVisible());
    // Opening announces one choice, the root itself. Closing announces none, so the count stays at
    // 1.
    ASSERT_EQ(m_Choices->m_Items.size(), 1u);
    EXPECT_EQ(m_Choices->m_Items[0], m_Menu);
    EXPECT_EQ(m_Menu->GetName(), "");
    EXPECT_TRUE(m_Menu->IsLaidOut());
    KeyDown(Platform::KEY_F7);
    EXPECT_FALSE(m_Menu->IsChecked());
    EXPECT_FALSE(m_Menu->GetSubmenuNode()->IsVisible());
    EXPECT_EQ(m_Choices->m_Items.size(), 1u);
}

TEST_F(DebugMenuTest, LettersOpenSubmenusAndDigitsChooseRows) {
    AddSubmenu("SUB", 's', 11);
    KeyDown(Platform::KEY_F7);
    Type("s");
    DebugMenuItem* sub = m_Menu->FindItem("SUB");
    ASSERT_TRUE(sub->IsChecked());
    // With eleven entries, digit n chooses row n-1, "0" chooses row 9 and ";" row 10: "9", "0",
    // ";", "1" give E8, E9, E10, E0.
    Type("90;1");
    EXPECT_EQ(g_Handled, (Names{"E8", "E9", "E10", "E0"}));
    EXPECT_TRUE(m_Menu->IsChecked()) << "no handler asked to close";
    // The open sub-menu has the letters: "f" is no entry of it.
    Type("f");
    EXPECT_TRUE(sub->IsChecked());
    // Back at the top, "f" opens the foundation, "p" chooses its "[P]
    // Refresh Properties", which closes the whole menu.
    KeyDown(Platform::KEY_LEFT);
    // "f" reaches the root again only after Left has closed the sub-menu.
    Type("fp");
    EXPECT_FALSE(sub->IsChecked());
    EXPECT_FALSE(m_Menu->IsChecked());
    ASSERT_FALSE(m_Choices->m_Items.empty());
    EXPECT_EQ(m_Choices->m_Items.back()->GetName(), "REFRESH");
}

TEST_F(DebugMenuTest, LeftClosesOneLevelAtATime) {
    AddSubmenu("SUB", 's', 2);
    KeyDown(Platform::KEY_F7);
    Type("s");
    KeyDown(Platform::KEY_LEFT);
    EXPECT_FALSE(m_Menu->FindItem("SUB")->IsChecked());
    EXPECT_TRUE(m_Menu->IsChecked());
    // Backspace closes one level like Left; with only the root open, that closes the menu.
    KeyDown(Platform::KEY_BACKSPACE);
    EXPECT_FALSE(m_Menu->IsChecked());
    // Escape closes everything at once.
    KeyDown(Platform::KEY_F7);
    Type("s");
    KeyDown(Platform::KEY_ESCAPE);
    EXPECT_FALSE(m_Menu->IsChecked());
    EXPECT_FALSE(m_Menu->FindItem("SUB")->IsChecked());
}

TEST_F(DebugMenuTest, FifteenEntriesInTwoHundredSeventyPixelsTakeTwoColumns) {
    // The root's entries start 2 pixels down, and a sub-menu 2 below its
    // entry: 274 leaves the first sub-menu 270 pixels.
    Application::SetInstance({});
    // The first window is dropped and a shorter one built for this layout.
    MakeApp(274);
    DebugMenuItem* sub = AddSubmenu("SUB", 's', 15);
    KeyDown(Platform::KEY_F7);
    // 2 pixels for the root's entries plus 2 below the entry puts the sub-menu at 4.
    ASSERT_EQ(sub->GetSubmenuNode()->GetGlobalY(), 4.0f);
    for (int row = 0; row < 15; ++row) {
        const DebugMenuItem* item = sub->GetItems()[row].get();
        EXPECT_EQ(item->GetRow(), row);
        // Rows are 27 pixels high, so ten fill 270. The eleventh starts a second column at 101,
        // the 100-pixel entry width plus one.
        EXPECT_EQ(item->GetX(), row < 10 ? 0.0f : 101.0f) << row;
        EXPECT_EQ(item->GetY(), 27.0f * static_cast<float>(row < 10 ? row : row - 10)) << row;
    }
    // Row 14 is the fifth row of the second column: 27 * 4 = 108.
    EXPECT_EQ(sub->GetItems()[14]->GetY(), 108.0f);
}

TEST_F(DebugMenuTest, EqualPrioritiesKeepTheirOrder) {
    DebugMenuItem* sub = m_Menu->AddNewItem(m_Menu, "SUB", "SUB", nullptr, nullptr, 0, KeyStroke('s'));
    const struct {
        const char* id;
        int32_t priority;
    } entries[] = {{"a", 0}, {"b", 5}, {"c", 0}, {"d", 5}, {"e", -1}, {"f", 0}};
    for (const auto& entry : entries) m_Menu->AddNewItem(sub, entry.id, entry.id, nullptr, nullptr, entry.priority, KeyStroke());
    KeyDown(Platform::KEY_F7);
    Names order;
    for (const auto& item : sub->GetItems()) order.push_back(item->GetName());
    // Higher priority comes first (5, then 0, then -1), and equal priorities keep the order they
    // were added in.
    EXPECT_EQ(order, (Names{"b", "d", "a", "c", "f", "e"}));
    // The layout puts the children in the same order.
    Names nodes;
    for (GameNode* node = sub->GetSubmenuNode()->GetFirstChild(); node; node = node->GetSibling()) {
        nodes.push_back(node->GetName());
    }
    // Checks the layout against the node children, not just the item list.
    EXPECT_EQ(nodes, order);
}

TEST_F(DebugMenuTest, AChosenEntryBlinksUntilItsMenuCloses) {
    AddSubmenu("SUB", 's', 1);
    KeyDown(Platform::KEY_F7);
    Type("s");
    DebugMenuItem* entry = m_Menu->FindItem("E0");
    const Color cyan(1.0f, 0.8f, 1.0f, 1.0f);
    const Color white(1.0f, 1.0f, 1.0f, 1.0f);
    const Color yellow(1.0f, 1.0f, 1.0f, 0.5f);
    EXPECT_EQ(entry->GetFillColor(), cyan);
    Type("1");
    // Choosing took one frame of 16 ms: 316 / 75 is even.
    EXPECT_EQ(entry->GetFillColor(), white);
    Frame(75);
    EXPECT_EQ(entry->GetFillColor(), yellow);
    Frame(75);
    EXPECT_EQ(entry->GetFillColor(), white);
    KeyDown(Platform::KEY_LEFT);
    // Closing its menu zeroes the blink time and restores the idle fill.
    EXPECT_EQ(entry->GetBlinkTime(), 0);
    EXPECT_EQ(entry->GetFillColor(), cyan);
}

TEST_F(DebugMenuTest, DebugTextTogglesWithAMessageAndClosesTheMenu) {
    KeyDown(Platform::KEY_F7);
    // "f" opens the foundation sub-menu and "t" toggles debug text there, closing the menu.
    Type("ft");
    EXPECT_TRUE(m_Menu->IsShowingDebugText());
    EXPECT_EQ(m_Menu->GetMessage(), "Debug Text is Now: on");
    EXPECT_FALSE(m_Menu->IsChecked());
    Frame(1984 - 16);
    EXPECT_EQ(m_Menu->GetMessage(), "Debug Text is Now: on");
    // The 't' frame, the 1968 ms frame and this one add up to the message's 2000 ms, so it clears
    // only now.
    Frame(16);
    EXPECT_EQ(m_Menu->GetMessage(), "") << "2000 ms have passed";
    KeyDown(Platform::KEY_F7);
    Type("ft");
    EXPECT_FALSE(m_Menu->IsShowingDebugText());
    EXPECT_EQ(m_Menu->GetMessage(), "Debug Text is Now: off");
}

TEST_F(DebugMenuTest, GlobalShortcutsWorkWhileClosedAndPassTheKeyOn) {
    const SmartPtr<KeyNode> node(new KeyNode());
    GameTree::LinkNodeUnderAtFront(m_App->GetGameTree(), node.get());
    DebugMenuItem* sub = AddSubmenu("SUB", 's', 1);
    // A shortcut goes straight to an entry and works even while the menu is closed.
    m_Menu->AddShortcut(KeyStroke('-'), m_Menu->FindItem("E0"));
    Type("-");
    EXPECT_EQ(g_Handled, (Names{"E0"}));
    // The shortcut does not swallow the key: the node under the menu still receives it.
    EXPECT_EQ(node->m_Characters, "-");
    // While open, the menu takes the characters of its entries only.
    KeyDown(Platform::KEY_F7);
    Type("-s");
    EXPECT_EQ(g_Handled, (Names{"E0"}));
    EXPECT_TRUE(sub->IsChecked());
    // "-" matches no entry of the open root, so it passes to the node, while "s" opens the
    // sub-menu and is kept.
    EXPECT_EQ(node->m_Characters, "--");
    // Escape is the game's while the menu is closed.
    KeyDown(Platform::KEY_ESCAPE);
    // With the menu closed, OnKeyDown returns false for Escape and leaves the key to the game.
    EXPECT_FALSE(m_Menu->OnKeyDown(KeyboardMessageData(27, Platform::KEY_ESCAPE)));
}

TEST_F(DebugMenuTest, RemovedEntriesAreNotChosenThroughTheirShortcut) {
    AddSubmenu("SUB", 's', 2);
    m_Menu->AddShortcut(KeyStroke('-'), m_Menu->FindItem("E1"));
    // RemoveItem reports success only the first time; the entry cannot be found afterwards.
    EXPECT_TRUE(m_Menu->RemoveItem("E1"));
    EXPECT_FALSE(m_Menu->RemoveItem("E1"));
    EXPECT_EQ(m_Menu->FindItem("E1"), nullptr);
    // The entry is freed only when a frame runs, so the shortcut is tried after that.
    Frame();  // the purge frees it
    Type("-");
    EXPECT_TRUE(g_Handled.empty());
}

TEST_F(DebugMenuTest, ClicksOpenSubmenusAndChooseEntriesAndHoverLightsThem) {
    DebugMenuItem* sub = AddSubmenu("SUB", 's', 2);
    KeyDown(Platform::KEY_F7);
    const auto centre = [](DebugMenuItem* item) {
        // Offsets of half the 100-pixel width and about half the 27-pixel row height aim at the
        // inside of the entry.
        return std::make_pair(item->GetGlobalX() + 50.0f, item->GetGlobalY() + 13.0f);
    };
    const auto mouse = [this](int32_t id, std::pair<float, float> at, int32_t buttons) {
        Send(Message(id, boost::make_shared<MouseMessageData>(at.first, at.second, buttons)));
    };
    const auto click = [&](DebugMenuItem* item) {
        // A click is a left-button down followed by an up at the same point.
        mouse(MSG_LBUTTON_DOWN, centre(item), MouseMessageData::kLeftButton);
        mouse(MSG_LBUTTON_UP, centre(item), 0);
    };
    const Color idle = sub->GetFillColor();
    mouse(MSG_MOUSE_MOVE, centre(sub), 0);
    // Hovering changes the fill to white.
    EXPECT_EQ(sub->GetFillColor(), Color(1.0f, 1.0f, 1.0f, 1.0f)) << "hovered";
    EXPECT_NE(idle, sub->GetFillColor());
    click(sub);
    ASSERT_TRUE(sub->IsChecked());
    DebugMenuItem* second = m_Menu->FindItem("E1");
    click(second);
    EXPECT_EQ(g_Handled, (Names{"E1"}));
    EXPECT_EQ(m_Choices->m_Items.back(), second);
    EXPECT_FALSE(second->IsChecked()) << "an entry without entries is never checked";
    // A click beside the open menu is kept from the game while it is open.
    EXPECT_TRUE(m_Menu->OnMouseLeftDown(MouseMessageData(700.0f, 500.0f, MouseMessageData::kLeftButton)));
    KeyDown(Platform::KEY_ESCAPE);
    EXPECT_FALSE(m_Menu->OnMouseLeftDown(MouseMessageData(700.0f, 500.0f, MouseMessageData::kLeftButton)));
}

}  // namespace
}  // namespace KX2
