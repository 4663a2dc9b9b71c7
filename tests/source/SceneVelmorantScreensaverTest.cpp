#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/io/BasicProperties.h"
#include "engine/io/PropertyValue.h"
#include "engine/math/Random.h"
#include "engine/modifier/ModifierGroup.h"
#include "engine/particles/ParticleEffect.h"
#include "engine/particles/ParticleLibrary.h"
#include "engine/particles/ParticleManager.h"
#include "particlekit/EmberInterfaces.h"
#include "engine/script/LuaVar.h"
#include "source/SceneVelmorantScreensaver.h"
#include "tests/framework/SceneFixture.h"
#include "tests/support/ReportCapture.h"

namespace {

using KX2::SmartPtr;
using KX2::Sprite;

struct Timing {
    int min = 1000, max = 1001;  // the countdown: always `min` unless max > min + 1
    int fadeOut = 0, fadeIn = 0;
    float chance = 0.0f;
    int dreamIn = 0, dreamOut = 0;
    bool toggle = true;
};

// The scene under a new scene manager, built in code as its property file
// would build it: BG_LIT, FIRE and `bumpers` bumpers with their pictures and
// dreams, the settings from `timing`, the generator seeded.
class SaverScene : public KX2Test::SceneTest {
protected:
    void Make(int bumpers, const Timing& timing, uint64_t seed = 1) {
        m_Scene = SmartPtr<SceneVelmorantScreensaver>();
        m_Scenes->MakeSceneManager();
        m_Manager = m_Scenes->GetSceneManager();
        KX2::Random::CreateInstance(seed);
        Set("Integer", "TIME_UNTIL_NEXT_BUMPER_MIN", std::to_string(timing.min));
        Set("Integer", "TIME_UNTIL_NEXT_BUMPER_MAX", std::to_string(timing.max));
        Set("Integer", "TIME_BUMPER_FADE_OUT", std::to_string(timing.fadeOut));
        Set("Integer", "TIME_BUMPER_FADE_IN", std::to_string(timing.fadeIn));
        Set("Float", "CHANCE_DREAM", std::to_string(timing.chance));
        Set("Integer", "TIME_DREAM_FADE_IN", std::to_string(timing.dreamIn));
        Set("Integer", "TIME_DREAM_FADE_OUT", std::to_string(timing.dreamOut));
        Set("Boolean", "TOGGLE_DREAM", timing.toggle ? "true" : "false");
        m_Scene = SmartPtr<SceneVelmorantScreensaver>(new SceneVelmorantScreensaver(m_Manager));
        AddPart("BG_LIT", MakeImage(1, 8, 8))->SetAlpha(0.0f);
        AddPart("FIRE", MakeImage(8, 8, 8));
        for (int i = 0; i < bumpers; ++i) {
            const SmartPtr<Sprite> bumper = AddPart("BUMPER_" + std::to_string(i), nullptr);
            bumper->SetVisible(false);
            LinkChild(bumper.get(), "BUMPER", MakeImage(4, 8, 8));
            LinkChild(bumper.get(), "DREAM", MakeImage(1, 8, 8))->SetVisible(false);
        }
        m_Manager->AddScene("SCENE_SCREENSAVER", SmartPtr<KX2::Scene>(m_Scene.get()));
    }
    // Activation runs OnInitialize in the first frame.
    void Activate() {
        m_Manager->GotoSceneByName("SCENE_SCREENSAVER");
        Frame(0);
    }
    void Set(const std::string& type, const std::string& id, const std::string& value) {
        KX2::PropertyValue property(id, type, value);
        m_App->GetBasicProperties()->CreateObject(&property);
    }
    SmartPtr<Sprite> AddPart(const std::string& name, const boost::shared_ptr<KX2::Image>& image) {
        const SmartPtr<Sprite> sprite(new Sprite(0.0f, 0.0f, image));
        sprite->SetName(name);
        m_Scene->AddComponent(sprite.get(), false);
        return sprite;
    }
    static Sprite* LinkChild(Sprite* parent, const std::string& name, const boost::shared_ptr<KX2::Image>& image) {
        const SmartPtr<Sprite> sprite(new Sprite(0.0f, 0.0f, image));
        sprite->SetName(name);
        KX2::GameTree::LinkNodeUnder(parent, sprite.get());
        return sprite.get();
    }
    Sprite* Bumper(int i) const { return m_Scene->GetBumperSprites()[i]; }
    Sprite* Dream(int i) const { return static_cast<Sprite*>(Bumper(i)->GetChild("DREAM", true)); }
    int VisibleBumpers() const {
        int visible = 0;
        for (Sprite* bumper : m_Scene->GetBumperSprites()) visible += bumper->IsVisible() ? 1 : 0;
        return visible;
    }
    bool HasAnimation(const std::string& name) const {
        return m_Scene->GetAnimation() && m_Scene->GetAnimation()->FindModifier(name) != nullptr;
    }
    void RunFor(int ms) {
        for (int t = 0; t < ms; t += 10) Frame(10);
    }
    // The bumpers shown after each of `switches` switches, one frame each.
    std::vector<int> Shown(int switches, int frameMs) {
        std::vector<int> shown{m_Scene->GetCurrentBumper()};
        for (int i = 0; i < switches; ++i) {
            Frame(frameMs);
            shown.push_back(m_Scene->GetCurrentBumper());
        }
        return shown;
    }

