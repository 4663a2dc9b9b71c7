/*
 * Animates the screen saver's scene from the children its property file gives it and from the
 * application's settings. OnInitialize collects BUMPER_0, BUMPER_1 and so on, shows one chosen at
 * random, and starts the window particles, the fire, the fire glow that restarts itself, and each
 * bumper's frame animation. Update counts the bumper countdown down. When it runs out, Switch
 * fades the current bumper out and the next one from the shuffle bag in, draws a new countdown,
 * and may play the new bumper's dream. Once the countdown is zero or less, Update stops switching.
 */
#include "source/SceneVelmorantScreensaver.h"

#include <string>

#include "engine/core/Assert.h"
#include "engine/core/BaseObject.h"
#include "engine/framework/AnimTree.h"
#include "engine/framework/Application.h"
#include "engine/io/BasicProperties.h"
#include "engine/math/Random.h"
#include "engine/modifier/ModifierAlpha.h"
#include "engine/modifier/ModifierDelay.h"
#include "engine/modifier/ModifierFrame.h"
#include "engine/modifier/ModifierMethod.h"
#include "engine/modifier/ModifierVisible.h"
#include "engine/particles/ParticleEffect.h"
#include "engine/sprite/AppLookups.h"
#include "engine/sprite/Sprite.h"

using KX2::ChainModifier;
using KX2::ModifierPtr;

namespace {

// Milliseconds per frame that are passed to the frame modifiers, one value for the fire and one
// for the bumpers' breathing.
constexpr int kFireFrameMs = 80;
constexpr int kBreathingFrameMs = 170;
// The share of the spare time a dream stays at full alpha; a float constant.
constexpr float kDreamHoldShare = 0.4f;

boost::shared_ptr<KX2::BasicProperties> Settings() {
    const KX2::Application* application = KX2::Application::Instance();
    boost::shared_ptr<KX2::BasicProperties> settings =
        application ? application->GetBasicProperties() : boost::shared_ptr<KX2::BasicProperties>();
    KX2_ASSERT(settings, "");
    return settings;
}

int Integer(const char* id) {
    const boost::shared_ptr<KX2::BasicProperties> settings = Settings();
    return settings ? settings->GetInteger(id) : 0;
}

float Float(const char* id) {
    const boost::shared_ptr<KX2::BasicProperties> settings = Settings();
    return settings ? settings->GetFloat(id) : 0.0f;
}

bool Boolean(const char* id) {
    const boost::shared_ptr<KX2::BasicProperties> settings = Settings();
    return settings && settings->GetBoolean(id);
}

// The application's generator, which the manifest's "random" command makes.
KX2::Rand& Random() {
    // If the generator is still missing after the assert, one is created with 0 passed to
    // CreateInstance, so the scene can still run.
    KX2_ASSERT(KX2::Random::s_Instance, "");
    if (!KX2::Random::s_Instance) KX2::Random::CreateInstance(0);
    return *KX2::Random::s_Instance;
}

}  // namespace

// A null scene manager falls back to the looked-up one. The minimum and maximum are declared
// before the countdown, so they are read before NextCountdown uses them.
SceneVelmorantScreensaver::SceneVelmorantScreensaver(const boost::shared_ptr<KX2::SceneManager>& sceneManager)
    : Scene(sceneManager ? sceneManager : KX2::LookUpSceneManager()),
      m_TimeUntilNextBumperMin(Integer("TIME_UNTIL_NEXT_BUMPER_MIN")),
      m_TimeUntilNextBumperMax(Integer("TIME_UNTIL_NEXT_BUMPER_MAX")),
      m_TimeUntilNextBumper(NextCountdown()) {}

SceneVelmorantScreensaver::~SceneVelmorantScreensaver() = default;

void SceneVelmorantScreensaver::Setup(const KX2::LuaVar&) { KX2_ERROR("TODO: Setup via Lua"); }

