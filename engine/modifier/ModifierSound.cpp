/*
 * Plays a sound once per modifier and decides by mode when the modifier ends. StartSound runs at
 * most once, from the first Update or from EndModifier, whichever comes first. The sound resource
 * is used before the sound node, and with neither the modifier just ends. Only mode 3's loop is
 * stopped by pausing or destruction.
 */
#include "engine/modifier/ModifierSound.h"

#include "engine/sound/Sound.h"
#include "engine/sound/SoundNode.h"
#include "engine/sprite/AppLookups.h"
#include "platform/fmod3/FMOD3.h"

namespace KX2 {

ModifierSound::ModifierSound(const boost::shared_ptr<Sound>& sound, int mode) : m_Sound(sound), m_Mode(mode) {}

ModifierSound::~ModifierSound() { StopLoop(); }

void ModifierSound::SetSoundNode(const SmartPtr<SoundNode>& node) {
    m_SoundNode = node;
    SetClient(SmartPtr<GameNode>(node.get()));
}

void ModifierSound::StartSound() {
    // Guards against replaying: Update calls this every step and EndModifier calls it again.
    if (m_Started) return;
    const bool loop = m_Mode == kLooped || m_Mode == kLoopedUntilStopped;
    if (m_Sound) {
        m_Channel = m_Sound->PlaySample(1.0f, 0.0f, 1.0f, loop);
        // The sound's length is kept so mode 2 can count it down in Update.
        m_Remaining = static_cast<int>(m_Sound->GetLength());
    } else if (m_SoundNode) {
        m_SoundNode->Play(1.0f, 0.0f, 1.0f, loop);
        m_Remaining = static_cast<int>(m_SoundNode->GetLength());
    } else {
        // With nothing to play, the modifier ends. Once it is ended, the EndModifier guard stops
        // this call from coming back here.
        EndModifier();
        return;
    }
    m_Started = true;
}

void ModifierSound::Update(int elapsedMs) {
    StartSound();
    // Mode 3 never ends from an update; only outside calls end it.
    if (m_Mode == kLoopedUntilStopped) return;
    if (m_Mode == kOnceAndWait) {
        // Mode 2 counts each step's time off the sound length and ends at the first step that
        // reaches zero or below. Modes 0 and 1 end at their first update.
        m_Remaining -= elapsedMs;
        if (m_Remaining > 0) return;
    }
    EndModifier();
}

void ModifierSound::EndModifier() {
    if (IsEnded()) return;
    Modifier::EndModifier();
    // A modifier ended before its first update still plays its sound.
    StartSound();
}

void ModifierSound::SetPaused(bool paused) {
    // Pausing stops a mode-3 loop for good: m_Started stays true, so resuming plays nothing.
    if (paused) StopLoop();
    Modifier::SetPaused(paused);
}

// A mode-1 loop outlives its modifier; mode 3's is the modifier's own.
void ModifierSound::StopLoop() {
    // Only mode 3 owns its loop. A channel of -1 means none was started.
    if (m_Mode != kLoopedUntilStopped) return;
    if (m_SoundNode) m_SoundNode->Stop(true);
    if (m_Channel >= 0) FSOUND_StopSound(m_Channel);
    m_Channel = -1;
}

std::string ModifierSound::ToString() const {
    std::string text = Modifier::ToString();
    if (!IsPaused()) text += "Sound: <" + (m_Sound ? m_Sound->ToLuaString() : std::string("NULL")) + ">";
    return text;
}

ModifierPtr MakeModifierSound(const std::string& section, const std::string& name, int mode) {
    return ModifierPtr(new ModifierSound(LookUpSound(name, section), mode));
}

}  // namespace KX2
