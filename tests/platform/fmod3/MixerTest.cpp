/*
 * Checks the software mixer's rules by pulling frames from MixerFixture's manual output and
 * comparing them with hand-worked values. Samples are constants or short ramps, so each output
 * value traces straight back through volume, master volume, pan, separation, resampling and loop
 * wrap. Other tests cover the 32-channel limit, handle reuse, freeing and closing, the one log
 * line per unsupported call, and loading and freeing while another thread mixes. Each test starts
 * on a freshly started system from the fixture.
 */
#include <atomic>
#include <cmath>
#include <functional>
#include <set>
#include <thread>

#include "FMOD3Fixture.h"

namespace FMOD3Test {
namespace {

using namespace FMOD3Layer;

class MixerTest : public MixerFixture {};

TEST_F(MixerTest, ReportsWhatTheEngineChecksAtStart) {
    EXPECT_FLOAT_EQ(3.75f, FSOUND_GetVersion());
    EXPECT_TRUE(FSOUND_SetDriver(0));
    EXPECT_TRUE(FSOUND_SetMixer(FSOUND_MIXER_QUALITY_AUTODETECT));
    EXPECT_TRUE(FSOUND_SetOutput(FSOUND_OUTPUT_WINMM));
    EXPECT_EQ(44100, FSOUND_GetOutputRate());
    // The fixture has already started FSOUND, so a second Init is refused with FMOD_ERR_INIT.
    EXPECT_FALSE(FSOUND_Init(44100, 32, 0)) << "a second start";
    EXPECT_EQ(FMOD_ERR_INIT, FSOUND_GetError());
    EXPECT_STREQ("File not found.", FMOD_ErrorString(FMOD_ERR_FILE_NOTFOUND));
    EXPECT_STREQ("Unknown error.", FMOD_ErrorString(-1));
    EXPECT_STREQ("Unknown error.", FMOD_ErrorString(1000));
}

TEST_F(MixerTest, SamplesKeepTheirLengthAndDefaults) {
    // Stereo at 22050 Hz. The length counts 22050 frames, and the default frequency is the file's
    // rate.
    FSOUND_SAMPLE* sample = Load(Constant(1000, 22050, 2, 22050));
    ASSERT_NE(nullptr, sample);
    EXPECT_EQ(22050u, FSOUND_Sample_GetLength(sample));
    int frequency = 0, volume = 0, pan = 0, priority = 0;
    EXPECT_TRUE(FSOUND_Sample_GetDefaults(sample, &frequency, &volume, &pan, &priority));
    EXPECT_EQ(22050, frequency);
    EXPECT_EQ(255, volume);
    EXPECT_EQ(128, pan);
    EXPECT_EQ(255, priority);
    frequency = 0;
    // Null out-pointers are allowed and simply skipped.
    EXPECT_TRUE(FSOUND_Sample_GetDefaults(sample, &frequency, nullptr, nullptr, nullptr));
    EXPECT_EQ(22050, frequency);

    const int channel = FSOUND_PlaySound(FSOUND_FREE, sample);
    const ChannelState state = State(channel);
    EXPECT_TRUE(state.playing);
    EXPECT_EQ(255, state.volume);
    EXPECT_EQ(128, state.pan);
    EXPECT_EQ(22050, state.frequency);
    EXPECT_FALSE(state.looped);
}

TEST_F(MixerTest, VolumeIsScaledByTheMasterUnlessAbsolute) {
    struct {
        int volume, master;
        bool absolute;
        int expected;
    } cases[] = {
        {255, 255, false, 10000}, {128, 255, false, 5020}, {255, 128, false, 5020}, {128, 128, false, 2520},
        {255, 0, false, 0},       {255, 0, true, 10000},   {100, 0, true, 3922},    {300, 255, false, 10000},
        {-5, 255, true, 0},       {255, 999, false, 10000},
    };
    // The looped constant keeps producing 10000, and the centred pan gives full level on both
    // sides.
    FSOUND_SAMPLE* sample = Load(Constant(10000, 4096), FSOUND_LOOP_NORMAL);
    const int channel = FSOUND_PlaySound(FSOUND_FREE, sample);
    ASSERT_GE(channel, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << " master " << c.master << (c.absolute ? " absolute" : ""));
        // The master applies live, to channels that already play.
        FSOUND_SetSFXMasterVolume(c.master);
        EXPECT_TRUE(c.absolute ? FSOUND_SetVolumeAbsolute(channel, c.volume) : FSOUND_SetVolume(channel, c.volume));
        const std::vector<int16_t> out = Mix(8);
        EXPECT_EQ(c.expected, out[0]);
        // out[0] is the first left value and out[15] the last right value of the 8 frames.
        EXPECT_EQ(c.expected, out[15]);
    }
}

TEST_F(MixerTest, PanIsABalanceAroundTheCentre) {
    struct {
        int pan;
        float separation;
        int left, right;
    } cases[] = {
        {128, 1, 10000, 10000}, {1, 1, 10000, 0}, {255, 1, 0, 10000}, {0, 1, 10000, 0},   {-20, 1, 10000, 0},
        {64, 1, 10000, 4961},   {192, 1, 4961, 10000}, {255, 0.5f, 5000, 10000}, {1, 0, 10000, 10000},
    };
    FSOUND_SAMPLE* mono = Load(Constant(10000, 4096), FSOUND_LOOP_NORMAL);
    FSOUND_SAMPLE* stereo = Load(Samples({10000, 6000}, 2), FSOUND_LOOP_NORMAL);
    const int m = FSOUND_PlaySound(FSOUND_FREE, mono);
    // The stereo channel starts paused so it adds nothing while the mono cases are read.
    const int s = FSOUND_PlaySoundEx(FSOUND_FREE, stereo, nullptr, TRUE);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pan " << c.pan << " separation " << c.separation);
        FSOUND_SetPanSeperation(c.separation);
        EXPECT_TRUE(FSOUND_SetPan(m, c.pan));
        std::vector<int16_t> out = Mix(4);
        // Values 6 and 7 are frame 3, read after the new pan has taken effect.
        EXPECT_EQ(c.left, out[6]);
        EXPECT_EQ(c.right, out[7]);
    }
    // A stereo sample keeps its sides; the balance only lowers the far one.
    FSOUND_StopSound(m);
    FSOUND_SetPaused(s, FALSE);
    FSOUND_SetPanSeperation(1);
    FSOUND_SetPan(s, 192);
    std::vector<int16_t> out = Mix(2);
    // Frame 0 of the stereo sample: left 10000 × 63/127 = 4961, while the near right side keeps
    // its 6000.
    EXPECT_EQ(4961, out[0]);
    EXPECT_EQ(6000, out[1]);
}

