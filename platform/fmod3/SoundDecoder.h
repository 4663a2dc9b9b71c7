#pragma once
// Turns sound files into 16-bit PCM for the FSOUND stand-in: RIFF WAVE (PCM,
// 8 or 16 bits, mono or stereo) and Ogg Vorbis (mono or stereo). Input may be
// damaged: every length is checked against the bytes that remain before
// anything is allocated.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace FMOD3Layer {

constexpr int kMinFrequency = 100;
constexpr int kMaxFrequency = 705600;
// Longer sounds are refused: they are effects, not music, and a damaged
// length must not ask for gigabytes.
constexpr size_t kMaxFrames = size_t(1) << 25;

struct PcmSound {
    int channels = 0;   // 1 or 2
    int frequency = 0;  // frames per second
    std::vector<int16_t> samples;  // interleaved

    size_t Frames() const { return channels > 0 ? samples.size() / static_cast<size_t>(channels) : 0; }
};

// Each gives FMOD_ERR_NONE, or an FMOD error number with the reason in `why`.
int DecodeWav(const uint8_t* data, size_t size, PcmSound& sound, std::string& why);
int DecodeOgg(const uint8_t* data, size_t size, PcmSound& sound, std::string& why);
// Picks the reader by the file's signature.
int DecodeSound(const uint8_t* data, size_t size, PcmSound& sound, std::string& why);

// A sound file read piece by piece, for music: only a piece at a time is in
// memory.
class StreamReader {
public:
    virtual ~StreamReader() = default;
    int Channels() const { return m_Channels; }
    int Frequency() const { return m_Frequency; }
    uint64_t Frames() const { return m_Frames; }
    // Up to `frames` interleaved frames into `out`; fewer at the end of the
    // sound, 0 past it or on damaged data.
    virtual size_t Read(int16_t* out, size_t frames) = 0;
    // To a frame; false when the frame is past the end or the file will not seek.
    virtual bool Seek(uint64_t frame) = 0;

protected:
    int m_Channels = 0;
    int m_Frequency = 0;
    uint64_t m_Frames = 0;
};

// Opens a WAVE or Ogg Vorbis file for streaming: its header is read and
// checked, its sound data only by Read.
int OpenStreamReader(const std::string& path, std::unique_ptr<StreamReader>& reader, std::string& why);

}  // namespace FMOD3Layer
