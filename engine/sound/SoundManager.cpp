/*
 * Owns the FMOD 3 session and its volumes. The constructor starts the library and publishes the
 * result in s_IsAudioAvailable, which Sound and many methods here check before calling the
 * library. OnUpdate advances two music slots, fading each slot's m_FadeVolume toward m_FadeTarget.
 * Only once the current slot has settled does it carry out a pending stop or, when the next slot
 * has settled too, a pending switch that swaps next into current. Window messages toggle a mute
 * that ApplyVolumes enforces, and looping effects are tracked by their request text.
 */
#include "engine/sound/SoundManager.h"

#include <algorithm>
#include <string>

#include "engine/core/Log.h"
#include "engine/framework/Message.h"
#include "engine/sound/Sound.h"
#include "engine/sound/SoundStream.h"
#include "engine/sprite/AppLookups.h"
#include "platform/fmod3/FMOD3.h"
#include "platform/fmod3/FMOD3Layer.h"

namespace KX2 {

std::atomic<bool> SoundManager::s_IsAudioAvailable{false};

namespace {

constexpr int kMixRate = 44100;
constexpr int kChannels = 32;

void LogSoundError(const char* format) {
    const int error = FSOUND_GetError();
    KX2_LOG(LOG_ERROR, format, FMOD_ErrorString(error), error);
}

// The sound layer's own lines go to the program's log.
void RouteLayerLog() {
    FMOD3Layer::SetLogSink([](FMOD3Layer::LogLevel level, const std::string& text) {
        const uint32_t flags = level == FMOD3Layer::LogLevel::Error     ? LOG_ERROR
                               : level == FMOD3Layer::LogLevel::Warning ? LOG_WARNING
                                                                        : LOG_INFO;
        KX2_LOG_STRING(flags, "Sound: " + text);
    });
}

}  // namespace

SoundManager::SoundManager(const boost::shared_ptr<LuaState>& lua) : m_Self(new SoundManager*(this)) {
    // The sink is set before Initialize so the layer's start-up lines reach the log.
    RouteLayerLog();
    s_IsAudioAvailable = Initialize();
    if (!s_IsAudioAvailable) LogSoundError("ERROR: Audio is not available. '%s' (id: %d)");
    BindLuaFunctions(lua);
}

// The sound system is closed first, so the loops' channels are gone with it.
SoundManager::~SoundManager() {
    s_IsAudioAvailable = false;
    FSOUND_Close();
    // The sink is removed only after FSOUND_Close, so lines written during the close are still
    // routed.
    FMOD3Layer::SetLogSink(nullptr);
    m_LoopingSounds.clear();
    m_CurrentStream.reset();
    m_NextStream.reset();
}

bool SoundManager::Initialize() {
    const float version = FSOUND_GetVersion();
    if (version < FMOD_VERSION) {
        KX2_LOG(LOG_ERROR, "Invalid fmod lib version! %.02f\f", static_cast<double>(version));
        return false;
    }
    FSOUND_SetDriver(0);
    FSOUND_SetMixer(FSOUND_MIXER_QUALITY_AUTODETECT);
    FSOUND_SetOutput(FSOUND_OUTPUT_WINMM);
    // Start-up fails when no driver exists or FSOUND_Init refuses the mix rate and channel count,
    // and the error is logged with FMOD's text.
    if (FSOUND_GetNumDrivers() <= 0 || !FSOUND_Init(kMixRate, kChannels, FSOUND_INIT_GLOBALFOCUS)) {
        LogSoundError("'%s' (id: %d)");
        return false;
    }
    FSOUND_SetPanSeperation(1.0f);
    return true;
}

void SoundManager::OnUpdate(int elapsedMs) {
    if (!s_IsAudioAvailable) return;
    if (m_CurrentStream) {
        UpdateSlot(m_CurrentStream, false, elapsedMs);
        if (m_NextStream) UpdateSlot(m_NextStream, true, elapsedMs);
    }
    // Nothing further happens until the current slot's fade equals its target exactly.
    if (!m_CurrentStream || m_CurrentStream->m_FadeVolume != m_CurrentStream->m_FadeTarget) return;
    if (m_IsStreamStopPending) {
        m_IsStreamStopPending = false;
        // The flag is cleared first because StopCurrentStream refuses to run while a stop is
        // pending.
        StopCurrentStream();
    }
    if (m_NextStream && m_NextStream->m_FadeVolume == m_NextStream->m_FadeTarget && m_IsStreamSwitchPending) {
        // This swaps the settled next slot into current, and the closed stream moves to the next
        // slot.
        CloseCurrentStream();
        m_IsStreamSwitchPending = false;
    }
}

void SoundManager::UpdateSlot(const boost::shared_ptr<SoundStream>& slot, bool isNext, int elapsedMs) {
    // While a delayed switch counts down, the incoming slot holds its volume instead of fading.
    if (isNext && m_IsStreamSwitchPending && m_StreamSwitchDelay != 0) {
        m_StreamSwitchDelay -= elapsedMs;
        // A delay that runs out exactly still rewinds: 0 would skip it for good.
        if (m_StreamSwitchDelay <= 0) {
            FSOUND_Stream_SetPosition(slot->m_Stream, 0);
            m_StreamSwitchDelay = 0;
        }
    } else {
        // For example, a speed of 0.001 per ms over 16 ms gives a step of 0.016, so 0.99 rising to
        // a target of 1 stops at 1 rather than 1.006.
        const float step = slot->m_FadeSpeed * static_cast<float>(elapsedMs);
        if (slot->m_FadeVolume < slot->m_FadeTarget) {
            slot->m_FadeVolume = std::min(slot->m_FadeVolume + step, slot->m_FadeTarget);
        } else if (slot->m_FadeVolume > slot->m_FadeTarget) {
            slot->m_FadeVolume = std::max(slot->m_FadeVolume - step, slot->m_FadeTarget);
        }
    }
    SetStreamVolume(slot, slot->m_FadeVolume);
}

void SoundManager::OnMessage(const Message& message) {
    if (message.m_Id != MSG_MINIMIZED_CHANGED && message.m_Id != MSG_ACTIVATED) return;
    const boost::shared_ptr<TemplateMessageData<bool>> data = message.GetData<TemplateMessageData<bool>>();
    if (!data) return;
    // Minimised true mutes and activated true unmutes, so the two messages carry opposite senses.
    m_IsMutedByWindow = message.m_Id == MSG_MINIMIZED_CHANGED ? data->m_Value : !data->m_Value;
    ApplyVolumes();
}

void SoundManager::SetSoundVolume(float volume) {
    if (!s_IsAudioAvailable) return;
    m_SoundVolume = std::clamp(volume, 0.0f, 1.0f);
    FSOUND_SetSFXMasterVolume(static_cast<int>(m_SoundVolume * 255.0f));
}

void SoundManager::SetMusicVolume(float volume) {
    if (!s_IsAudioAvailable) return;
    // The value is only stored; it takes effect when SetStreamVolume next runs, which UpdateSlot
    // does on every update while a current slot exists.
    m_MusicVolume = std::clamp(volume, 0.0f, 1.0f);
}

void SoundManager::ApplyVolumes() {
    if (!s_IsAudioAvailable) return;
    if (!m_IsMutedByWindow) {
        SetSoundVolume(m_SoundVolume);
        for (const boost::shared_ptr<SoundStream>& slot : {m_CurrentStream, m_NextStream}) {
            if (slot) SetStreamVolume(slot, slot->m_FadeVolume);
        }
        return;
    }
    // Muting sets the device levels to 0 but keeps m_SoundVolume and each m_FadeVolume, which
    // unmuting applies again.
    FSOUND_SetSFXMasterVolume(0);
    for (const boost::shared_ptr<SoundStream>& slot : {m_CurrentStream, m_NextStream}) {
        if (slot && slot->m_Stream) FSOUND_SetVolumeAbsolute(slot->m_Channel, 0);
    }
}

void SoundManager::SetStreamVolume(const boost::shared_ptr<SoundStream>& slot, float volume) {
    if (!s_IsAudioAvailable || !slot) return;
    slot->m_FadeVolume = std::clamp(volume, 0.0f, 1.0f);
    if (m_IsMutedByWindow || !slot->m_Stream) return;
    // Clamped, not wrapped: a slot volume above 1 must not come out quiet.
    const float level = slot->m_FadeVolume * slot->m_Volume * m_MusicVolume * 255.0f;
    FSOUND_SetVolumeAbsolute(slot->m_Channel, static_cast<int>(std::clamp(level, 0.0f, 255.0f)));
}

void SoundManager::CloseCurrentStream() {
    if (m_CurrentStream && m_CurrentStream->m_Stream && FSOUND_Stream_Stop(m_CurrentStream->m_Stream) &&
        FSOUND_Stream_Close(m_CurrentStream->m_Stream)) {
        // The slot is marked empty only when both the stop and the close succeed.
        m_CurrentStream->m_Channel = -1;
        m_CurrentStream->m_Stream = nullptr;
    }
    std::swap(m_CurrentStream, m_NextStream);
}

bool SoundManager::StopCurrentStream() {
    if (!s_IsAudioAvailable || !m_CurrentStream || m_IsStreamStopped || m_IsStreamStopPending) return false;
    if (!m_CurrentStream->m_Stream) {
        m_IsStreamStopPending = false;
        return false;
    }
    // A switch in progress is finished first, so the stream that stops is the incoming one.
    if (m_IsStreamSwitchPending) {
        FSOUND_Stream_Stop(m_CurrentStream->m_Stream);
        CloseCurrentStream();
        m_IsStreamSwitchPending = false;
    }
    m_IsStreamStopPending = false;
    // The swap leaves no current slot when there was no next one.
    if (!m_CurrentStream) return false;
    // Where the music was, in ms, before the stop rewinds it.
    m_CurrentStream->m_Time = FSOUND_Stream_GetTime(m_CurrentStream->m_Stream);
    const bool stopped = FSOUND_Stream_Stop(m_CurrentStream->m_Stream) != FALSE;
    if (stopped) m_IsStreamStopped = true;
    return stopped;
}

void SoundManager::LoopSound(const UTF8String& text) {
    const std::string& whole = text.GetString();
    const std::size_t colon = whole.find(':');
    // The text is split at the first colon: "ui:click" gives section "ui" and id "click", "a:b:c"
    // gives section "a" and id "b:c", and "click" is id "click" in the empty section.
    const std::string section = colon == std::string::npos ? std::string() : whole.substr(0, colon);
    const std::string id = colon == std::string::npos ? whole : whole.substr(colon + 1);
    const boost::shared_ptr<Sound> sound = LookUpSound(id, section);
    if (!sound) {
        KX2_LOG(LOG_WARNING, "loopSound: there is no sound \"%s\"", whole.c_str());
        return;
    }
    // An earlier channel of the same text plays on: only the newest is kept.
    m_LoopingSounds[text] = sound->PlaySample(1.0f, 0.0f, 1.0f, true);
}

void SoundManager::StopAllLoops() {
    // The channels are stopped but their entries stay, so StopLoop can still find and erase them.
    for (const auto& loop : m_LoopingSounds) FSOUND_StopSound(loop.second);
}

void SoundManager::StopLoop(const UTF8String& text) {
    const auto found = m_LoopingSounds.find(text);
    if (found == m_LoopingSounds.end()) return;
    FSOUND_StopSound(found->second);
    m_LoopingSounds.erase(found);
}

}  // namespace KX2
