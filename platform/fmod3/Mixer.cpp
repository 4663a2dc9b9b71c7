/*
 * Mixes the playing channels into 16-bit stereo, up to 256 frames per block. Each channel is
 * summed into a float accumulator, and the total is clamped only once at the end. Every channel
 * steps through its source with a 32.32 fixed-point position, so any frequency is resampled by
 * linear interpolation between neighbouring frames. Sample channels read a decoded sound and wrap
 * or stop at its end. Stream channels read the stream's ring and give back the frames they used by
 * moving its head and shrinking `buffered`, which the streaming side refills.
 */
#include <algorithm>
#include <cmath>

#include "platform/fmod3/FMOD3Internal.h"

namespace FMOD3Layer {

namespace {

// The stack accumulator is sized by this, so Mix handles any frame count in fixed blocks without
// allocating.
constexpr int kBlockFrames = 256;
// One frame in 32.32: the high half of a position is the frame index, the low half the fraction
// toward the next frame.
constexpr uint64_t kOne = uint64_t(1) << 32;

float Lerp(int16_t a, int16_t b, float t) { return static_cast<float>(a) + (static_cast<float>(b) - a) * t; }

int16_t ToSample(float value) {
    // Channels overlap, so sums can leave the 16-bit range: 30000 + 30000 = 60000 becomes 32767
    // instead of wrapping to a negative value.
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
        // Only the floats this block uses are cleared, so a short final block leaves the rest of
        // the array untouched.
        std::fill(accumulator, accumulator + block * 2, 0.0f);
        for (int i = 0; i < m_ChannelCount; ++i) {
            Channel& channel = m_Channels[static_cast<size_t>(i)];
            if (!channel.playing || channel.paused) continue;
            if (channel.stream) {
                MixStream(channel, accumulator, block);
            } else {
                MixSample(channel, accumulator, block);
            }
        }
        // Clipping happens only here, on the total, never on a single channel's contribution.
        for (int i = 0; i < block * 2; ++i) out[i] = ToSample(accumulator[i]);
        out += block * 2;
        frames -= block;
    }
}

namespace {

struct Gains {
    float left;
    float right;
    uint64_t step;  // frames of the source per output frame, 32.32
};

Gains ChannelGains(const Channel& channel, int masterVolume, float separation, int outputRate) {
    // Absolute-volume channels ignore the master volume and use only their own.
    const float master = channel.absoluteVolume ? 1.0f : masterVolume / 255.0f;
    const float gain = channel.volume / 255.0f * master;
    // A balance law: the far side fades out, the near side stays at full gain.
    const float balance = std::clamp((channel.pan - 128) / 127.0f, -1.0f, 1.0f) * separation;
    // The step is the source frequency over the output rate: 22050 Hz into 44100 Hz is 0x80000000,
    // half a source frame per output frame.
    return {gain * (balance > 0 ? 1.0f - balance : 1.0f), gain * (balance < 0 ? 1.0f + balance : 1.0f),
            (static_cast<uint64_t>(channel.frequency) << 32) / static_cast<uint64_t>(outputRate)};
}

void Add(float* out, const int16_t* a, const int16_t* b, float t, bool stereo, const Gains& gains) {
    if (stereo) {
        out[0] += Lerp(a[0], b[0], t) * gains.left;
        out[1] += Lerp(a[1], b[1], t) * gains.right;
    } else {
        const float value = Lerp(a[0], b[0], t);
        out[0] += value * gains.left;
        out[1] += value * gains.right;
    }
}

// The low 32 bits as a float in [0, 1), the weight of the following frame.
float Fraction(uint64_t position) { return static_cast<float>(position & (kOne - 1)) / static_cast<float>(kOne); }

}  // namespace

void Mixer::MixSample(Channel& channel, float* accumulator, int frames) const {
    const PcmSound& pcm = channel.sample->pcm;
    const size_t length = pcm.Frames();
    const int16_t* data = pcm.samples.data();
    const size_t width = static_cast<size_t>(pcm.channels);
    const Gains gains = ChannelGains(channel, m_MasterVolume, m_Separation, m_OutputRate);
    const uint64_t end = static_cast<uint64_t>(length) << 32;

    for (int i = 0; i < frames; ++i) {
        const size_t index = static_cast<size_t>(channel.position >> 32);
        // At the last frame, a looped sample interpolates toward frame 0; otherwise it holds the
        // last frame.
        const size_t next = index + 1 < length ? index + 1 : (channel.looped ? 0 : index);
        Add(accumulator + 2 * i, data + width * index, data + width * next, Fraction(channel.position),
            width == 2, gains);
        channel.position += gains.step;
        // Only a step that reaches the end needs handling; every other frame just advances.
        if (channel.position < end) continue;
        // A one-shot sample stops here, and the rest of this block gets nothing from it.
        if (!channel.looped) {
            channel.playing = false;
            return;
        }
        // Wrapping keeps the fraction: length 100 and position 100.5 give 0.5. A step longer than
        // the whole sample wraps correctly too.
        channel.position %= end;
    }
}

// Loops are in the ring already: the streaming thread rewinds the reader. A
// ring that runs dry plays silence until it is topped up.
void Mixer::MixStream(Channel& channel, float* accumulator, int frames) const {
    FSOUND_STREAM& stream = *channel.stream;
    const int16_t* data = stream.ring.data();
    const size_t width = static_cast<size_t>(stream.channels);
    const Gains gains = ChannelGains(channel, m_MasterVolume, m_Separation, m_OutputRate);

    for (int i = 0; i < frames; ++i) {
        const size_t index = static_cast<size_t>(channel.position >> 32);
        // The index counts from the ring head. Once it reaches the buffered frames, this channel
        // adds silence for the rest of the block.
        if (index >= stream.buffered) break;
        // The frame after the last buffered one is not in the ring yet, so the last buffered frame
        // is held instead.
        const size_t next = index + 1 < stream.buffered ? index + 1 : index;
        Add(accumulator + 2 * i, data + width * ((stream.head + index) % stream.ringFrames),
            data + width * ((stream.head + next) % stream.ringFrames), Fraction(channel.position), width == 2, gains);
        channel.position += gains.step;
    }
    // Whole frames consumed, capped at `buffered` because the final step can move past it. The
    // fraction stays in the position.
    const size_t played = std::min(static_cast<size_t>(channel.position >> 32), stream.buffered);
    stream.head = (stream.head + played) % stream.ringFrames;
    stream.buffered -= played;
    stream.played += played;
    // Rebases the position on the new head so the next block starts from index 0.
    channel.position -= static_cast<uint64_t>(played) << 32;
    // A dry ring ends the channel only once the reader has given its last frame; otherwise it
    // keeps playing and waits for more data.
    if (stream.buffered == 0 && stream.atEnd) channel.playing = false;
}

}  // namespace FMOD3Layer