    // The bundled effects over the recording renderer.
    boost::shared_ptr<KX2::ParticleLibrary> BundledEffects() {
        Run("kxr.ParticleEffect = {}");
        m_Particles = boost::make_shared<KX2::ParticleManager>();
        m_Particles->Initialize(m_Scenes->m_Recording);
        auto library = boost::make_shared<KX2::ParticleLibrary>(m_Particles);
        EXPECT_EQ(library->Load(std::string(KX2_SOURCE_DIR) + "/data/particles/holiday.ember",
                                KX2::ArchiveType(KX2::ARCHIVE_FILE)),
                  0);
        return library;
    }
    SmartPtr<KX2::ParticleEffect> AddEffect(const std::string& name,
                                            const boost::shared_ptr<KX2::ParticleLibrary>& library,
                                            const std::string& emitter) {
        const SmartPtr<KX2::ParticleEffect> effect(new KX2::ParticleEffect(library));
        effect->SetName(name);
        effect->SetEmitter(emitter);
        m_Scene->AddComponent(effect.get(), false);
        return effect;
    }

    SmartPtr<SceneVelmorantScreensaver> m_Scene;
    boost::shared_ptr<KX2::ParticleManager> m_Particles;
};

// Activation shows one bumper, records it, and starts the fire, its glow and
// every bumper's breathing; the glow's alpha stays in its range.
TEST_F(SaverScene, ActivationShowsOneBumperAndStartsTheSteadyAnimations) {
    Make(4, Timing{});
    Activate();
    ASSERT_EQ(m_Scene->GetBumperSprites().size(), 4);
    EXPECT_EQ(VisibleBumpers(), 1);
    EXPECT_TRUE(Bumper(m_Scene->GetCurrentBumper())->IsVisible());
    ASSERT_EQ(m_Scene->GetBumperHistory().size(), 1);
    EXPECT_EQ(m_Scene->GetBumperHistory()[0], m_Scene->GetCurrentBumper());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(Bumper(i)->GetTag(), i);
    for (const char* name : {"Fire", "FireGlow", "BumperBreathing"}) EXPECT_TRUE(HasAnimation(name)) << name;

    Sprite* lit = static_cast<Sprite*>(m_Scene->GetChild("BG_LIT", true));
    Sprite* fire = static_cast<Sprite*>(m_Scene->GetChild("FIRE", true));
    std::set<int> fireFrames;
    float brightest = 0.0f;
    for (int ms = 0; ms < 5000; ms += 20) {
        Frame(20);
        fireFrames.insert(fire->GetFrameIndex());
        EXPECT_GE(lit->GetAlpha(), 0.0f);
        EXPECT_LE(lit->GetAlpha(), 0.7901f);
        brightest = std::max(brightest, lit->GetAlpha());
    }
    EXPECT_EQ(fireFrames.size(), 8u);
    EXPECT_GE(brightest, 0.5f) << "the glow flickers on for as long as the scene runs";
    EXPECT_TRUE(HasAnimation("FireGlow"));
}

// Seeded draws: two bumpers alternate; with three, a switch never shows the
// leaving bumper, and each cycle of the bag (starting with the bumper shown
// when the last one filled) shows all three.
TEST_F(SaverScene, TheShuffleBagWithTwoAndThreeBumpers) {
    for (int count : {2, 3}) {
        for (uint64_t seed = 1; seed <= 8; ++seed) {
            SCOPED_TRACE("bumpers " + std::to_string(count) + ", seed " + std::to_string(seed));
            Make(count, Timing{100, 101}, seed);
            Activate();
            const std::vector<int> shown = Shown(12, 100);
            for (size_t i = 1; i < shown.size(); ++i) {
                ASSERT_NE(shown[i], shown[i - 1]);
                if (count == 2) continue;
                if (i % 2 == 0) {
                    EXPECT_EQ((std::set<int>{shown[i - 2], shown[i - 1], shown[i]}).size(), 3u);
                }
            }
            EXPECT_EQ(VisibleBumpers(), 1);
        }
    }
}

TEST(SaverSceneDream, LeadAndHoldShareTheSpareTime) {
    struct Case {
        int spare, lead, hold;
    };
    for (const Case& c : {Case{10, 3, 4}, Case{7, 2, 2}, Case{1, 0, 0}, Case{100, 30, 40}}) {
        int lead = -1, hold = -1;
        SceneVelmorantScreensaver::DreamTiming(c.spare, lead, hold);
        EXPECT_EQ(lead, c.lead) << c.spare;
        EXPECT_EQ(hold, c.hold) << c.spare;
    }
}

// Which stays show a dream: every second with TOGGLE_DREAM, every one
// without; none when the chance is 0 or the countdown leaves no time beyond
// the dream's fades (the toggle still takes effect then).
TEST_F(SaverScene, DreamsFollowTheChanceAndTheToggle) {
    struct Case {
        const char* name;
        Timing timing;
        std::vector<bool> dreams;   // during the stay after each switch
        std::vector<bool> allowed;  // whether the switch after it may dream
    };
    const std::vector<Case> cases = {
        {"toggle", {600, 601, 0, 0, 1.0f, 50, 50, true}, {true, false, true, false}, {false, true, false, true}},
        {"no toggle", {600, 601, 0, 0, 1.0f, 50, 50, false}, {true, true, true, true}, {true, true, true, true}},
        {"no chance", {600, 601, 0, 0, 0.0f, 50, 50, true}, {false, false, false, false}, {true, true, true, true}},
        {"no time", {100, 101, 0, 0, 1.0f, 50, 50, true}, {false, false, false, false}, {false, true, false, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make(3, c.timing);
        Activate();
        RunFor(c.timing.min);
        for (size_t i = 0; i < c.dreams.size(); ++i) {
            EXPECT_EQ(m_Scene->IsDreamAllowed(), c.allowed[i]) << "switch " << i;
            Sprite* dream = Dream(m_Scene->GetCurrentBumper());
            bool dreamt = false;
            // The stay's last frame is the next switch.
            for (int ms = 10; ms < c.timing.min; ms += 10) {
                Frame(10);
                dreamt = dreamt || dream->IsVisible();
            }
            EXPECT_FALSE(dream->IsVisible()) << "gone before the next switch " << i;
            Frame(10);
            EXPECT_EQ(dreamt, c.dreams[i]) << "switch " << i;
        }
    }
}

// The dream plays inside the time its bumper stays: shown after the lead,
// at full alpha after its fade, hidden after the hold and its fade out.
// Each step of a sequence begins in the frame after the one before it ends.
TEST_F(SaverScene, ADreamFadesInAndOutWhileItsBumperStays) {
    Make(2, Timing{1210, 1211, 0, 0, 1.0f, 100, 100, true});
    Activate();
    RunFor(1210);
    const int bumper = m_Scene->GetCurrentBumper();
    Sprite* dream = Dream(bumper);
    int shownAt = -1, fullAt = -1, hiddenAt = -1;
    for (int ms = 10; ms < 1210; ms += 10) {
        Frame(10);
        if (shownAt < 0 && dream->IsVisible()) shownAt = ms;
        if (fullAt < 0 && dream->GetAlpha() >= 1.0f) fullAt = ms;
        if (shownAt >= 0 && hiddenAt < 0 && !dream->IsVisible()) hiddenAt = ms;
    }
    // Spare 1010: a lead of 303 and a hold of 404.
    EXPECT_NEAR(shownAt, 303, 30);
    EXPECT_NEAR(fullAt, 403, 40);
    EXPECT_NEAR(hiddenAt, 907, 70);
    EXPECT_EQ(m_Scene->GetCurrentBumper(), bumper);
}

// A frame longer than the countdown switches once and starts a whole new
// countdown; the leaving bumper fades out and hides, the coming one shows
// and fades in.
TEST_F(SaverScene, ALongFrameSwitchesOnceAndFadesTheBumpers) {
    Make(3, Timing{300, 301, 200, 400});
    Activate();
    const int leaving = m_Scene->GetCurrentBumper();
    Frame(1000);
    const int coming = m_Scene->GetCurrentBumper();
    EXPECT_NE(coming, leaving);
    EXPECT_EQ(m_Scene->GetTimeUntilNextBumper(), 300);
    float last = Bumper(coming)->GetAlpha();
    for (int ms = 0; ms < 290; ms += 10) {
        Frame(10);
        EXPECT_GE(Bumper(coming)->GetAlpha(), last);
        last = Bumper(coming)->GetAlpha();
    }
    EXPECT_FALSE(Bumper(leaving)->IsVisible());
    EXPECT_TRUE(Bumper(coming)->IsVisible());
    EXPECT_GT(last, 0.5f);
    EXPECT_EQ(m_Scene->GetCurrentBumper(), coming);
}

// Fewer than two bumpers are reported and never switched: no endless draw,
// no index beyond the list.
TEST_F(SaverScene, FewerThanTwoBumpersNeverSwitch) {
    for (int count : {0, 1}) {
        SCOPED_TRACE(count);
        KX2Test::ExpectReports reports;
        Make(count, Timing{100, 101});
        Activate();
        EXPECT_EQ(reports.CountOf("m_BumperSprites.size() >= 2"), 1u);
        for (int i = 0; i < 5; ++i) Frame(100);
        EXPECT_EQ(VisibleBumpers(), count);
        EXPECT_EQ(m_Scene->GetCurrentBumper(), 0);
        EXPECT_EQ(m_Scene->CalcNextBumper(), 0);
    }
}

// The bundled snow in both windows and the fire's sparks play from the
// scene's first frame and, being endless, never finish and leave the tree.
TEST_F(SaverScene, TheParticleWindowsAndTheSparksPlayForAsLongAsTheSceneRuns) {
    Make(2, Timing{});
    const boost::shared_ptr<KX2::ParticleLibrary> library = BundledEffects();
    const SmartPtr<KX2::ParticleEffect> effects[] = {AddEffect("PARTICLE_WINDOW_L", library, "snow"),
                                                     AddEffect("PARTICLE_WINDOW_R", library, "snow"),
                                                     AddEffect("SPARKS", library, "sparks")};
    for (const auto& effect : effects) EXPECT_FALSE(effect->IsPlaying());
    Activate();
    for (const auto& effect : effects) EXPECT_TRUE(effect->IsPlaying()) << effect->GetName();
    for (int ms = 0; ms < 60000; ms += 40) Frame(40);
    for (const auto& effect : effects) {
        EXPECT_TRUE(effect->IsPlaying()) << effect->GetName();
        EXPECT_FALSE(effect->IsObsolete()) << effect->GetName();
        EXPECT_TRUE(effect->GetEmitter()->HasParticles()) << effect->GetName();
    }
}

// A window that is not an effect is reported; the other still plays.
TEST_F(SaverScene, AParticleWindowOfAnotherClassIsReported) {
    Make(2, Timing{});
    const boost::shared_ptr<KX2::ParticleLibrary> library = BundledEffects();
    AddPart("PARTICLE_WINDOW_L", nullptr);
    const SmartPtr<KX2::ParticleEffect> right = AddEffect("PARTICLE_WINDOW_R", library, "snow");
    KX2Test::ExpectReports reports;
    Activate();
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].message, "safe_cast failed!");
    EXPECT_TRUE(right->IsPlaying());
}

TEST_F(SaverScene, ASetupFromLuaIsRefused) {
    Make(2, Timing{});
    KX2Test::ExpectReports reports;
    m_Scene->Setup(KX2::LuaVar());
    ASSERT_EQ(reports.CountOf("ERROR_DETECTED"), 1u);
    EXPECT_EQ(reports.Reports()[0].message, "TODO: Setup via Lua");
}

}  // namespace
