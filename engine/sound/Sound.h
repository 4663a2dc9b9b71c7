#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/core/BaseObject.h"
#include "engine/core/ToStringable.h"
#include "engine/io/ArchiveType.h"

struct FSOUND_SAMPLE;

namespace KX2 {

// One loaded sample with the multipliers that scale every request to play
// it. Without audio no sample is made: loading succeeds at once and playing
// gives channel -1.
class Sound : public BaseObject, public ToStringable {
public:
    explicit Sound(float volumeMul = 1.0f, float panningMul = 1.0f, float pitchMul = 1.0f);
    ~Sound() override;
    Sound(const Sound&) = delete;
    Sound& operator=(const Sound&) = delete;

    // 0 on success (and without audio), -1 when no sample could be made.
    int32_t Load(const std::string& fileName, ArchiveType archiveType);
    // The channel, or a negative value when nothing plays. Volume 0..1, pan
    // -1 (left) .. 1 (right), pitch a factor of the sample's own frequency.
    int32_t PlaySample(float volume, float pan, float pitch, bool loop);
    // In milliseconds of the output rate; 0 without audio.
    uint32_t GetLength() const;

    float GetVolumeMul() const { return m_VolumeMul; }
    float GetPanningMul() const { return m_PanningMul; }
    float GetPitchMul() const { return m_PitchMul; }
    bool HasSample() const { return m_Sample != nullptr; }

    // The live sound a script's box refers to, else empty.
    static boost::shared_ptr<Sound> FromBoxPointer(const void* pointer);

private:
    FSOUND_SAMPLE* m_Sample = nullptr;
    float m_VolumeMul;
    float m_PanningMul;
    float m_PitchMul;
};

}  // namespace KX2
