/*
 * Checks the streaming path against whole-sample playback, using the same files written to the
 * temp folder. Pull stands in for the device, topping up streams with FillStreams before each
 * piece it mixes, so streamed output can be compared frame for frame with a loaded sample. Other
 * tests cover loops, seeks, stop and replay, channel calls on a stream's channel, closing, refused
 * files, and a streaming thread that feeds a stream while another thread mixes. Files made with
 * Write are removed after FSOUND is closed.
 */
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "FMOD3Fixture.h"
#include "tests/support/Wait.h"

namespace FMOD3Test {
namespace {

using namespace FMOD3Layer;

// Every frame different, so a dropped, doubled or shifted frame shows.
SoundWriter::Pcm Ramp(size_t frames, int channels, int frequency = 44100) {
    std::vector<int16_t> samples(frames * static_cast<size_t>(channels));
    // Values run from -10000 to 9999 in steps of 37, modulo 20000: index 0 gives -10000 and index
    // 1 gives -9963.
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(int(i * 37 % 20000) - 10000);
    return Samples(std::move(samples), channels, frequency);
}

class StreamTest : public MixerFixture {
protected:
    void TearDown() override {
        // FSOUND is closed first, so no stream still holds a file that is about to be removed.
        MixerFixture::TearDown();
        for (const std::string& path : m_Files) std::remove(path.c_str());
    }

    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        const std::string path = TempPath(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        m_Files.push_back(path);
        return path;
    }

    // What the device would pull, with the streams topped up before each piece.
    std::vector<int16_t> Pull(int frames, int piece = 3000) {
        std::vector<int16_t> out;
        // Pieces of `piece` frames with a shorter last one: 7000 frames at 3000 are mixed as 3000,
        // 3000 and 1000.
        for (int done = 0; done < frames; done += piece) {
            FillStreams();
            const std::vector<int16_t> part = Mix(std::min(piece, frames - done));
            out.insert(out.end(), part.begin(), part.end());
        }
        return out;
    }

    // The first index where two mixes differ, or -1.
    static long FirstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
            if (a[i] != b[i]) return static_cast<long>(i);
        // When one mix is a prefix of the other, the answer is the shorter length.
        return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
    }

    std::vector<std::string> m_Files;
};

// Longer than the stream's buffer, so it is refilled many times on the way.
TEST_F(StreamTest, StreamsSoundAsTheSameFileLoadedWhole) {
    constexpr int kFrames = 70000;
    const SoundWriter::Pcm stereo = Ramp(kFrames, 2);
    const SoundWriter::Pcm mono = Ramp(kFrames, 1);
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int frequency;
    } files[] = {
        {"s16.wav", SoundWriter::EncodeWav(stereo, 16), 44100},
        {"m8.wav", SoundWriter::EncodeWav(mono, 8), 44100},
        {"ext.wav", SoundWriter::EncodeWav(mono, 16, true), 44100},
        // Resampled: each output frame lies between two of the file's.
        {"r.wav", SoundWriter::EncodeWav(Ramp(kFrames, 2, 30000), 16), 30000},
        {"s.ogg", SoundWriter::EncodeOgg(SoundWriter::Tone(2, 44100, kFrames, 440, 0.5)), 44100},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string path = Write(file.name, file.bytes);
        FSOUND_SAMPLE* sample = FSOUND_Sample_Load(FSOUND_FREE, path.c_str(), FSOUND_LOOP_OFF, 0, 0);
        ASSERT_NE(nullptr, sample);
        const int played = FSOUND_PlaySound(FSOUND_FREE, sample);
        // The product is taken in 64 bits because 70000 × 44100 passes INT_MAX. For r.wav this
        // gives 102900 + 100 = 103000 output frames, enough for the sound to end.
        const int outputFrames = static_cast<int>(int64_t(kFrames) * 44100 / file.frequency) + 100;
        const std::vector<int16_t> whole = Pull(outputFrames);
        ChannelState state;
        EXPECT_FALSE(GetChannelState(played, state)) << "the sample has run out";
        FSOUND_Sample_Free(sample);

        FSOUND_STREAM* stream = FSOUND_Stream_Open(path.c_str(), FSOUND_LOOP_OFF, 0, 0);
        ASSERT_NE(nullptr, stream);
        const int channel = FSOUND_Stream_Play(FSOUND_FREE, stream);
        ASSERT_GE(channel, 0);
        EXPECT_EQ(stream, State(channel).stream);
        const std::vector<int16_t> streamed = Pull(outputFrames);
        // The stream must match the whole sample bit for bit, across every refill.
        EXPECT_EQ(-1, FirstDifference(whole, streamed));
        EXPECT_FALSE(GetChannelState(channel, state)) << "a stream that has run out frees its channel";
        // The time is in milliseconds at the file's rate: 70000 × 1000 / 44100 = 1587, and at
        // 30000 Hz it is 2333.
        EXPECT_EQ(kFrames * 1000 / file.frequency, FSOUND_Stream_GetTime(stream));
        EXPECT_TRUE(FSOUND_Stream_Close(stream));
    }
}

