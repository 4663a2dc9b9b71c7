/*
 * Builds the particle tests' common setup. The helpers describe a small effects file in memory:
 * one solid shape and three emitters. ParticleTest writes that file to the test folder, wires a
 * ParticleManager over a RecordingRenderer into the application, and offers loading and drawing
 * helpers. SetUp runs the base sprite setup first and then creates the application. It gives the
 * application the renderer, and only then initializes the manager over that renderer and hands the
 * manager to the application. Drawn records a single batch on the main render target and returns
 * only the slices that batch produced.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/framework/Application.h"
#include "engine/graphics/Graphics.h"
#include "engine/io/ResourceManager.h"
#include "engine/particles/ParticleDevice.h"
#include "engine/particles/ParticleEffect.h"
#include "engine/particles/ParticleManager.h"
#include "tests/sprite/SpriteFixture.h"
#include "tests/support/RecordingRenderer.h"
#include "tools/emberwriter/EmberWriter.h"

namespace KX2Test {

// A shape of one solid 4 x 4 frame that the kit draws 2 x 2 wide per unit of size.
inline EmberTools::Shape SolidShape(uint32_t id, unsigned char r, unsigned char g, unsigned char b) {
    EmberTools::Shape shape;
    shape.id = id;
    shape.frames.push_back({EmberTools::SolidFrame(true, 4, r, g, b, 255), 1.0f, 1.0f});
    return shape;
}

// A layer of shape 1 whose particles stand still for `lifeFrames` (50 a second).
inline EmberTools::Layer StillLayer(float lifeFrames) {
    EmberTools::Layer layer;
    layer.hasShape = true;
    layer.shapeId = 1;
    layer.curves[0] = EmberTools::Curve::Constant(lifeFrames);
    layer.curves[1] = EmberTools::Curve::Constant(1.0f);
    layer.curves[5] = EmberTools::Curve::Constant(1.0f);
    return layer;
}

// "burst": one particle living 0.1 s; "steady": 50 a second, each 0.2 s;
// "third": the same as "steady".
inline EmberTools::EmberFile TestEffects() {
    EmberTools::EmberFile file;
    file.shapes.push_back(SolidShape(1, 255, 255, 255));
    EmberTools::Emitter burst;
    burst.name = "burst";
    burst.layers.push_back(StillLayer(5.0f));
    // flags and burstSize are set on the layer just pushed, so only burst's layer gets them; at 50
    // frames a second its 5-frame life is 0.1 s.
    burst.layers.back().flags = 1;
    burst.layers.back().burstSize = 1;
    EmberTools::Emitter steady;
    steady.name = "steady";
    steady.layers.push_back(StillLayer(10.0f));
    steady.layers.back().curves[4] = EmberTools::Curve::Constant(50.0f);
    // Copied after the rate curve is set, so third carries steady's layer unchanged and differs
    // only by name.
    EmberTools::Emitter third = steady;
    third.name = "third";
    file.emitters = {burst, steady, third};
    return file;
}

class ParticleApplication : public SpriteApplication {
public:
    using SpriteApplication::SpriteApplication;
    void SetParticleManager(const boost::shared_ptr<KX2::ParticleManager>& manager) { m_ParticleManager = manager; }
};

// Sprites' surroundings plus a particle manager over a recording renderer;
// "effects.ember" holds TestEffects and the section "fx" names it "Effects".
class ParticleTest : public SpriteTest {
protected:
    void SetUp() override {
        SpriteTest::SetUp();
        WriteScript("engine/Sprite.lua", "kxr.Sprite = {}\nkxr.ParticleEffect = {}\n");
        m_ParticleApp = boost::make_shared<ParticleApplication>(m_Lua);
        m_App = m_ParticleApp;
        KX2::Application::SetInstance(m_App);
        m_Renderer = RecordingRenderer::Create();
        m_ParticleApp->SetRenderer(m_Renderer);
        // The manager is initialized over the same renderer the application draws with, and only
        // then given to the application.
        m_Manager = boost::make_shared<KX2::ParticleManager>();
        m_Manager->Initialize(m_Renderer);
        m_ParticleApp->SetParticleManager(m_Manager);
        WriteEffects("effects.ember", TestEffects());
    }
    // The application and manager go before the base teardown and the renderer is released last,
    // so the renderer outlives the manager that was initialized over it.
    void TearDown() override {
        m_ParticleApp.reset();
        m_Manager.reset();
        SpriteTest::TearDown();
        m_Renderer.reset();
    }

    void WriteEffects(const std::string& name, const EmberTools::EmberFile& file) {
        // A failed ASSERT here returns only from WriteEffects, not from the calling test or SetUp,
        // which carry on after a failed write.
        ASSERT_TRUE(EmberTools::WriteFile((m_Folder / name).string(), EmberTools::Write(file)));
    }
    void UseEffectResources() {
        UseResources(
            "<Section name=\"fx\"><Particle id=\"Effects\" file=\"effects.ember\"/></Section>");
    }
    boost::shared_ptr<KX2::ParticleLibrary> LoadedLibrary(const std::string& file = "effects.ember") {
        auto library = boost::make_shared<KX2::ParticleLibrary>(m_Manager);
        // EXPECT rather than ASSERT, because gtest's fatal assertions need a function returning
        // void; after a failed load the library is still returned.
        EXPECT_EQ(library->Load(file, KX2::ArchiveType(KX2::ARCHIVE_FILE)), 0);
        return library;
    }

    // The slices of one batch of the main context drawn by `draw`.
    template <class Draw>
    std::vector<DrawnSlice> Drawn(Draw draw) {
        m_Renderer->SetRenderTarget(m_Renderer->GetMainRenderTarget());
        // Cleared first so the result holds only what this batch draws, not slices left from
        // earlier drawing.
        m_Renderer->m_Drawn.clear();
        KX2::Graphics& g = *m_Renderer->GetMainGraphics();
        g.BeginBatch();
        draw(g);
        g.EndBatch();
        return m_Renderer->m_Drawn;
    }

    boost::shared_ptr<ParticleApplication> m_ParticleApp;
    boost::shared_ptr<RecordingRenderer> m_Renderer;
    boost::shared_ptr<KX2::ParticleManager> m_Manager;
};

}  // namespace KX2Test
