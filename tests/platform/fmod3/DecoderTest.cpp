/*
 * Tests the decoder that turns WAVE and Ogg Vorbis bytes into interleaved 16-bit PCM, and the
 * sample loader built on top of it. Test files come from SoundWriter, get patched at fixed header
 * offsets with the little-endian helpers, and are handed to Decode, which throws the reason string
 * away. Tests that check the reason call DecodeSound directly. SampleLoadTest starts a mixer
 * through MixerFixture and checks that each failed load sets FSOUND_GetError and writes a log
 * line.
 */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "FMOD3Fixture.h"
#include "platform/fmod3/SoundDecoder.h"

namespace FMOD3Test {
namespace {

using namespace FMOD3Layer;

// Writes little-endian, low byte first: 0x1234 at `at` becomes 0x34, 0x12. The vector is indexed
// without a bounds check, so at + 1 must already lie inside it.
void PutU16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
}

// Low half first, so 0xFFFFFFF0 becomes F0 FF FF FF. The caller must leave four bytes from `at`.
void PutU32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    PutU16(bytes, at, static_cast<uint16_t>(value));
    PutU16(bytes, at + 2, static_cast<uint16_t>(value >> 16));
}

// Offsets in the plain 44-byte header that SoundWriter writes.
constexpr size_t kRiffSize = 4, kFmtSize = 16, kTag = 20, kChannels = 22, kRate = 24, kAlign = 32, kBits = 34,
                 kDataSize = 40;

// Only the error code is returned. The reason is built and then dropped.
int Decode(const std::vector<uint8_t>& bytes, PcmSound& sound) {
    std::string why;
    return DecodeSound(bytes.data(), bytes.size(), sound, why);
}

TEST(DecoderTest, ReadsEveryWavLayout) {
    // Each value is a multiple of 256 in [-32768, 32512], so an 8-bit sample can hold it exactly.
    // That lets one expected vector serve both depths. With two channels, the six values form
    // three frames.
    const std::vector<int16_t> values = {-32768, -256, 0, 256, 32512, 512};
    // Eight combinations: 8 and 16 bits, mono and stereo, plain and extensible format chunks.
    for (int bits : {8, 16}) {
        for (int channels : {1, 2}) {
            for (bool extensible : {false, true}) {
                SCOPED_TRACE(testing::Message() << bits << " bits, " << channels << " channels"
                                                << (extensible ? ", extensible" : ""));
                PcmSound sound;
                ASSERT_EQ(FMOD_ERR_NONE,
                          Decode(SoundWriter::EncodeWav(Samples(values, channels, 11025), bits, extensible), sound));
                EXPECT_EQ(channels, sound.channels);
                EXPECT_EQ(11025, sound.frequency);
                EXPECT_EQ(values, sound.samples);
            }
        }
    }
}

TEST(DecoderTest, ToleratesWhatWritersLeaveBehind) {
    const std::vector<uint8_t> good = SoundWriter::EncodeWav(Samples({100, 200, 300}), 16);
    // An odd-length chunk with its pad byte before the format, the RIFF size of
    // a writer that streamed, and trailing bytes after the last chunk.
    std::vector<uint8_t> bytes(good.begin(), good.begin() + 12);
    // Chunk id, a length of 3, three bytes and the pad byte: 12 bytes in all. The decoder must
    // skip 3 + 1 bytes to land on the format chunk.
    const uint8_t list[] = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    bytes.insert(bytes.end(), list, list + sizeof(list));
    bytes.insert(bytes.end(), good.begin() + 12, good.end());
    bytes.push_back(0xEE);
    // A RIFF size of 0 disagrees with the real length, and the decoder is expected to ignore it.
    PutU32(bytes, kRiffSize, 0);
    PcmSound sound;
    ASSERT_EQ(FMOD_ERR_NONE, Decode(bytes, sound));
    EXPECT_EQ(std::vector<int16_t>({100, 200, 300}), sound.samples);

    // A data chunk before the format, and a last frame cut short.
    std::vector<uint8_t> reordered(good.begin(), good.begin() + 12);
    // Bytes 36 to the end hold the data chunk. 12 to 36 hold the format chunk (8-byte header plus
    // 16). Swapping them puts the samples before the layout that describes them.
    reordered.insert(reordered.end(), good.begin() + 36, good.end());
    reordered.insert(reordered.end(), good.begin() + 12, good.begin() + 36);
    // Offset 16 is the low byte of the moved data chunk's length. It drops from 6 to 5, giving two
    // whole 16-bit frames and one stray byte. Because 5 is odd, the sixth byte counts as the pad,
    // so the format chunk is still found at 12 + 8 + 6 = 26.
    reordered[12 + 4] = 5;
    ASSERT_EQ(FMOD_ERR_NONE, Decode(reordered, sound));
    EXPECT_EQ(std::vector<int16_t>({100, 200}), sound.samples);
}