// A range the data leaves empty gives its minimum, drawing nothing.
int SceneVelmorantScreensaver::NextCountdown() const {
    // For example, a minimum of 5000 with a maximum of 3000 returns 5000 and does not touch the
    // generator.
    if (m_TimeUntilNextBumperMax <= m_TimeUntilNextBumperMin) return m_TimeUntilNextBumperMin;
    return Random().GetInt(m_TimeUntilNextBumperMin, m_TimeUntilNextBumperMax);
}

void SceneVelmorantScreensaver::OnInitialize() {
    // Stops at the first missing index, so the bumpers must be numbered from 0 with no gaps. Each
    // bumper's tag is its index, and each must hold a BUMPER child and a DREAM child.
    for (int i = 0;; ++i) {
        KX2::GameNode* node = GetChild("BUMPER_" + std::to_string(i), true);
        if (!node) break;
        KX2::Sprite* bumper = KX2::safe_cast<KX2::Sprite*>(node);
        m_BumperSprites.push_back(bumper);
        bumper->SetTag(i);
        KX2_ASSERT(m_BumperSprites[i]->GetChild("BUMPER", true) != 0, "");
        KX2_ASSERT(m_BumperSprites[i]->GetChild("DREAM", true) != 0, "");
    }
    KX2_ASSERT(m_BumperSprites.size() >= 2, "");
    // Fewer than two bumpers have nothing to switch between.
    if (m_BumperSprites.size() < 2) m_TimeUntilNextBumper = 0;
    if (!m_BumperSprites.empty()) {
        // The first bumper is random and opens the history, so the bag's first cycle cannot show
        // it again.
        m_CurrentBumper = Random().GetInt(0, m_BumperSprites.size());
        m_BumperHistory.push_back(m_CurrentBumper);
        m_BumperSprites[m_CurrentBumper]->SetVisible(true);
    }
    // The effects start once the bumpers are known; each starter passes over a node its data
    // lacks.
    StartParticleWindows();
    StartFire();
    StartFireGlow();
    // Every bumper breathes whether it is shown or not, so a bumper that fades in is already
    // animating.
    for (KX2::Sprite* bumper : m_BumperSprites) StartBumperBreathing(bumper->GetChild("BUMPER", true));
}

// The countdown is decremented only while it is positive. For example, 100 ms left and a 130 ms
// frame give -30, which calls Switch, and Switch replaces that value with a fresh countdown.
void SceneVelmorantScreensaver::Update(int elapsedMs) {
    Scene::Update(elapsedMs);
    if (m_TimeUntilNextBumper <= 0) return;
    m_TimeUntilNextBumper -= elapsedMs;
    if (m_TimeUntilNextBumper > 0) return;
    Switch();
}

// The overshoot of the old countdown is dropped.
void SceneVelmorantScreensaver::Switch() {
    // The leaving bumper fades to alpha 0 over TIME_BUMPER_FADE_OUT and then hides. Its chain is
    // built before CalcNextBumper changes m_CurrentBumper.
    KX2::Sprite* leaving = m_BumperSprites[m_CurrentBumper];
    ModifierPtr step = KX2::Animate::NewAnimation("FadeOutBumper");
    ChainModifier(step, KX2::MakeModifierAlphaTo(leaving, 0.0f, Integer("TIME_BUMPER_FADE_OUT")));
    ChainModifier(step, KX2::MakeModifierVisible(leaving, KX2::ModifierVisible::kFalse));

    // The fade-in below uses the index that CalcNextBumper has just chosen.
    m_CurrentBumper = CalcNextBumper();
    KX2::Sprite* coming = m_BumperSprites[m_CurrentBumper];
    step = KX2::Animate::NewAnimation("FadeInBumper");
    // Alpha is set to 0 at once, before the bumper is made visible, so it never appears at an
    // earlier alpha before it fades in.
    ChainModifier(step, KX2::MakeModifierAlphaTo(coming, 0.0f, 0));
    ChainModifier(step, KX2::MakeModifierVisible(coming, KX2::ModifierVisible::kTrue));
    ChainModifier(step, KX2::MakeModifierAlphaTo(coming, 1.0f, Integer("TIME_BUMPER_FADE_IN")));

    // The dream is fitted into this fresh countdown, so it can end before the next switch.
    m_TimeUntilNextBumper = NextCountdown();
    // A blocked dream makes this switch skip the roll and allow dreams again. So with TOGGLE_DREAM
    // set, a switch that plays a dream is never followed directly by another.
    if (!m_IsDreamAllowed) {
        m_IsDreamAllowed = true;
        return;
    }
    const float chance = Random().GetFloat(0.0f, 1.0f);
    // A dream plays only when CHANCE_DREAM is above the draw. For example, a chance of 0.25 and a
    // draw of 0.3 give no dream.
    if (!(Float("CHANCE_DREAM") > chance)) return;
    PlayDream(m_TimeUntilNextBumper);
    if (Boolean("TOGGLE_DREAM")) m_IsDreamAllowed = false;
}