TEST_F(StreamTest, LoopsWrapSeeksJumpAndStopRewinds) {
    constexpr int kFrames = 1500;  // shorter than a piece the streaming thread decodes
    const SoundWriter::Pcm ramp = Ramp(kFrames, 1);
    FSOUND_STREAM* stream =
        FSOUND_Stream_Open(Write("loop.wav", SoundWriter::EncodeWav(ramp, 16)).c_str(), FSOUND_LOOP_NORMAL, 0, 0);
    ASSERT_NE(nullptr, stream);
    const int channel = FSOUND_Stream_Play(FSOUND_FREE, stream);
    const auto expectFrom = [&](int first, const std::vector<int16_t>& out) {
        // A mono file plays centred, so both sides must equal the ramp value at (first + i) mod
        // kFrames.
        for (size_t i = 0; i < out.size() / 2; ++i) {
            const int16_t want = ramp.samples[(static_cast<size_t>(first) + i) % kFrames];
            if (out[2 * i] != want || out[2 * i + 1] != want) {
                ADD_FAILURE() << "frame " << i << " from " << first << ": " << out[2 * i] << " for " << want;
                return;
            }
        }
    };
    // 10 × 1500 + 7 frames end 7 frames into the eleventh pass, so the reported time is 7 × 1000 /
    // 44100 = 0 ms.
    expectFrom(0, Pull(10 * kFrames + 7, 1000));
    EXPECT_TRUE(State(channel).playing);
    EXPECT_EQ(7 * 1000 / 44100, FSOUND_Stream_GetTime(stream));

    EXPECT_TRUE(FSOUND_Stream_SetPosition(stream, 1000));
    expectFrom(1000, Pull(2000));
    // A position past the end is refused, and the stream carries on from 3000, which wraps to
    // frame 0.
    EXPECT_FALSE(FSOUND_Stream_SetPosition(stream, kFrames + 1));
    expectFrom(3000, Pull(100));

    // Stopped, the stream is rewound and free to play again from the start.
    EXPECT_TRUE(FSOUND_Stream_Stop(stream));
    ChannelState state;
    EXPECT_FALSE(GetChannelState(channel, state));
    EXPECT_EQ(0, FSOUND_Stream_GetTime(stream));
    const int again = FSOUND_Stream_PlayEx(FSOUND_FREE, stream, nullptr, TRUE);
    EXPECT_TRUE(State(again).paused);
    // 100 paused frames: 200 zero values.
    EXPECT_EQ(std::vector<int16_t>(200, 0), Pull(100));
    FSOUND_SetPaused(again, FALSE);
    expectFrom(0, Pull(500));
    // Played again, it moves to the new channel.
    const int moved = FSOUND_Stream_Play(FSOUND_FREE, stream);
    EXPECT_NE(moved, again);
    EXPECT_FALSE(GetChannelState(again, state));
    // Replaying moves the channel without rewinding, so play continues from frame 500.
    expectFrom(500, Pull(100));
}

TEST_F(StreamTest, ChannelCallsReachAStreamAndClosingEndsIt) {
    const std::string path = Write("hum.wav", SoundWriter::EncodeWav(Constant(10000, 50000, 2), 16));
    FSOUND_STREAM* stream = FSOUND_Stream_Open(path.c_str(), FSOUND_LOOP_OFF, 0, 0);
    const int channel = FSOUND_Stream_Play(FSOUND_FREE, stream);
    FSOUND_SetSFXMasterVolume(0);
    EXPECT_TRUE(FSOUND_SetVolumeAbsolute(channel, 51));
    EXPECT_TRUE(FSOUND_SetPan(channel, 255));
    // With master 0, absolute volume 51 gives 51/255 = 0.2, so 10000 becomes 2000. Pan 255 leaves
    // the left side silent.
    EXPECT_EQ((std::vector<int16_t>{0, 2000}), Pull(1));

    EXPECT_TRUE(FSOUND_Stream_Close(stream));
    ChannelState state;
    EXPECT_FALSE(GetChannelState(channel, state));
    EXPECT_EQ((std::vector<int16_t>{0, 0}), Pull(1));
    // Closed, null and never-opened streams are refused alike.
    auto* never = reinterpret_cast<FSOUND_STREAM*>(this);
    for (FSOUND_STREAM* s : {stream, static_cast<FSOUND_STREAM*>(nullptr), never}) {
        EXPECT_FALSE(FSOUND_Stream_Stop(s));
        EXPECT_FALSE(FSOUND_Stream_SetPosition(s, 0));
        EXPECT_FALSE(FSOUND_Stream_Close(s));
        EXPECT_EQ(-1, FSOUND_Stream_Play(FSOUND_FREE, s));
        EXPECT_EQ(FMOD_ERR_INVALID_PARAM, FSOUND_GetError());
    }

    // Closing the sound system closes what is still open.
    stream = FSOUND_Stream_Open(path.c_str(), FSOUND_LOOP_NORMAL, 0, 0);
    ASSERT_GE(FSOUND_Stream_Play(FSOUND_FREE, stream), 0);
    FSOUND_Close();
    EXPECT_FALSE(FSOUND_Stream_Stop(stream));
    EXPECT_FALSE(FSOUND_Stream_Close(stream));
    // After FSOUND_Close, an open needs a new start, just as a load does.
    EXPECT_EQ(nullptr, FSOUND_Stream_Open(path.c_str(), FSOUND_LOOP_OFF, 0, 0));
    EXPECT_EQ(FMOD_ERR_UNINITIALIZED, FSOUND_GetError());
}

