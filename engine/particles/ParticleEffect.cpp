/*
 * A scene node that plays one emitter from a ParticleLibrary. Play creates the emitter chosen by
 * SetEmitter, and Update advances it by scaled tick time through StepEmitter, stopping it once it
 * has stayed empty long enough. Render lends the drawing Graphics to the manager around the kit's
 * draw call. Effect time is m_Elapsed plus m_InitialTime.
 */
#include "engine/particles/ParticleEffect.h"

#include <algorithm>

#include "engine/core/Assert.h"
#include "engine/framework/Application.h"
#include "engine/graphics/Graphics.h"
#include "engine/io/ResourceManager.h"
#include "engine/particles/KitGuard.h"
#include "engine/particles/ParticleLibrary.h"
#include "engine/particles/ParticleManager.h"
#include "particlekit/EmberInterfaces.h"

namespace KX2 {

namespace {

// In milliseconds.
constexpr int32_t kInitialTimeStep = 20;

}  // namespace

ParticleEffect::ParticleEffect(const boost::shared_ptr<ParticleLibrary>& library) : m_Library(library) {
    // A library given at construction preselects its first emitter.
    if (m_Library) {
        m_ParticleManager = m_Library->GetManager();
        SetEmitter(0);
    }
    BindParticleEffectLua();
}

ParticleEffect::~ParticleEffect() { m_Emitter.reset(); }

void ParticleEffect::UseLibrary(const std::string& section, const std::string& name) {
    Application* application = Application::Instance();
    const boost::shared_ptr<ResourceManager> resources =
        application != nullptr ? application->GetResourceManager() : boost::shared_ptr<ResourceManager>();
    m_Library = resources ? resources->GetParticleLibrary(name, section) : boost::shared_ptr<ParticleLibrary>();
    m_ParticleManager = m_Library ? m_Library->GetManager() : boost::shared_ptr<ParticleManager>();
}

bool ParticleEffect::HasLibrary() const {
    KX2_ASSERT(m_ParticleManager.lock(), "");
    KX2_ASSERT(m_Library, "");
    return m_Library && !m_ParticleManager.expired();
}

void ParticleEffect::Play() {
    // Stops first, so the old emitter and its times go even when no new emitter can be made.
    Stop();
    if (!HasLibrary()) return;
    KX2_ASSERT(m_Library->HasEmitter(m_EmitterName), "");
    if (!m_Library->HasEmitter(m_EmitterName)) return;
    m_Emitter = m_Library->CreateEmitter(m_EmitterName);
}

void ParticleEffect::Stop() {
    m_InitialTime = 0.0f;
    m_Elapsed = 0.0f;
    m_LastAliveTime = -1.0f;
    m_Emitter.reset();
}

void ParticleEffect::SetEmitter(int32_t emitterIdx) {
    if (!HasLibrary()) return;
    KX2_ASSERT(m_Library->HasEmitter(emitterIdx), "");
    if (!m_Library->HasEmitter(emitterIdx)) return;
    m_EmitterName = m_Library->GetEmitterName(emitterIdx);
}

void ParticleEffect::SetEmitter(const std::string& emitterName) {
    if (!HasLibrary()) return;
    KX2_ASSERT(m_Library->HasEmitter(emitterName), "");
    if (!m_Library->HasEmitter(emitterName)) return;
    m_EmitterName = emitterName;
}

void ParticleEffect::AddInitialTime(int32_t milliseconds) {
    if (!m_Emitter) {
        m_InitialTime += static_cast<float>(milliseconds) / 1000.0f;
        return;
    }
    // Example: 50 ms runs steps of 20, 20 and 10 ms; zero or a negative amount runs none.
    for (; milliseconds > 0; milliseconds -= kInitialTimeStep) {
        const float step = static_cast<float>(std::min(milliseconds, kInitialTimeStep)) / 1000.0f;
        m_InitialTime += step;
        StepEmitter(step);
    }
}

void ParticleEffect::StepEmitter(float dt) {
    const float t = m_Elapsed + m_InitialTime;
    m_Emitter->Prepare(t, dt);
    m_Emitter->Move(t, dt, m_EmitX, m_EmitY, 0.0f, m_Emit ? 1 : 0);
    if (m_Emitter->HasParticles()) m_LastAliveTime = t;
}

void ParticleEffect::Update(int elapsedMs) {
    Sprite::Update(elapsedMs);
    if (!m_Emitter) return;
    // Scaled by m_Speed: a 16 ms tick at speed 2 advances 0.032 s.
    const float dt = static_cast<float>(static_cast<double>(elapsedMs) * m_Speed / 1000.0);
    m_Elapsed += dt;
    StepEmitter(dt);
    // An effect that still has particles never finishes.
    if (m_Emitter->HasParticles()) return;
    // Whole milliseconds, truncated, as the delay is counted.
    const int32_t delay = static_cast<int32_t>(m_FinishDelay * 1000.0f);
    const int32_t empty = static_cast<int32_t>((m_Elapsed - m_LastAliveTime) * 1000.0f);
    // Finishes only once it has had particles and then stayed empty longer than the delay.
    // Example: at speed 1 and a delay of 100 ms, last alive at 1.20 s with 1.35 s elapsed gives
    // 150 > 100, so it stops.
    if (m_LastAliveTime < 0.0f || static_cast<float>(delay) * m_Speed >= static_cast<float>(empty)) return;
    Stop();
    // The bound action runs after Stop, so it sees a stopped effect.
    ExecuteIfBound(this);
    if (m_RemoveWhenFinished) SetObsolete(true);
}

void ParticleEffect::Render(Graphics& graphics) {
    if (!m_Emitter) return;
    const boost::shared_ptr<ParticleManager> manager = m_ParticleManager.lock();
    if (!manager) return;
    graphics.CopySettings(*this);
    graphics.SetShape(m_Shape);
    // The manager gets this context only for the kit's draw and is cleared right after, so no
    // later kit call reaches it.
    manager->SetGraphics(boost::dynamic_pointer_cast<Graphics>(graphics.weak_from_this().lock()));
    RunKitGuarded("Particle effect", [this] { m_Emitter->Render(); });
    manager->SetGraphics(boost::shared_ptr<Graphics>());
    // The kit's calls may have changed the context's blend mode, flags and image frame, so its
    // settings are marked dirty.
    graphics.SetSettingsDirty(true);
}

}  // namespace KX2
