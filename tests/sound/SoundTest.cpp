/*
 * Checks Sound loading and playing, a ResourceSound's debug text, SoundStream's sync points and a
 * Button's sounds against the FMOD3 layer run with manual output. Tests write WAV or XML data into
 * the fixture's fresh folder, load it, then read the resulting channel state or pull mixed frames
 * to see what would be heard. Channel volume runs 0 to 255, pan 1 to 255 with 128 as centre, and
 * frequency is in Hz, so each case states the exact numbers the scaling and clamping must give.
 */
#include <gtest/gtest.h>

#include <string>

#include <boost/make_shared.hpp>

#include "engine/io/ResourceSound.h"
#include "engine/io/ScrambleBuffer.h"
#include "engine/sound/Sound.h"
#include "engine/sound/SoundStream.h"
#include "engine/sprite/Button.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/support/ReportCapture.h"
#include "tests/support/ScreenLog.h"

namespace KX2 {
namespace {

using KX2Test::ConstantPcm;

class SoundTest : public KX2Test::SoundTest {
protected:
    // A 22050 Hz mono sample of 22050 frames: half a second at the output rate.
    boost::shared_ptr<Sound> LoadHalfSecond(float volumeMul = 1.0f, float panningMul = 1.0f, float pitchMul = 1.0f) {
        WriteWav("sounds/half.wav", ConstantPcm(8000, 22050, 22050));
        auto sound = boost::make_shared<Sound>(volumeMul, panningMul, pitchMul);
        // Load returns 0 on success; the constructor's multipliers scale every later PlaySample of
        // this sound.
        EXPECT_EQ(sound->Load("sounds/half.wav", ArchiveType(ARCHIVE_FILE)), 0);
        return sound;
    }
};

TEST_F(SoundTest, PlayRequestsReachTheChannelScaledClampedAndMapped) {
    struct Case {
        const char* what;
        float volumeMul, panningMul, pitchMul;
        float volume, pan, pitch;
        int channelVolume, channelPan, frequency;
    };
    // Traced: volume × volumeMul is clamped to 0..1 and scaled to 255 with the fraction dropped,
    // so 0.5 → 127 and 3 → 255; pan, clamped to -1..1 and times panningMul, maps about 128, so 1 ×
    // 0.5 → 191; frequency is 22050 × pitch × pitchMul clamped to 100..705600, so 0.001 → 22.05 →
    // 100, 40 → 882000 → 705600, and 1.5 × 2 → 66150.
    const Case cases[] = {
        {"neutral: the sample's defaults", 1, 1, 1, 1, 0, 1, 255, 128, 22050},
        {"half volume", 1, 1, 1, 0.5f, 0, 1, 127, 128, 22050},
        {"volume multiplier", 0.5f, 1, 1, 1, 0, 1, 127, 128, 22050},
        {"volume above 1 and below 0", 1, 1, 1, 3, 0, 2, 255, 128, 44100},
        {"negative volume", 1, 1, 1, -2, 0, 1, 0, 128, 22050},
        {"pan -1 is full left", 1, 1, 1, 0.5f, -1, 1, 127, 1, 22050},
        {"pan 1 is full right", 1, 1, 1, 0.5f, 1, 1, 127, 255, 22050},
        {"pan 0 with another volume is the centre", 1, 1, 1, 0.5f, 0, 1, 127, 128, 22050},
        {"pan beyond 1 is clamped", 1, 1, 1, 1, 5, 1, 255, 255, 22050},
        {"pan multiplier", 1, 0.5f, 1, 1, 1, 1, 255, 191, 22050},
        {"pitch 0.001 is raised to 100 Hz", 1, 1, 1, 1, 0, 0.001f, 255, 128, 100},
        {"pitch 40 is lowered to 705600 Hz", 1, 1, 1, 1, 0, 40, 255, 128, 705600},
        {"pitch multiplier times pitch", 1, 1, 2, 1, 0, 1.5f, 255, 128, 66150},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto sound = LoadHalfSecond(c.volumeMul, c.panningMul, c.pitchMul);
        const int channel = sound->PlaySample(c.volume, c.pan, c.pitch, false);
        ASSERT_GE(channel, 0);
        const FMOD3Layer::ChannelState state = State(channel);
        EXPECT_TRUE(state.playing);
        EXPECT_FALSE(state.paused);
        EXPECT_FALSE(state.looped);
        EXPECT_EQ(state.volume, c.channelVolume);
        EXPECT_EQ(state.pan, c.channelPan);
        EXPECT_EQ(state.frequency, c.frequency);
        FSOUND_StopSound(channel);
    }
}

// A pan of 0.002 takes the explicit path yet maps to the centre: both paths
// must leave the same channel and mix the same frames.
TEST_F(SoundTest, TheNeutralAndTheExplicitPathSoundTheSame) {
    const auto sound = LoadHalfSecond();
    const int neutral = sound->PlaySample(1.0f, 0.0f, 1.0f, true);
    const FMOD3Layer::ChannelState viaNeutral = State(neutral);
    // Mix(300) pulls 300 stereo frames of the looped channel, compared frame for frame with the
    // explicit path's mix below.
    const std::vector<int16_t> neutralFrames = Mix(300);
    FSOUND_StopSound(neutral);

    const int explicitChannel = sound->PlaySample(1.0f, 0.002f, 1.0f, true);
    const FMOD3Layer::ChannelState viaExplicit = State(explicitChannel);
    EXPECT_EQ(viaExplicit.volume, viaNeutral.volume);
    EXPECT_EQ(viaExplicit.pan, viaNeutral.pan);
    EXPECT_EQ(viaExplicit.frequency, viaNeutral.frequency);
    EXPECT_EQ(viaExplicit.looped, viaNeutral.looped);
    EXPECT_TRUE(viaExplicit.looped);
    EXPECT_EQ(Mix(300), neutralFrames);
}

// 22050 frames over the 44100 Hz output rate give 500 ms, though at the sample's own rate they
// last one second.
TEST_F(SoundTest, LengthIsInMillisecondsOfTheOutputRate) {
    EXPECT_EQ(LoadHalfSecond()->GetLength(), 500u);
    // 100 s: frames times 1000 needs more than 32 bits.
    WriteWav("long.wav", ConstantPcm(1, 4410000, 44100), 8);
    Sound longSound;
    ASSERT_EQ(longSound.Load("long.wav", ArchiveType(ARCHIVE_FILE)), 0);
    // 4410000 × 1000 = 4410000000, above 4294967295, yet the length comes out exact.
    EXPECT_EQ(longSound.GetLength(), 100000u);
}

TEST_F(SoundTest, LoadsPlainScrambledAndDifferentlyCasedFilesAndRefusesBrokenOnes) {
    // 441 frames at 44100 Hz are 10 ms, the length every successful case expects.
    const SoundWriter::Pcm pcm = ConstantPcm(1000, 441, 44100);
    const std::vector<uint8_t> wav = SoundWriter::EncodeWav(pcm, 16);
    // Written with capitals in folder and name, yet loaded below in lower case with a plain-file
    // type.
    WriteWav("Sounds/Click.WAV", pcm);
    std::string scrambled(wav.begin(), wav.end());
    // The scrambled copy is saved with ".!" added to its name and asked for below without it.
    ScrambleBuffer(reinterpret_cast<unsigned char*>(&scrambled[0]), scrambled.size());
    WriteText("Sounds/hidden.wav.!", scrambled);
    WriteText("Sounds/broken.wav", "RIFF....WAVEjunk");
    // Anything but a plain file is read through the archive with the
    // process-wide type, here the scrambled form.
    m_App->UseArchive(ARCHIVE_ENCRYPTED);
    struct Case {
        const char* name;
        int32_t type;
        int32_t result;
    };
    // A header with no chunks behind it gives -1; a missing file gives -1 with the plain and with
    // the current type alike.
    const Case cases[] = {{"sounds/click.wav", ARCHIVE_FILE, 0},         {"sounds/hidden.wav", ARCHIVE_USE_CURRENT, 0},
                          {"sounds/hidden.wav", ARCHIVE_ENCRYPTED, 0},   {"sounds/broken.wav", ARCHIVE_FILE, -1},
                          {"sounds/missing.wav", ARCHIVE_FILE, -1},      {"sounds/missing.wav", ARCHIVE_USE_CURRENT, -1}};
    for (const Case& c : cases) {
        Sound sound;
        EXPECT_EQ(sound.Load(c.name, ArchiveType(c.type)), c.result) << c.name << " " << c.type;
        // HasSample follows the result exactly: a failed load leaves no sample.
        EXPECT_EQ(sound.HasSample(), c.result == 0) << c.name << " " << c.type;
        if (c.result == 0) {
            EXPECT_EQ(sound.GetLength(), 10u) << c.name;
        }
    }
}

// With no output the load still returns 0 but keeps no sample, so PlaySample gives -1 and
// GetLength 0.
TEST_F(SoundTest, WithoutAudioEverythingGivesItsNeutralResult) {
    WriteWav("click.wav", ConstantPcm(1000, 441));
    StartSound(FMOD3Layer::Output::None);
    ASSERT_FALSE(SoundManager::s_IsAudioAvailable);
    Sound sound;
    EXPECT_EQ(sound.Load("click.wav", ArchiveType(ARCHIVE_FILE)), 0);
    EXPECT_FALSE(sound.HasSample());
    EXPECT_EQ(sound.PlaySample(1.0f, 0.0f, 1.0f, false), -1);
    EXPECT_EQ(sound.GetLength(), 0u);
}

// A Sound that never loaded refuses to play with -1 and logs an error line.
TEST_F(SoundTest, PlayingWithoutASampleIsLoggedAndRefused) {
    KX2Test::ScreenLog log(false);
    Sound never;
    EXPECT_EQ(never.PlaySample(1.0f, 0.0f, 1.0f, false), -1);
    EXPECT_TRUE(KX2Test::ScreenLog::Contains("ERROR: Sample not found!"));
}

// Each bound raises its own report once across the two Sounds, and the values stay out of range
// afterwards rather than being clamped. The pitch upper bound is 705600 / 100 = 7056, the ratio of
// the highest to the lowest allowed frequency.
TEST_F(SoundTest, MultipliersOutOfRangeAreReportedAndKept) {
    KX2Test::ExpectReports reports;
    Sound low(-0.5f, -1.0f, 0.00001f);
    Sound high(1.5f, 2.0f, 8000.0f);
    for (const char* expression : {"volumeMul >= 0.0f", "volumeMul <= 1.0f", "panningMul >= 0.0f",
                                   "panningMul <= 1.0f", "pitchMul >= 0.0001f", "pitchMul <= (705600 / (float)100)"}) {
        EXPECT_EQ(reports.CountOf(expression), 1u) << expression;
    }
    EXPECT_FLOAT_EQ(high.GetVolumeMul(), 1.5f);
    EXPECT_FLOAT_EQ(low.GetPitchMul(), 0.00001f);
}

TEST_F(SoundTest, TheDebugTextOfASoundResourceShowsItsLength) {
    // 66150 frames at 44100 Hz are 1500 ms, the length the text shows.
    WriteWav("sounds/long.wav", ConstantPcm(100, 66150, 44100));
    UseResources("<Section name=\"s\"><Sound id=\"long\" file=\"sounds/long.wav\"/>"
                 "<Sound id=\"quiet\" file=\"sounds/long.wav\" volume=\"0.2\"/></Section>");
    // GetSound makes the resource load its sample, which the text then reports.
    ASSERT_TRUE(m_Resources->GetSound("long", "s"));
    const std::string text = m_Resources->GetResourceObject("long", "s")->ToString();
    EXPECT_NE(text.find(" Object: 1500 ms; Volume: 1.0; "), std::string::npos) << text;
    // Unreferenced by any getter yet: no object.
    ResourceSound unloaded;
    EXPECT_NE(unloaded.ToString().find(" Object: NULL; "), std::string::npos);
}

// The entries read "100" → 100, "#1F" → 31 and "0x10" → 16, so decimal, #-hex and 0x-hex forms are
// accepted, while the Point with only an "other" attribute is skipped.
TEST_F(SoundTest, SyncPointsAreReadInOrderSkippingEntriesWithoutAValue) {
    WriteText("music/song.xml",
              "<root><Vector id=\"SyncPoints\"><Point value=\"100\"/><Point other=\"7\"/>"
              "<Point value=\"#1F\"/><Point value=\"0x10\"/></Vector></root>");
    WriteText("music/none.xml", "<root><Vector id=\"Other\"/></root>");
    SoundStream song;
    song.SetSyncPointsFile("music/song.xml");
    ASSERT_TRUE(song.ParseSyncPoints());
    ASSERT_EQ(song.GetSyncPoints().size(), 3);
    EXPECT_EQ(song.GetSyncPoints()[0], 100u);
    EXPECT_EQ(song.GetSyncPoints()[1], 31u);
    EXPECT_EQ(song.GetSyncPoints()[2], 16u);

    // A file without the SyncPoints vector still parses as true but raises one report and leaves
    // the list empty; only a missing file returns false.
    KX2Test::ExpectReports reports;
    SoundStream none;
    none.SetSyncPointsFile("music/none.xml");
    EXPECT_TRUE(none.ParseSyncPoints());
    EXPECT_EQ(reports.CountOf("store->HasProperty(PROP_VEC_SYNC_POINTS)"), 1u);
    EXPECT_EQ(none.GetSyncPoints().size(), 0);
    SoundStream missing;
    missing.SetSyncPointsFile("music/missing.xml");
    EXPECT_FALSE(missing.ParseSyncPoints());
}

// A button plays its sound of a kind once, at full volume and the centre,
// from its own section; a name the section lacks plays nothing, unreported.
TEST_F(SoundTest, AButtonPlaysItsSoundOnceFromItsSection) {
    // 4410 frames at 44100 Hz: 100 ms at level 3000.
    WriteWav("sounds/tick.wav", ConstantPcm(3000, 4410));
    UseResources("<Section name=\"ui\"><Sound id=\"tick\" file=\"sounds/tick.wav\"/></Section>");
    SmartPtr<Button> button;
    {
        // Without the class scripts the button's Lua table is missing: said and harmless here.
        KX2Test::ExpectReports classReports;
        button = SmartPtr<Button>(new Button());
    }
    KX2Test::ExpectReports reports;
    // The section is consulted when a sound plays, not when SetSound runs: click first plays
    // nothing and, after SetSoundSection, plays.
    button->SetSound("click", "tick");
    button->SetSound("over", "missing");
    button->PlayButtonSound("over");
    EXPECT_EQ(Mix(1), (std::vector<int16_t>{0, 0}));
    button->PlayButtonSound("click");
    EXPECT_EQ(Mix(1), (std::vector<int16_t>{0, 0})) << "no section, no sound";
    button->SetSoundSection("ui");
    button->PlayButtonSound("click");
    // The last value of the 4410 pulled frames is the right channel at 3000, the file's level
    // unscaled at the centre; the next frame is silent, so the sound was neither looped nor
    // started twice.
    EXPECT_EQ(Mix(4410).back(), 3000);
    EXPECT_EQ(Mix(1), (std::vector<int16_t>{0, 0})) << "played once";
    EXPECT_EQ(reports.Count(), 0u);
}

}  // namespace
}  // namespace KX2
