/*
 * Checks that Application::Run stops when the manifest cannot be loaded. The overrides pass the
 * working-directory step, make loading fail, and record each later step that runs, so an empty
 * record shows that none of them did.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/framework/Application.h"

namespace {

// The manifest was found, but loading it fails.
class UnloadableManifestApp : public KX2::Application {
public:
    // The manifest path only has to exist for the constructor, because loading is overridden to
    // fail.
    UnloadableManifestApp() : Application("properties/application.xml") {}

    bool DetermineWorkingDirectory() override { return true; }
    bool LoadManifest() override { return false; }
    void Connect() override { m_Steps.push_back("Connect"); }
    void BuildTree() override { m_Steps.push_back("BuildTree"); }
    void MessageLoop() override { m_Steps.push_back("MessageLoop"); }
    void SaveState() override { m_Steps.push_back("SaveState"); }

    std::vector<std::string> m_Steps;
};

TEST(ApplicationRun, ManifestThatFailsToLoadStopsStartUp) {
    UnloadableManifestApp app;
    app.Run();
    EXPECT_FALSE(app.IsRunning());
    // The message is streamed only when the check fails, that is when m_Steps is not empty, so
    // front() names the first step that ran.
    EXPECT_TRUE(app.m_Steps.empty()) << app.m_Steps.front();
}

}  // namespace
