/*
 * Tests the debug menu of an application whose managers each add their own entries. SetUp writes a
 * resource list with one on-demand section, copies the engine's GameNode and Sprite scripts,
 * writes a Debug.lua that counts its own runs, then starts and connects the listed commands with a
 * frame-by-frame task manager. Tests pick entries through Choose, which runs an entry's bound
 * handler as a click would. They then check the menu's message, the entry's handled flag, whether
 * the menu is still checked, and the text caught by the platform's debug-text hook. Frame runs one
 * time update and one task update, which drives layout, rendering and the clearing of debug text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Platform.h"
#include "engine/framework/Application.h"
#include "engine/framework/DebugMenu.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/TaskManager.h"
#include "engine/framework/TaskManagerFrameByFrame.h"
#include "engine/framework/TaskRender.h"
#include "engine/framework/TaskTickUpdate.h"
#include "engine/graphics/Graphics.h"
#include "engine/io/ResourceManager.h"
#include "engine/io/ResourceSection.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"
#include "engine/sprite/ComponentMover.h"
#include "tests/framework/ApplicationFixture.h"
#include "tests/support/RecordingRenderer.h"

namespace {

using KX2::DebugMenuItem;
typedef std::vector<std::string> Names;

// Collects everything sent to the platform's debug-text hook; SetUp clears it, and each case of
// EachEntryReachesItsHandler clears it again before choosing an entry.
std::string g_DebugOutput;

void NoteDebugOutput(const std::string& text) { g_DebugOutput += text; }

// Something to draw, so that there is a frame to present.
class SquareNode : public KX2::GameNode {
public:
    void Render(KX2::Graphics& graphics) override {
        graphics.ResetSettings();
        // A 10 by 10 fill at the origin gives the renderer something to present, which the
        // debug-text tests need.
        graphics.FillRect(KX2::RectF(0, 0, 10, 10));
        graphics.SetSettingsDirty(true);
    }
};

// Makes a recording renderer for the command "renderer".
class MenuApp : public KX2Test::FolderApplication {
public:
    using FolderApplication::FolderApplication;
    // Ignores the flag and builds an 800 by 600 RecordingRenderer, keeping it in m_Recording.
    // Tests read V-sync and render-stats state through it and set m_EndSceneResult to make a frame
    // go unpresented.
    boost::shared_ptr<KX2::Renderer> CreateRenderer(bool) override {
        m_Recording.reset(new KX2Test::RecordingRenderer(m_ImageManager, m_GameWindow, 800, 600));
        return m_Recording;
    }
    boost::shared_ptr<KX2Test::RecordingRenderer> m_Recording;
};

// Every manager that adds to the menu, connected.
class ApplicationDebugMenu : public KX2Test::ApplicationFixture<MenuApp> {
protected:
    void SetUp() override {
        ApplicationFixture::SetUp();
        KX2::Platform::SetDebugTextHook(&NoteDebugOutput);
        g_DebugOutput.clear();
        // The one on-demand section "level" holding sound "a" is what LOGLOADED is expected to
        // name, and the section RELOADRES must replace with a new object.
        Write("resources.xml",
              "<root><Vector id=\"Sections\"><Section name=\"level\" ondemand=\"true\">"
              "<Sound id=\"a\" file=\"a.wav\"/></Section></Vector></root>");
        // Entries are sprites, whose class the engine's scripts make.
        for (const char* script : {"engine/GameNode.lua", "engine/Sprite.lua"}) {
            std::filesystem::copy_file(std::string(KX2_SOURCE_DIR) + "/data/" + script, m_Data + "/" + script);
        }
        Write("engine/config.lua", "");
        std::filesystem::create_directories(m_Data + "/script");
        // Each run adds one to a global that starts as nil, so a value of 1 proves RUNDEBUGLUA ran
        // the script exactly once.
        Write("script/Debug.lua", "debugLuaRan = (debugLuaRan or 0) + 1\n");
        // frame_by_frame makes the task manager a TaskManagerFrameByFrame, which the SPEEDUP and
        // LIMITFPS checks cast to.
        StartUp("<C name=\"lua\"/><C name=\"gametree\"/><C name=\"animtree\"/><C name=\"inputhandler\"/>"
                "<C name=\"taskmanager\" frame_by_frame=\"true\"/><C name=\"debugmenu\"/>"
                "<C name=\"imagemanager\"/><C name=\"renderer\"/>"
                "<C name=\"resourcemanager\"><Vector id=\"files\"><F file=\"resources.xml\"/></Vector></C>"
                "<C name=\"componentmover\"/>");
        // Connect runs after start-up, and only then is the menu fetched; SetUp stops the test if
        // there is none.
        m_App->Connect();
        m_Menu = m_App->GetDebugMenu();
        ASSERT_TRUE(m_Menu);
    }
    void TearDown() override {
        // The debug-polygon switches are the process's.
        if (m_App->GetTaskRender()) m_App->GetTaskRender()->RunDebugCommand("HIDEPOLYS");
        // Unhooks the capture so later code no longer writes into this file's buffer.
        KX2::Platform::SetDebugTextHook(nullptr);
        ApplicationFixture::TearDown();
    }
    void Frame() {
        m_App->GetTaskManager()->UpdateTime();
        m_App->GetTaskManager()->UpdateTasks();
    }
    // Chooses the entry as a click does; false when there is none.
    bool Choose(const std::string& id) {
        DebugMenuItem* item = m_Menu->FindItem(id);
        if (item == nullptr) return false;
        // The entry is passed to its own handler, as a click would pass it.
        item->ExecuteIfBound(item);
        return true;
    }
    // Names only the direct children, in their menu order, without descending into submenus.
    static Names IdsOf(const DebugMenuItem& parent) {
        Names ids;
        for (const auto& item : parent.GetItems()) ids.push_back(item->GetName());
        return ids;
    }

    KX2::DebugMenu* m_Menu = nullptr;
};

TEST_F(ApplicationDebugMenu, EveryManagerAddsItsSubmenuInPriorityOrder) {
    // Checking the menu and running one frame is what lays it out; the top-level order runs from
    // KXR to VERSION.
    m_Menu->SetChecked(true);
    Frame();
    ASSERT_TRUE(m_Menu->IsLaidOut());
    EXPECT_EQ(IdsOf(*m_Menu), (Names{"KXR", "RENDER", "TASK", "GAME", "LUA", "VERSION"}));
    EXPECT_EQ(IdsOf(*m_Menu->FindItem("KXR")),
              (Names{"REFRESH", "LOGVISIBLE", "LOGANIMTREE", "LOGLOADED", "DEBUGTEXT", "RELOADRES",
                     "COMPONENTMOVER", "BREAKONCURNODE"}));
    const Names render = IdsOf(*m_Menu->FindItem("RENDER"));
    // RENDER has 20 entries, but only the first four and the last three are pinned by name.
    ASSERT_EQ(render.size(), 20u);
    EXPECT_EQ(Names(render.begin(), render.begin() + 4), (Names{"SCREENSHOT", "MOVIE", "WALLPAPER", "VSYNC"}));
    EXPECT_EQ(Names(render.end() - 3, render.end()), (Names{"DEBUGPOLYS", "CLIPPOLYS", "HIDEPOLYS"}));
    EXPECT_EQ(IdsOf(*m_Menu->FindItem("TASK")).size(), 9u);
    EXPECT_EQ(IdsOf(*m_Menu->FindItem("LUA")), (Names{"RUNDEBUGLUA", "RELOADSCRIPTS", "GC", "LOGFUNCTIONCALLS"}));
    EXPECT_TRUE(m_Menu->FindItem("GAME")->GetItems().empty());
    // The VERSION label ends right after the colon in this setup.
    EXPECT_EQ(m_Menu->FindItem("VERSION")->GetLabel(), "Version: ");
}

TEST_F(ApplicationDebugMenu, EachEntryReachesItsHandler) {
    const boost::shared_ptr<KX2::ResourceSection> level = m_App->GetResourceManager()->GetSection("level");
    struct Case {
        const char* id;
        const char* message;  // null: the message box is left as it was
        bool handled;
        const char* output;
    };
    // A handled entry is expected to uncheck the menu and an unhandled one (SPEEDUP, NEXTFRAME,
    // GAME) to leave it checked. The output column is only a required prefix.
    const Case cases[] = {
        {"RELOADRES", "Reloaded all resources.", true, ""},
        {"LOGLOADED", nullptr, true, "Resources\nSection: \"level\"; Loaded Objects:\n"},
        {"LOGVISIBLE", nullptr, true, "Visible Sprites in GameTree\n"},
        {"LOGANIMTREE", nullptr, true, "Animation tree\n"},
        {"VSYNC", "V-Sync is Now: off", true, ""},
        {"RENDERSTATS", "Render statistics are now: on", true, ""},
        {"DEBUGPOLYS", "Draw Source Polygons = on", true, ""},
        {"HIDEPOLYS", "Disabled Drawing Debug Polygons", true, ""},
        {"SPEEDUP", "Speed is Now Multiplied by: 1.5", false, ""},
        {"LIMITFPS", "Unlimited FPS", true, ""},
        {"NEXTFRAME", nullptr, false, ""},
        {"RUNDEBUGLUA", nullptr, true, ""},
        {"LOGFUNCTIONCALLS", nullptr, true, ""},
        {"GC", nullptr, true, "Lua GC: before="},
        {"GAME", nullptr, false, ""},
        {"COMPONENTMOVER", "Component Mover is now: on", true, ""},
        {"BREAKONCURNODE", nullptr, true, ""},
    };
    for (const Case& c : cases) {
        // Each case restores the message, the checked state and the output buffer, so no case sees
        // what the one before it left behind.
        m_Menu->ShowMessage("before", 1000);
        m_Menu->SetChecked(true);
        g_DebugOutput.clear();
        ASSERT_TRUE(Choose(c.id)) << c.id;
        EXPECT_EQ(m_Menu->GetMessage(), c.message ? c.message : "before") << c.id;
        EXPECT_EQ(m_Menu->FindItem(c.id)->m_Handled, c.handled) << c.id;
        EXPECT_EQ(m_Menu->IsChecked(), !c.handled) << c.id;
        // Only a prefix is compared, so an empty expected output always matches: substr(0, 0) is
        // "" and equals "".
        EXPECT_EQ(g_DebugOutput.substr(0, std::string(c.output).size()), c.output) << c.id;
        if (c.id == std::string("LOGVISIBLE")) {
            // The visible-sprite log lists the DebugMenu node but none of the menu's own entries
            // such as "KXR".
            EXPECT_NE(g_DebugOutput.find("DebugMenu"), std::string::npos) << g_DebugOutput;
            EXPECT_EQ(g_DebugOutput.find("\"KXR\""), std::string::npos) << "the menu's own entries are left out";
        }
    }
    // The pointer fetched before the loop differs afterwards, which shows RELOADRES built the
    // section again.
    EXPECT_NE(m_App->GetResourceManager()->GetSection("level"), level) << "the lists were read again";
    EXPECT_FALSE(m_App->m_Recording->IsVSync());
    EXPECT_TRUE(m_App->m_Recording->IsShowRenderStats());
    auto* tasks = dynamic_cast<KX2::TaskManagerFrameByFrame*>(m_App->GetTaskManager().get());
    // The single SPEEDUP choice in the table leaves the multiplier at 1.5.
    EXPECT_DOUBLE_EQ(tasks->GetCurrentMultiplier(), 1.5);
    EXPECT_FALSE(tasks->IsLimitingFps());
    EXPECT_EQ(m_App->GetLuaState()->GetGlobal("debugLuaRan").ConvertToNumber(), 1.0);
    EXPECT_TRUE(m_App->GetLuaState()->GetLogCalls());
    EXPECT_TRUE(m_App->GetComponentMover()->IsSwitchedOn());
}

// Switches the mover and debug text on, selects the square with two tab presses, and sets it as
// the break node. It checks that both the render task and the tick-update task hold it, and that
// the node's name and position appear in the debug text.
TEST_F(ApplicationDebugMenu, TheComponentMoverBreaksOnItsSelectionAndNamesItInTheDebugText) {
    KX2::ComponentMover* mover = m_App->GetComponentMover();
    const int32_t kTab = 2;  // the engine's key code
    const KX2::SmartPtr<SquareNode> square(new SquareNode());
    square->SetName("square");
    square->SetPosition(3.0f, 4.0f);
    KX2::GameTree::LinkNodeUnderAtFront(m_App->GetGameTree(), square.get());
    Choose("COMPONENTMOVER");
    Choose("DEBUGTEXT");
    // Two presses are needed before the square becomes the mover's selection.
    mover->OnKeyDown(KX2::KeyboardMessageData(9, kTab));
    mover->OnKeyDown(KX2::KeyboardMessageData(9, kTab));
    ASSERT_EQ(mover->GetSelectedNode(), square.get());
    Choose("BREAKONCURNODE");
    EXPECT_EQ(m_App->GetTaskRender()->GetBreakNode(), square.get());
    EXPECT_TRUE(m_App->GetTaskTickUpdate()->HasBreakNode());
    // A frame that is not presented keeps its lines.
    m_App->m_Recording->m_EndSceneResult = false;
    Frame();
    const auto& lines = m_Menu->GetDebugText();
    // The line gives the node's name and its position to one decimal: position 3, 4 reads "square:
    // (3.0, 4.0)".
    EXPECT_NE(std::find(lines.begin(), lines.end(), "square: (3.0, 4.0)"), lines.end());
    // The mover never picks the menu's own entries.
    m_Menu->SetChecked(true);
    Frame();
    // Even after the menu is opened and laid out, its KXR entry cannot be selected by the mover.
    EXPECT_FALSE(KX2::ComponentMover::IsSelectable(m_Menu->FindItem("KXR")));
}

TEST_F(ApplicationDebugMenu, TheTaskManagersShortcutsWorkWithTheMenuClosed) {
    const KX2::KeyboardMessageData minus('-', 0);
    // With the menu closed, the '-' character still reaches the task manager's slow-down shortcut
    // and sets the multiplier to 0.8, while OnCharacter returns false.
    EXPECT_FALSE(m_Menu->OnCharacter(minus));
    EXPECT_EQ(m_Menu->GetMessage(), "Speed is Now Multiplied by: 0.8");
    // The minus key itself comes as a key press that carries the character
    // too; only the character counts, so one press slows down once.
    EXPECT_FALSE(m_Menu->OnKeyDown(KX2::KeyboardMessageData('-', KX2::Platform::KEY_MINUS)));
    EXPECT_EQ(m_Menu->GetMessage(), "Speed is Now Multiplied by: 0.8");
    // The backslash character pauses the game through the same shortcut path.
    m_Menu->OnCharacter(KX2::KeyboardMessageData('\\', 0));
    EXPECT_EQ(m_Menu->GetMessage(), "Game paused");
}

TEST_F(ApplicationDebugMenu, DebugTextLinesLastOneFrameUnlessItIsNotPresented) {
    const KX2::SmartPtr<SquareNode> square(new SquareNode());
    KX2::GameTree::LinkNodeUnderAtFront(m_App->GetGameTree(), square.get());
    // With render statistics on, two presented frames end with the debug text empty. One
    // unpresented frame then keeps the 13 statistics lines of the frame before it, the second of
    // which reports 0 vertices.
    Choose("RENDERSTATS");
    Frame();
    Frame();
    EXPECT_TRUE(m_Menu->GetDebugText().empty()) << "cleared after the frame was presented";
    m_App->m_Recording->m_EndSceneResult = false;
    Frame();
    // The statistics of the frame before, 13 lines.
    ASSERT_EQ(m_Menu->GetDebugText().size(), 13u);
    EXPECT_EQ(m_Menu->GetDebugText()[1], "Vertices: 0");
}

}  // namespace
