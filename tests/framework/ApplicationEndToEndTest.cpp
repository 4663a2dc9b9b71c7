/*
 * Runs the application's own start-up, main loop and shut-down against a data folder that SetUp
 * writes: a manifest of commands, game strings with a SPINNER blueprint, a resource list whose
 * startup section is preloaded, and a Lua config. EndToEndApp hooks three points.
 * RegisterFactories adds the "Slow" resource kind; BuildTree records finished slow loads, builds
 * and links the spinner, starts its Lua step, adds a frame-counting task and takes weak views of
 * the managers. SaveState reads Lua globals and the log file name before calling the base save.
 * The single test then checks start-up, frames, saved files and release, in that order.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <boost/make_shared.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/core/Log.h"
#include "engine/core/ObjectFactory.h"
#include "engine/framework/AnimTree.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameNode.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/InputHandler.h"
#include "engine/framework/TaskManager.h"
#include "engine/io/BasicProperties.h"
#include "engine/io/BetaMetrics.h"
#include "engine/io/DataManager.h"
#include "engine/io/FileSystem.h"
#include "engine/io/GameSettings.h"
#include "engine/io/HighScoreManager.h"
#include "engine/io/PlayerManager.h"
#include "engine/io/Registry.h"
#include "engine/io/ResourceManager.h"
#include "engine/io/ResourceObject.h"
#include "engine/math/Random.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaVar.h"
#include "tests/framework/ApplicationFixture.h"
#include "tests/support/RegistryText.h"
#include "tests/support/ReportCapture.h"
#include "tests/support/TempHome.h"

namespace {

// Takes a moment on the loader thread, so that a start-up that did not wait
// for its preloaded section would show.
class SlowResource : public KX2::ResourceObject {
public:
    // Atomic because Load runs on the loader thread while BuildTree reads the count on the main
    // thread; SetUp resets it, since a static outlives each test.
    static inline std::atomic<int> s_Loads{0};

    void Load(KX2::ResourceManager&) override {
        // 40 ms per load across three resources, so a start-up that went on without waiting would
        // see fewer than 3 loads.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        ++s_Loads;
        // The count is raised before the object reports itself loaded, so a waited-for section
        // always shows the full count.
        MarkLoaded();
    }
    boost::shared_ptr<KX2::BaseObject> GetObject() override { return shared_from_this(); }
};

// What the run looked like from inside: read after the loop, before the
// state is saved and everything is released.
struct Observed {
    int loadedBeforeTheTree = 0;
    double scriptFrames = 0;
    double scriptElapsed = 0;
    float spinnerX = 0;
    std::string title;
    bool settingsInLua = false;
    bool allManagers = false;
    std::string logFile;
};

// The engine's own start-up, loop and shut-down; only the data folder, one
// resource kind and the game's node are the test's.
class EndToEndApp : public KX2Test::FolderApplication {
public:
    using FolderApplication::FolderApplication;

    void RegisterFactories() override {
        Application::RegisterFactories();
        // After the base registrations, "Slow" elements in the resource list are built by this
        // factory.
        m_ObjectFactory->SetSharedFactory("Slow", boost::make_shared<KX2::ResourceFactory<SlowResource>>());
    }
    void BuildTree() override {
        // Read first in BuildTree, before any node exists; the test expects all 3 preloaded loads
        // to be done.
        m_Observed.loadedBeforeTheTree = SlowResource::s_Loads;
        KX2::SmartPtr<KX2::GameNode> spinner = m_DataManager->CreateFromBlueprint("SPINNER");
        ASSERT_TRUE(spinner.get());
        KX2::GameTree::LinkNodeUnder(m_GameTree.get(), spinner.get());
        // Binding the node to the Lua global "spinner" lets kxr.spin and the later "spinner:x()"
        // in SaveState reach it.
        m_LuaState->GetGlobal("spinner") = spinner->GetLuaObject();
        m_LuaState->RunString("kxr.spin(spinner)");
        m_TaskManager->AddTask(m_Frames);
        // Taken at the end of BuildTree, when every manager the manifest names should exist.
        Remember();
    }
    void SaveState() override {
        // These reads come before Application::SaveState, while the Lua state and the log are
        // still there to ask.
        m_Observed.scriptFrames = static_cast<double>(m_LuaState->RunString("return frames"));
        m_Observed.scriptElapsed = static_cast<double>(m_LuaState->RunString("return elapsed"));
        // The Lua number goes through double before being narrowed to float.
        m_Observed.spinnerX = static_cast<float>(static_cast<double>(m_LuaState->RunString("return spinner:x()")));
        m_Observed.title = static_cast<std::string>(m_LuaState->RunString("return kxr.getString('GAME_TITLE')"));
        m_Observed.settingsInLua = m_LuaState->RunString("return type(kxr.settings) == 'table'").ConvertToBool();
        m_Observed.logFile = KX2::Log::GetGlobal()->GetFileName();
        Application::SaveState();
    }
    // Weak views of the managers, to see that the shut-down really frees them.
    void Remember() {
        m_Lua = m_LuaState;
        m_Resources = m_ResourceManager;
        m_Settings = m_GameSettings;
        m_Tasks = m_TaskManager;
        m_Data = m_DataManager;
        m_Anim = m_AnimTree;
        // Also counts the Random instance and the global log, which the manifest's random and log
        // commands make.
        m_Observed.allManagers = m_BasicProperties && m_DataManager && m_LuaState && m_GameTree && m_AnimTree &&
                             m_InputHandler && m_TaskManager && m_ResourceManager && m_GameSettings &&
                             m_HighScoreManager && m_PlayerManager && m_BetaMetrics && KX2::Random::s_Instance &&
                             KX2::Log::GetGlobal();
    }

    Observed m_Observed;
    // The test expects this task's count to be 5 once Run returns, matching the Lua step's frame
    // total.
    boost::shared_ptr<KX2Test::CountFrames> m_Frames{new KX2Test::CountFrames(5)};
    boost::weak_ptr<KX2::LuaState> m_Lua;
    boost::weak_ptr<KX2::ResourceManager> m_Resources;
    boost::weak_ptr<KX2::GameSettings> m_Settings;
    boost::weak_ptr<KX2::TaskManager> m_Tasks;
    boost::weak_ptr<KX2::DataManager> m_Data;
    boost::weak_ptr<KX2::AnimTree> m_Anim;
};

// The gameid EndToEnd names the registry root and appears in the log; logging goes to a file, and
// the startup section is preloaded before the tree is built.
const char* const kManifest = R"(<?xml version="1.0" encoding="utf-8"?>
<root><Vector id="commands">
  <Command name="application" gameid="EndToEnd" wrapperid="7"/>
  <Command name="log" priority="info" output="file"/>
  <Command name="random"/>
  <Command name="basicproperties"/>
  <Command name="lua"/>
  <Command name="datamanager"><Vector id="files"><File file="properties/game.xml"/></Vector></Command>
  <Command name="gametree"/>
  <Command name="animtree"/>
  <Command name="settingsmanager"/>
  <Command name="highscoremanager"/>
  <Command name="playermanager"/>
  <Command name="betametrics"/>
  <Command name="inputhandler"/>
  <Command name="taskmanager" max_fps="200"/>
  <Command name="resourcemanager">
    <Vector id="files"><File file="properties/resources.xml"/></Vector>
    <Vector id="preloadsections"><Load section="startup"/></Vector>
  </Command>
</Vector></root>
)";

// The SPINNER blueprint starts at x 10, and GAME_TITLE is what Lua's kxr.getString returns in
// SaveState.
const char* const kGameData = R"(<?xml version="1.0" encoding="utf-8"?>
<root>
  <String id="GAME_TITLE">End To End</String>
  <String id="HIGHSCORES_VERSION">1</String>
  <String id="PLAYERS_VERSION">1</String>
  <Node id="blueprints"><GameNode id="SPINNER" name="spinner" x="10"/></Node>
</root>
)";

// Three Slow entries, matching the expected load count of 3.
const char* const kResources = R"(<?xml version="1.0" encoding="utf-8"?>
<root><Vector id="Sections">
  <Section name="startup"><Slow id="one"/><Slow id="two"/><Slow id="three"/></Section>
</Vector></root>
)";

// The game's script: the node's frame step moves it with the bundled
// class script's moveBy.
const char* const kConfig = R"(frames = 0
elapsed = 0
function kxr.spin(node)
    node:doOften(function(self, ms)
        frames = frames + 1
        elapsed = elapsed + ms
        self:moveBy(1, 0)
    end)
end
)";

class ApplicationEndToEnd : public KX2Test::ApplicationFixture<EndToEndApp> {
protected:
    void SetUp() override {
        // The load count is static, so it is zeroed before the data folder is made and written.
        SlowResource::s_Loads = 0;
        MakeDataFolder();
        for (const char* script : {"engine/GameNode.lua", "engine/Sprite.lua"}) {
            std::filesystem::copy_file(std::string(KX2_SOURCE_DIR) + "/data/" + script, m_Data + "/" + script);
        }
        Write("engine/config.lua", kConfig);
        Write("properties/application.xml", kManifest);
        Write("properties/game.xml", kGameData);
        Write("properties/resources.xml", kResources);
        InstallApplication();
    }

    // Reads a value from the user registry under the game's root, returned as text.
    static std::string Setting(const std::string& gameId, const std::string& name) {
        return KX2Test::ReadUserRegistryText(KX2::GetRegistryRoot(gameId), name);
    }
};

}  // namespace

TEST_F(ApplicationEndToEnd, StartsTicksSavesAndShutsDownOnEveryBuiltCommand) {
    // Run performs the whole life cycle and returns only after shut-down, so everything below
    // inspects what was recorded or left behind.
    m_App->Run();
    const Observed& seen = m_App->m_Observed;

    // Start-up: every command made its manager, the preload was waited for.
    EXPECT_TRUE(seen.allManagers);
    EXPECT_EQ(seen.loadedBeforeTheTree, 3);
    EXPECT_EQ(seen.title, "End To End");
    EXPECT_TRUE(seen.settingsInLua);

    // Frames: the node's Lua step ran once per frame with the frame time.
    EXPECT_EQ(m_App->m_Frames->m_Count, 5);
    EXPECT_EQ(seen.scriptFrames, 5.0);
    EXPECT_GT(seen.scriptElapsed, 0.0);
    // Five steps of moveBy(1, 0) from the blueprint's x of 10 give 15.
    EXPECT_FLOAT_EQ(seen.spinnerX, 15.0f);

    // Saved state in the temporary home.
    EXPECT_EQ(Setting("EndToEnd", "shutdowncorrect"), "boolean:true");
    const std::filesystem::path saved = KX2::GetSavedDataDirectory();
    // The score and player files are checked under their names ending in ".!".
    EXPECT_TRUE(std::filesystem::exists(saved / "players" / "scores.xml.!"));
    EXPECT_TRUE(std::filesystem::exists(saved / "players" / "players.plrs.!"));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(KX2::GetTempDirectory()) / "rm_beta.xml"));
    // The log file named during SaveState holds the game id taken from the manifest.
    EXPECT_NE(KX2Test::TempHome::ReadFile(seen.logFile).find("GameName[EndToEnd]"), std::string::npos);

    // Shut-down: everything released and freed, the log last.
    EXPECT_FALSE(m_App->GetLuaState() || m_App->GetResourceManager() || m_App->GetGameSettings() ||
                 m_App->GetHighScoreManager() || m_App->GetPlayerManager() || m_App->GetBetaMetrics() ||
                 m_App->GetBasicProperties() || m_App->GetDataManager() || m_App->GetInputHandler() ||
                 m_App->GetTaskManager() || m_App->GetAnimTree() || m_App->GetMessageSender());
    EXPECT_EQ(m_App->GetGameTree(), nullptr);
    // An expired weak pointer means no owner outlived the shut-down, not just that the application
    // dropped its own reference.
    EXPECT_TRUE(m_App->m_Lua.expired());
    EXPECT_TRUE(m_App->m_Resources.expired());
    EXPECT_TRUE(m_App->m_Settings.expired());
    EXPECT_TRUE(m_App->m_Tasks.expired());
    EXPECT_TRUE(m_App->m_Data.expired());
    EXPECT_TRUE(m_App->m_Anim.expired());
    EXPECT_FALSE(KX2::Random::s_Instance);
    // The global log is checked last, matching the order of release the test expects.
    EXPECT_EQ(KX2::Log::GetGlobal(), nullptr);
}
