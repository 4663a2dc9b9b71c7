/*
 * Tests of ParticleEffect, the engine node that plays one emitter from a particle library. They
 * cover how Lua descriptions and property nodes pick the library and the emitter by name or index,
 * how initial time runs a playing effect ahead in fixed steps, when a playing effect finishes, and
 * where its particles are drawn. StepRecorder overrides StepEmitter to log the length of each step
 * before passing it on. The fixture loads effect resources in SetUp, and every effect here uses
 * the library 'Effects' in section 'fx'.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/ObjectFactory.h"
#include "engine/framework/GameTree.h"
#include "engine/particles/ParticleEffect.h"
#include "engine/particles/ParticleLibrary.h"
#include "particlekit/EmberInterfaces.h"
#include "tests/particles/ParticleFixture.h"
#include "tests/support/ReportCapture.h"

namespace {

using KX2::ParticleEffect;
using KX2::SmartPtr;

// Records each step the effect takes.
class StepRecorder : public ParticleEffect {
public:
    using ParticleEffect::ParticleEffect;
    // Length in seconds of each StepEmitter call, in order.
    std::vector<float> m_Steps;

protected:
    void StepEmitter(float dt) override {
        m_Steps.push_back(dt);
        // Passes the step on, so the emitter still advances.
        ParticleEffect::StepEmitter(dt);
    }
};

class ParticleEffectTest : public KX2Test::ParticleTest {
protected:
    void SetUp() override {
        ParticleTest::SetUp();
        UseEffectResources();
    }
    // An effect made by the object factory from a Lua description.
    SmartPtr<ParticleEffect> FromLua(const std::string& fields) {
        // Every description names the same class, section and library, and the extra fields go
        // inside the same table.
        const KX2::LuaVar desc = Run("return {class = 'ParticleEffect', section = 'fx', library = 'Effects', " +
                                     fields + "}");
        return KX2::safe_cast<ParticleEffect>(m_App->GetObjectFactory()->CreateObject(desc));
    }
    SmartPtr<StepRecorder> Recorder(const std::string& emitter) {
        // Built directly rather than through the factory, so no description fields apply.
        SmartPtr<StepRecorder> effect(new StepRecorder(m_App->GetResourceManager()->GetParticleLibrary("Effects", "fx")));
        effect->SetEmitter(emitter);
        return effect;
    }
};

TEST_F(ParticleEffectTest, DescriptionsChooseTheEmitterByNameOrIndex) {
    struct Case {
        const char* fields;
        const char* emitter;
    };
    // With no emitter field, index 0 ('burst') is used. A number is truncated, so 1.9 picks index
    // 1 ('steady'). A name, or a 'default' field, picks by name, and true falls back to index 0.
    const Case cases[] = {
        {"", "burst"},
        {"emitter = 1.9", "steady"},
        {"emitter = 'third'", "third"},
        {"default = 'steady'", "steady"},
        {"emitter = true", "burst"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fields);
        const SmartPtr<ParticleEffect> effect = FromLua(c.fields);
        ASSERT_TRUE(effect);
        EXPECT_EQ(effect->GetEmitterName(), c.emitter);
        EXPECT_FALSE(effect->IsPlaying());
        EXPECT_TRUE(effect->GetRemoveWhenFinished());
    }
    // start = true plays at once, and removeWhenFinished = false overrides the default of true.
    const SmartPtr<ParticleEffect> playing = FromLua("emitter = 'steady', start = true, removeWhenFinished = false");
    EXPECT_TRUE(playing->IsPlaying());
    EXPECT_FALSE(playing->GetRemoveWhenFinished());

    KX2Test::ExpectReports reports;
    // 'emitter' takes precedence, so default 7 adds no report. Index 3 and the name 'fire' then
    // fail the library check, each adding one report, and the emitter stays 'third'.
    const SmartPtr<ParticleEffect> beyond = FromLua("emitter = 'third', default = 7");
    EXPECT_EQ(beyond->GetEmitterName(), "third") << "\"emitter\" comes first";
    beyond->SetEmitter(3);
    EXPECT_EQ(beyond->GetEmitterName(), "third");
    beyond->SetEmitter("fire");
    EXPECT_EQ(beyond->GetEmitterName(), "third");
    ASSERT_EQ(reports.Count(), 2u);
    EXPECT_EQ(reports.Reports()[0].expression, "m_Library->HasEmitter(emitterIdx)");
    EXPECT_EQ(reports.Reports()[1].expression, "m_Library->HasEmitter(emitterName)");
}

TEST_F(ParticleEffectTest, PropertyNodesNameLibraryAndEmitterWithoutStarting) {
    // Property values are strings: 'default' names the emitter and 'x' is read as a float
    // position; an effect built from a node does not start playing.
    const auto node = Node({{"library", "Effects"}, {"section", "fx"}, {"default", "third"}, {"x", "5"}},
                           "ParticleEffect");
    const SmartPtr<ParticleEffect> effect =
        KX2::safe_cast<ParticleEffect>(m_App->GetObjectFactory()->CreateObject(node.get()));
    ASSERT_TRUE(effect);
    EXPECT_EQ(effect->GetEmitterName(), "third");
    EXPECT_FLOAT_EQ(effect->GetX(), 5.0f);
    EXPECT_FALSE(effect->IsPlaying());

    KX2Test::ExpectReports reports;
    // Without a section the node fails its section check and finds no library, each reported once;
    // Play then reports the missing library again instead of starting.
    const auto unsectioned = Node({{"library", "Effects"}}, "ParticleEffect");
    const SmartPtr<ParticleEffect> lost =
        KX2::safe_cast<ParticleEffect>(m_App->GetObjectFactory()->CreateObject(unsectioned.get()));
    EXPECT_EQ(reports.CountOf("node->HasProperty(PROP_SECTION)"), 1u);
    EXPECT_EQ(reports.CountOf("m_Library"), 1u) << "no library in a section without a name";
    lost->Play();
    EXPECT_FALSE(lost->IsPlaying());
    EXPECT_EQ(reports.CountOf("m_Library"), 2u);
}

TEST_F(ParticleEffectTest, InitialTimeRunsAPlayingEffectAheadInSteps) {
    const SmartPtr<StepRecorder> effect = Recorder("steady");
    effect->Play();
    // 45 ms run in steps of at most 0.02 s: 0.02 + 0.02 + 0.005 = 0.045.
    effect->AddInitialTime(45);
    ASSERT_EQ(effect->m_Steps.size(), 3u);
    EXPECT_FLOAT_EQ(effect->m_Steps[0], 0.02f);
    EXPECT_FLOAT_EQ(effect->m_Steps[1], 0.02f);
    EXPECT_FLOAT_EQ(effect->m_Steps[2], 0.005f);
    EXPECT_FLOAT_EQ(effect->GetInitialTime(), 0.045f);
    EXPECT_GT(effect->GetEmitter()->GetNumParticles(), 0);
    // Zero and negative times add no step.
    for (int32_t none : {0, -5}) effect->AddInitialTime(none);
    EXPECT_EQ(effect->m_Steps.size(), 3u);

    // A stopped effect keeps the time for nothing: the next play starts at 0.
    effect->Stop();
    // Only the stored initial time changes, to 0.03 s, with no steps taken.
    effect->AddInitialTime(30);
    EXPECT_FLOAT_EQ(effect->GetInitialTime(), 0.03f);
    EXPECT_EQ(effect->m_Steps.size(), 3u);
    effect->Play();
    EXPECT_FLOAT_EQ(effect->GetInitialTime(), 0.0f);
}

TEST_F(ParticleEffectTest, AnEffectFinishesOnTheFirstTickMoreThan100MillisecondsAfterItsLastParticle) {
    for (const bool remove : {true, false}) {
        SCOPED_TRACE(remove);
        const SmartPtr<StepRecorder> effect = Recorder("burst");
        effect->SetRemoveWhenFinished(remove);
        effect->Play();
        int ticks = 0;
        // Ticks until the burst's particles are gone, at least once, and fails after 100 ticks.
        while (effect->GetEmitter()->HasParticles() || ticks == 0) {
            effect->Update(25);
            ASSERT_LT(++ticks, 100);
        }
        // 25 ms since the last step with a particle; 100 is not yet more than 100.
        for (int i = 0; i < 3; ++i) {
            effect->Update(25);
            EXPECT_TRUE(effect->IsPlaying()) << i;
        }
        // The fourth tick makes 125 ms, more than 100, so the effect stops; it is marked obsolete
        // only when removeWhenFinished is set, and its elapsed time resets to 0.
        effect->Update(25);
        EXPECT_FALSE(effect->IsPlaying());
        EXPECT_EQ(effect->IsObsolete(), remove);
        EXPECT_FLOAT_EQ(effect->GetElapsed(), 0.0f);
        effect->Play();
        EXPECT_TRUE(effect->IsPlaying()) << "a finished effect may play again";
    }
    // An emitter that never had a particle never finishes.
    const SmartPtr<StepRecorder> idle = Recorder("steady");
    idle->Play();
    // A 1 ms step followed by twenty zero-length ones must leave the effect still playing.
    idle->Update(1);
    for (int i = 0; i < 20; ++i) idle->Update(0);
    EXPECT_TRUE(idle->IsPlaying());
}

TEST_F(ParticleEffectTest, PlayingAgainStartsFromTheBeginning) {
    const SmartPtr<StepRecorder> effect = Recorder("steady");
    effect->Play();
    effect->Update(100);
    const auto first = effect->GetEmitter();
    EXPECT_GT(first->GetNumParticles(), 0);
    // Playing again replaces the emitter with a fresh, empty one and zeroes the elapsed time.
    effect->Play();
    EXPECT_NE(effect->GetEmitter(), first);
    EXPECT_EQ(effect->GetEmitter()->GetNumParticles(), 0);
    EXPECT_FLOAT_EQ(effect->GetElapsed(), 0.0f);
}

TEST_F(ParticleEffectTest, ParticlesAreDrawnWhereTheNodeIs) {
    // play = true starts the effect, and the 10 ms update emits the one particle drawn below.
    const SmartPtr<ParticleEffect> effect = FromLua("x = 100, y = 50, play = true");
    effect->Update(10);
    const std::vector<KX2Test::DrawnSlice> drawn = Drawn([&](KX2::Graphics& g) { effect->Render(g); });
    ASSERT_EQ(drawn.size(), 1u);
    ASSERT_EQ(drawn[0].vertices.size(), 4u);
    // One particle at the node's origin, its frame one unit wide each way.
    EXPECT_FLOAT_EQ(drawn[0].vertices[0].x, 99.0f);
    EXPECT_FLOAT_EQ(drawn[0].vertices[0].y, 49.0f);
    EXPECT_FLOAT_EQ(drawn[0].vertices[2].x, 101.0f);
    EXPECT_EQ(drawn[0].vertices[0].color, 0xFFFFFFFFu);
    // Rendering leaves the graphics settings dirty and a current frame set on the manager's
    // device.
    EXPECT_TRUE(m_Renderer->GetMainGraphics()->IsSettingsDirty());
    EXPECT_FALSE(m_Manager->GetParticleDevice()->GetCurrentFrame() == nullptr);

    // Without its manager the effect draws nothing.
    m_ParticleApp->SetParticleManager(boost::shared_ptr<KX2::ParticleManager>());
    m_Manager.reset();
    EXPECT_TRUE(Drawn([&](KX2::Graphics& g) { effect->Render(g); }).empty());
}

TEST_F(ParticleEffectTest, ScriptsPlayStopAndRunEffectsAhead) {
    const SmartPtr<ParticleEffect> effect = FromLua("emitter = 'steady'");
    SetGlobal("e", effect.get());
    Run("e:play()");
    EXPECT_TRUE(effect->IsPlaying());
    Run("e:addInitialTime(30)");
    EXPECT_FLOAT_EQ(effect->GetInitialTime(), 0.03f);
    Run("e:stop()");
    EXPECT_FALSE(effect->IsPlaying());
    Run("e:start()");
    EXPECT_TRUE(effect->IsPlaying());
    // Each bad call must fail with an error text that contains the given fragment; e.play({})
    // passes a table as self instead of the effect.
    const std::pair<const char*, const char*> errors[] = {
        {"e:addInitialTime()", "too many arguments"},
        {"e:addInitialTime(1, 2)", "too many arguments"},
        {"e:addInitialTime('soon')", "number expected"},
        {"e.play({})", "not a C++ object"},
    };
    for (const auto& error : errors) {
        EXPECT_NE(ErrorOf(error.first).find(error.second), std::string::npos) << error.first << ": "
                                                                              << ErrorOf(error.first);
    }
}

}  // namespace
