/*
 * Tests Application's life cycle: the order of Run's steps, what SaveState writes and how often,
 * and how Connect orders tasks and message listeners. It also covers what Connect hands to the
 * window and to Lua, what Cleanup releases, the message loop with a minimized window, and a few
 * smaller entry points. Probe subclasses of engine managers push their names into one shared
 * Trace, so a single vector shows the order of task updates and message delivery across kinds.
 * LifecycleApp adds its overridden steps to the command names FolderApplication records, and its
 * setters let tests hand managers in without manifest commands.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/core/Log.h"
#include "engine/core/ObjectFactory.h"
#include "engine/core/Platform.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/GameWindow.h"
#include "engine/framework/InputHandler.h"
#include "engine/framework/MessageSender.h"
#include "engine/framework/SceneManager.h"
#include "engine/framework/TaskManager.h"
#include "engine/io/BasicProperties.h"
#include "engine/io/FileSystem.h"
#include "engine/io/GameSettings.h"
#include "engine/io/HighScoreManager.h"
#include "engine/io/PlayerManager.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyValue.h"
#include "engine/io/Registry.h"
#include "engine/io/ResourceManager.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"
#include "engine/sound/SoundManager.h"
#include "engine/sound/SoundNode.h"
#include "platform/fmod3/FMOD3Layer.h"
#include "platform/system/System.h"
#include "platform/win32/Win32Layer.h"
#include "tests/framework/ApplicationFixture.h"
#include "tests/support/RegistryText.h"
#include "tests/support/ReportCapture.h"
#include "tests/support/StubWindow.h"
#include "tests/support/TempHome.h"

namespace {

using KX2Test::CountFrames;
using Trace = std::vector<std::string>;

// Every probe writes into one trace, so the order across kinds shows.
class ProbeInput : public KX2::InputHandler {
public:
    // Made with no window and default settings. It records both updates and messages, so it shows
    // up in both orders.
    explicit ProbeInput(Trace& trace) : InputHandler(boost::weak_ptr<KX2::GameWindow>(), {}), m_Trace(trace) {}
    void OnUpdate(int) override { m_Trace.push_back("input"); }
    void OnMessage(const KX2::Message&) override { m_Trace.push_back("input"); }
    Trace& m_Trace;
};

class ProbeScenes : public KX2::SceneManager {
public:
    explicit ProbeScenes(Trace& trace) : SceneManager({}, {}, {}, {}, {}), m_Trace(trace) {}
    void OnUpdate(int) override { m_Trace.push_back("scenes"); }
    void OnMessage(const KX2::Message&) override { m_Trace.push_back("scenes"); }
    Trace& m_Trace;
};

// Records only messages. In the test, settings never appear among the task updates.
class ProbeSettings : public KX2::GameSettings {
public:
    ProbeSettings(const boost::shared_ptr<KX2::LuaState>& lua, Trace& trace) : GameSettings(lua), m_Trace(trace) {}
    void OnMessage(const KX2::Message&) override { m_Trace.push_back("settings"); }
    Trace& m_Trace;
};

class ProbeResources : public KX2::ResourceManager {
public:
    explicit ProbeResources(Trace& trace) : m_Trace(trace) {}
    void OnMessage(const KX2::Message&) override { m_Trace.push_back("resources"); }
    Trace& m_Trace;
};

// Made without a Lua state.
class ProbeSound : public KX2::SoundManager {
public:
    explicit ProbeSound(Trace& trace) : SoundManager(boost::shared_ptr<KX2::LuaState>()), m_Trace(trace) {}
    void OnUpdate(int) override { m_Trace.push_back("sound"); }
    void OnMessage(const KX2::Message&) override { m_Trace.push_back("sound"); }
    Trace& m_Trace;
};

// Shows the tick task's turn.
class TickProbe : public KX2::GameNode {
public:
    explicit TickProbe(Trace& trace) : m_Trace(trace) {}
    void Update(int) override { m_Trace.push_back("tick"); }
    Trace& m_Trace;
};

// Shows the purge task's turn, which destroys it once it is obsolete.
class PurgeProbe : public KX2::GameNode {
public:
    explicit PurgeProbe(Trace& trace) : m_Trace(trace) {}
    ~PurgeProbe() override { m_Trace.push_back("purge"); }
    Trace& m_Trace;
};

// The GAME_TITLE the "title" command stores. The log must hold it followed by a space and the
// module version.
const char* const kTitle = "Velmorant Lifecycle";

// Records the life-cycle steps among the commands. Its own commands hand in
// what the engine's commands of this build do not make: "title" basic
// properties with GAME_TITLE, "persistence" the settings, player and score
// managers.
class LifecycleApp : public KX2Test::FolderApplication {
public:
    using FolderApplication::FolderApplication;

    // Returning true keeps these two names from reaching the engine's own command parser. Any
    // other name goes on to it.
    bool ParseTestCommand(const std::string& name) override {
        if (name == "title") {
            m_BasicProperties = boost::make_shared<KX2::BasicProperties>();
            KX2::PropertyValue title("GAME_TITLE", "String", kTitle);
            m_BasicProperties->CreateObject(&title);
        } else if (name == "persistence") {
            // The settings take the Lua state as it stands, so a manifest needs "lua" before
            // "persistence".
            m_GameSettings = boost::make_shared<KX2::GameSettings>(m_LuaState);
            m_GameSettings->Load();
            m_PlayerManager = boost::make_shared<KX2::PlayerManager>("1");
            m_PlayerManager->LoadPlayers();
            m_HighScoreManager = boost::make_shared<KX2::HighScoreManager>("", "1");
            m_HighScoreManager->Load();
        } else {
            return false;
        }
        return true;
    }
    // Each override records its step and then runs the engine's step, except BuildTree.
    void Connect() override {
        m_Seen.push_back("Connect");
        Application::Connect();
    }
    void BuildTree() override {
        m_Seen.push_back("BuildTree");
        // Adds the four-frame counter, which clears the running flag so that Run's loop ends.
        // Without a "taskmanager" command nothing is added.
        if (m_TaskManager) m_TaskManager->AddTask(m_Frames);
    }
    void MessageLoop() override {
        m_Seen.push_back("MessageLoop");
        Application::MessageLoop();
    }
    void SaveState() override {
        m_Seen.push_back("SaveState");
        // The log's file name is taken before the engine's SaveState, because the global log is
        // gone by the time Run returns.
        if (KX2::Log* log = KX2::Log::GetGlobal()) m_LogFile = log->GetFileName();
        Application::SaveState();
    }
    void Cleanup() override {
        m_Seen.push_back("Cleanup");
        Application::Cleanup();
    }

    // Hands managers in the way hosts and tests do.
    void SetLuaState(const boost::shared_ptr<KX2::LuaState>& lua) { m_LuaState = lua; }
    void SetGameTree(KX2::GameTree* tree) { m_GameTree = KX2::SmartPtr<KX2::GameTree>(tree); }
    void SetTaskManager(const boost::shared_ptr<KX2::TaskManager>& tasks) { m_TaskManager = tasks; }
    void SetInputHandler(const boost::shared_ptr<KX2::InputHandler>& input) { m_InputHandler = input; }
    void SetSceneManager(const boost::shared_ptr<KX2::SceneManager>& scenes) { m_SceneManager = scenes; }
    void SetGameSettings(const boost::shared_ptr<KX2::GameSettings>& settings) { m_GameSettings = settings; }
    void SetResourceManager(const boost::shared_ptr<KX2::ResourceManager>& resources) {
        m_ResourceManager = resources;
    }
    void SetGameWindow(const boost::shared_ptr<KX2::GameWindow>& window) { m_GameWindow = window; }
    void SetSoundManager(const boost::shared_ptr<KX2::SoundManager>& sound) { m_SoundManager = sound; }
    void SetBasicProperties(const boost::shared_ptr<KX2::BasicProperties>& properties) {
        m_BasicProperties = properties;
    }
    // Connect passes this wish to the window. The window test expects a single request of false.
    void SetFullscreenWish(bool fullscreen) { m_Fullscreen = fullscreen; }

    std::string m_LogFile;
    // Stops the run after its fourth frame.
    boost::shared_ptr<CountFrames> m_Frames{new CountFrames(4)};
};

class ApplicationLifecycle : public KX2Test::ApplicationFixture<LifecycleApp> {
protected:
    // Writes the engine's config script, a single line that sets kxr.configured.
    void SetUp() override {
        ApplicationFixture::SetUp();
        Write("engine/config.lua", "kxr.configured = true\n");
    }

    // Reads a value under the registry root of m_GameId, which matches the gameid in the
    // manifests.
    std::string Setting(const std::string& name) const {
        return KX2Test::ReadUserRegistryText(KX2::GetRegistryRoot(m_GameId), name);
    }
    // Uses the error_code form, so a missing folder gives an empty list instead of an exception.
    // The destructor check relies on this after removing the folder.
    std::vector<std::string> SavedFiles() const {
        std::vector<std::string> files;
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_Saved, error)) {
            if (entry.is_regular_file()) files.push_back(entry.path().filename().string());
        }
        return files;
    }

    std::string m_Saved;
    boost::shared_ptr<KX2::LuaState> m_Lua = boost::make_shared<KX2::LuaState>();
    const std::string m_GameId = "Lifecycle";
};

// The base manifest: a file log, the application with the test's game id, a Lua state, a game
// tree, and a task manager capped at max_fps 200.
const char* const kBaseCommands =
    "<C name=\"log\" priority=\"info\" output=\"file\"/>"
    "<C name=\"application\" gameid=\"Lifecycle\"/>"
    "<C name=\"lua\"/><C name=\"gametree\"/><C name=\"taskmanager\" max_fps=\"200\"/>";

// Matches parts of names, because the test only needs the saved files to contain "scores" and
// "players".
bool Contains(const std::vector<std::string>& list, const std::string& part) {
    for (const std::string& item : list) {
        if (item.find(part) != std::string::npos) return true;
    }
    return false;
}

}  // namespace

// A full Run. The step order is checked and the frame counter must reach 4. The clean-end mark
// must be true, and the score and player files must be saved. The title-and-version line must
// start a line in the log. The global log must be gone after the run.
TEST_F(ApplicationLifecycle, RunTicksFramesSavesStateLogsTheTitleAndTheDestructorAddsNothing) {
    WriteManifest(std::string(kBaseCommands) + "<C name=\"title\"/><C name=\"persistence\"/>");
    m_App->Run();

    EXPECT_EQ(m_App->m_Seen,
              (Trace{"log", "application", "lua", "gametree", "taskmanager", "title", "persistence", "Connect",
                     "BuildTree", "MessageLoop", "SaveState", "Cleanup"}));
    EXPECT_EQ(m_App->m_Frames->m_Count, 4);
    EXPECT_EQ(Setting("shutdowncorrect"), "boolean:true");
    m_Saved = KX2::GetSavedDataDirectory();
    const std::vector<std::string> saved = SavedFiles();
    EXPECT_TRUE(Contains(saved, "scores")) << saved.size();
    EXPECT_TRUE(Contains(saved, "players")) << saved.size();

    const std::string log = KX2Test::TempHome::ReadFile(m_App->m_LogFile);
    const std::string line = std::string(kTitle) + " " + KX2::Platform::GetModuleVersion().GetString() + "\n";
    EXPECT_NE(log.find("\n" + line), std::string::npos) << log;
    EXPECT_EQ(KX2::Log::GetGlobal(), nullptr);

    // The destructor's second SaveState must not write again.
    std::filesystem::remove_all(m_Saved);
    // The mark is set back to false and the saved folder removed, so any writing by the destructor
    // would show.
    ASSERT_TRUE(KX2::WriteRegistryString(KX2::GetRegistryRoot(m_GameId) + "\\shutdowncorrect",
                                         kxreg::HKEY_CURRENT_USER, "boolean:false"));
    // Dropping the instance runs the destructor. The unchanged mark and the empty folder show that
    // its SaveState wrote nothing.
    KX2::Application::SetInstance({});
    EXPECT_EQ(Setting("shutdowncorrect"), "boolean:false");
    EXPECT_TRUE(SavedFiles().empty());
}

namespace {

// How many saves were in progress each time a "Failed to save" text passed the debug hook.
std::vector<int> g_SavesWhenFailed;
void NoteSavesUnderWay(const std::string& text) {
    if (text.find("Failed to save") != std::string::npos) g_SavesWhenFailed.push_back(kxsys::SavesInProgress());
}

}  // namespace

// The state is one save from its first file to its last, so that an end
// forced from outside waits for the clean-end mark too. Score and player
// files that cannot be written show moments between files.
TEST_F(ApplicationLifecycle, SaveStateIsOneSaveUnderWayFromItsFirstFileToItsLast) {
    // Only the log, the application, Lua and the persistence managers are made. That is all
    // SaveState needs here.
    StartUp("<C name=\"log\" priority=\"info\" output=\"screen\"/>"
            "<C name=\"application\" gameid=\"Lifecycle\"/><C name=\"lua\"/><C name=\"persistence\"/>");
    // A plain file where the players folder belongs makes the player save fail, so the hook fires
    // in the middle of SaveState.
    const std::string players = KX2::GetSavedDataDirectory() + "/players";
    std::filesystem::remove_all(players);
    std::ofstream(players) << "a file where the folder goes";
    g_SavesWhenFailed.clear();
    KX2::Platform::SetDebugTextHook(NoteSavesUnderWay);
    m_App->SaveState();
    KX2::Platform::SetDebugTextHook(nullptr);
    ASSERT_FALSE(g_SavesWhenFailed.empty());
    // Each failure saw exactly one save in progress, because the whole of SaveState counts as one
    // save. None remain afterwards, and the clean-end mark is still written.
    for (const int saves : g_SavesWhenFailed) EXPECT_EQ(saves, 1);
    EXPECT_EQ(kxsys::SavesInProgress(), 0);
    EXPECT_EQ(Setting("shutdowncorrect"), "boolean:true");
}

// Without a title the line is an empty title, a space and the version.
TEST_F(ApplicationLifecycle, RunWithoutTitleLogsTheVersionAlone) {
    WriteManifest(kBaseCommands);
    m_App->Run();
    const std::string log = KX2Test::TempHome::ReadFile(m_App->m_LogFile);
    EXPECT_NE(log.find("\n " + KX2::Platform::GetModuleVersion().GetString() + "\n"), std::string::npos) << log;
}

// "stop" clears the running flag, so "title" is never parsed and no frame runs. The trace ends
// with "stop" and "Cleanup", with no Connect, BuildTree, MessageLoop or SaveState.
TEST_F(ApplicationLifecycle, StartUpStoppedByACommandSkipsConnectLoopAndSave) {
    WriteManifest(std::string(kBaseCommands) + "<C name=\"persistence\"/><C name=\"stop\"/><C name=\"title\"/>");
    m_App->Run();
    EXPECT_EQ(m_App->m_Seen, (Trace{"log", "application", "lua", "gametree", "taskmanager", "persistence", "stop",
                                     "Cleanup"}));
    EXPECT_EQ(m_App->m_Frames->m_Count, 0);
    // Load marks the run unfinished; nothing marks it finished.
    EXPECT_EQ(Setting("shutdowncorrect"), "boolean:false");
    // Cleanup has released the settings and the task manager that the commands made.
    EXPECT_FALSE(m_App->GetGameSettings());
    EXPECT_FALSE(m_App->GetTaskManager());
    KX2::Application::SetInstance({});
    // Dropping the instance does not change the mark either.
    EXPECT_EQ(Setting("shutdowncorrect"), "boolean:false");
}

// Connect must put task updates in the order scenes, input, game-tree tick, sound, purge. It must
// deliver messages to scenes, input, sound, settings, then resources, whatever order the managers
// were handed in.
TEST_F(ApplicationLifecycle, ConnectOrdersTasksAndListeners) {
    Trace trace;
    m_App->SetLuaState(m_Lua);
    auto* tree = new KX2::GameTree();
    m_App->SetGameTree(tree);
    KX2::GameTree::LinkNodeUnder(tree, new TickProbe(trace));
    auto* obsolete = new PurgeProbe(trace);
    KX2::GameTree::LinkNodeUnder(tree, obsolete);
    // Marked obsolete, so the purge task destroys the probe during the first update, and "purge"
    // comes last.
    obsolete->SetObsolete(true);
    auto tasks = boost::make_shared<KX2::TaskManager>();
    m_App->SetTaskManager(tasks);
    // Handed in in another order than they run.
    m_App->SetResourceManager(boost::make_shared<ProbeResources>(trace));
    m_App->SetGameSettings(boost::make_shared<ProbeSettings>(m_Lua, trace));
    m_App->SetInputHandler(boost::make_shared<ProbeInput>(trace));
    m_App->SetSceneManager(boost::make_shared<ProbeScenes>(trace));
    // No audio output, so the sound manager can run without a device. The options are reset at the
    // end.
    FMOD3Layer::SetOptions({FMOD3Layer::Output::None});
    m_App->SetSoundManager(boost::make_shared<ProbeSound>(trace));
    m_App->Connect();

    tasks->UpdateTasks();
    EXPECT_EQ(trace, (Trace{"scenes", "input", "tick", "sound", "purge"}));
    trace.clear();
    m_App->GetMessageSender()->SendMessage(KX2::Message(KX2::MSG_ACTIVATED));
    EXPECT_EQ(trace, (Trace{"scenes", "input", "sound", "settings", "resources"}));
    trace.clear();
    // The probes hold a reference to the local trace, so the managers are released here while the
    // trace is still alive.
    m_App->Cleanup();
    FMOD3Layer::SetOptions({});
}

TEST_F(ApplicationLifecycle, ConnectHandsSettingsToTheWindowAndStringsToLua) {
    auto window = boost::make_shared<KX2Test::StubWindow>(m_App->GetMessageSender());
    m_App->SetGameWindow(window);
    m_App->SetFullscreenWish(false);
    m_App->SetLuaState(m_Lua);
    // Creates the kxr table that Connect puts getString and hasString into.
    m_Lua->GetGlobal("kxr").AssignNewTable();
    auto settings = boost::make_shared<KX2::GameSettings>(m_Lua);
    // With customcursors false, Connect must tell the window not to use custom cursors.
    settings->GetSettingsTable()["customcursors"] = false;
    m_App->SetGameSettings(settings);
    auto strings = boost::make_shared<KX2::BasicProperties>();
    KX2::PropertyValue greeting("GREETING", "String", "Hello");
    strings->CreateObject(&greeting);
    m_App->SetBasicProperties(strings);

    m_App->Connect();
    EXPECT_FALSE(window->GetUseCustomCursors());
    EXPECT_EQ(window->m_Requests, std::vector<bool>{false});
    EXPECT_EQ(std::string(m_Lua->RunString("return kxr.getString('GREETING')")), "Hello");
    EXPECT_TRUE(m_Lua->RunString("return kxr.hasString('GREETING')").ConvertToBool());
    EXPECT_FALSE(m_Lua->RunString("return kxr.hasString('NOPE')").ConvertToBool());

    // A script keeping the functions past the properties gets empty answers.
    m_App->SetBasicProperties({});
    // Once the application and the test have both dropped their pointers, the properties are gone:
    // getString answers "" and hasString false.
    strings.reset();
    EXPECT_EQ(std::string(m_Lua->RunString("return kxr.getString('GREETING')")), "");
    EXPECT_FALSE(m_Lua->RunString("return kxr.hasString('GREETING')").ConvertToBool());
}

TEST_F(ApplicationLifecycle, CleanupReleasesWhatExistsAndClosesOnlyItsOwnLuaState) {
    // A file log is set up so that Cleanup's removal of the global log can be checked.
    KX2::Log::SetGlobal(std::make_unique<KX2::Log>(KX2::LOG_INFO | KX2::LOG_OUTPUT_FILE, "log",
                                                   m_App->GetBetaRegistryKey(), m_GameId));
    auto window = boost::make_shared<KX2Test::StubWindow>(m_App->GetMessageSender());
    m_App->SetGameWindow(window);
    auto resources = boost::make_shared<KX2::ResourceManager>();
    m_App->SetResourceManager(resources);
    m_App->SetLuaState(m_Lua);

    // Cleanup destroys the window once, asks the resource manager to stop and waits until it is no
    // longer running. It empties every getter shown and removes the global log.
    m_App->Cleanup();
    EXPECT_EQ(window->m_Destroyed, 1);
    EXPECT_TRUE(resources->IsStopRequested());
    EXPECT_FALSE(resources->IsRunning());
    EXPECT_FALSE(m_App->GetGameWindow());
    EXPECT_FALSE(m_App->GetResourceManager());
    EXPECT_FALSE(m_App->GetLuaState());
    EXPECT_FALSE(m_App->GetMessageSender());
    EXPECT_EQ(KX2::Log::GetGlobal(), nullptr);
    // The handed-in interpreter is still open.
    EXPECT_EQ(static_cast<double>(m_Lua->RunString("return 1 + 2")), 3.0);

    // One the application made itself is closed.
    m_App->CreateScriptTable();
    const boost::shared_ptr<KX2::LuaState> own = m_App->GetLuaState();
    m_App->Cleanup();
    EXPECT_EQ(own->GetState(), nullptr);
    EXPECT_EQ(window->m_Destroyed, 1);
}

TEST_F(ApplicationLifecycle, MinimizedWindowRunsNoFramesUntilTheHostStops) {
    Win32Layer::SetLogSink([](Win32Layer::LogLevel, const std::string&) {});
    Win32Layer::Options options;
    options.headless = true;
    // The window test needs the Win32 layer, run headless with its log silenced.
    Win32Layer::Initialize(options);
    auto window = boost::make_shared<KX2Test::StubWindow>(m_App->GetMessageSender());
    window->Minimize();
    m_App->SetGameWindow(window);
    auto tasks = boost::make_shared<KX2::TaskManager>();
    // A counter with no stop count never ends the loop. Only the host thread does, after about 150
    // ms. A minimized window must keep the count at 0 until then.
    auto frames = boost::make_shared<CountFrames>();
    tasks->AddTask(frames);
    m_App->SetTaskManager(tasks);

    std::thread host([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        m_App->SetRunning(false);
    });
    m_App->MessageLoop();
    host.join();
    EXPECT_EQ(frames->m_Count, 0);

    // The window is dropped before the layer it depends on is shut down.
    m_App->SetGameWindow({});
    Win32Layer::Shutdown();
    Win32Layer::SetLogSink(nullptr);
}

TEST_F(ApplicationLifecycle, EngineClassesAreRegisteredWithTheFactory) {
    m_App->CreateObjectFactory();
    const boost::shared_ptr<KX2::ObjectFactory> factory = m_App->GetObjectFactory();
    KX2::PropertyNode node("thing", "GameNode");
    // GameNode and SoundNode are made from a plain node description. The SoundNode check also
    // confirms the type made.
    EXPECT_TRUE(factory->CreateObject("GameNode", &node));
    EXPECT_TRUE(dynamic_cast<KX2::SoundNode*>(factory->CreateObject("SoundNode", &node).get()));
    for (const char* name : {"Section", "Sound", "Stream", "Particle"}) {
        KX2::PropertyNode desc("thing", name);
        desc.AddPropertyValue(new KX2::PropertyValue("name", std::string("thing"), true));
        // The shared kinds are given a description carrying a "name" value.
        EXPECT_TRUE(factory->CreateSharedObject(name, &desc)) << name;
    }
}

TEST_F(ApplicationLifecycle, CheatsAssertOrAreAcceptedByParameter) {
    KX2Test::ExpectReports reports;
    const struct {
        int parameter;
        bool taken;
        size_t reports;
    } cases[] = {{'~', true, 1}, {'a', false, 0}, {0, false, 0}};  // '#' ends the program: Cheats tests
    for (const auto& c : cases) {
        const size_t before = reports.Count();
        EXPECT_EQ(m_App->OnCheat(c.parameter), c.taken) << c.parameter;
        EXPECT_EQ(reports.Count() - before, c.reports) << c.parameter;
    }
    ASSERT_EQ(reports.Count(), 1u);
    // The one report is the cheat's assertion, with this expression and message.
    EXPECT_EQ(reports.Reports()[0].expression, "ERROR_DETECTED");
    EXPECT_EQ(reports.Reports()[0].message, "Assert via Cheats");
}

TEST_F(ApplicationLifecycle, LuaGlobalWithoutAnInterpreterIsReported) {
    KX2Test::ExpectReports reports;
    // With no Lua state, the lookup must give a reference with no state and report at least once.
    KX2::LuaTableRef global = m_App->GetLuaGlobal("kxr");
    EXPECT_EQ(global.GetState(), nullptr);
    EXPECT_GE(reports.Count(), 1u);
}