TEST_F(MixerTest, FrequencyVolumeAndPanAreClamped) {
    FSOUND_SAMPLE* sample = Load(Constant(100, 64));
    const int channel = FSOUND_PlaySoundEx(FSOUND_FREE, sample, nullptr, TRUE);
    struct {
        int asked, frequency;
    } cases[] = {{50, 100}, {99, 100}, {100, 100}, {22050, 22050}, {705600, 705600}, {10000000, 705600}, {-1, 100}};
    for (const auto& c : cases) {
        EXPECT_TRUE(FSOUND_SetFrequency(channel, c.asked));
        EXPECT_EQ(c.frequency, State(channel).frequency) << c.asked;
    }
    FSOUND_SetVolume(channel, 1000);
    FSOUND_SetPan(channel, 1000);
    EXPECT_EQ(255, State(channel).volume);
    EXPECT_EQ(255, State(channel).pan);
}

TEST_F(MixerTest, ResamplesLinearlyAndWrapsLoops) {
    FSOUND_SAMPLE* ramp = Load(Samples({0, 1000, 2000, 3000}), FSOUND_LOOP_NORMAL);
    const int channel = FSOUND_PlaySound(FSOUND_FREE, ramp);
    std::vector<int16_t> out = Mix(10);
    const int loop[] = {0, 1000, 2000, 3000, 0, 1000, 2000, 3000, 0, 1000};
    // At 44100 Hz each output frame takes exactly one sample, and the loop wraps back after four
    // frames.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(loop[i], out[2 * i]) << i;

    // Half speed: the frame between two samples is their mean, and the last
    // one leads back into the first.
    FSOUND_StopSound(channel);
    const int slow = FSOUND_PlaySound(FSOUND_FREE, ramp);
    FSOUND_SetFrequency(slow, 22050);
    out = Mix(10);
    // At 22050 Hz each frame advances half a sample. Between the last sample (3000) and the looped
    // first one (0), the mean is 1500.
    const int halves[] = {0, 500, 1000, 1500, 2000, 2500, 3000, 1500, 0, 500};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(halves[i], out[2 * i]) << i;

    // 16 sample frames per output frame at the top rate: 1600 frames last 100.
    FSOUND_StopSound(slow);
    FSOUND_SAMPLE* longer = Load(Constant(100, 1600));
    const int fast = FSOUND_PlaySound(FSOUND_FREE, longer);
    // This clamps to 705600, the 16-per-frame rate of the comment above.
    FSOUND_SetFrequency(fast, 2000000);
    Mix(99);
    EXPECT_TRUE(State(fast).playing);
    Mix(1);
    EXPECT_FALSE(FSOUND_StopSound(fast)) << "ran out";
}

