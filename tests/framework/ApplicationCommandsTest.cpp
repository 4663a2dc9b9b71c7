/*
 * Tests Application's manifest commands on a headless window layer, using the temporary home and
 * data folder of ApplicationFixture. Each test writes files, runs a manifest through StartUp, or
 * through LoadManifest and ParseCommand step by step, and then checks the managers that were made,
 * the log text and the assertion reports caught by ExpectReports. CommandApp adds the test
 * commands windowed, quieter and probe and a "Slow" resource kind, whose SlowResource lets a test
 * hold the first load and time the others. SetUp points XDG_RUNTIME_DIR at a fresh folder under
 * the home, so instance lock files land there, and TearDown restores the variable and the window
 * layer. Tests with several cases rerun TearDown and SetUp for each case, so each case gets a new
 * application.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/core/Log.h"
#include "engine/core/ObjectFactory.h"
#include "engine/framework/AnimTree.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/GameWindow.h"
#include "engine/framework/TaskManager.h"
#include "engine/io/BasicProperties.h"
#include "engine/io/BetaMetrics.h"
#include "engine/io/DataManager.h"
#include "engine/io/FileSystem.h"
#include "engine/io/GameSettings.h"
#include "engine/io/HighScoreManager.h"
#include "engine/io/PlayerManager.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/PropertyStore.h"
#include "engine/io/PropertyVector.h"
#include "engine/io/ResourceManager.h"
#include "engine/io/ResourceObject.h"
#include "engine/io/ResourceSection.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"
#include "engine/sound/SoundManager.h"
#include "engine/sprite/ComponentMover.h"
#include "engine/sprite/Tooltip.h"
#include "platform/fmod3/FMOD3.h"
#include "platform/fmod3/FMOD3Layer.h"
#include "platform/system/System.h"
#include "platform/win32/Win32Layer.h"
#include "tests/framework/ApplicationFixture.h"
#include "tests/support/DisplayWithoutServer.h"
#include "tests/support/ReportCapture.h"
#include "tests/support/Wait.h"

namespace {

// A resource that counts its loads. While s_Held is set the first load waits
// for it to be cleared; the others take 20 ms each, as reading a file would.
class SlowResource : public KX2::ResourceObject {
public:
    // Counts loads across all instances; SetUp sets it back to 0.
    static inline std::atomic<int> s_Loads{0};
    static inline std::atomic<bool> s_Held{false};

    void Load(KX2::ResourceManager&) override {
        // The pre-increment makes only the very first load wait on s_Held.
        if (++s_Loads == 1)
            KX2Test::WaitUntil([] { return !s_Held.load(); });
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Marked loaded only after the wait or sleep, so a held load keeps its section unfinished.
        MarkLoaded();
    }
    boost::shared_ptr<KX2::BaseObject> GetObject() override { return shared_from_this(); }
};

// "windowed" turns the settings' full screen off, "quieter" their volumes
// down; "probe" notes the app-start cursor's state.
class CommandApp : public KX2Test::FolderApplication {
public:
    using FolderApplication::FolderApplication;

    // Registers the base factories and the resource factories first, then maps the "Slow" element
    // of resource files to SlowResource.
    void RegisterFactories() override {
        Application::RegisterFactories();
        KX2::RegisterResourceFactories(*m_ObjectFactory);
        m_ObjectFactory->SetSharedFactory("Slow", boost::make_shared<KX2::ResourceFactory<SlowResource>>());
    }
    // Returns true for the three test commands and false for any other name.
    bool ParseTestCommand(const std::string& name) override {
        if (name == "windowed") {
            m_GameSettings->SetFullscreen(false);
        } else if (name == "quieter") {
            m_LuaState->RunString("kxr.settings.soundvolume = 0.25; kxr.settings.musicvolume = 0.5");
        } else if (name == "probe") {
            // Records whether the app-start cursor is active while the manifest is still running;
            // the full-screen test checks it.
            m_CursorActiveDuringManifest = m_AppStartCursor.IsActive();
        } else {
            return false;
        }
        return true;
    }

    using Application::GetInstanceLockFileName;
    bool IsAppStartCursorActive() const { return m_AppStartCursor.IsActive(); }

    bool m_CursorActiveDuringManifest = false;
};

// Adds its own runtime folder and a headless window layer.
class ApplicationCommands : public KX2Test::ApplicationFixture<CommandApp> {
protected:
    // Keeps the old XDG_RUNTIME_DIR for TearDown, and empties the runtime folder so lock files of
    // an earlier case are gone.
    void SetUp() override {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        m_HadRuntime = runtime != nullptr;
        m_SavedRuntime = m_HadRuntime ? runtime : "";
        m_Runtime = m_Home.Path() + "/run";
        std::filesystem::remove_all(m_Runtime);
        std::filesystem::create_directories(m_Runtime);
        ::setenv("XDG_RUNTIME_DIR", m_Runtime.c_str(), 1);
        MakeDataFolder();
        // The fixture's data folder gets an empty engine config script.
        Write("engine/config.lua", "");
        // Every test starts on a 1920 by 1080 headless desktop unless it calls UseScreen again.
        UseScreen(1920, 1080);
        // Per-case reset of the shared load counter.
        SlowResource::s_Loads = 0;
        InstallApplication();
    }
    void TearDown() override {
        // Releases the instance lock first, so a rerun of SetUp and StartUp in the same test can
        // take it again.
        m_App->ReleaseInstanceLock();
        ApplicationFixture::TearDown();
        // Shuts the layer started by UseScreen and drops the log sink it set.
        Win32Layer::Shutdown();
        Win32Layer::SetLogSink(nullptr);
        if (m_HadRuntime) ::setenv("XDG_RUNTIME_DIR", m_SavedRuntime.c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
    }

    // Restarts the window layer headless with the given desktop size and discards its log
    // messages.
    static void UseScreen(int width, int height) {
        Win32Layer::Shutdown();
        Win32Layer::SetLogSink([](Win32Layer::LogLevel, const std::string&) {});
        Win32Layer::Options options;
        options.headless = true;
        options.headlessDesktopWidth = width;
        options.headlessDesktopHeight = height;
        Win32Layer::Initialize(options);
    }

    std::string m_Runtime;
    bool m_HadRuntime = false;
    std::string m_SavedRuntime;
};

// A log command writing info and above to a file, so LogText has text to search.
const char* const kLog = "<C name=\"log\" priority=\"info\" output=\"file\"/>\n";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// Each case checks whether its text appears in the log; the two false cases log no failure to open
// the archive.
TEST_F(ApplicationCommands, LoggedOutcomesOfAttributeValues) {
    struct Case {
        const char* commands;
        const char* logged;
        bool expected;
    };
    const Case cases[] = {
        {"<C name=\"taskmanager\" max_fps=\"0\"/>", "Ignoring max_fps 0", true},
        {"<C name=\"taskmanager\" max_fps=\"-3\"/>", "Ignoring max_fps -3", true},
        // Text that is not of its kind is named with its attribute, and the default used.
        {"<C name=\"taskmanager\" max_fps=\"fast\"/>",
         "Command \"taskmanager\": max_fps=\"fast\" is not a whole number; the default frame rate stays", true},
        {"<C name=\"application\" gameid=\"x\" wrapperid=\"seven\"/>", "wrapperid=\"seven\" is not a whole number", true},
        {"<C name=\"random\"><Seed id=\"seed\" value=\"0x\"/></C>",
         "Command \"random\": value=\"0x\" is not a whole number; the timer seeds the generator", true},
        {"<C name=\"gamewindow\" width=\"wide\" height=\"600\"/>", "width=\"wide\" is not a whole number; using 800",
         true},
        {"<C name=\"log\" priority=\"loud\" output=\"file\"/>",
         "Command \"log\": priority=\"loud\" is not one of info, warning, error, critical; using info", true},
        // The zip bit of the type makes a missing archive an error.
        {"<C name=\"betafilearchive\" file=\"absent.bin\" type=\"encryptzip\"/>", "Failed to open 'absent.bin'", true},
        {"<C name=\"betafilearchive\" file=\"absent.bin\" type=\"zip\"/>", "Failed to open 'absent.bin'", true},
        {"<C name=\"betafilearchive\" file=\"absent.bin\" type=\"Zip\"/>", "Failed to open", false},
        {"<C name=\"betafilearchive\" file=\"absent.bin\" type=\"encryptfile\"/>", "Failed to open", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands);
        // A fresh application and runtime folder per case.
        TearDown();
        SetUp();
        StartUp(std::string(kLog) + c.commands);
        EXPECT_EQ(Contains(LogText(), c.logged), c.expected) << LogText();
        // None of these values stops start-up.
        EXPECT_TRUE(m_App->IsRunning());
        // Logs made within one second share their file.
        std::filesystem::remove(KX2::Log::GetGlobal()->GetFileName());
    }
}

// The tree returns itself as its own animation tree.
TEST_F(ApplicationCommands, AnimationTreeIsItsOwnTree) {
    StartUp("<C name=\"lua\"/><C name=\"animtree\"/>");
    ASSERT_TRUE(m_App->GetAnimTree());
    EXPECT_EQ(m_App->GetAnimTree()->GetAnimTree(), m_App->GetAnimTree());
}

TEST_F(ApplicationCommands, GameTreeMakesTooltipsOverItsRoot) {
    StartUp("<C name=\"lua\"/><C name=\"gametree\"/>");
    KX2::PropertyNode description("tooltip", "Tooltip");
    // The factory builds a Tooltip from a node, and it is expected to use the game tree as its
    // root.
    const auto made = m_App->GetObjectFactory()->CreateSharedObject(&description);
    const auto* tooltip = dynamic_cast<KX2::Tooltip*>(made.get());
    ASSERT_TRUE(tooltip);
    EXPECT_EQ(tooltip->GetRoot().get(), m_App->GetGameTree());
}

TEST_F(ApplicationCommands, ComponentMoverLivesInTheGameTreeUntilCleanup) {
    // Minimal kxr.GameNode and kxr.Sprite tables are written into the data folder before start-up.
    Write("engine/GameNode.lua", "kxr.GameNode = {}\n");
    Write("engine/Sprite.lua", "kxr.Sprite = {}\n");
    StartUp("<C name=\"lua\"/><C name=\"gametree\"/><C name=\"animtree\"/><C name=\"componentmover\"/>");
    KX2::ComponentMover* mover = m_App->GetComponentMover();
    ASSERT_NE(mover, nullptr);
    EXPECT_EQ(mover->GetParent(), m_App->GetGameTree());
    EXPECT_FALSE(mover->IsSwitchedOn());
    m_App->Connect();
    // A weak pointer taken after Connect, to show that Cleanup destroys the mover and not just
    // forgets it.
    const KX2::WeakPtr<KX2::GameNode> kept(mover);
    m_App->Cleanup();
    EXPECT_EQ(m_App->GetComponentMover(), nullptr);
    EXPECT_FALSE(kept.Lock());
}

TEST_F(ApplicationCommands, DataManagerLoadsEnabledFilesIntoBasicProperties) {
    Write("one.xml", "<root><Integer id=\"LIVES\">3</Integer><String id=\"GAME_TITLE\">Velmorant</String></root>");
    Write("editor.xml", "<root><Integer id=\"EDITOR_ONLY\">1</Integer></root>");
    // Files flagged onlyeditor, "true" or "1", are skipped, so the missing absent.xml raises
    // nothing and EDITOR_ONLY is never loaded.
    StartUp("<C name=\"basicproperties\"/>"
            "<C name=\"datamanager\"><Vector id=\"files\">"
            "<F file=\"one.xml\"/><F file=\"editor.xml\" onlyeditor=\"true\"/><F file=\"absent.xml\" onlyeditor=\"1\"/>"
            "</Vector></C>"
            "<C name=\"gamewindow\" width=\"800\" height=\"600\"/>");
    ASSERT_TRUE(m_App->GetDataManager());
    ASSERT_TRUE(m_App->GetBasicProperties());
    // Only reaching the basic properties through the factory gives them these.
    EXPECT_EQ(m_App->GetBasicProperties()->GetInteger("LIVES"), 3);
    EXPECT_FALSE(m_App->GetBasicProperties()->HasString("EDITOR_ONLY"));
    {
        KX2Test::ExpectReports reports;
        // Asking for a missing integer raises one report and yields 0.
        EXPECT_EQ(m_App->GetBasicProperties()->GetInteger("EDITOR_ONLY"), 0);
        EXPECT_EQ(reports.Count(), 1u);
    }
    ASSERT_TRUE(m_App->GetGameWindow());
    // rfind with position 0 tests whether the title starts with the game title from one.xml.
    EXPECT_EQ(m_App->GetGameWindow()->GetTitle().rfind("Velmorant", 0), 0u) << m_App->GetGameWindow()->GetTitle();
}

TEST_F(ApplicationCommands, ManagersWithoutTheirPrerequisitesAreReported) {
    Write("properties/application.xml",
          Manifest("<C name=\"basicproperties\"/><C name=\"datamanager\"/><C name=\"settingsmanager\"/>"));
    {
        KX2Test::ExpectReports reports;
        // No object factory was created, so basicproperties and datamanager each report it once;
        // the settings manager is not made, yet the app keeps running.
        ASSERT_TRUE(m_App->DetermineWorkingDirectory());
        ASSERT_TRUE(m_App->LoadManifest());
        EXPECT_EQ(reports.CountOf("GetObjectFactory()"), 2u);
        EXPECT_TRUE(m_App->GetBasicProperties());
        EXPECT_TRUE(m_App->GetDataManager());
        EXPECT_FALSE(m_App->GetGameSettings());
        EXPECT_TRUE(m_App->IsRunning());
    }

    // A command in the wrong order names itself and the one it needs first.
    const struct {
        const char *commands, *reported;
    } cases[] = {
        {"<C name=\"settingsmanager\"/>", "The command \"settingsmanager\" needs the command \"lua\" before it"},
        {"<C name=\"datamanager\"/><C name=\"basicproperties\"/>",
         "The command \"datamanager\" needs the command \"basicproperties\" before it"},
        {"<C name=\"resourcemanager\"><Vector id=\"files\"/></C><C name=\"lua\"/>",
         "The command \"resourcemanager\" needs the command \"lua\" before it"},
        {"<C name=\"taskmanager\" frame_by_frame=\"1\"/><C name=\"inputhandler\"/>",
         "The command \"taskmanager\" needs the command \"inputhandler\" before it"},
        {"<C name=\"activatescene\" scene=\"A\"/><C name=\"scenemanager\"/>",
         "The command \"activatescene\" needs the command \"scenemanager\" before it"},
        {"<C name=\"componentmover\"/>", "The command \"componentmover\" needs the command \"gametree\" before it"},
    };
    // In each case the first report names both the command and the command it needs first.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commands);
        TearDown();
        SetUp();
        KX2Test::ExpectReports reports;
        StartUp(c.commands);
        ASSERT_GE(reports.Count(), 1u);
        EXPECT_TRUE(Contains(reports.Reports()[0].message, c.reported)) << reports.Reports()[0].message;
    }
}

TEST_F(ApplicationCommands, ResourceManagerPreloadsAndQueuesEnabledSections) {
    Write("resources.xml",
          "<root><Vector id=\"Sections\">"
          "<Section name=\"boot\"><Slow id=\"a\" file=\"a.dat\"/><Slow id=\"b\" file=\"b.dat\"/></Section>"
          "<Section name=\"level\"><Slow id=\"c\" file=\"c.dat\"/></Section>"
          "<Section name=\"editor\"><Slow id=\"d\" file=\"d.dat\"/><Slow id=\"e\" file=\"e.dat\"/></Section>"
          "</Vector></root>");
    Write("editor.xml",
          "<root><Vector id=\"Sections\"><Section name=\"tools\"><Slow id=\"t\" file=\"t.dat\"/></Section>"
          "</Vector></root>");
    // The editor file and the editor section are flagged onlyeditor and are skipped; boot is
    // preloaded at once and level is queued.
    StartUp("<C name=\"lua\"/><C name=\"resourcemanager\">"
            "<Vector id=\"files\"><F file=\"resources.xml\"/><F file=\"editor.xml\" onlyeditor=\"true\"/></Vector>"
            "<Vector id=\"preloadsections\"><S section=\"boot\"/></Vector>"
            "<Vector id=\"loadsections\"><S section=\"level\"/><S section=\"editor\" onlyeditor=\"true\"/></Vector>"
            "</C>");
    boost::shared_ptr<KX2::ResourceManager> resources = m_App->GetResourceManager();
    ASSERT_TRUE(resources);
    EXPECT_TRUE(resources->GetSection("boot")->IsLoaded());
    // The preload's progress was cleared; only "level" was queued since.
    EXPECT_EQ(resources->GetUnitsToLoad(), 1);
    // editor.xml was never read, so its tools section does not exist.
    EXPECT_FALSE(resources->HasResource("tools", "t"));
    EXPECT_TRUE(m_App->IsRunning());
}

TEST_F(ApplicationCommands, PreloadWaitEndsWhenTheRunningFlagIsCleared) {
    constexpr int kResources = 50;
    std::string section = "<Section name=\"boot\">";
    for (int i = 0; i < kResources; ++i) {
        section += "<Slow id=\"r" + std::to_string(i) + "\" file=\"r.dat\"/>";
    }
    Write("resources.xml", "<root><Vector id=\"Sections\">" + section + "</Section></Vector></root>");
    Write("properties/application.xml",
          Manifest("<C name=\"lua\"/><C name=\"resourcemanager\"><Vector id=\"files\"><F file=\"resources.xml\"/></Vector>"
                   "<Vector id=\"preloadsections\"><S section=\"boot\"/></Vector></C>"));
    // Start-up runs by hand so the host thread can start between the lua command, index 0, and the
    // resourcemanager command, index 1.
    m_App->CreateObjectFactory();
    ASSERT_TRUE(m_App->DetermineWorkingDirectory());
    KX2::PropertyStore store("properties/application.xml");
    store.SetArchiveType(KX2::ARCHIVE_FILE);
    ASSERT_TRUE(store.LoadFiles());
    m_App->ParseCommand(store.GetVector("commands")->GetNode(0).get());
    boost::shared_ptr<KX2::PropertyNode> command = store.GetVector("commands")->GetNode(1);
    ASSERT_TRUE(command);

    // The host closes the screen saver while the first load is still going.
    SlowResource::s_Held = true;
    // The thread waits for the first load to begin, clears the running flag, and only then lets
    // that load finish, so the preload loop meets a cleared flag on its next check.
    std::thread host([this] {
        KX2Test::WaitUntil([] { return SlowResource::s_Loads.load() > 0; });
        m_App->SetRunning(false);
        SlowResource::s_Held = false;
    });
    m_App->ParseCommand(command.get());
    host.join();
    ASSERT_TRUE(m_App->GetResourceManager());
    // The preload stopped before all 50 loads and left nothing queued.
    EXPECT_LT(SlowResource::s_Loads.load(), kResources);
    EXPECT_EQ(m_App->GetResourceManager()->GetUnitsToLoad(), 0);
}

TEST_F(ApplicationCommands, SecondInstanceStopsStartUpAfterTheLogLine) {
    // Without checkinstance the app takes no lock, so the test can take the lock file itself just
    // below.
    StartUp("<C name=\"application\" gameid=\"Velmorant\"/>");
    int other = -1;
    ASSERT_EQ(kxsys::TryLockFile(m_App->GetInstanceLockFileName(), other), kxsys::FileLock::Taken);

    // Now the lock is held elsewhere: checkinstance logs and stops start-up, and taskmanager never
    // runs.
    StartUp(std::string(kLog) +
            "<C name=\"application\" gameid=\"Velmorant\"/><C name=\"checkinstance\"/><C name=\"taskmanager\"/>");
    kxsys::ReleaseFileLock(other);
    EXPECT_EQ(m_App->m_Seen.back(), "checkinstance");
    EXPECT_FALSE(m_App->IsRunning());
    EXPECT_FALSE(m_App->GetTaskManager());
    const std::string text = LogText();
    EXPECT_TRUE(Contains(text, "Dectected another instance. Switching active window to it and quitting myself."))
        << text;
    // On a headless layer the other window cannot be raised, which is logged too.
    EXPECT_TRUE(Contains(text, "cannot be brought forward")) << text;
}

TEST_F(ApplicationCommands, FirstInstanceHoldsTheLockUntilReleased) {
    StartUp("<C name=\"application\" gameid=\"Velmorant\"/><C name=\"checkinstance\"/><C name=\"taskmanager\"/>");
    EXPECT_TRUE(m_App->IsRunning());
    EXPECT_TRUE(m_App->GetTaskManager());
    const std::string lockFile = m_App->GetInstanceLockFileName();
    // The lock file sits directly in the runtime folder.
    EXPECT_EQ(std::filesystem::path(lockFile).parent_path(), std::filesystem::path(m_Runtime));
    int other = -1;
    EXPECT_EQ(kxsys::TryLockFile(lockFile, other), kxsys::FileLock::HeldElsewhere);
    m_App->ReleaseInstanceLock();
    ASSERT_EQ(kxsys::TryLockFile(lockFile, other), kxsys::FileLock::Taken);
    kxsys::ReleaseFileLock(other);
}

TEST_F(ApplicationCommands, LockFileOfAnyGameIdStaysInsideItsFolder) {
    struct Case {
        const char* gameId;
        bool runtime;
    };
    // Game ids with path parts; runtime says whether XDG_RUNTIME_DIR stays set for the case.
    const Case cases[] = {{"../../escape/x", true}, {"..", true}, {"a/b\\c", false}, {"/etc/passwd", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gameId);
        TearDown();
        SetUp();
        // SetUp has just set the variable, so unsetting it here sends the lock file to
        // GetTempDirectory.
        if (!c.runtime) ::unsetenv("XDG_RUNTIME_DIR");
        StartUp(std::string("<C name=\"application\" gameid=\"") + c.gameId + "\"/><C name=\"checkinstance\"/>");
        EXPECT_TRUE(m_App->IsRunning());
        const std::filesystem::path lockFile(m_App->GetInstanceLockFileName());
        const std::filesystem::path folder(c.runtime ? m_Runtime : KX2::GetTempDirectory());
        EXPECT_EQ(lockFile.parent_path(), folder);
        EXPECT_TRUE(std::filesystem::is_regular_file(lockFile));
        std::vector<std::filesystem::path> entries;
        for (const auto& entry : std::filesystem::directory_iterator(folder)) entries.push_back(entry.path());
        // The folder holds the lock file and nothing else, so no path part of the id made a
        // subfolder.
        EXPECT_EQ(entries, std::vector<std::filesystem::path>{lockFile});
        EXPECT_FALSE(std::filesystem::exists(m_Home.Path() + "/escape"));
    }
}

TEST_F(ApplicationCommands, SettingsAreLoadedAndPublishedAsKxrSettings) {
    StartUp("<C name=\"application\" gameid=\"Velmorant\"/><C name=\"lua\"/><C name=\"settingsmanager\"/>");
    boost::shared_ptr<KX2::GameSettings> settings = m_App->GetGameSettings();
    ASSERT_TRUE(settings);
    // Loading marks the run as not yet ended properly.
    EXPECT_FALSE(settings->GetShutdownCorrect());
    boost::shared_ptr<KX2::LuaState> lua = m_App->GetLuaState();
    // A write to kxr.settings goes through to the GameSettings object.
    lua->RunString("kxr.settings.fullscreen = false");
    EXPECT_FALSE(settings->GetFullscreen());
}

TEST_F(ApplicationCommands, SoundManagerStartsTheSoundSystemWithTheSettingsVolumes) {
    // A manual output lets the sound system start without a real device.
    FMOD3Layer::SetOptions({FMOD3Layer::Output::Manual});
    // quieter runs after settingsmanager and before soundmanager, so the sound manager starts with
    // volumes of 0.25 and 0.5.
    StartUp("<C name=\"lua\"/><C name=\"settingsmanager\"/><C name=\"quieter\"/><C name=\"soundmanager\"/>");
    ASSERT_TRUE(m_App->GetSoundManager());
    EXPECT_TRUE(KX2::SoundManager::s_IsAudioAvailable);
    EXPECT_FLOAT_EQ(m_App->GetSoundManager()->GetSoundVolume(), 0.25f);
    EXPECT_FLOAT_EQ(m_App->GetSoundManager()->GetMusicVolume(), 0.5f);
    EXPECT_TRUE(m_App->GetLuaState()->RunString("return kxr.loopSound ~= nil").ConvertToBool());
    // Clean-up closes the sound system.
    m_App->Cleanup();
    EXPECT_FALSE(m_App->GetSoundManager());
    EXPECT_FALSE(KX2::SoundManager::s_IsAudioAvailable);
    // After Cleanup the sound system reports an output rate of 0.
    EXPECT_EQ(FSOUND_GetOutputRate(), 0);

    // Without Lua it still plays, but scripts cannot reach it.
    TearDown();
    SetUp();
    KX2Test::ExpectReports reports;
    StartUp("<C name=\"soundmanager\"/>");
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_TRUE(Contains(reports.Reports()[0].message, "The command \"soundmanager\" needs the command \"lua\""));
    EXPECT_TRUE(m_App->GetSoundManager());
    EXPECT_TRUE(KX2::SoundManager::s_IsAudioAvailable);
    m_App->Cleanup();
    // Returns the sound layer to its default options for later tests.
    FMOD3Layer::SetOptions({});
}

TEST_F(ApplicationCommands, PersistenceManagersAreMadeAndLoaded) {
    Write("strings.xml",
          "<root><String id=\"GAME_HIGHSCORE_NAME\">velmorant-online</String>"
          "<String id=\"HIGHSCORES_VERSION\">scores-2</String><String id=\"PLAYERS_VERSION\">players-2</String></root>");
    StartUp(std::string(kLog) +
            "<C name=\"application\" gameid=\"Velmorant\" wrapperid=\"12\"/><C name=\"basicproperties\"/>"
            "<C name=\"datamanager\"><Vector id=\"files\"><F file=\"strings.xml\"/></Vector></C>"
            "<C name=\"highscoremanager\"/><C name=\"playermanager\" version=\"players-3\"/>"
            "<C name=\"betametrics\"/>");
    boost::shared_ptr<KX2::HighScoreManager> scores = m_App->GetHighScoreManager();
    ASSERT_TRUE(scores);
    EXPECT_EQ(scores->GetOnlineName(), "velmorant-online");
    EXPECT_EQ(scores->GetVersion(), "scores-2");
    ASSERT_TRUE(m_App->GetPlayerManager());
    EXPECT_EQ(m_App->GetPlayerManager()->GetVersion(), "players-3");
    ASSERT_TRUE(m_App->GetBetaMetrics());
    const std::string metrics = m_App->GetBetaMetrics()->GetMetricsFileName();
    EXPECT_EQ(std::filesystem::path(metrics).filename(), "rm_beta.xml");
    // Everything lands in the temporary home.
    EXPECT_EQ(metrics.compare(0, m_Home.Path().size(), m_Home.Path()), 0) << metrics;
}

TEST_F(ApplicationCommands, BetaMetricsWithoutALogStillStart) {
    StartUp("<C name=\"application\" gameid=\"Velmorant\"/><C name=\"betametrics\"/>");
    EXPECT_TRUE(m_App->GetBetaMetrics());
    EXPECT_TRUE(m_App->IsRunning());
}

TEST_F(ApplicationCommands, GameWindowFullScreenRule) {
    struct Case {
        int screenWidth, screenHeight;
        const char* commands;
        bool fullscreen;
    };
    const char* const kSettings = "<C name=\"lua\"/><C name=\"settingsmanager\"/>";
    // A game id with no settings yet gives fullscreen by default, so the case without windowed
    // ends full even though its node says false.
    const Case cases[] = {
        // A larger screen follows the settings over the node...
        {1920, 1080, "<C name=\"windowed\"/><C name=\"gamewindow\" width=\"800\" height=\"600\" fullscreen=\"1\"/>",
         false},
        {1920, 1080, "<C name=\"gamewindow\" width=\"800\" height=\"600\" fullscreen=\"false\"/>", true},
        // ...but a screen not larger in both directions is always full.
        {800, 600, "<C name=\"windowed\"/><C name=\"gamewindow\" width=\"800\" height=\"600\"/>", true},
        {1920, 600, "<C name=\"windowed\"/><C name=\"gamewindow\" width=\"800\" height=\"600\"/>", true},
    };
    // Without the settings manager the node's attribute decides; a missing attribute means full
    // screen, and a 1024-wide screen is not larger than a 1024-wide window, so that case is full
    // despite false.
    const Case withoutSettings[] = {
        {1920, 1080, "<C name=\"gamewindow\" width=\"800\" height=\"600\" fullscreen=\"false\"/>", false},
        {1920, 1080, "<C name=\"gamewindow\" width=\"800\" height=\"600\"/>", true},
        {1024, 768, "<C name=\"gamewindow\" width=\"1024\" height=\"600\" fullscreen=\"false\"/>", true},
    };
    int runs = 0;
    auto run = [&](const Case& c, const std::string& prefix) {
        SCOPED_TRACE(c.commands);
        TearDown();
        SetUp();
        // Replaces the 1920 by 1080 screen that SetUp chose.
        UseScreen(c.screenWidth, c.screenHeight);
        // A game id of its own: the settings of an earlier case did not end
        // their run properly, which would make this one windowed.
        const std::string id = "Velmorant" + std::to_string(++runs);
        StartUp("<C name=\"application\" gameid=\"" + id + "\"/>" + prefix + c.commands + "<C name=\"probe\"/>");
        EXPECT_EQ(m_App->IsFullscreen(), c.fullscreen);
        ASSERT_TRUE(m_App->GetGameWindow());
        // No game title was loaded, so the window keeps the default title prefix.
        EXPECT_EQ(m_App->GetGameWindow()->GetTitle().rfind("Vantorel Application", 0), 0u);
        // Shown while the manifest runs, released after its last command.
        EXPECT_TRUE(m_App->m_CursorActiveDuringManifest);
        EXPECT_FALSE(m_App->IsAppStartCursorActive());
        EXPECT_FALSE(m_App->GetGameWindow()->RemoveCursorUser(5, nullptr));
    };
    for (const Case& c : cases) run(c, kSettings);
    for (const Case& c : withoutSettings) run(c, "");
}

// A game window that cannot be made stops start-up with a report that says
// why; the commands after it do not run.
TEST_F(ApplicationCommands, GameWindowThatCannotBeMadeStopsStartUp) {
    struct Case {
        const char* name;
        std::string display;  // empty: the test's own display, not headless
        const char* size;
        std::string reported;
    };
    // A display number that no server answers, for the case that must fail to open.
    const std::string nowhere = KX2Test::DisplayWithoutServer();
    ASSERT_FALSE(nowhere.empty()) << "found no display number without a server";
    const Case cases[] = {
        {"no display", nowhere, "width=\"800\" height=\"600\"", "cannot open display \"" + nowhere + "\""},
        {"too large", "", "width=\"100000\" height=\"100000\"", "Cannot create the windowed game window"},
    };
    const char* display = std::getenv("DISPLAY");
    const std::string savedDisplay = display != nullptr ? display : "";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The too-large case needs a real display and is skipped when the environment has none.
        if (c.display.empty() && savedDisplay.empty()) continue;
        TearDown();
        SetUp();
        // For the no-display case the layer stays shut down with DISPLAY pointing nowhere; the
        // other case starts it with default options, not headless.
        Win32Layer::Shutdown();
        if (!c.display.empty()) ::setenv("DISPLAY", c.display.c_str(), 1);
        else Win32Layer::Initialize();
        WriteManifest(std::string("<C name=\"gamewindow\" fullscreen=\"false\" ") + c.size + "/><C name=\"probe\"/>");
        m_App->CreateObjectFactory();
        ASSERT_TRUE(m_App->DetermineWorkingDirectory());
        {
            KX2Test::ExpectReports reports;
            m_App->LoadManifest();
            ASSERT_EQ(reports.Count(), 1u);
            EXPECT_TRUE(Contains(reports.Reports()[0].message, c.reported)) << reports.Reports()[0].message;
        }
        // DISPLAY is restored before the checks that follow, so a failing check does not leave it
        // changed.
        if (savedDisplay.empty()) ::unsetenv("DISPLAY");
        else ::setenv("DISPLAY", savedDisplay.c_str(), 1);
        EXPECT_FALSE(m_App->IsRunning());
        EXPECT_FALSE(m_App->GetGameWindow());
        // The last command seen is gamewindow, so probe never ran.
        EXPECT_EQ(m_App->m_Seen.back(), "gamewindow");
    }
}
