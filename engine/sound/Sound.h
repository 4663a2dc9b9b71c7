#pragma once

#include <cstdint>
#include <string>

#include "engine/core/BaseObject.h"
#include "engine/io/ArchiveType.h"

namespace KX2 {

// One sound sample with its playing settings. Without an audio device no
// sample is created and loading succeeds at once.
class Sound : public BaseObject {
public:
    Sound(float volume = 1.0f, float panning = 1.0f, float pitch = 1.0f);
    ~Sound() override;
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // 0 on success, -1 when no sample could be created.
    int32_t Load(const std::string& fileName, ArchiveType archiveType);

    float GetVolume() const { return m_Volume; }
    float GetPanning() const { return m_Panning; }
    float GetPitch() const { return m_Pitch; }
    int32_t GetLengthSamples() const { return m_LengthSamples; }

    // Set by the sound manager once the sound system runs.
    static bool IsAudioAvailable();
    static void SetAudioAvailable(bool available);
    static int32_t GetOutputRate();

private:
    float m_Volume;
    float m_Panning;
    float m_Pitch;
    int32_t m_LengthSamples = 0;
};

}  // namespace KX2