void SceneVelmorantScreensaver::DreamTiming(int spare, int& lead, int& hold) {
    // The product is taken in double and truncated. A spare of 1000 gives a hold of 400 and a lead
    // of 300; a spare of 1001 gives 400.4, so a hold of 400, and a lead of 601 / 2 = 300.
    hold = static_cast<int>(spare * static_cast<double>(kDreamHoldShare));
    lead = (spare - hold) / 2;
}

// The dream fades in after a lead and is gone a lead (and the rounding)
// before the next switch; a countdown too short for both fades shows none.
void SceneVelmorantScreensaver::PlayDream(int countdown) {
    // For example, a countdown of 10000 with a fade-in of 1000 and a fade-out of 2000 leaves 7000
    // spare. That gives a lead of 2100 and a hold of 2800, so the dream ends 2100 ms before the
    // next switch.
    const int fadeIn = Integer("TIME_DREAM_FADE_IN");
    const int fadeOut = Integer("TIME_DREAM_FADE_OUT");
    const int spare = countdown - fadeOut - fadeIn;
    if (spare <= 0) return;
    int lead = 0, hold = 0;
    DreamTiming(spare, lead, hold);
    // The dream belongs to the bumper just switched in, because Switch has already updated
    // m_CurrentBumper.
    KX2::GameNode* dream = m_BumperSprites[m_CurrentBumper]->GetChild("DREAM", true);
    KX2::Sprite* overlay = dream ? KX2::safe_cast<KX2::Sprite*>(dream) : nullptr;
    if (!overlay) return;
    ModifierPtr step = KX2::Animate::NewAnimation("Dream");
    // Alpha drops to 0 before the overlay is made visible, so it fades in from nothing. The
    // overlay is hidden again after its fade-out.
    ChainModifier(step, KX2::MakeModifierAlphaTo(overlay, 0.0f, 0));
    ChainModifier(step, KX2::MakeModifierDelay(lead));
    ChainModifier(step, KX2::MakeModifierVisible(overlay, KX2::ModifierVisible::kTrue));
    ChainModifier(step, KX2::MakeModifierAlphaTo(overlay, 1.0f, fadeIn));
    ChainModifier(step, KX2::MakeModifierDelay(hold));
    ChainModifier(step, KX2::MakeModifierAlphaTo(overlay, 0.0f, fadeOut));
    ChainModifier(step, KX2::MakeModifierVisible(overlay, KX2::ModifierVisible::kFalse));
}

int SceneVelmorantScreensaver::CalcNextBumper() {
    const int count = m_BumperSprites.size();
    // With fewer than two the bag could never give another bumper.
    if (count < 2) {
        m_TimeUntilNextBumper = 0;
        return m_CurrentBumper;
    }
    // The history holds the bumpers already shown in this cycle and is cut back to one entry when
    // it is full. So with two or more bumpers, at least one index is free for the loop below to
    // find.
    KX2_ASSERT(m_BumperHistory.size() < m_BumperSprites.size(), "");
    int bumper = 0;
    do {
        // Draws are repeated until one misses the history. Near the end of a cycle this can take
        // several draws.
        bumper = Random().GetInt(0, count);
    } while (m_BumperHistory.contains(bumper));
    KX2_ASSERT(bumper >= 0, "");
    KX2_ASSERT(bumper < m_BumperSprites.size(), "");
    m_BumperHistory.push_back(bumper);
    // For example, with 3 bumpers and a history of [1], the draws give 0 and then 2. Adding 2
    // fills the history as [1,0,2], which becomes [2], so 2 cannot come straight back.
    if (m_BumperHistory.size() == count) {
        // The next cycle starts with the bumper now shown.
        m_BumperHistory.clear();
        m_BumperHistory.push_back(bumper);
    }
    return bumper;
}

