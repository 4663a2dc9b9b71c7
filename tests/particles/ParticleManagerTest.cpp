/*
 * Runs the particlemanager manifest command inside a whole application whose renderer records
 * instead of drawing. With the renderer command before it, the manager gets a device that builds
 * atlases, and Cleanup takes the manager from the application. Without that command, a report
 * names the missing command, yet the manager still loads effects, only without textures.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/graphics/Image.h"
#include "engine/particles/ParticleDevice.h"
#include "engine/particles/ParticleLibrary.h"
#include "engine/particles/ParticleManager.h"
#include "tests/framework/ApplicationFixture.h"
#include "tests/particles/ParticleFixture.h"
#include "tests/support/RecordingRenderer.h"
#include "tests/support/ReportCapture.h"

namespace {

class RecordingApp : public KX2Test::FolderApplication {
public:
    using FolderApplication::FolderApplication;
    boost::shared_ptr<KX2::Renderer> CreateRenderer(bool) override {
        // An 800 x 600 recording renderer over the application's image manager and window, so the
        // manifest's renderer command needs no display.
        return boost::shared_ptr<KX2::Renderer>(new KX2Test::RecordingRenderer(m_ImageManager, m_GameWindow, 800, 600));
    }
};

class ParticleManagerCommand : public KX2Test::ApplicationFixture<RecordingApp> {
protected:
    // Writes TestEffects into the application's data folder, damaged as `damage` says; the default
    // writes it whole.
    void WriteEffects(const std::string& name, const EmberTools::Damage& damage = {}) {
        ASSERT_TRUE(EmberTools::WriteFile(m_Data + "/" + name, EmberTools::Write(KX2Test::TestEffects(), damage)));
    }
};

// Logs at info level to a file, which LogText reads back to find the damaged file's message.
const char* const kLog = "<C name=\"log\" priority=\"info\" output=\"file\"/>";

TEST_F(ParticleManagerCommand, MakesTheManagerOverTheRendererAndCleanupReleasesIt) {
    StartUp(std::string(kLog) + "<C name=\"renderer\"/><C name=\"particlemanager\"/>");
    const boost::shared_ptr<KX2::ParticleManager> manager = m_App->GetParticleManager();
    ASSERT_TRUE(manager);
    ASSERT_TRUE(manager->GetParticleDevice());
    WriteEffects("effects.ember");
    KX2::ParticleLibrary library(manager);
    EXPECT_EQ(library.Load("effects.ember", KX2::ArchiveType()), 0);
    ASSERT_EQ(manager->GetParticleDevice()->GetAtlases().size(), 1u) << "the atlas comes from the renderer";

    // A damaged file is logged with the kit's reason and refused.
    WriteEffects("short.ember", EmberTools::Damage{false, 20, 0});
    KX2::ParticleLibrary damaged(manager);
    EXPECT_EQ(damaged.Load("short.ember", KX2::ArchiveType()), -3);
    EXPECT_NE(LogText().find("short.ember: Archive serialization error"), std::string::npos) << LogText();

    m_App->Cleanup();
    EXPECT_FALSE(m_App->GetParticleManager());
    EXPECT_EQ(library.GetEmitterCount(), 3) << "a library outlives its manager";
}

TEST_F(ParticleManagerCommand, WithoutARendererTheManagerHasNoPictures) {
    KX2Test::ExpectReports reports;
    StartUp("<C name=\"particlemanager\"/>");
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].message,
              "The command \"particlemanager\" needs the command \"renderer\" before it in the manifest.");
    const boost::shared_ptr<KX2::ParticleManager> manager = m_App->GetParticleManager();
    ASSERT_TRUE(manager);
    WriteEffects("effects.ember");
    KX2::ParticleLibrary library(manager);
    EXPECT_EQ(library.Load("effects.ember", KX2::ArchiveType()), 0) << "the effects load without their textures";
    // No atlas is made, since the manager has no renderer to create textures with.
    EXPECT_TRUE(manager->GetParticleDevice()->GetAtlases().empty());
    EXPECT_EQ(library.GetEmitterCount(), 3);
}

}  // namespace