TEST_F(MixerTest, TheLoopModeIsCopiedWhenAChannelStarts) {
    FSOUND_SAMPLE* sample = Load(Samples({0, 1000, 2000, 3000}));
    EXPECT_TRUE(FSOUND_Sample_SetMode(sample, FSOUND_LOOP_NORMAL));
    const int looped = FSOUND_PlaySound(FSOUND_FREE, sample);
    EXPECT_TRUE(FSOUND_Sample_SetMode(sample, FSOUND_LOOP_OFF));
    const int once = FSOUND_PlaySound(FSOUND_FREE, sample);
    // Each channel keeps the loop mode that was in force when it started, whatever the sample is
    // set to later.
    EXPECT_TRUE(State(looped).looped);
    EXPECT_FALSE(State(once).looped);

    std::vector<int16_t> out = Mix(6);
    // Both play the ramp; after four frames only the looped one is left.
    EXPECT_EQ(6000, out[2 * 3]);
    EXPECT_EQ(0, out[2 * 4]);
    EXPECT_EQ(1000, out[2 * 5]);
    EXPECT_TRUE(State(looped).playing);
    // The one-shot channel has freed itself, so its handle is now refused.
    EXPECT_FALSE(FSOUND_SetVolume(once, 10)) << "ran out";
}

TEST_F(MixerTest, PausedChannelsHoldTheirPlace) {
    FSOUND_SAMPLE* ramp = Load(Samples({0, 1000, 2000, 3000}));
    const int channel = FSOUND_PlaySoundEx(FSOUND_FREE, ramp, nullptr, TRUE);
    ASSERT_GE(channel, 0);
    EXPECT_TRUE(State(channel).paused);
    // A channel started paused adds nothing: 4 frames, 8 zeros.
    EXPECT_EQ(std::vector<int16_t>(8, 0), Mix(4));
    EXPECT_TRUE(FSOUND_SetPaused(channel, FALSE));
    // Index 2 is the left value of frame 1, which is sample 1 of the ramp.
    EXPECT_EQ(1000, Mix(2)[2]);
    EXPECT_TRUE(FSOUND_SetPaused(channel, TRUE));
    Mix(50);
    // Position counts sample frames. Two were played, and the 50 paused frames did not move it.
    EXPECT_DOUBLE_EQ(2.0, State(channel).position);
    FSOUND_SetPaused(channel, FALSE);
    EXPECT_EQ(2000, Mix(1)[0]);
}

