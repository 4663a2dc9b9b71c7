#include "engine/sound/Sound.h"

#include <atomic>

#include "engine/core/Assert.h"
#include "engine/core/Log.h"

namespace KX2 {

namespace {

std::atomic<bool> g_AudioAvailable{false};

}  // namespace

Sound::Sound(float volume, float panning, float pitch) : m_Volume(volume), m_Panning(panning), m_Pitch(pitch) {
    KX2_ASSERT(volume >= 0.0f && volume <= 1.0f, "");
    KX2_ASSERT(panning >= 0.0f && panning <= 1.0f, "");
    KX2_ASSERT(pitch >= 0.0001f, "");
}

Sound::~Sound() = default;

int32_t Sound::Load(const std::string& fileName, ArchiveType) {
    if (!IsAudioAvailable()) return 0;
    // The sample decoder arrives with the sound system.
    KX2_LOG(LOG_WARNING, "Sound::Load: no sample decoder for %s", fileName.c_str());
    return -1;
}

bool Sound::IsAudioAvailable() { return g_AudioAvailable.load(); }

void Sound::SetAudioAvailable(bool available) { g_AudioAvailable.store(available); }

int32_t Sound::GetOutputRate() { return IsAudioAvailable() ? 44100 : 0; }

}  // namespace KX2
