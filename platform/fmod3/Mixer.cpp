#include <algorithm>
#include <cmath>

#include "platform/fmod3/FMOD3Internal.h"

namespace FMOD3Layer {

namespace {

constexpr int kBlockFrames = 256;
constexpr uint64_t kOne = uint64_t(1) << 32;

float Lerp(int16_t a, int16_t b, float t) { return static_cast<float>(a) + (static_cast<float>(b) - a) * t; }

int16_t ToSample(float value) {
    return static_cast<int16_t>(std::clamp(std::lround(value), -32768L, 32767L));
}

}  // namespace

void Mixer::Reset(int outputRate, int channelCount) {
    m_Channels = {};
    m_OutputRate = outputRate;
    m_ChannelCount = channelCount;
    m_MasterVolume = 255;
    m_Separation = 1.0f;
}

void Mixer::Mix(int16_t* out, int frames) {
    float accumulator[kBlockFrames * 2];
    while (frames > 0) {
        const int block = std::min(frames, kBlockFrames);
        std::fill(accumulator, accumulator + block * 2, 0.0f);
        for (int i = 0; i < m_ChannelCount; ++i) {
            Channel& channel = m_Channels[static_cast<size_t>(i)];
            if (channel.playing && !channel.paused) MixChannel(channel, accumulator, block);
        }
        for (int i = 0; i < block * 2; ++i) out[i] = ToSample(accumulator[i]);
        out += block * 2;
        frames -= block;
    }
}

void Mixer::MixChannel(Channel& channel, float* accumulator, int frames) const {
    const PcmSound& pcm = channel.sample->pcm;
    const size_t length = pcm.Frames();
    const int16_t* data = pcm.samples.data();
    const bool stereo = pcm.channels == 2;

    const float master = channel.absoluteVolume ? 1.0f : m_MasterVolume / 255.0f;
    const float gain = channel.volume / 255.0f * master;
    // A balance law: the far side fades out, the near side stays at full gain.
    const float balance = std::clamp((channel.pan - 128) / 127.0f, -1.0f, 1.0f) * m_Separation;
    const float left = gain * (balance > 0 ? 1.0f - balance : 1.0f);
    const float right = gain * (balance < 0 ? 1.0f + balance : 1.0f);
    const uint64_t step = (static_cast<uint64_t>(channel.frequency) << 32) / static_cast<uint64_t>(m_OutputRate);
    const uint64_t end = static_cast<uint64_t>(length) << 32;

    for (int i = 0; i < frames; ++i) {
        const size_t index = static_cast<size_t>(channel.position >> 32);
        const size_t next = index + 1 < length ? index + 1 : (channel.looped ? 0 : index);
        const float t = static_cast<float>(channel.position & (kOne - 1)) / static_cast<float>(kOne);
        if (stereo) {
            accumulator[2 * i] += Lerp(data[2 * index], data[2 * next], t) * left;
            accumulator[2 * i + 1] += Lerp(data[2 * index + 1], data[2 * next + 1], t) * right;
        } else {
            const float value = Lerp(data[index], data[next], t);
            accumulator[2 * i] += value * left;
            accumulator[2 * i + 1] += value * right;
        }
        channel.position += step;
        if (channel.position < end) continue;
        if (!channel.looped) {
            channel.playing = false;
            return;
        }
        channel.position %= end;
    }
}

}  // namespace FMOD3Layer