TEST_F(StreamTest, FilesThatCannotStreamAreRefusedAndLogged) {
    const std::vector<uint8_t> wav = SoundWriter::EncodeWav(Constant(100, 1000), 16);
    // 30 bytes end inside the format chunk, whose stated length then runs past the end.
    std::vector<uint8_t> cut(wav.begin(), wav.begin() + 30);
    std::vector<uint8_t> noise(wav.size(), 0x33);
    const struct {
        std::string path;
        unsigned int mode;
        int offset;
        int error;
        const char* logged;
    } cases[] = {
        {TempPath("absent.wav"), FSOUND_LOOP_OFF, 0, FMOD_ERR_FILE_NOTFOUND, "cannot open the file"},
        {Write("cut.wav", cut), FSOUND_LOOP_OFF, 0, FMOD_ERR_FILE_BAD, "runs past the end"},
        {Write("noise.wav", noise), FSOUND_LOOP_OFF, 0, FMOD_ERR_FILE_FORMAT, "neither a WAVE nor an Ogg"},
        {Write("bad.ogg", {'O', 'g', 'g', 'S', 1, 2, 3}), FSOUND_LOOP_OFF, 0, FMOD_ERR_FILE_BAD, "not a readable Ogg"},
        {Write("ok.wav", wav), FSOUND_LOADMEMORY, 0, FMOD_ERR_INVALID_PARAM, "this mode is not supported"},
        {TempPath("ok.wav"), FSOUND_LOOP_OFF, 44, FMOD_ERR_INVALID_PARAM, "a part of a file is not supported"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(nullptr, FSOUND_Stream_Open(c.path.c_str(), c.mode, c.offset, 0));
        EXPECT_EQ(c.error, FSOUND_GetError());
        EXPECT_EQ(1, Logged(c.logged));
    }
}

// The streaming thread alone keeps a playing stream fed while the device
// pulls and the game thread seeks, stops and closes.
TEST_F(StreamTest, TheStreamingThreadFeedsWhileMixing) {
    const std::string path = Write("tone.ogg", SoundWriter::EncodeOgg(SoundWriter::Tone(2, 44100, 44100, 300, 0.5)));
    FSOUND_STREAM* first = FSOUND_Stream_Open(path.c_str(), FSOUND_LOOP_NORMAL, 0, 0);
    const int channel = FSOUND_Stream_Play(FSOUND_FREE, first);
    // Only Mix is called here, never FillStreams, so sound can reach the mixer only if the
    // streaming thread decodes on its own. The check polls every 5 ms.
    const bool heard = KX2Test::WaitUntil([&] {
        for (int16_t value : Mix(64))
            if (value != 0) return true;
        return false;
    }, KX2Test::kPatience, std::chrono::milliseconds(5));
    EXPECT_TRUE(heard) << "nothing reached the mixer without FillStreams";

    std::atomic<bool> done{false};
    std::thread device([&] {
        std::vector<int16_t> out(2048);
        while (!done) FMOD3Layer::Mix(out.data(), 1024);
    });
    for (int round = 0; round < 30; ++round) {
        // Loop modes alternate across the 30 rounds, and every third stream is stopped before it
        // is closed.
        FSOUND_STREAM* stream = FSOUND_Stream_Open(path.c_str(), round % 2 ? FSOUND_LOOP_NORMAL : FSOUND_LOOP_OFF, 0, 0);
        ASSERT_NE(nullptr, stream);
        FSOUND_Stream_Play(FSOUND_FREE, stream);
        // Seeks on the looped first stream stay below its 44100 frames (at most 29000).
        FSOUND_Stream_SetPosition(first, static_cast<unsigned int>(round * 1000));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (round % 3 == 0) FSOUND_Stream_Stop(stream);
        EXPECT_TRUE(FSOUND_Stream_Close(stream));
    }
    done = true;
    device.join();
    // The looped first stream must survive all the other streams' opens, seeks, stops and closes.
    EXPECT_TRUE(State(channel).playing);
}

}  // namespace
}  // namespace FMOD3Test
