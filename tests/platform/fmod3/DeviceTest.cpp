/*
 * Drives the layer through a real SDL audio device, choosing the backend with environment
 * variables. One test makes every start fail, using either no output or an unknown driver name,
 * and checks the error codes and a single log line. The other picks SDL's disk driver and reads
 * back the raw interleaved 16-bit stereo it wrote, to check exactly what a panned tone produced.
 * TearDown clears the environment after the shared fixture has closed FSOUND.
 */
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "FMOD3Fixture.h"
#include "tests/support/Wait.h"

// SDL's audio start leaves a buffer of the D-Bus library behind.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace FMOD3Test {
namespace {

using namespace FMOD3Layer;

class DeviceTest : public LogFixture {
protected:
    // The base TearDown closes FSOUND first. Clearing the variables afterwards stops a later test
    // in the same process from picking up the disk driver.
    void TearDown() override {
        LogFixture::TearDown();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
    }

    // What the sound manager does at start.
    bool Start() {
        // The calls are chained with &&, so the first one that fails stops the start. This mirrors
        // the order in which the engine checks version, driver, mixer and output before Init.
        return FSOUND_GetVersion() >= 3.75f && FSOUND_SetDriver(0) && FSOUND_SetMixer(FSOUND_MIXER_QUALITY_AUTODETECT) &&
               FSOUND_SetOutput(FSOUND_OUTPUT_WINMM) && FSOUND_GetNumDrivers() > 0 &&
               FSOUND_Init(44100, 32, FSOUND_INIT_GLOBALFOCUS);
    }
};

TEST_F(DeviceTest, WithoutADeviceEveryStartFailsAndTheLogSaysItOnce) {
    struct {
        const char* name;
        Output output;
        const char* driver;
    } cases[] = {{"output none", Output::None, nullptr}, {"no such driver", Output::Device, "no-such-driver"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Options options;
        options.output = c.output;
        SetOptions(options);
        // An unknown SDL driver name makes the device open fail even though the Device output was
        // chosen.
        if (c.driver) setenv("SDL_AUDIODRIVER", c.driver, 1);
        EXPECT_EQ(0, FSOUND_GetNumDrivers());
        EXPECT_EQ(FMOD_ERR_INIT, FSOUND_GetError());
        EXPECT_FALSE(FSOUND_Init(44100, 32, 0));
        EXPECT_EQ(FMOD_ERR_INIT, FSOUND_GetError());
        EXPECT_EQ(0, FSOUND_GetOutputRate());
        EXPECT_FALSE(FSOUND_StopSound(-1));
        // Closing between cases lets the second case start from scratch.
        FSOUND_Close();
    }
    // Once per process: ctest runs each test alone, where it is exactly once.
    EXPECT_LE(Logged("no audio device"), 1);
}

TEST_F(DeviceTest, TheDiskDriverRecordsWhatIsPlayed) {
    const std::string file = TempPath("disk.raw");
    std::remove(file.c_str());
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    ASSERT_TRUE(Start()) << SDL_GetError();
    EXPECT_EQ(44100, FSOUND_GetOutputRate());

    const SoundWriter::Pcm tone = SoundWriter::Tone(1, 44100, 2205, 1000, 0.5);
    const std::vector<uint8_t> wav = SoundWriter::EncodeWav(tone, 16);
    FSOUND_SAMPLE* sample = FSOUND_Sample_Load(FSOUND_FREE, reinterpret_cast<const char*>(wav.data()),
                                               FSOUND_LOADMEMORY | FSOUND_LOOP_OFF, 0, static_cast<int>(wav.size()));
    ASSERT_NE(nullptr, sample);
    const int channel = FSOUND_PlaySoundEx(FSOUND_FREE, sample, nullptr, TRUE);
    // With pan 255, every left sample should stay 0. That makes the file's left column a check,
    // and the right column the tone.
    FSOUND_SetPan(channel, 255);  // right only
    FSOUND_SetPaused(channel, FALSE);
    ChannelState state;
    // The channel is freed when the tone ends. Close then stops the device before the file is
    // read.
    EXPECT_TRUE(KX2Test::WaitUntil([&] { return !GetChannelState(channel, state); })) << "the tone ran out";
    FSOUND_Close();

    std::ifstream in(file, std::ios::binary);
    const std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(raw.size(), 2u) << "the device wrote nothing";
    // The disk driver writes interleaved 16-bit stereo, so raw.size() / 2 values give
    // frames.size() / 2 frames. The memcpy assumes host byte order.
    std::vector<int16_t> frames(raw.size() / 2);
    std::memcpy(frames.data(), raw.data(), frames.size() * 2);
    // The tone fades in from 0: line up its first sound.
    size_t lead = 0;
    while (tone.samples[lead] == 0) ++lead;
    size_t start = 0;
    while (start + 1 < frames.size() && frames[start + 1] == 0) start += 2;
    ASSERT_GE(start, 2 * lead);
    // Moves back over the tone's own silent lead. For example, a lead of 1 and a first sound at
    // frame 301 (start 602) gives start 600, where the tone's frame 0 landed.
    start -= 2 * lead;
    ASSERT_GE(frames.size(), start + tone.samples.size() * 2) << "the whole tone was written";
    for (size_t i = 0; i < tone.samples.size(); ++i) {
        ASSERT_EQ(0, frames[start + 2 * i]) << "left, frame " << i;
        // Exact equality: at 44100 Hz there is no resampling, and full volume with pan 255 passes
        // the right side unchanged.
        ASSERT_EQ(tone.samples[i], frames[start + 2 * i + 1]) << "right, frame " << i;
    }
    std::remove(file.c_str());
}

}  // namespace
}  // namespace FMOD3Test
