#pragma once

#include <atomic>
#include <map>

#include <boost/shared_ptr.hpp>

#include "engine/core/UTF8String.h"
#include "engine/framework/iMessageListener.h"
#include "engine/framework/iTask.h"

namespace KX2 {

class LuaState;
class SoundStream;

// The program's one connection to the sound system: starts and closes it,
// keeps the effect and music volumes, silences everything while the game
// window is minimised or inactive, fades two music slots, and gives scripts
// kxr.loopSound, kxr.stopLoop and kxr.stopAllLoops. Without a sound device
// every sound operation returns at once and the program runs silently.
class SoundManager : public iTask, public iMessageListener {
public:
    explicit SoundManager(const boost::shared_ptr<LuaState>& lua);
    ~SoundManager() override;
    SoundManager(const SoundManager&) = delete;
    SoundManager& operator=(const SoundManager&) = delete;

    void OnStart() override {}
    void OnUpdate(int elapsedMs) override;
    void OnRemove() override {}
    virtual float GetSoundVolume() const { return m_SoundVolume; }
    virtual float GetMusicVolume() const { return m_MusicVolume; }
    void OnMessage(const Message& message) override;

    // Starts the sound system: 44100 Hz, 32 channels. False, logged, when
    // there is no device or the library is too old.
    static bool Initialize();

    void SetSoundVolume(float volume);
    void SetMusicVolume(float volume);
    void ApplyVolumes();
    void SetStreamVolume(const boost::shared_ptr<SoundStream>& slot, float volume);

    // "section:id", or a bare id in the empty section; looped, and recorded
    // under the whole text.
    void LoopSound(const UTF8String& text);
    void StopAllLoops();
    void StopLoop(const UTF8String& text);

    // Written by the game thread at construction and destruction; read by the
    // resource loader thread too.
    static std::atomic<bool> s_IsAudioAvailable;

protected:
    void UpdateSlot(const boost::shared_ptr<SoundStream>& slot, bool isNext, int elapsedMs);
    void CloseCurrentStream();
    bool StopCurrentStream();

    bool m_IsMutedByWindow = false;
    float m_SoundVolume = 1.0f;
    float m_MusicVolume = 1.0f;
    boost::shared_ptr<SoundStream> m_CurrentStream;
    boost::shared_ptr<SoundStream> m_NextStream;
    bool m_IsStreamSwitchPending = false;
    int m_StreamSwitchDelay = 0;
    bool m_IsStreamStopPending = false;
    bool m_IsStreamStopped = false;
    std::map<UTF8String, int> m_LoopingSounds;

private:
    void BindLuaFunctions(const boost::shared_ptr<LuaState>& lua);

    // Scripts may keep the bound functions past the manager: they reach it
    // only while this lives.
    boost::shared_ptr<SoundManager*> m_Self;
};

}  // namespace KX2
