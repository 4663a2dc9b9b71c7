/*
 * Plays one sound resource on behalf of several users of a scene node. It counts those users so
 * that the channel stops only when the last one leaves. Settings come either from a property node
 * (SetProperties) or from a Lua table (Setup). Play starts or restarts the FMOD channel within the
 * user limit and the minimum start interval, and Stop counts users down. Update runs each frame:
 * it counts down the playing time, stops a finished one-shot and, when enabled, pans by the
 * parent's horizontal screen position. Play, Stop, GetLength, SetPanPosition and Update do
 * nothing, or return -1, false or 0, while SoundManager reports no audio.
 */
#include "engine/sound/SoundNode.h"

#include <algorithm>
#include <string>

#include "engine/core/Log.h"
#include "engine/framework/Application.h"
#include "engine/framework/GameWindow.h"
#include "engine/io/PropertyNode.h"
#include "engine/script/LuaBoxing.h"
#include "engine/sound/Sound.h"
#include "engine/sound/SoundManager.h"
#include "engine/sprite/AppLookups.h"
#include "platform/fmod3/FMOD3.h"

namespace KX2 {

namespace {

// Each reader leaves the field untouched when the key is absent, so the header's defaults or
// earlier values survive.
void ReadBool(const PropertyNode& node, const char* key, bool& field) {
    if (const AbstractProperty* value = node.GetPropertyPtr(key)) field = value->AsBool();
}

void ReadFloat(const PropertyNode& node, const char* key, float& field) {
    if (const AbstractProperty* value = node.GetPropertyPtr(key)) field = value->AsFloat();
}

void ReadInt(const PropertyNode& node, const char* key, int& field) {
    if (const AbstractProperty* value = node.GetPropertyPtr(key)) field = value->AsInt();
}

// The width the parent's place is measured against; 0 without a window.
float GameWindowWidth() {
    const Application* application = Application::Instance();
    const boost::shared_ptr<GameWindow> window =
        application != nullptr ? application->GetGameWindow() : boost::shared_ptr<GameWindow>();
    return window ? static_cast<float>(window->GetWidth()) : 0.0f;
}

}  // namespace

SoundNode::SoundNode() = default;

// FMOD ignores channel -1 and channels that have ended.
SoundNode::~SoundNode() { FSOUND_StopSound(m_Channel); }

// The base node reads its own keys first; a null description changes nothing.
void SoundNode::SetProperties(PropertyNode* desc) {
    if (desc == nullptr) return;
    GameNode::SetProperties(desc);
    // The sound is looked up only when both keys are present; otherwise the current sound is kept.
    if (desc->HasProperty("sound") && desc->HasProperty("section")) {
        m_Sound = LookUpSound(desc->GetString("sound"), desc->GetString("section"));
    }
    ReadBool(*desc, "looped", m_IsLooped);
    ReadFloat(*desc, "volume", m_Volume);
    ReadFloat(*desc, "panning", m_Panning);
    ReadFloat(*desc, "pitch", m_Pitch);
    ReadBool(*desc, "screenpospanning", m_UseScreenPosPanning);
    ReadInt(*desc, "panminx", m_PanMinX);
    ReadInt(*desc, "panmaxx", m_PanMaxX);
    ReadFloat(*desc, "panminvalue", m_PanMinValue);
    ReadFloat(*desc, "panmaxvalue", m_PanMaxValue);
    ReadBool(*desc, "forcedrestart", m_ForcedRestart);
    ReadBool(*desc, "forcedstop", m_ForcedStop);
    ReadInt(*desc, "maxusers", m_MaxUsers);
    // This key is read by hand because the field is unsigned and no unsigned reader exists here.
    if (const AbstractProperty* value = desc->GetPropertyPtr("minstartinterval")) {
        m_MinStartInterval = static_cast<unsigned int>(value->AsInt());
    }
}

// Only the sound's own keys: the node keys are not read from a script.
void SoundNode::Setup(const LuaVar& desc) {
    if (!desc.IsTable()) return;
    const LuaVar sound = desc.QueryVar("sound");
    boost::shared_ptr<Sound> boxed;
    std::string id;
    std::string section;
    // A boxed Sound object wins. Otherwise "sound" must be a string id with a string "section"
    // beside it, or the current sound stays.
    if (ReadBoxedObject(sound, boxed)) {
        m_Sound = boxed;
    } else if (sound.TryGet(id) && desc.QueryVar("section").TryGet(section)) {
        m_Sound = LookUpSound(id, section);
    }
    desc.QueryKey("looped", m_IsLooped);
    desc.QueryKey("volume", m_Volume);
    desc.QueryKey("panning", m_Panning);
    desc.QueryKey("pitch", m_Pitch);
    desc.QueryKey("screenpospanning|screenPosPanning", m_UseScreenPosPanning);
    desc.QueryKey("panminx|panMinX", m_PanMinX);
    desc.QueryKey("panmaxx|panMaxX", m_PanMaxX);
    desc.QueryKey("panminvalue|panMinValue", m_PanMinValue);
    desc.QueryKey("panmaxvalue|panMaxValue", m_PanMaxValue);
    desc.QueryKey("forcedrestart|forcedRestart", m_ForcedRestart);
    desc.QueryKey("forcedstop|forcedStop", m_ForcedStop);
    desc.QueryKey("maxusers|maxUsers", m_MaxUsers);
    desc.QueryKey("minstartinterval|minStartInterval", m_MinStartInterval);
}

int SoundNode::Play(float volume, float pan, float pitch, bool loop) {
    if (!SoundManager::s_IsAudioAvailable) return -1;
    if (!m_Sound) {
        // No user is counted: there is nothing a Stop would have to end.
        KX2_LOG(LOG_WARNING, "SoundNode \"%s\" has no sound to play", m_Name.c_str());
        return -1;
    }
    // A node marked looped loops every play, even when the caller asks for a one-shot, and the
    // flag is written back below.
    loop = loop || m_IsLooped;
    // m_RemainingTime starts at the sound's length and Update counts it down, so length minus
    // remaining is the time since the last start. For example, length 1000 and remaining 850 give
    // 150 ms, which is under the default 200-ms interval.
    const uint32_t sinceLastStart = GetLength() - static_cast<uint32_t>(m_RemainingTime);
    // With the default limit of 1, the first Play starts at once (0 users < 1). A second one-shot
    // Play restarts the channel only once the interval has passed; otherwise the new user shares
    // the running channel.
    if (m_ForcedRestart || m_UserCount < m_MaxUsers || (!loop && sinceLastStart >= m_MinStartInterval)) {
        m_Channel = m_Sound->PlaySample(volume, pan, pitch, loop);
        m_IsLooped = loop;
        m_RemainingTime = static_cast<int>(m_Sound->GetLength());
    }
    // Every call counts a user whether or not it started the sound, so each Play is balanced by
    // one Stop.
    ++m_UserCount;
    return m_Channel;
}

bool SoundNode::Stop(bool force) {
    if (!SoundManager::s_IsAudioAvailable) return false;
    // Forcing, by the caller or by the node's "forcedstop" setting, drops every user at once.
    // Without it, one user leaves.
    force = force || m_ForcedStop;
    if (m_UserCount <= 0 && !force) return false;
    m_UserCount = force ? 0 : m_UserCount - 1;
    // The channel keeps playing while any user remains.
    if (m_UserCount != 0) return false;
    const bool stopped = FSOUND_StopSound(m_Channel) != FALSE;
    // -1 marks "no channel", as in the constructor's default.
    m_Channel = -1;
    return stopped;
}

uint32_t SoundNode::GetLength() const {
    if (!SoundManager::s_IsAudioAvailable || !m_Sound) return 0;
    return m_Sound->GetLength();
}

void SoundNode::SetPanPosition(float x) {
    if (!SoundManager::s_IsAudioAvailable || !m_Sound) return;
    // The upper bound is raised to the lower one when they are inverted, which keeps std::clamp's
    // lo <= hi precondition.
    m_Panning = std::clamp(x, m_PanMinValue, std::max(m_PanMinValue, m_PanMaxValue));
    // Maps the pan value onto FMOD's 0..255 range around 128. For example, 0.5 with a panning
    // multiplier of 1 gives 0.5 × 127 + 128 = 191.5, which is set as 191.
    const float pan = m_Panning * m_Sound->GetPanningMul() * 127.0f + 128.0f;
    FSOUND_SetPan(m_Channel, static_cast<int>(std::clamp(pan, 0.0f, 255.0f)));
}

void SoundNode::Update(int elapsedMs) {
    if (!SoundManager::s_IsAudioAvailable) return;
    // Counts down only while positive. A one-shot whose time has run out drops one user through
    // Stop(false), or all users when the node forces stops.
    if (m_RemainingTime > 0) {
        m_RemainingTime -= elapsedMs;
        if (!m_IsLooped && m_RemainingTime <= 0 && m_UserCount > 0) Stop(false);
    }
    if (!m_UseScreenPosPanning || m_Parent == nullptr) return;
    const float width = GameWindowWidth();
    // The parent's global x divided by the window width; for example, x 400 in an 800-wide window
    // gives 0.5. A width of 0 (no window) skips panning rather than divide by zero.
    if (width > 0.0f) SetPanPosition(m_Parent->GetGlobalX() / width);
}

}  // namespace KX2
