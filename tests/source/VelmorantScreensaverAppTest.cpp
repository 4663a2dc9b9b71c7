#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/core/Log.h"
#include "engine/core/ObjectFactory.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/GameWindowWin32.h"
#include "engine/framework/TaskManager.h"
#include "engine/framework/iTask.h"
#include "engine/io/PropertyNode.h"
#include "engine/io/Registry.h"
#include "engine/script/LuaVar.h"
#include "engine/sprite/Sprite.h"
#include "platform/win32/Win32Layer.h"
#include "source/DebugLabel.h"
#include "source/DialogMenu.h"
#include "source/DialogYesNo.h"
#include "source/VelmorantScreensaverApp.h"
#include "tests/source/HeadlessWindow.h"
#include "tests/support/RegistryText.h"
#include "tests/support/ReportCapture.h"
#include "tests/support/TempHome.h"
#include "tests/support/Wait.h"

namespace {

using namespace std::chrono_literals;

// Counts frames, each taking at least `frameMs`.
class FrameTask : public KX2::iTask {
public:
    explicit FrameTask(int frameMs) : m_FrameMs(frameMs) {}
    void OnUpdate(int) override {
        ++m_Frames;
        if (m_FrameMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_FrameMs));
    }
    const int m_FrameMs;
    std::atomic<int> m_Frames{0};
};

// What the game thread built, noted there and read once it has ended.
struct BuiltTree {
    bool backdropFirst = false;
    int32_t backdropDrawMode = -1;
    KX2::Color backdropColor;
    float backdropX = -1, backdropY = -1, backdropWidth = 0, backdropHeight = 0;
    bool labelMade = false, labelHidden = false, labelLinked = true;
    float labelX = 0, labelY = 0;
    HWND window = nullptr;
    int32_t windowWidth = 0, windowHeight = 0;
    std::string logFile;
};

// The application on a data folder of the test's, with a task that counts
// (and may slow down) its frames.
class TestSaverApp : public VelmorantScreensaverApp {
public:
    TestSaverApp(const std::string& folder, int frameMs) : m_Folder(folder), m_Task(new FrameTask(frameMs)) {}

    std::vector<std::string> GetDataFolderCandidates() const override { return {m_Folder}; }
    void BuildTree() override {
        VelmorantScreensaverApp::BuildTree();
        if (m_TaskManager) m_TaskManager->AddTask(m_Task);
        if (KX2::Log* log = KX2::Log::GetGlobal()) m_Built.logFile = log->GetFileName();
        if (auto* window = dynamic_cast<KX2::GameWindowWin32*>(m_GameWindow.get())) {
            m_Built.window = window->GetHandle();
            m_Built.windowWidth = window->GetWidth();
            m_Built.windowHeight = window->GetHeight();
        }
        if (auto* backdrop = dynamic_cast<KX2::Sprite*>(m_GameTree ? m_GameTree->GetFirstChild() : nullptr)) {
            m_Built.backdropFirst = true;
            m_Built.backdropDrawMode = backdrop->GetDrawMode();
            m_Built.backdropColor = backdrop->GetColor();
            m_Built.backdropX = backdrop->GetX();
            m_Built.backdropY = backdrop->GetY();
            m_Built.backdropWidth = backdrop->GetWidth();
            m_Built.backdropHeight = backdrop->GetHeight();
        }
        if (const KX2::SmartPtr<KX2::DebugLabel> label = KX2::DebugLabel::GetInstance()) {
            m_Built.labelMade = true;
            m_Built.labelHidden = !label->IsVisible();
            m_Built.labelLinked = label->GetParent() != nullptr;
            m_Built.labelX = label->GetX();
            m_Built.labelY = label->GetY();
        }
    }

    std::string m_Folder;
    boost::shared_ptr<FrameTask> m_Task;
    BuiltTree m_Built;
};

// A headless window layer with the saver's window, a temporary home and a
// data folder.
class SaverApp : public testing::Test {
protected:
    void SetUp() override {
        m_StartDirectory = std::filesystem::current_path();
        m_Window = std::make_unique<KX2Test::HeadlessWindow>("SaverAppTest", 1920, 1080);
        m_Data = m_Home.Path() + "/data";
        std::filesystem::create_directories(m_Data + "/properties");
        // The bundled class scripts: nodes look for their tables.
        std::filesystem::copy(std::string(KX2_SOURCE_DIR) + "/data/engine", m_Data + "/engine");
    }
    void TearDown() override {
        KX2::Application::SetInstance({});
        m_Window.reset();
        std::filesystem::current_path(m_StartDirectory);
    }

    void WriteManifest(const std::string& commands) {
        std::ofstream(m_Data + "/properties/application.xml")
            << "<?xml version=\"1.0\"?>\n<root><Vector id=\"commands\">\n" << commands << "</Vector></root>\n";
    }
    TestSaverApp& Start(int frameMs) {
        m_App = boost::make_shared<TestSaverApp>(m_Data, frameMs);
        KX2::Application::SetInstance(m_App);
        m_App->Initialize(m_Window->Get());
        return *m_App;
    }
    // Waits for the game thread to have run `frames` frames.
    bool WaitForFrames(int frames) {
        return KX2Test::WaitUntil([&] { return m_App->m_Task->m_Frames >= frames; });
    }
    static std::string ShutdownMark() {
        return KX2Test::ReadUserRegistryText(KX2::GetRegistryRoot("SaverAppTest"), "shutdowncorrect");
    }

