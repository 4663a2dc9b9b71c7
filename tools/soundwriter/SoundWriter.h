#pragma once
// Writes 16-bit PCM as RIFF WAVE (8 or 16 bits, mono or stereo) or Ogg Vorbis.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace SoundWriter {

struct Pcm {
    int channels = 1;
    int frequency = 22050;
    std::vector<int16_t> samples;  // interleaved
};

// A sine tone on every channel, faded in and out over a few milliseconds so it
// starts and ends without a click.
Pcm Tone(int channels, int frequency, size_t frames, double hz, double level);

// `bits` 8 or 16; `extensible` writes the WAVE_FORMAT_EXTENSIBLE header.
std::vector<uint8_t> EncodeWav(const Pcm& pcm, int bits, bool extensible = false);
// Empty when the encoder refuses the format.
std::vector<uint8_t> EncodeOgg(const Pcm& pcm, float quality = 0.3f);

}  // namespace SoundWriter
