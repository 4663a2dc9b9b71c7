/*
 * Holds the helpers and fixtures the FMOD3 tests share. LogFixture routes the layer's log into
 * m_Log for the length of a test, then closes FSOUND and restores default options. MixerFixture
 * builds on it with Manual output, so FSOUND runs at 44100 Hz with 32 channels and tests call Mix
 * themselves. Samples are encoded to WAV and loaded from memory, so they take the same decode path
 * as files.
 */
#include "FMOD3Fixture.h"

#include <unistd.h>

#include <algorithm>

namespace FMOD3Test {

using namespace FMOD3Layer;

SoundWriter::Pcm Constant(int16_t value, size_t frames, int channels, int frequency) {
    // frames * channels copies, so Constant(5, 22050, 1) holds 22050 samples.
    return Samples(std::vector<int16_t>(frames * static_cast<size_t>(channels), value), channels, frequency);
}

SoundWriter::Pcm Samples(std::vector<int16_t> samples, int channels, int frequency) {
    SoundWriter::Pcm pcm;
    pcm.channels = channels;
    pcm.frequency = frequency;
    pcm.samples = std::move(samples);
    return pcm;
}

std::string TempPath(const std::string& name) {
    // TempDir ends in a separator. The process id keeps parallel test processes from sharing a
    // file.
    return ::testing::TempDir() + "fmod3-" + std::to_string(getpid()) + "-" + name;
}

void LogFixture::SetUp() {
    // The sink captures `this`, which is why TearDown must remove it before the fixture is
    // destroyed.
    SetLogSink([this](LogLevel, const std::string& line) { m_Log.push_back(line); });
}

void LogFixture::TearDown() {
    // Close comes first so that any lines it logs still reach m_Log. The options are reset so the
    // next test starts on the default output. The sink goes last.
    FSOUND_Close();
    SetOptions(Options());
    SetLogSink(nullptr);
}

int LogFixture::Logged(const std::string& text) const {
    // Counts lines that contain the text, not the number of times it occurs.
    return static_cast<int>(
        std::count_if(m_Log.begin(), m_Log.end(), [&](const std::string& line) { return line.find(text) != line.npos; }));
}

void MixerFixture::SetUp() {
    LogFixture::SetUp();
    Options options;
    options.output = Output::Manual;
    SetOptions(options);
    // Manual output offers exactly one driver. A failed ASSERT here stops the test body from
    // running.
    ASSERT_EQ(1, FSOUND_GetNumDrivers());
    ASSERT_TRUE(FSOUND_Init(44100, 32, FSOUND_INIT_GLOBALFOCUS));
}

FSOUND_SAMPLE* MixerFixture::Load(const SoundWriter::Pcm& pcm, unsigned int mode, int bits) {
    return LoadBytes(SoundWriter::EncodeWav(pcm, bits), mode);
}

FSOUND_SAMPLE* MixerFixture::LoadBytes(const std::vector<uint8_t>& bytes, unsigned int mode) {
    // The buffer is passed where a name would go, and LOADMEMORY is always added to the caller's
    // mode. The length is cast to int.
    return FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(bytes.data()), mode | FSOUND_LOADMEMORY, 0,
                              static_cast<int>(bytes.size()));
}

std::vector<int16_t> MixerFixture::Mix(int frames) {
    // Two values per frame, left then right.
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    FMOD3Layer::Mix(out.data(), frames);
    return out;
}

ChannelState MixerFixture::State(int channel) {
    ChannelState state;
    // A missing channel fails the test but still returns a default-built state, so callers go on.
    EXPECT_TRUE(GetChannelState(channel, state)) << "channel " << channel;
    return state;
}

}  // namespace FMOD3Test