TEST(DecoderTest, RefusesDamagedWavFiles) {
    // Two stereo 16-bit frames: 8 data bytes, a 4-byte block and 52 bytes in all. The sizes in the
    // table below follow from these numbers.
    const std::vector<uint8_t> good = SoundWriter::EncodeWav(Samples({1, 2, 3, 4}, 2), 16);
    using Damage = void (*)(std::vector<uint8_t>&);
    // Each row damages a fresh copy of the good file. The table sorts unsupported or foreign
    // content under FMOD_ERR_FILE_FORMAT and structural damage under FMOD_ERR_FILE_BAD.
    struct {
        const char* name;
        Damage damage;
        int error;
    } cases[] = {
        {"empty", [](std::vector<uint8_t>& b) { b.clear(); }, FMOD_ERR_FILE_FORMAT},
        {"not RIFF", [](std::vector<uint8_t>& b) { b[0] = 'X'; }, FMOD_ERR_FILE_FORMAT},
        {"RIFF but not WAVE", [](std::vector<uint8_t>& b) { b[8] = 'A'; }, FMOD_ERR_FILE_FORMAT},
        {"header only", [](std::vector<uint8_t>& b) { b.resize(12); }, FMOD_ERR_FILE_BAD},
        {"cut in a chunk header", [](std::vector<uint8_t>& b) { b.resize(40); }, FMOD_ERR_FILE_BAD},
        {"data past the end", [](std::vector<uint8_t>& b) { b.resize(b.size() - 2); }, FMOD_ERR_FILE_BAD},
        {"huge data length", [](std::vector<uint8_t>& b) { PutU32(b, kDataSize, 0xFFFFFFF0u); }, FMOD_ERR_FILE_BAD},
        {"huge format length", [](std::vector<uint8_t>& b) { PutU32(b, kFmtSize, 0x7FFFFFFFu); }, FMOD_ERR_FILE_BAD},
        {"short format", [](std::vector<uint8_t>& b) { b[kFmtSize] = 14; }, FMOD_ERR_FILE_BAD},
        {"no format", [](std::vector<uint8_t>& b) { b[12] = 'x'; }, FMOD_ERR_FILE_BAD},
        {"no data", [](std::vector<uint8_t>& b) { b[36] = 'x'; }, FMOD_ERR_FILE_BAD},
        {"empty data", [](std::vector<uint8_t>& b) { PutU32(b, kDataSize, 0); }, FMOD_ERR_FILE_BAD},
        {"less than a frame", [](std::vector<uint8_t>& b) { PutU32(b, kDataSize, 3); }, FMOD_ERR_FILE_BAD},
        {"float samples", [](std::vector<uint8_t>& b) { PutU16(b, kTag, 3); }, FMOD_ERR_FILE_FORMAT},
        {"extensible without its sub-format", [](std::vector<uint8_t>& b) { PutU16(b, kTag, 0xFFFE); },
         FMOD_ERR_FILE_BAD},
        {"three channels", [](std::vector<uint8_t>& b) { PutU16(b, kChannels, 3); }, FMOD_ERR_FILE_FORMAT},
        {"no channels", [](std::vector<uint8_t>& b) { PutU16(b, kChannels, 0); }, FMOD_ERR_FILE_FORMAT},
        {"24 bits", [](std::vector<uint8_t>& b) { PutU16(b, kBits, 24); }, FMOD_ERR_FILE_FORMAT},
        {"block size", [](std::vector<uint8_t>& b) { PutU16(b, kAlign, 6); }, FMOD_ERR_FILE_BAD},
        {"rate 0", [](std::vector<uint8_t>& b) { PutU32(b, kRate, 0); }, FMOD_ERR_FILE_FORMAT},
        {"rate too high", [](std::vector<uint8_t>& b) { PutU32(b, kRate, 1000000); }, FMOD_ERR_FILE_FORMAT},
    };
    // Every refusal must also leave a non-empty reason, so a silent failure is caught even when
    // the code matches.
    for (const auto& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        PcmSound sound;
        std::string why;
        EXPECT_EQ(c.error, DecodeSound(bytes.data(), bytes.size(), sound, why)) << c.name;
        EXPECT_FALSE(why.empty()) << c.name;
    }
    std::vector<uint8_t> extensible = SoundWriter::EncodeWav(Samples({1, 2}), 16, true);
    // In the extensible layout the sub-format GUID starts 24 bytes into the format body. Its first
    // byte carries the low byte of the format code, so writing there swaps PCM for another
    // encoding.
    extensible[kTag + 24] = 3;  // the sub-format: float
    PcmSound sound;
    EXPECT_EQ(FMOD_ERR_FILE_FORMAT, Decode(extensible, sound));
}