TEST_F(MixerTest, StaleAndInvalidHandlesAreIgnored) {
    FSOUND_SAMPLE* sample = Load(Constant(1000, 4));
    const int first = FSOUND_PlaySound(FSOUND_FREE, sample);
    Mix(4);  // runs out
    const int second = FSOUND_PlaySound(FSOUND_FREE, sample);
    ASSERT_GE(second, 0);
    EXPECT_NE(first, second);
    // The handles differ but their low 12 bits match. That lets the slot be reused while the first
    // handle is told apart as stale.
    EXPECT_EQ(first & 0xFFF, second & 0xFFF) << "the freed channel is reused";

    EXPECT_FALSE(FSOUND_SetVolume(first, 0));
    EXPECT_FALSE(FSOUND_SetPaused(first, TRUE));
    EXPECT_FALSE(FSOUND_StopSound(first));
    EXPECT_FALSE(FSOUND_StopSound(-1));
    EXPECT_FALSE(FSOUND_StopSound(second + 40)) << "out of range";
    // The code comes from the last call, the out-of-range handle.
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, FSOUND_GetError());
    EXPECT_EQ(1000, Mix(1)[0]) << "the new sound is untouched";
    EXPECT_TRUE(FSOUND_StopSound(second));
    EXPECT_FALSE(FSOUND_StopSound(second)) << "already stopped";
    // None of the refused calls above may have logged anything.
    EXPECT_TRUE(m_Log.empty()) << "stale handles are routine, not worth a log line";
}

TEST_F(MixerTest, The33rdChannelFails) {
    FSOUND_SAMPLE* sample = Load(Constant(1, 64), FSOUND_LOOP_NORMAL);
    std::set<int> handles;
    for (int i = 0; i < 32; ++i) {
        const int channel = FSOUND_PlaySound(FSOUND_FREE, sample);
        ASSERT_GE(channel, 0) << i;
        handles.insert(channel);
    }
    // 32 distinct handles, one per channel the fixture's Init allowed.
    EXPECT_EQ(32u, handles.size());
    EXPECT_GT(0, FSOUND_PlaySound(FSOUND_FREE, sample));
    EXPECT_EQ(FMOD_ERR_CHANNEL_ALLOC, FSOUND_GetError());
    // Stopping any one channel frees a slot for the next play.
    EXPECT_TRUE(FSOUND_StopSound(*handles.begin()));
    EXPECT_GE(FSOUND_PlaySound(FSOUND_FREE, sample), 0);
}

TEST_F(MixerTest, FreeingASampleStopsItsChannels) {
    FSOUND_SAMPLE* sample = Load(Constant(1000, 64), FSOUND_LOOP_NORMAL);
    const int channel = FSOUND_PlaySound(FSOUND_FREE, sample);
    // The freed pointer is still used below. The layer is expected to refuse it, reporting length
    // 0 and no channel.
    FSOUND_Sample_Free(sample);
    EXPECT_FALSE(FSOUND_StopSound(channel));
    EXPECT_EQ(std::vector<int16_t>(8, 0), Mix(4));
    EXPECT_EQ(0u, FSOUND_Sample_GetLength(sample));
    EXPECT_GT(0, FSOUND_PlaySound(FSOUND_FREE, sample));
}

TEST_F(MixerTest, CloseStopsAndFreesEverything) {
    FSOUND_SAMPLE* sample = Load(Constant(1000, 64), FSOUND_LOOP_NORMAL);
    const int channel = FSOUND_PlaySound(FSOUND_FREE, sample);
    FSOUND_Close();
    EXPECT_FALSE(FSOUND_StopSound(channel));
    // Later Mix and Load calls must also behave on a closed system.
    FSOUND_Sample_Free(sample);  // harmless: Close freed it
    EXPECT_EQ(std::vector<int16_t>(8, 0), Mix(4));
    EXPECT_EQ(0, FSOUND_GetOutputRate());
    // Loading needs a started system, so the error is FMOD_ERR_UNINITIALIZED rather than a decode
    // error.
    EXPECT_EQ(nullptr, Load(Constant(1, 4)));
    EXPECT_EQ(FMOD_ERR_UNINITIALIZED, FSOUND_GetError());
    // The fixture's TearDown then closes this second start.
    EXPECT_TRUE(FSOUND_Init(44100, 32, 0)) << "starts again";
}