// The left window first. A property file without one of them still shows
// the room, so a missing node is passed over.
void SceneVelmorantScreensaver::StartParticleWindows() {
    for (const char* name : {"PARTICLE_WINDOW_L", "PARTICLE_WINDOW_R"}) {
        // The windows, FIRE and SPARKS are looked up under the scene's components, while the
        // bumpers and BG_LIT are looked up on the scene itself.
        KX2::GameNode* node = GetComponents()->GetChild(name, true);
        if (!node) continue;
        PlayEffect(node);
    }
}

void SceneVelmorantScreensaver::PlayEffect(KX2::GameNode* node) {
    KX2::ParticleEffect* effect = KX2::safe_cast<KX2::ParticleEffect*>(node);
    // Play runs only when the cast yields an effect.
    if (effect) effect->Play();
}

void SceneVelmorantScreensaver::StartFire() {
    KX2::GameNode* node = GetComponents()->GetChild("FIRE", true);
    KX2::Sprite* fire = node ? KX2::safe_cast<KX2::Sprite*>(node) : nullptr;
    if (!fire) return;
    ModifierPtr step = KX2::Animate::NewAnimation("Fire");
    // FIRE runs as a frame animation at kFireFrameMs per frame. SPARKS is found and played on its
    // own and is not part of the fire's animation.
    ChainModifier(step, KX2::MakeModifierFrame(fire, kFireFrameMs));
    // The sparks are the fire's own; a scene may do without them.
    KX2::GameNode* sparks = GetComponents()->GetChild("SPARKS", true);
    if (sparks) PlayEffect(sparks);
}

// Each flicker ends by starting the next, for as long as the scene lives.
void SceneVelmorantScreensaver::StartFireGlow() {
    KX2::GameNode* node = GetChild("BG_LIT", true);
    KX2::Sprite* lit = node ? KX2::safe_cast<KX2::Sprite*>(node) : nullptr;
    if (!lit) return;
    // Every flicker draws new values. For example, draws of 60, 12, 100 and 25 brighten to 0.62
    // over 320 ms, then dim to 0.25 over 360 ms.
    const int brightenMs = 260 + Random().GetInt(0, 120);
    const float bright = static_cast<float>(Random().GetInt(0, 30) / 100.0 + 0.5);
    const int dimMs = 260 + Random().GetInt(0, 120);
    const float dim = static_cast<float>(Random().GetInt(0, 30) / 100.0);
    ModifierPtr step = KX2::Animate::NewAnimation("FireGlow");
    ChainModifier(step, KX2::MakeModifierAlphaTo(lit, bright, brightenMs));
    ChainModifier(step, KX2::MakeModifierAlphaTo(lit, dim, dimMs));
    // The last modifier calls StartFireGlow on this scene again, which builds a fresh animation
    // with new draws. The loop ends only when BG_LIT cannot be found as a sprite.
    ChainModifier(step, KX2::MakeModifierMethod<SceneVelmorantScreensaver>(
                            this, &SceneVelmorantScreensaver::StartFireGlow));
}

void SceneVelmorantScreensaver::StartBumperBreathing(KX2::GameNode* picture) {
    KX2::Sprite* sprite = picture ? KX2::safe_cast<KX2::Sprite*>(picture) : nullptr;
    if (!sprite) return;
    ModifierPtr step = KX2::Animate::NewAnimation("BumperBreathing");
    // Started once, at kBreathingFrameMs per frame, on the picture child passed in from
    // OnInitialize.
    ChainModifier(step, KX2::MakeModifierFrame(sprite, kBreathingFrameMs));
}
