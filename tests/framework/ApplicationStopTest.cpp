#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "engine/framework/Application.h"
#include "engine/framework/GameNode.h"
#include "engine/framework/GameTree.h"
#include "engine/io/Registry.h"
#include "engine/script/LuaState.h"
#include "engine/script/LuaTableRef.h"
#include "tests/framework/ApplicationFixture.h"
#include "tests/support/RegistryText.h"
#include "tests/support/ReportCapture.h"
#include "tests/support/Wait.h"

namespace {

// Its tree holds one node whose frame step is the script's kxr.step.
class StepApp : public KX2Test::FolderApplication {
public:
    using FolderApplication::FolderApplication;

    void BuildTree() override {
        KX2::SmartPtr<KX2::GameNode> node(new KX2::GameNode());
        KX2::GameTree::LinkNodeUnder(m_GameTree.get(), node.get());
        m_LuaState->GetGlobal("node") = node->GetLuaObject();
        m_LuaState->RunString("node:doOften(kxr.step)");
    }
};

class ApplicationStop : public KX2Test::ApplicationFixture<StepApp> {
protected:
    // Runs the application while another thread asks it to stop, the way
    // the screen saver's SIGTERM handler does, once the script has logged
    // `marker` (or, should it never come, after a while); gives the time from
    // the request to Run's end.
    std::chrono::milliseconds RunAndStop(const std::string& marker) {
        std::chrono::steady_clock::time_point requested;
        std::thread host([this, marker, &requested] {
            KX2Test::WaitUntil([&] { return LogText().find(marker) != std::string::npos; }, KX2Test::kPatience,
                               std::chrono::milliseconds(10));
            requested = std::chrono::steady_clock::now();
            m_App->RequestStop();
        });
        m_App->Run();
        const auto ended = std::chrono::steady_clock::now();
        host.join();
        return std::chrono::duration_cast<std::chrono::milliseconds>(ended - requested);
    }
};

const char* const kCommands = R"(<C name="application" gameid="StopTest"/>
<C name="log" priority="info" output="file"/>
<C name="lua"/>
<C name="gametree"/>
<C name="settingsmanager"/>
<C name="taskmanager"/>
)";

}  // namespace

// A script stuck in an endless loop, at start-up or in a frame, still lets
// a stop request end the program without a report; a stop in the frame loop
// saves the settings as a clean end.
TEST_F(ApplicationStop, StuckScriptsEndWhenAStopIsRequested) {
    struct Case {
        const char* name;
        const char* config;
        bool saves;
    } cases[] = {
        {"start-up", "print('looping 1') while true do end\n", false},
        {"frame step", "function kxr.step() print('looping 2') while true do end end\n", true},
        {"frame step with pcall", "function kxr.step() print('looping 3') while true do pcall(kxr.step) end end\n",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        MakeDataFolder();
        InstallApplication();
        Write("engine/config.lua", c.config);
        WriteManifest(kCommands);
        EXPECT_LT(RunAndStop("looping " + std::to_string(&c - cases + 1)).count(), KX2Test::kPatience.count())
            << "milliseconds from the stop request to the end";
        const std::string saved = KX2Test::ReadUserRegistryText(KX2::GetRegistryRoot("StopTest"), "shutdowncorrect");
        EXPECT_EQ(saved, c.saves ? "boolean:true" : "<missing>") << saved;
    }
}