TEST_F(MixerTest, UnsupportedValuesAreLoggedAndFail) {
    FSOUND_SAMPLE* sample = Load(Constant(1, 4));
    const std::vector<uint8_t> wav = SoundWriter::EncodeWav(Constant(1, 4), 16);
    const char* data = reinterpret_cast<const char*>(wav.data());
    const int size = static_cast<int>(wav.size());
    // The fixture's address stands in for a DSP unit. Any non-null unit is refused.
    auto* dsp = reinterpret_cast<FSOUND_DSPUNIT*>(this);
    // Each case must fail and leave exactly one log line naming the call. The FSOUND_ALL play
    // through FSOUND_PlaySound is expected to be logged under FSOUND_PlaySoundEx.
    const std::pair<const char*, std::function<bool()>> cases[] = {
        {"FSOUND_Sample_Load", [&] { return !FSOUND_Sample_Load(3, data, FSOUND_LOADMEMORY, 0, size); }},
        {"FSOUND_Sample_Load",
         [&] { return !FSOUND_Sample_Load(FSOUND_FREE, data, FSOUND_LOADMEMORY | 0x10, 0, size); }},
        {"FSOUND_Sample_SetMode", [&] { return !FSOUND_Sample_SetMode(sample, FSOUND_LOOP_BIDI); }},
        {"FSOUND_PlaySoundEx", [&] { return FSOUND_PlaySoundEx(FSOUND_FREE, sample, dsp, FALSE) < 0; }},
        {"FSOUND_PlaySoundEx", [&] { return FSOUND_PlaySound(FSOUND_ALL, sample) < 0; }},
        {"FSOUND_StopSound", [&] { return !FSOUND_StopSound(FSOUND_ALL); }},
        {"FSOUND_Init: more than 32 channels",
         [&] {
             // Already started by the fixture, so Close is needed first or Init would fail for
             // that reason instead.
             FSOUND_Close();
             return !FSOUND_Init(44100, 33, 0);
         }},
    };
    for (const auto& c : cases) {
        m_Log.clear();
        EXPECT_TRUE(c.second()) << c.first;
        EXPECT_EQ(1, Logged(c.first)) << c.first;
    }
}

TEST_F(MixerTest, LoadsAndFreesWhileMixing) {
    std::atomic<bool> done{false};
    // Mixes 256 stereo frames (512 values) in a loop while this thread loads, plays and frees.
    std::thread mixer([&] {
        std::vector<int16_t> out(512);
        while (!done) FMOD3Layer::Mix(out.data(), 256);
    });
    const std::vector<uint8_t> wav = SoundWriter::EncodeWav(SoundWriter::Tone(2, 22050, 2000, 440, 0.5), 16);
    std::vector<int> looped, freed;
    // 14 rounds (multiples of 3) free their sample, 13 keep a looped channel, and 13 keep a
    // one-shot one. At most 26 channels stay busy, below the 32-channel limit. Samples that are
    // not freed are released by the fixture's Close.
    for (int round = 0; round < 40; ++round) {
        const bool loop = round % 2 == 1;
        FSOUND_SAMPLE* sample = LoadBytes(wav, loop ? FSOUND_LOOP_NORMAL : FSOUND_LOOP_OFF);
        ASSERT_NE(nullptr, sample);
        const int channel = FSOUND_PlaySound(FSOUND_FREE, sample);
        ASSERT_GE(channel, 0);
        // The frequency rises to 83100 and the pan to 234, both inside the clamped ranges.
        FSOUND_SetFrequency(channel, 44100 + round * 1000);
        FSOUND_SetPan(channel, round * 6);
        if (round % 3 == 0) {
            FSOUND_Sample_Free(sample);
            freed.push_back(channel);
        } else if (loop) {
            looped.push_back(channel);
        }
    }
    done = true;
    mixer.join();
    ChannelState state;
    for (int channel : looped) EXPECT_TRUE(GetChannelState(channel, state)) << "looped sounds play on";
    for (int channel : freed) EXPECT_FALSE(GetChannelState(channel, state)) << "freed with its sample";
}

}  // namespace
}  // namespace FMOD3Test