    KX2Test::TempHome m_Home;
    std::filesystem::path m_StartDirectory;
    std::string m_Data;
    std::unique_ptr<KX2Test::HeadlessWindow> m_Window;
    boost::shared_ptr<TestSaverApp> m_App;
};

const char* const kManifest =
    "<C name=\"application\" gameid=\"SaverAppTest\"/>\n"
    "<C name=\"log\" priority=\"info\" output=\"file\"/>\n"
    "<C name=\"lua\"/><C name=\"settingsmanager\"/><C name=\"gametree\"/><C name=\"animtree\"/>\n"
    "<C name=\"taskmanager\" max_fps=\"100\"/><C name=\"gamewindow\" width=\"320\" height=\"200\"/>\n";

// The game thread starts the engine on the screen saver's window (an 800 x
// 600 game area in it, not a window of its own), puts the black backdrop
// first under the root and the debug label aside, runs frames, and saves a
// clean end when the main thread stops it.
TEST_F(SaverApp, GameThreadRunsTheEngineOnTheSaversWindowUntilStopped) {
    WriteManifest(kManifest);
    TestSaverApp& app = Start(0);
    ASSERT_TRUE(WaitForFrames(3));
    EXPECT_FALSE(app.IsGameThreadFinished());
    app.StopGameThread();
    EXPECT_TRUE(app.IsGameThreadFinished());
    EXPECT_EQ(ShutdownMark(), "boolean:true");

    const BuiltTree& built = app.m_Built;
    EXPECT_EQ(built.window, m_Window->Get());
    EXPECT_EQ(built.windowWidth, 800);
    EXPECT_EQ(built.windowHeight, 600);
    EXPECT_TRUE(built.backdropFirst);
    EXPECT_EQ(built.backdropDrawMode, KX2::kDrawMode_Color);
    EXPECT_EQ(built.backdropColor.a, 1.0f);
    EXPECT_EQ(built.backdropColor.r + built.backdropColor.g + built.backdropColor.b, 0.0f);
    EXPECT_EQ(built.backdropX, 0.0f);
    EXPECT_EQ(built.backdropY, 0.0f);
    EXPECT_EQ(built.backdropWidth, 800.0f);
    EXPECT_EQ(built.backdropHeight, 600.0f);
    EXPECT_TRUE(built.labelMade);
    EXPECT_TRUE(built.labelHidden);
    EXPECT_FALSE(built.labelLinked);
    EXPECT_EQ(built.labelX, 5.0f);
    EXPECT_EQ(built.labelY, 30.0f);
    EXPECT_FALSE(KX2::DebugLabel::GetInstance()) << "clean-up releases the debug label";
}

// Without a manifest the thread reports it, still saves and cleans up, and
// ends by itself; the stop then returns at once.
TEST_F(SaverApp, WithoutAManifestTheGameThreadEndsByItself) {
    KX2Test::ExpectReports reports;
    TestSaverApp& app = Start(0);
    EXPECT_TRUE(KX2Test::WaitUntil([&] { return app.IsGameThreadFinished(); }));
    app.StopGameThread();
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_NE(reports.Reports()[0].message.find("Couldn't find application manifest file"), std::string::npos);
    EXPECT_EQ(KX2::Log::GetGlobal(), nullptr);
}

// A stop during a long frame waits for the frame, the saving and the
// clean-up, and logs once the thread is later than its limit.
TEST_F(SaverApp, StopWaitsOutALongFrameAndSaysWhenItIsLate) {
    WriteManifest(kManifest);
    TestSaverApp& app = Start(400);
    app.SetGameThreadTimeLimit(50);
    ASSERT_TRUE(WaitForFrames(1));
    app.StopGameThread();
    EXPECT_TRUE(app.IsGameThreadFinished());
    EXPECT_EQ(ShutdownMark(), "boolean:true");
    const std::string log = KX2Test::TempHome::ReadFile(app.m_Built.logFile);
    EXPECT_NE(log.find("The game thread has not finished after"), std::string::npos) << log;
}

// Both dialogs are made by name from properties; a Lua set-up is refused.
// The menu binds its buttons before it has any, which reports twice.
TEST_F(SaverApp, DialogsAreMadeByNameAndRefuseLua) {
    m_App = boost::make_shared<TestSaverApp>(m_Data, 0);
    KX2::Application::SetInstance(m_App);
    m_App->CreateObjectFactory();
    KX2::ObjectFactory& factory = *m_App->GetObjectFactory();
    {
        KX2Test::ExpectReports reports;
        KX2::PropertyNode node("menu", "DialogMenu");
        EXPECT_TRUE(dynamic_cast<DialogMenu*>(factory.CreateObject(&node).get()));
        EXPECT_EQ(reports.CountOf("component != 0"), 2u);
    }
    {
        KX2Test::ExpectReports reports;
        KX2::PropertyNode node("question", "DialogYesNo");
        EXPECT_TRUE(dynamic_cast<DialogYesNo*>(factory.CreateObject(&node).get()));
        EXPECT_EQ(reports.Count(), 0u);
    }
    for (const char* name : {"DialogMenu", "DialogYesNo"}) {
        SCOPED_TRACE(name);
        KX2Test::ExpectReports reports;
        factory.CreateObject(name, KX2::LuaVar());
        ASSERT_EQ(reports.CountOf("ERROR_DETECTED"), 1u);
        EXPECT_NE(reports.Reports().back().message.find("TODO: Setup via Lua"), std::string::npos);
    }
}

}  // namespace