TEST(DecoderTest, ReadsOggVorbis) {
    for (int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        // From its use here, Tone takes channels, rate, frame count, pitch and amplitude. 2205
        // frames at 22050 Hz are a tenth of a second.
        const SoundWriter::Pcm tone = SoundWriter::Tone(channels, 22050, 2205, 440, 0.5);
        const std::vector<uint8_t> ogg = SoundWriter::EncodeOgg(tone);
        ASSERT_FALSE(ogg.empty());
        PcmSound sound;
        ASSERT_EQ(FMOD_ERR_NONE, Decode(ogg, sound));
        EXPECT_EQ(channels, sound.channels);
        EXPECT_EQ(22050, sound.frequency);
        // Vorbis is lossy, but the frame count must match exactly, with no padding or lost frames
        // at either end.
        ASSERT_EQ(tone.samples.size(), sound.samples.size());
        // Lossy, but the same tone: compare the loudness.
        double want = 0, got = 0;
        for (size_t i = 0; i < tone.samples.size(); ++i) {
            want += double(tone.samples[i]) * tone.samples[i];
            got += double(sound.samples[i]) * sound.samples[i];
        }
        // The square root of the energy ratio is the ratio of RMS levels. It may stray 10% from
        // the source.
        EXPECT_NEAR(1.0, std::sqrt(got / want), 0.1);
    }
}

TEST(DecoderTest, DamagedOggIsRefusedOrCut) {
    const std::vector<uint8_t> ogg = SoundWriter::EncodeOgg(SoundWriter::Tone(1, 22050, 4000, 440, 0.5));
    // The Ogg capture pattern followed by 196 filler bytes: it looks like Ogg at first, but no
    // stream can be read from it.
    std::vector<uint8_t> garbage = {'O', 'g', 'g', 'S'};
    garbage.resize(200, 0x5A);
    PcmSound sound;
    EXPECT_EQ(FMOD_ERR_FILE_BAD, Decode(garbage, sound));
    // 30 bytes stop inside the first page, before any header is whole.
    EXPECT_EQ(FMOD_ERR_FILE_BAD, Decode(std::vector<uint8_t>(ogg.begin(), ogg.begin() + 30), sound));
    // Cut after the headers: what is whole is kept, or the file is refused.
    const std::vector<uint8_t> cut(ogg.begin(), ogg.begin() + static_cast<std::ptrdiff_t>(ogg.size() * 3 / 4));
    const int error = Decode(cut, sound);
    if (error == FMOD_ERR_NONE) {
        // If the cut file is accepted, it must yield fewer than the 4000 frames encoded, never
        // padding up to the full length.
        EXPECT_LT(sound.Frames(), 4000u);
    }
    // A header that is neither RIFF nor Ogg is reported as a format problem, not as damage.
    EXPECT_EQ(FMOD_ERR_FILE_FORMAT, Decode({'M', 'T', 'h', 'd', 0, 0}, sound));
}

class SampleLoadTest : public MixerFixture {};

TEST_F(SampleLoadTest, LoadsFilesAndReportsWhyNot) {
    const std::string path = TempPath("load.wav");
    // 22050 mono frames at 8 bits mean 22050 data bytes after the 44-byte header. The length is
    // reported in frames.
    const std::vector<uint8_t> wav = SoundWriter::EncodeWav(Constant(5, 22050, 1, 44100), 8);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), std::streamsize(wav.size()));
    FSOUND_SAMPLE* sample = FSOUND_Sample_Load(FSOUND_FREE, path.c_str(), FSOUND_LOOP_OFF, 0, 0);
    ASSERT_NE(nullptr, sample);
    EXPECT_EQ(22050u, FSOUND_Sample_GetLength(sample));

    const std::string ogg = TempPath("load.ogg");
    const std::vector<uint8_t> vorbis = SoundWriter::EncodeOgg(SoundWriter::Tone(2, 44100, 1000, 440, 0.5));
    std::ofstream(ogg, std::ios::binary).write(reinterpret_cast<const char*>(vorbis.data()),
                                               std::streamsize(vorbis.size()));
    FSOUND_SAMPLE* music = FSOUND_Sample_Load(FSOUND_FREE, ogg.c_str(), FSOUND_LOOP_OFF, 0, 0);
    ASSERT_NE(nullptr, music);
    // The stereo tone has 1000 frames, and the length counts frames, not samples (2000).
    EXPECT_EQ(1000u, FSOUND_Sample_GetLength(music));

    EXPECT_EQ(nullptr, FSOUND_Sample_Load(FSOUND_FREE, (path + ".missing").c_str(), FSOUND_LOOP_OFF, 0, 0));
    EXPECT_EQ(FMOD_ERR_FILE_NOTFOUND, FSOUND_GetError());
    std::vector<uint8_t> damaged = wav;
    // 100 bytes keep the headers but cut the data chunk. The log line then names "(memory)" in
    // place of a file path.
    damaged.resize(100);
    EXPECT_EQ(nullptr, LoadBytes(damaged));
    EXPECT_EQ(FMOD_ERR_FILE_BAD, FSOUND_GetError());
    EXPECT_EQ(1, Logged("FSOUND_Sample_Load: (memory): chunk 'data' runs past the end of the file"));
    // A memory load with a length of 0 is refused as a bad parameter before any decoding.
    EXPECT_EQ(nullptr, FSOUND_Sample_Load(FSOUND_FREE, "x", FSOUND_LOADMEMORY, 0, 0)) << "no length";
    EXPECT_EQ(FMOD_ERR_INVALID_PARAM, FSOUND_GetError());
    std::remove(path.c_str());
    std::remove(ogg.c_str());
}

}  // namespace
}  // namespace FMOD3Test
