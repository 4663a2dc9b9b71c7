#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/weak_ptr.hpp>

#include "engine/core/iGuiMethod.h"
#include "engine/sprite/Sprite.h"

namespace EmberParticles {
class IEmberParticleEmitter;
}  // namespace EmberParticles

namespace KX2 {

class ParticleLibrary;
class ParticleManager;

// The node that shows one emitter of a particle library. Each tick advances
// the emitter by the tick's time; the render task draws its particles into
// the batch through the particle device. Once its particles have died out
// it stops, runs its bound action and, unless told otherwise, leaves the tree.
class ParticleEffect : public Sprite, public iGuiMethod {
public:
    class _Factory;

    explicit ParticleEffect(const boost::shared_ptr<ParticleLibrary>& library = boost::shared_ptr<ParticleLibrary>());
    // The emitter goes before the library whose file it was made from.
    ~ParticleEffect() override;

    void SetProperties(PropertyNode* node) override;
    void Setup(const LuaVar& desc) override;
    void Render(Graphics& graphics) override;
    void Update(int elapsedMs) override;

    // Starts the named emitter afresh; stays stopped when it cannot.
    void Play();
    // The particles go with the emitter.
    void Stop();
    // Chooses the emitter that Play starts.
    void SetEmitter(int32_t emitterIdx);
    void SetEmitter(const std::string& emitterName);
    // Runs a playing effect ahead in steps of at most 20 ms; a stopped one
    // starts that far ahead.
    void AddInitialTime(int32_t milliseconds);

    bool IsPlaying() const { return static_cast<bool>(m_Emitter); }
    const std::string& GetEmitterName() const { return m_EmitterName; }
    const boost::shared_ptr<ParticleLibrary>& GetLibrary() const { return m_Library; }
    const boost::shared_ptr<EmberParticles::IEmberParticleEmitter>& GetEmitter() const { return m_Emitter; }
    bool GetRemoveWhenFinished() const { return m_RemoveWhenFinished; }
    void SetRemoveWhenFinished(bool remove) { m_RemoveWhenFinished = remove; }
    float GetInitialTime() const { return m_InitialTime; }
    float GetElapsed() const { return m_Elapsed; }

protected:
    // One advance of the emitter by dt seconds at the effect's time.
    virtual void StepEmitter(float dt);

private:
    // Gives the node's box the class "kxr.ParticleEffect".
    void BindParticleEffectLua();
    // Reports a missing library or manager.
    bool HasLibrary() const;
    void UseLibrary(const std::string& section, const std::string& name);

    boost::shared_ptr<EmberParticles::IEmberParticleEmitter> m_Emitter;
    boost::shared_ptr<ParticleLibrary> m_Library;
    boost::weak_ptr<ParticleManager> m_ParticleManager;
    std::string m_EmitterName;
    bool m_RemoveWhenFinished = true;
    bool m_Emit = true;
    float m_InitialTime = 0.0f;
    float m_Elapsed = 0.0f;
    // Effect time of the last step that left particles; -1 before any.
    float m_LastAliveTime = -1.0f;
    // How long the emitter must have been empty to count as finished.
    float m_FinishDelay = 0.1f;
    float m_Speed = 1.0f;
    float m_EmitX = 0.0f;
    float m_EmitY = 0.0f;
};

class ParticleEffect::_Factory : public NodeFactory<ParticleEffect> {};

}  // namespace KX2
