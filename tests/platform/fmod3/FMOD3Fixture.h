#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fmod3/FMOD3.h"
#include "platform/fmod3/FMOD3Layer.h"
#include "tools/soundwriter/SoundWriter.h"

namespace FMOD3Test {

// `frames` frames of one value on every channel.
SoundWriter::Pcm Constant(int16_t value, size_t frames, int channels = 1, int frequency = 44100);
SoundWriter::Pcm Samples(std::vector<int16_t> samples, int channels = 1, int frequency = 44100);
// A file name in the temporary folder that no other test process uses.
std::string TempPath(const std::string& name);

// Captures the layer's log; the output is chosen by the test.
class LogFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    int Logged(const std::string& text) const;

    std::vector<std::string> m_Log;
};

// FSOUND started at 44100 Hz with 32 channels and no device: tests pull the mix.
class MixerFixture : public LogFixture {
protected:
    void SetUp() override;

    FSOUND_SAMPLE* Load(const SoundWriter::Pcm& pcm, unsigned int mode = FSOUND_LOOP_OFF, int bits = 16);
    FSOUND_SAMPLE* LoadBytes(const std::vector<uint8_t>& bytes, unsigned int mode = FSOUND_LOOP_OFF);
    // Interleaved stereo frames.
    std::vector<int16_t> Mix(int frames);
    FMOD3Layer::ChannelState State(int channel);
};

}  // namespace FMOD3Test
