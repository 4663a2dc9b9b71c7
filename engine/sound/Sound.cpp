/*
 * Wraps one FMOD 3 sample. Load reads it from a data file or from the current archive into memory,
 * and PlaySample starts it on a free channel with volume, pan and pitch scaled by the per-sound
 * multipliers. GetLength reports its duration. Each Sound is registered in LiveObjects for its
 * lifetime, so FromBoxPointer resolves only sounds that still exist.
 */
#include "engine/sound/Sound.h"

#include <algorithm>

#include "engine/core/Assert.h"
#include "engine/core/LiveObjects.h"
#include "engine/core/Log.h"
#include "engine/io/DataFilePath.h"
#include "engine/io/FileArchive.h"
#include "engine/math/GameMath.h"
#include "engine/sound/SoundManager.h"
#include "platform/fmod3/FMOD3.h"

namespace KX2 {

namespace {

constexpr int kMinFrequency = 100;
constexpr int kMaxFrequency = 705600;

}  // namespace

Sound::Sound(float volumeMul, float panningMul, float pitchMul)
    : m_VolumeMul(volumeMul), m_PanningMul(panningMul), m_PitchMul(pitchMul) {
    KX2_ASSERT(volumeMul >= 0.0f, "");
    KX2_ASSERT(volumeMul <= 1.0f, "");
    KX2_ASSERT(panningMul >= 0.0f, "");
    KX2_ASSERT(panningMul <= 1.0f, "");
    KX2_ASSERT(pitchMul >= 0.0001f, "");
    // The pitch bound 705600 / 100 = 7056 is the ratio of the highest to the lowest frequency that
    // PlaySample allows.
    KX2_ASSERT(pitchMul <= (705600 / (float)100), "");
    LiveObjects<Sound>::Add(this);
}

Sound::~Sound() {
    LiveObjects<Sound>::Remove(this);
    if (SoundManager::s_IsAudioAvailable && m_Sample != nullptr) FSOUND_Sample_Free(m_Sample);
}

boost::shared_ptr<Sound> Sound::FromBoxPointer(const void* pointer) { return LiveObjects<Sound>::Find(pointer); }

int32_t Sound::Load(const std::string& fileName, ArchiveType archiveType) {
    if (!SoundManager::s_IsAudioAvailable) return 0;
    if (archiveType.IsSet(ARCHIVE_USE_CURRENT)) archiveType = FileArchive::GetArchiveType();
    FSOUND_SAMPLE* sample = nullptr;
    if (archiveType.GetValue() == ARCHIVE_FILE) {
        // Data authored on a case-insensitive file system: the name as found on disk.
        const std::string path = FindDataFile(fileName);
        // An empty result means no file matched, and the name is then tried exactly as given.
        sample = FSOUND_Sample_Load(FSOUND_FREE, (path.empty() ? fileName : path).c_str(), FSOUND_LOOP_OFF, 0, 0);
    } else {
        MemoryBuffer_t<unsigned char> buffer;
        if (FileArchive::LoadFile(fileName, buffer, ArchiveType(ARCHIVE_USE_CURRENT))) {
            // With FSOUND_LOADMEMORY the name argument is the buffer and the last argument is its
            // length in bytes.
            sample = FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(buffer.GetData()),
                                        FSOUND_LOADMEMORY | FSOUND_LOOP_OFF, 0, buffer.GetSize());
        }
    }
    if (sample == nullptr) return -1;
    // The old sample is freed only after the new one exists, so a failed load leaves the previous
    // sample in place.
    if (m_Sample != nullptr) FSOUND_Sample_Free(m_Sample);
    m_Sample = sample;
    return 0;
}

int32_t Sound::PlaySample(float volume, float pan, float pitch, bool loop) {
    if (!SoundManager::s_IsAudioAvailable) return -1;
    if (m_Sample == nullptr) {
        KX2_LOG(LOG_ERROR, "%s", "ERROR: Sample not found!");
        return -1;
    }
    const float v = std::clamp(m_VolumeMul * volume, 0.0f, 1.0f);
    const float p = std::clamp(m_PanningMul * pan, -1.0f, 1.0f);
    const float f = m_PitchMul * pitch;
    FSOUND_Sample_SetMode(m_Sample, loop ? FSOUND_LOOP_NORMAL : FSOUND_LOOP_OFF);
    // Neutral settings take a plain play with the sample's own defaults.
    if (Math::IsNearlyEqual(v, 1.0f) && Math::IsNearlyEqual(p, 0.0f) && Math::IsNearlyEqual(f, 1.0f)) {
        return FSOUND_PlaySound(FSOUND_FREE, m_Sample);
    }
    int defaultFrequency = 0;
    FSOUND_Sample_GetDefaults(m_Sample, &defaultFrequency, nullptr, nullptr, nullptr);
    // Clamped before the conversion: a large pitch must not overflow an int.
    const double wanted = static_cast<double>(defaultFrequency) * static_cast<double>(f);
    // For example, a default of 44100 Hz at pitch 2 gives 88200, while pitch 0.001 gives 44.1,
    // which is raised to 100.
    const int frequency =
        static_cast<int>(std::clamp(wanted, static_cast<double>(kMinFrequency), static_cast<double>(kMaxFrequency)));
    // The channel starts paused so its volume, pan and frequency are set before anything is heard.
    const int channel = FSOUND_PlaySoundEx(FSOUND_FREE, m_Sample, nullptr, TRUE);
    if (channel < 0) return channel;
    FSOUND_SetVolume(channel, static_cast<int>(v * 255.0f));
    // Pan values of -1, 0 and 1 map to FMOD positions 1, 128 and 255.
    FSOUND_SetPan(channel, static_cast<int>(p * 127.0f + 128.0f));
    FSOUND_SetFrequency(channel, frequency);
    FSOUND_SetPaused(channel, FALSE);
    return channel;
}

uint32_t Sound::GetLength() const {
    if (!SoundManager::s_IsAudioAvailable) return 0;
    const uint64_t rate = static_cast<uint64_t>(std::max(FSOUND_GetOutputRate(), 0));
    if (rate == 0) return 0;
    // The product is 64-bit so long samples cannot overflow: 441000 samples at 44100 Hz give
    // 441000 * 1000 / 44100 = 10000 ms.
    return static_cast<uint32_t>(static_cast<uint64_t>(FSOUND_Sample_GetLength(m_Sample)) * 1000 / rate);
}

}  // namespace KX2
