#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "engine/core/Log.h"
#include "engine/framework/Application.h"
#include "engine/framework/iTask.h"
#include "engine/io/PropertyNode.h"
#include "tests/support/TempHome.h"

namespace KX2Test {

// Counts the frames it runs in and clears the running flag after the given
// number of them; 0 never.
class CountFrames : public KX2::iTask {
public:
    explicit CountFrames(int stopAfter = 0) : m_StopAfter(stopAfter) {}
    void OnUpdate(int) override {
        if (++m_Count == m_StopAfter) KX2::Application::Instance()->SetRunning(false);
    }
    int m_StopAfter;
    std::atomic<int> m_Count{0};
};

// Looks for its manifest only in the test's data folder and notes the name
// of every command; "stop" clears the running flag, the way a failing
// command does.
class FolderApplication : public KX2::Application {
public:
    explicit FolderApplication(const std::string& folder)
        : Application("properties/application.xml"), m_Folder(folder) {}

    void ParseCommand(KX2::AbstractProperty* command) override {
        auto* node = dynamic_cast<KX2::PropertyNode*>(command);
        const std::string name = node ? node->GetString("name") : std::string();
        m_Seen.push_back(name);
        if (name == "stop") {
            SetRunning(false);
        } else if (!ParseTestCommand(name)) {
            Application::ParseCommand(command);
        }
    }
    std::vector<std::string> GetDataFolderCandidates() const override { return {m_Folder}; }

    std::string m_Folder;
    std::vector<std::string> m_Seen;

protected:
    // A test's own commands; false hands the command on to the engine.
    virtual bool ParseTestCommand(const std::string&) { return false; }
};

// A data folder in a temporary home, an installed App (made from the
// folder) and the current directory put back afterwards.
template <class App>
class ApplicationFixture : public ::testing::Test {
protected:
    void SetUp() override {
        MakeDataFolder();
        InstallApplication();
    }
    void TearDown() override {
        KX2::Application::SetInstance({});
        KX2::Log::DestroyGlobal();
        std::filesystem::current_path(m_StartDirectory);
    }

    void MakeDataFolder() {
        m_StartDirectory = std::filesystem::current_path();
        m_Data = m_Home.Path() + "/data";
        std::filesystem::create_directories(m_Data + "/properties");
        std::filesystem::create_directories(m_Data + "/engine");
    }
    void InstallApplication() {
        m_App = new App(m_Data);
        KX2::Application::SetInstance(boost::shared_ptr<KX2::Application>(m_App));
    }

    // Writes a file below the data folder.
    void Write(const std::string& name, const std::string& text) {
        std::ofstream(m_Data + "/" + name, std::ios::binary) << text;
    }
    static std::string Manifest(const std::string& commands) {
        return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root><Vector id=\"commands\">\n" + commands +
               "</Vector></root>\n";
    }
    void WriteManifest(const std::string& commands) { Write("properties/application.xml", Manifest(commands)); }
    // The host's start-up steps up to the loop.
    void StartUp(const std::string& commands) {
        WriteManifest(commands);
        m_App->CreateObjectFactory();
        ASSERT_TRUE(m_App->DetermineWorkingDirectory());
        ASSERT_TRUE(m_App->LoadManifest());
    }
    static std::string LogText() {
        KX2::Log* log = KX2::Log::GetGlobal();
        return log ? TempHome::ReadFile(log->GetFileName()) : std::string();
    }

    TempHome m_Home;
    std::filesystem::path m_StartDirectory;
    std::string m_Data;
    App* m_App = nullptr;
};

}  // namespace KX2Test
