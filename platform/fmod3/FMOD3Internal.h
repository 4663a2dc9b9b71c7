#pragma once
// The FSOUND stand-in's samples, channels and mixer, shared by its sources.

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/fmod3/FMOD3.h"
#include "platform/fmod3/SoundDecoder.h"

struct FSOUND_SAMPLE {
    FMOD3Layer::PcmSound pcm;
    bool looped = false;
    int defaultVolume = 255;
    int defaultPan = 128;
    int defaultPriority = 255;
};

// A piece of music played from its file: a streaming thread decodes it into
// a ring of frames ahead of the mixer, so only the ring is in memory.
struct FSOUND_STREAM {
    // Used only under the layer's stream lock.
    std::unique_ptr<FMOD3Layer::StreamReader> reader;
    std::vector<int16_t> scratch;
    std::string name;
    bool looped = false;
    int channels = 0;
    int frequency = 0;
    uint64_t frames = 0;

    // Under the mixer lock.
    std::vector<int16_t> ring;  // interleaved; its size never changes
    size_t ringFrames = 0;
    size_t head = 0;      // the next frame to play
    size_t buffered = 0;  // frames ready from `head` on
    bool atEnd = false;   // the reader has given its last frame
    uint64_t base = 0;    // the frame the reader was last sought to
    uint64_t played = 0;  // frames played since then
};

namespace FMOD3Layer {

constexpr int kMaxChannels = 32;

struct Channel {
    const FSOUND_SAMPLE* sample = nullptr;
    FSOUND_STREAM* stream = nullptr;  // instead of a sample
    uint32_t generation = 0;
    bool playing = false;
    bool paused = false;
    bool looped = false;
    bool absoluteVolume = false;
    int volume = 255;
    int pan = 128;
    int frequency = 0;
    // Frames of the sample, or ahead of the stream's ring head; 32.32 fixed point.
    uint64_t position = 0;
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
    void MixSample(Channel& channel, float* accumulator, int frames) const;
    void MixStream(Channel& channel, float* accumulator, int frames) const;

    std::array<Channel, kMaxChannels> m_Channels{};
    int m_OutputRate = 0;
    int m_ChannelCount = 0;
    int m_MasterVolume = 255;
    float m_Separation = 1.0f;
};

}  // namespace FMOD3Layer
