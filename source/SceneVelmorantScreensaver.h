#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/core/KXVector.h"
#include "engine/framework/ClassFactories.h"
#include "engine/framework/Scene.h"

namespace KX2 {
class GameNode;
class Sprite;
}  // namespace KX2

// The screen saver's one scene. Its pictures and their places come from its
// property file; the code only animates: a flickering fire, and bumpers of
// which one at a time is shown, each switch drawn from a shuffle bag and
// sometimes followed by the new bumper's dream.
class SceneVelmorantScreensaver : public KX2::Scene {
public:
    class _Factory;

    explicit SceneVelmorantScreensaver(
        const boost::shared_ptr<KX2::SceneManager>& sceneManager = boost::shared_ptr<KX2::SceneManager>());
    ~SceneVelmorantScreensaver() override;

    void Setup(const KX2::LuaVar& desc) override;
    void OnInitialize() override;
    void Update(int elapsedMs) override;

    // The next bumper: one not yet shown in this cycle.
    int CalcNextBumper();
    void StartParticleWindows();
    void StartFire();
    void StartFireGlow();
    void StartBumperBreathing(KX2::GameNode* picture);

    int GetTimeUntilNextBumper() const { return m_TimeUntilNextBumper; }
    int GetCurrentBumper() const { return m_CurrentBumper; }
    bool IsDreamAllowed() const { return m_IsDreamAllowed; }
    const KX2::KXVector<KX2::Sprite*>& GetBumperSprites() const { return m_BumperSprites; }
    const KX2::KXVector<int>& GetBumperHistory() const { return m_BumperHistory; }

    // The dream's wait before it fades in and its hold at full alpha, from
    // the time a switch has to spare beyond the dream's fades.
    static void DreamTiming(int spare, int& lead, int& hold);

private:
    void PlayEffect(KX2::GameNode* node);
    void Switch();
    void PlayDream(int countdown);
    int NextCountdown() const;

    int m_TimeUntilNextBumperMin = 0;
    int m_TimeUntilNextBumperMax = 0;
    int m_TimeUntilNextBumper = 0;
    int m_CurrentBumper = 0;
    bool m_IsDreamAllowed = true;
    KX2::KXVector<KX2::Sprite*> m_BumperSprites;
    KX2::KXVector<int> m_BumperHistory;
};

class SceneVelmorantScreensaver::_Factory : public KX2::NodeFactory<SceneVelmorantScreensaver> {};
