#pragma once

#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/core/SmartPtr.h"
#include "engine/modifier/Modifier.h"

namespace KX2 {

class Sound;
class SoundNode;

// Plays a sound, from its resource or through a sound node, at its first
// update (or when ended before that). Modes: 0 once and 1 looped, both
// ending at once; 2 once, ending when the sound has run; 3 looped, never
// ending by itself: pausing or destroying it stops the loop.
class ModifierSound : public Modifier {
public:
    enum eMode { kOnce = 0, kLooped = 1, kOnceAndWait = 2, kLoopedUntilStopped = 3 };

    ModifierSound(const boost::shared_ptr<Sound>& sound, int mode);
    ~ModifierSound() override;

    void Update(int elapsedMs) override;
    void SetPaused(bool paused) override;
    void EndModifier() override;
    std::string ToString() const override;
    virtual void SetSoundNode(const SmartPtr<SoundNode>& node);

private:
    void StartSound();
    // Mode 3's loop: the node's users, or the channel it started itself.
    void StopLoop();

    SmartPtr<SoundNode> m_SoundNode;
    boost::shared_ptr<Sound> m_Sound;
    bool m_Started = false;
    int m_Mode;
    int m_Remaining = 0;
    int m_Channel = -1;
};

// The sound is looked up at once in the application's resources; no client.
ModifierPtr MakeModifierSound(const std::string& section, const std::string& name, int mode);

}  // namespace KX2
