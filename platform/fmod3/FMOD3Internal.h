#pragma once
// The FSOUND stand-in's samples, channels and mixer, shared by its sources.

#include <array>
#include <cstdint>

#include "platform/fmod3/FMOD3.h"
#include "platform/fmod3/SoundDecoder.h"

struct FSOUND_SAMPLE {
    FMOD3Layer::PcmSound pcm;
    bool looped = false;
    int defaultVolume = 255;
    int defaultPan = 128;
    int defaultPriority = 255;
};

namespace FMOD3Layer {

constexpr int kMaxChannels = 32;

struct Channel {
    const FSOUND_SAMPLE* sample = nullptr;
    uint32_t generation = 0;
    bool playing = false;
    bool paused = false;
    bool looped = false;
    bool absoluteVolume = false;
    int volume = 255;
    int pan = 128;
    int frequency = 0;
    uint64_t position = 0;  // frames of the sample, 32.32 fixed point
};

// Every member is guarded by the layer's one lock, which the audio callback
// takes too.
class Mixer {
public:
    void Reset(int outputRate, int channelCount);
    int OutputRate() const { return m_OutputRate; }
    int ChannelCount() const { return m_ChannelCount; }
    Channel& At(int index) { return m_Channels[static_cast<size_t>(index)]; }

    void SetMasterVolume(int volume) { m_MasterVolume = volume; }
    void SetSeparation(float separation) { m_Separation = separation; }

    // Never allocates: it runs on the audio thread.
    void Mix(int16_t* out, int frames);

private:
    void MixChannel(Channel& channel, float* accumulator, int frames) const;

    std::array<Channel, kMaxChannels> m_Channels{};
    int m_OutputRate = 0;
    int m_ChannelCount = 0;
    int m_MasterVolume = 255;
    float m_Separation = 1.0f;
};

}  // namespace FMOD3Layer
