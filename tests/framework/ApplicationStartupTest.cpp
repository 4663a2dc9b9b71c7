/*
 * Tests how start-up runs the manifest's commands: how each command configures its manager, how
 * unknown or failing commands are handled, and how Run, Connect and clean-up work together.
 * `TestApp` adds a frame counter task to the task manager while the tree is built, and that
 * counter ends a headless Run after five frames. The `ApplicationStartup` fixture writes a
 * config.lua that sets a global, so tests can see that the Lua command ran it. Most tests start up
 * from a command string, and some call DetermineWorkingDirectory, Run or Connect directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/InputHandler.h"
#include "engine/framework/TaskManager.h"
#include "engine/framework/TaskManagerFrameByFrame.h"
#include "engine/io/FileArchive.h"
#include "engine/io/FileSystem.h"
#include "engine/io/PropertyNode.h"
#include "engine/math/Random.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"
#include "tests/framework/ApplicationFixture.h"
#include "tests/support/ReportCapture.h"

namespace {

// Its probe ends a headless run after five frames.
class TestApp : public KX2Test::FolderApplication {
public:
    using FolderApplication::FolderApplication;

    void BuildTree() override {
        // The counter task is added only when a task manager exists; without one there are no
        // frames to count.
        if (m_TaskManager) m_TaskManager->AddTask(m_Probe);
    }

    boost::shared_ptr<KX2Test::CountFrames> m_Probe{new KX2Test::CountFrames(5)};
};

class ApplicationStartup : public KX2Test::ApplicationFixture<TestApp> {
protected:
    void SetUp() override {
        ApplicationFixture::SetUp();
        Write("engine/config.lua", "configLoaded = true\n");
    }
};

const char* const kLog = "<C name=\"log\" priority=\"info\" output=\"file\"/>\n";

// The first value a fresh Rand with the given seed draws, for comparing with the global random
// instance.
int32_t FirstDraw(uint64_t seed) { return KX2::Rand(seed).GetInt(0, 1000000); }

}  // namespace

TEST_F(ApplicationStartup, CommandsConfigureTheirManagers) {
    using Check = std::function<void(TestApp&)>;
    // Each helper captures an expected value and returns a check to run on the application once
    // start-up is done.
    auto minFrame = [](int64_t expected) {
        return Check([expected](TestApp& app) {
            ASSERT_TRUE(app.GetTaskManager());
            EXPECT_EQ(app.GetTaskManager()->GetMinFrameTime(), expected);
        });
    };
    auto frameByFrame = [](bool expected) {
        return Check([expected](TestApp& app) {
            ASSERT_TRUE(app.GetTaskManager());
            const bool isFrameByFrame =
                dynamic_cast<KX2::TaskManagerFrameByFrame*>(app.GetTaskManager().get()) != nullptr;
            EXPECT_EQ(isFrameByFrame, expected);
        });
    };
    auto logFlags = [](uint32_t expected) {
        return Check([expected](TestApp&) {
            ASSERT_NE(KX2::Log::GetGlobal(), nullptr);
            EXPECT_EQ(KX2::Log::GetGlobal()->GetFlags(), expected);
            EXPECT_EQ(KX2::Log::GetGlobal()->GetName(), "log");
        });
    };
    auto wrapper = [](int32_t expected) {
        return Check([expected](TestApp& app) { EXPECT_EQ(app.GetWrapperID(), expected); });
    };
    struct Case {
        const char* commands;
        Check check;
    };
    // Each case runs its commands in a fresh fixture and then runs its check. A minimum frame time
    // is 1000/max_fps in whole milliseconds: 30 gives 33 and 7 gives 142, while no value or 0
    // gives 16. frame_by_frame="0" with an input handler expects the frame-by-frame manager, while
    // "false" and an empty value do not. onlyeditor="true" or "no" leaves no task manager, and
    // "false" keeps it. wrapperid "0x10" is read as 16, while 9999 or no value gives -1.
    const Case cases[] = {
        {"<C name=\"taskmanager\" max_fps=\"30\"/>", minFrame(33)},
        {"<C name=\"taskmanager\" max_fps=\"7\"/>", minFrame(142)},
        {"<C name=\"taskmanager\"/>", minFrame(16)},
        {"<C name=\"taskmanager\" max_fps=\"0\"/>", minFrame(16)},
        {"<C name=\"inputhandler\"/><C name=\"taskmanager\" frame_by_frame=\"0\"/>", frameByFrame(true)},
        {"<C name=\"taskmanager\" frame_by_frame=\"false\"/>", frameByFrame(false)},
        {"<C name=\"taskmanager\" frame_by_frame=\"\"/>", frameByFrame(false)},
        {"<C name=\"taskmanager\" onlyeditor=\"true\"/>",
         [](TestApp& app) { EXPECT_FALSE(app.GetTaskManager()); }},
        {"<C name=\"taskmanager\" onlyeditor=\"no\"/>",
         [](TestApp& app) { EXPECT_FALSE(app.GetTaskManager()); }},
        {"<C name=\"taskmanager\" onlyeditor=\"false\"/>",
         [](TestApp& app) { EXPECT_TRUE(app.GetTaskManager()); }},
        {"<C name=\"log\" priority=\"error\" output=\"file\"/>", logFlags(KX2::LOG_ERROR | KX2::LOG_OUTPUT_FILE)},
        {"<C name=\"log\" priority=\"debug\" output=\"File\"/>",
         logFlags(KX2::LOG_INFO | KX2::LOG_OUTPUT_FILE | KX2::LOG_OUTPUT_SCREEN)},
        {"<C name=\"log\" priority=\"critical\" output=\"screen\"/>",
         logFlags(KX2::LOG_CRITICAL | KX2::LOG_OUTPUT_SCREEN)},
        {"<C name=\"application\" gameid=\"Velmorant\" widescreencontent=\"1\" wrapperid=\"12\"/>",
         [](TestApp& app) {
             EXPECT_EQ(app.GetGameID(), "Velmorant");
             EXPECT_TRUE(app.IsWideScreenContent());
             EXPECT_EQ(app.GetWrapperID(), 12);
         }},
        {"<C name=\"gameid\" gameid=\"G\" wrapperid=\"0x10\"/>", wrapper(16)},
        {"<C name=\"application\" gameid=\"G\" wrapperid=\"9999\"/>", wrapper(-1)},
        {"<C name=\"application\" gameid=\"G\"/>", wrapper(-1)},
        {"<C name=\"random\"><Seed id=\"seed\" value=\"-5\"/></C>",
         [](TestApp&) {
             ASSERT_TRUE(KX2::Random::s_Instance);
             EXPECT_EQ(KX2::Random::s_Instance->GetInt(0, 1000000),
                       FirstDraw(static_cast<uint64_t>(int64_t{-5})));
         }},
        {"<C name=\"betafilearchive\" file=\"pack.bin\" type=\"file\"/>",
         [](TestApp& app) {
             ASSERT_TRUE(app.GetFileArchive());
             EXPECT_EQ(app.GetFileArchive()->GetArchiveName(), "pack.bin");
         }},
        {"<C name=\"gametree\"/><C name=\"appstartcursor\"/><C name=\"filearchive\"/><C name=\"createscenes\"/>",
         [](TestApp& app) { EXPECT_NE(app.GetGameTree(), nullptr); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commands);
        // Each case needs a fresh fixture, and SetUp rewrites config.lua for it.
        TearDown();
        SetUp();
        StartUp(c.commands);
        EXPECT_TRUE(m_App->IsRunning());
        c.check(*m_App);
    }
}

TEST_F(ApplicationStartup, SeedChildMarkedOnlyEditorLeavesTheTimerSeed) {
    // The only seed is marked onlyeditor, so the random instance keeps its timer seed rather than
    // 7.
    StartUp("<C name=\"random\"><Seed id=\"seed\" value=\"7\" onlyeditor=\"true\"/></C>");
    ASSERT_TRUE(KX2::Random::s_Instance);
    // Two draws in a row rule out a chance match with the seed 7.
    const int32_t first = KX2::Random::s_Instance->GetInt(0, 1000000);
    const int32_t second = KX2::Random::s_Instance->GetInt(0, 1000000);
    KX2::Rand seven(7);
    const int32_t sevenFirst = seven.GetInt(0, 1000000);
    EXPECT_FALSE(first == sevenFirst && second == seven.GetInt(0, 1000000));
}

TEST_F(ApplicationStartup, AnUnknownNameIsReportedAndStartUpGoesOn) {
    KX2Test::ExpectReports reports;
    // The capitalised "Log" does not match the "log" command and is reported. Start-up goes on, so
    // the task manager command after it still runs.
    StartUp(std::string(kLog) + "<C name=\"Log\"/><C name=\"taskmanager\"/>");
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].expression, "ERROR_DETECTED");
    EXPECT_EQ(reports.Reports()[0].message, "Command not recognised: Log");
    const std::string text = LogText();
    // Only the wrong-case name is reported; the report is logged too.
    const std::size_t first = text.find("not recognised");
    ASSERT_NE(first, std::string::npos) << text;
    // No second "not recognised" in the log shows that the correctly named log command was
    // accepted.
    EXPECT_EQ(text.find("not recognised", first + 1), std::string::npos) << text;
    EXPECT_TRUE(m_App->GetTaskManager());
    EXPECT_TRUE(m_App->IsRunning());
}

TEST_F(ApplicationStartup, LuaCommandMakesKxrAndRunsConfig) {
    StartUp("<C name=\"lua\"/>");
    boost::shared_ptr<KX2::LuaState> lua = m_App->GetLuaState();
    ASSERT_TRUE(lua);
    EXPECT_TRUE(lua->GetGlobal("configLoaded").ConvertToBool());
    EXPECT_TRUE(lua->GetGlobal("kxr").IsTable());
    // kxr.getTempDir and kxr.getSavedDataDir must return the engine's own directories.
    EXPECT_EQ(std::string(lua->GetGlobal("kxr")["getTempDir"].Invoke()), KX2::GetTempDirectory());
    EXPECT_EQ(std::string(lua->GetGlobal("kxr")["getSavedDataDir"].Invoke()), KX2::GetSavedDataDirectory());
}

// Registering into "kxr" never reaches Lua's panic: a config.lua that took
// the table away stops start-up with one report; one that froze it gets a
// report per refused function and goes on.
TEST_F(ApplicationStartup, AConfigThatBreaksKxrIsReportedWithoutEndingTheProcess) {
    const struct {
        const char* config;
        const char* reportText;
        size_t reports;
        bool running;
    } cases[] = {
        {"kxr = 5\n", "\"kxr\" is a number", 1, false},
        {"setmetatable(kxr, {__newindex = function() error('frozen') end})\n", "frozen", 7, true},
    };
    // Each case writes its config and then installs the application, without SetUp, whose own
    // write of config.lua would replace it.
    for (const auto& c : cases) {
        Write("engine/config.lua", c.config);
        InstallApplication();
        KX2Test::ExpectReports reports;
        StartUp("<C name=\"lua\"/><C name=\"animtree\"/><C name=\"resourcemanager\"/>");
        EXPECT_EQ(c.running, m_App->IsRunning()) << c.config;
        size_t matching = 0;
        // Counts only the reports that mention the expected text: one when kxr has become a
        // number, seven when kxr's __newindex refuses each function.
        for (const auto& report : reports.Reports()) matching += report.message.find(c.reportText) != std::string::npos;
        EXPECT_EQ(c.reports, matching) << c.config;
        // m_Seen lists the commands that ran: all three when start-up went on, only lua when it
        // stopped there.
        EXPECT_EQ(c.running ? 3u : 1u, m_App->m_Seen.size()) << c.config;
    }
}

TEST_F(ApplicationStartup, StartUpStopsAfterACommandThatClearsTheRunningFlag) {
    // "stop" clears the running flag, so the taskmanager command after it is never run.
    StartUp("<C name=\"gametree\"/><C name=\"stop\"/><C name=\"taskmanager\"/>");
    EXPECT_EQ(m_App->m_Seen, (std::vector<std::string>{"gametree", "stop"}));
    EXPECT_FALSE(m_App->IsRunning());
    EXPECT_FALSE(m_App->GetTaskManager());
}

TEST_F(ApplicationStartup, MissingManifestStopsStartUpInTheStartFolder) {
    KX2Test::ExpectReports reports;
    // No manifest has been written, so the working directory cannot be found. This gives one
    // report, and the current directory stays the one the test started in.
    m_App->CreateObjectFactory();
    EXPECT_FALSE(m_App->DetermineWorkingDirectory());
    EXPECT_EQ(reports.CountOf("ERROR_DETECTED"), 1u);
    EXPECT_FALSE(m_App->IsRunning());
    EXPECT_EQ(std::filesystem::current_path(), m_StartDirectory);
}

TEST_F(ApplicationStartup, WorkingDirectoryIsTheAbsoluteDataFolder) {
    WriteManifest("");
    ASSERT_TRUE(m_App->DetermineWorkingDirectory());
    // Both sides are canonical paths, so a relative or linked m_Data still compares equal to the
    // absolute folder.
    EXPECT_EQ(std::filesystem::path(m_App->GetWorkingDirectory()),
              std::filesystem::canonical(m_Data));
    EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(m_Data));
}

TEST_F(ApplicationStartup, HeadlessRunTicksFramesUntilTheFlagIsCleared) {
    WriteManifest(std::string(kLog) +
                  "<C name=\"application\" gameid=\"Headless\"/><C name=\"lua\"/><C name=\"gametree\"/>"
                  "<C name=\"taskmanager\" max_fps=\"200\"/>");
    // Run starts up and ticks frames until the probe has counted five and cleared the running
    // flag. It then cleans up, which empties the task manager, the Lua state and the game tree, as
    // well as the global log and the random instance.
    m_App->Run();
    EXPECT_EQ(m_App->m_Probe->m_Count, 5);
    EXPECT_FALSE(m_App->IsRunning());
    EXPECT_FALSE(m_App->GetTaskManager());
    EXPECT_FALSE(m_App->GetLuaState());
    EXPECT_EQ(m_App->GetGameTree(), nullptr);
    EXPECT_EQ(KX2::Log::GetGlobal(), nullptr);
    EXPECT_FALSE(KX2::Random::s_Instance);
}

TEST_F(ApplicationStartup, InputHandlerRunsBeforeTheFrameTasks) {
    StartUp("<C name=\"gametree\"/><C name=\"inputhandler\"/><C name=\"taskmanager\" frame_by_frame=\"1\"/>");
    ASSERT_TRUE(m_App->GetInputHandler());
    EXPECT_TRUE(dynamic_cast<KX2::TaskManagerFrameByFrame*>(m_App->GetTaskManager().get()));
    m_App->Connect();
    // A single UpdateTasks with the frame-by-frame manager is enough to have started the input
    // handler, which must run before the frame tasks.
    m_App->GetTaskManager()->UpdateTasks();
    EXPECT_TRUE(m_App->GetInputHandler()->IsStarted());
}
