/*
 * Tests SoundManager's volume clamping, window muting, looped effects started from Lua, and the
 * fading and switching of its two music slots. SetUp swaps the application's manager for a
 * ManagerProbe, which opens the protected members to the tests, and declares two constant-sample
 * sounds in section fx. Level and Mix read back the mixed output, where a constant sample shows
 * each channel's level directly. Slot is a SoundStream whose fade volume, target and speed the
 * test sets, with an optional real looped stream, so OnUpdate can be driven one step at a time.
 */
#include <gtest/gtest.h>

#include <string>

#include <boost/make_shared.hpp>

#include "engine/framework/Message.h"
#include "engine/sound/Sound.h"
#include "engine/sound/SoundManager.h"
#include "engine/sound/SoundStream.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/support/ReportCapture.h"
#include "tests/support/ScreenLog.h"

namespace KX2 {
namespace {

using KX2Test::ConstantPcm;

// The manager's tables, which scripts and the window change.
class ManagerProbe : public SoundManager {
public:
    using SoundManager::SoundManager;
    using SoundManager::m_IsMutedByWindow;
    using SoundManager::m_LoopingSounds;
    using SoundManager::m_SoundVolume;
    using SoundManager::m_MusicVolume;
    using SoundManager::m_CurrentStream;
    using SoundManager::m_NextStream;
    using SoundManager::m_IsStreamSwitchPending;
    using SoundManager::m_StreamSwitchDelay;
    using SoundManager::m_IsStreamStopPending;
    using SoundManager::m_IsStreamStopped;
};

// A music slot fading from one volume to another, with no stream or one
// the test opens.
class Slot : public SoundStream {
public:
    // The fade runs from from toward to, by perMs for each millisecond passed to OnUpdate.
    Slot(float from, float to, float perMs) {
        m_FadeVolume = from;
        m_FadeTarget = to;
        m_FadeSpeed = perMs;
    }
    void Play(const std::string& file) {
        // Opened looping and played on a free channel, so the manager has a real channel to set
        // volumes on.
        m_Stream = FSOUND_Stream_Open(file.c_str(), FSOUND_LOOP_NORMAL, 0, 0);
        m_Channel = FSOUND_Stream_Play(FSOUND_FREE, m_Stream);
    }
    using SoundStream::m_FadeTarget;
    using SoundStream::m_Time;
};

class SoundManagerTest : public KX2Test::SoundTest {
protected:
    void SetUp() override {
        KX2Test::SoundTest::SetUp();
        // The old manager is detached and released first, so the probe replaces it instead of
        // running beside it.
        m_App->SetSoundManager(nullptr);
        m_Manager.reset();
        m_Probe = boost::make_shared<ManagerProbe>(m_App->GetLuaState());
        m_App->SetSoundManager(m_Probe);
        // Constant samples: the mix shows each channel's level directly.
        WriteWav("sounds/hum.wav", ConstantPcm(10000, 44100));
        WriteWav("sounds/other.wav", ConstantPcm(2000, 44100));
        // The id b:c holds a colon itself, for the split test.
        UseResources("<Section name=\"fx\"><Sound id=\"hum\" file=\"sounds/hum.wav\"/>"
                     "<Sound id=\"b:c\" file=\"sounds/other.wav\"/></Section>");
    }
    void TearDown() override {
        // Detached and released before the base TearDown.
        m_App->SetSoundManager(nullptr);
        m_Probe.reset();
        KX2Test::SoundTest::TearDown();
    }

    void RunLua(const std::string& code) { m_App->GetLuaState()->RunString(code); }
    int LoopChannel(const std::string& text) {
        const auto found = m_Probe->m_LoopingSounds.find(UTF8String(text));
        // -100 marks an absent entry, apart from -1, which a loop gets when there is no audio.
        return found == m_Probe->m_LoopingSounds.end() ? -100 : found->second;
    }
    // The left sample of the next mixed frame.
    static int Level() { return Mix(1)[0]; }

    boost::shared_ptr<ManagerProbe> m_Probe;
};

TEST_F(SoundManagerTest, SoundVolumeIsClampedAndSetsTheMasterVolume) {
    // One looped channel at full sample volume, so the mix shows the master volume alone.
    const int channel = m_Resources->GetSound("hum", "fx")->PlaySample(1.0f, 0.0f, 1.0f, true);
    ASSERT_GE(channel, 0);
    struct Case {
        float volume;
        float stored;
        int level;  // 10000 x master / 255
    };
    // Volumes clamp to 0..1; 0.5 gives master 127, and 10000 x 127 / 255 = 4980 after truncation.
    const Case cases[] = {{-0.5f, 0.0f, 0}, {2.0f, 1.0f, 10000}, {0.5f, 0.5f, 4980}};
    for (const Case& c : cases) {
        m_Probe->SetSoundVolume(c.volume);
        EXPECT_FLOAT_EQ(m_Probe->GetSoundVolume(), c.stored) << c.volume;
        EXPECT_EQ(Level(), c.level) << c.volume;
    }
    // Music volume clamps the same way.
    m_Probe->SetMusicVolume(-1.0f);
    EXPECT_FLOAT_EQ(m_Probe->GetMusicVolume(), 0.0f);
    m_Probe->SetMusicVolume(7.0f);
    EXPECT_FLOAT_EQ(m_Probe->GetMusicVolume(), 1.0f);
}

TEST_F(SoundManagerTest, TheWindowMutesAndRestoresTheEffects) {
    m_Probe->SetSoundVolume(0.5f);
    m_Resources->GetSound("hum", "fx")->PlaySample(1.0f, 0.0f, 1.0f, true);
    auto message = [](int32_t id, bool value) {
        return Message(id, boost::make_shared<TemplateMessageData<bool>>(value));
    };
    struct Step {
        Message message;
        bool muted;
    };
    // Minimizing and deactivating mute; a message without a payload and an unrelated message
    // change nothing; activation unmutes.
    const Step steps[] = {{message(MSG_MINIMIZED_CHANGED, true), true},
                          {message(MSG_MINIMIZED_CHANGED, false), false},
                          {message(MSG_ACTIVATED, false), true},
                          {Message(MSG_ACTIVATED), true},  // no payload: ignored
                          {message(MSG_KEY_DOWN, true), true},
                          {message(MSG_ACTIVATED, true), false}};
    for (const Step& step : steps) {
        m_Probe->OnMessage(step.message);
        EXPECT_EQ(m_Probe->m_IsMutedByWindow, step.muted) << step.message.m_Id;
        EXPECT_EQ(Level(), step.muted ? 0 : 4980) << step.message.m_Id;
    }
    // Muting leaves the stored volume as it was, which is why 4980 comes back after each unmute.
    EXPECT_FLOAT_EQ(m_Probe->GetSoundVolume(), 0.5f);
}

TEST_F(SoundManagerTest, LoopSoundSplitsAtTheFirstColon) {
    struct Case {
        const char* text;
        int level;
    };
    // The text is split at its first colon only: fx:b:c finds id b:c in section fx, which is the
    // 2000 sound.
    const Case cases[] = {{"fx:hum", 10000}, {"fx:b:c", 2000}};
    for (const Case& c : cases) {
        RunLua(std::string("kxr.loopSound('") + c.text + "')");
        const int channel = LoopChannel(c.text);
        ASSERT_GE(channel, 0) << c.text;
        EXPECT_TRUE(State(channel).looped) << c.text;
        EXPECT_EQ(Level(), c.level) << c.text;
        // Looped: still there after the sample's own length.
        Mix(44100 + 10);
        EXPECT_TRUE(IsPlaying(channel)) << c.text;
        // stopLoop stops the channel and removes its entry.
        RunLua(std::string("kxr.stopLoop('") + c.text + "')");
        EXPECT_FALSE(IsPlaying(channel)) << c.text;
        EXPECT_EQ(LoopChannel(c.text), -100) << c.text;
    }
    // Without a colon the whole text is the id, in the empty section.
    KX2Test::ExpectReports reports;
    // With no colon, the empty section is looked up and reported, and nothing is recorded.
    RunLua("kxr.loopSound('hum')");
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_EQ(reports.Reports()[0].message, "This section does not exist: '' (resource = 'hum')");
    EXPECT_EQ(LoopChannel("hum"), -100);
}

TEST_F(SoundManagerTest, LoopingTwiceKeepsBothChannelsAndRecordsTheSecond) {
    RunLua("kxr.loopSound('fx:hum')");
    const int first = LoopChannel("fx:hum");
    RunLua("kxr.loopSound('fx:hum')");
    const int second = LoopChannel("fx:hum");
    // The second call plays a new channel and overwrites the entry, leaving the first channel
    // playing unrecorded; the mix of 20000 is the sum of both.
    EXPECT_NE(first, second);
    EXPECT_TRUE(IsPlaying(first));
    EXPECT_TRUE(IsPlaying(second));
    EXPECT_EQ(Level(), 20000);

    // An unknown text leaves the one entry alone.
    RunLua("kxr.stopLoop('never looped')");
    EXPECT_EQ(m_Probe->m_LoopingSounds.size(), 1u);
    // Stops only the recorded channel and keeps its entry.
    RunLua("kxr.stopAllLoops()");
    EXPECT_TRUE(IsPlaying(first));
    EXPECT_FALSE(IsPlaying(second));
    EXPECT_EQ(LoopChannel("fx:hum"), second);
    // The old channel number again: the sound system ignores it.
    RunLua("kxr.stopLoop('fx:hum')");
    // The entry goes even though its channel was already stopped, and the unrecorded first channel
    // keeps playing.
    EXPECT_EQ(m_Probe->m_LoopingSounds.size(), 0u);
    EXPECT_TRUE(IsPlaying(first));
}

TEST_F(SoundManagerTest, AMissingSoundIsReportedByTheResourcesAndRecordsNothing) {
    KX2Test::ScreenLog log(false);
    KX2Test::ExpectReports reports;
    RunLua("kxr.loopSound('fx:gone')");
    RunLua("kxr.loopSound('nosection:hum')");
    // One report each from the resources, for the missing sound and the missing section, and no
    // entry for either.
    EXPECT_EQ(reports.CountOf("ERROR_DETECTED"), 2u);
    EXPECT_TRUE(m_Probe->m_LoopingSounds.empty());
    EXPECT_TRUE(KX2Test::ScreenLog::Contains("loopSound: there is no sound \"fx:gone\""));
}

TEST_F(SoundManagerTest, WithoutAudioLoopsRecordChannelMinusOne) {
    KX2Test::ScreenLog log(false);
    m_App->SetSoundManager(nullptr);
    m_Probe.reset();
    // No output device, so the manager built next finds no audio and logs why.
    FMOD3Layer::SetOptions({FMOD3Layer::Output::None});
    m_Probe = boost::make_shared<ManagerProbe>(m_App->GetLuaState());
    EXPECT_FALSE(SoundManager::s_IsAudioAvailable);
    EXPECT_TRUE(KX2Test::ScreenLog::Contains("ERROR: Audio is not available. 'Error initialising the output "
                                             "device.' (id: 3)"));
    RunLua("kxr.loopSound('fx:hum')");
    // Without audio the loop is still recorded, with channel -1.
    EXPECT_EQ(LoopChannel("fx:hum"), -1);
    m_Probe->SetSoundVolume(0.25f);
    // The volume setter has no effect without audio, so the getter stays at 1.
    EXPECT_FLOAT_EQ(m_Probe->GetSoundVolume(), 1.0f);
    // An update still has to run without audio.
    m_Probe->OnUpdate(16);
}

TEST_F(SoundManagerTest, FunctionsKeptPastTheManagerDoNothing) {
    // Keeps the registered functions in Lua globals before the manager goes.
    RunLua("keptLoop = kxr.loopSound; keptStop = kxr.stopAllLoops");
    m_App->SetSoundManager(nullptr);
    m_Probe.reset();
    EXPECT_FALSE(SoundManager::s_IsAudioAvailable);
    // Releasing the manager shut the sound system down, so the output rate reads 0.
    EXPECT_EQ(FSOUND_GetOutputRate(), 0);
    // The kept functions are called with no manager left behind them.
    RunLua("keptLoop('fx:hum'); keptStop()");
}

TEST_F(SoundManagerTest, MusicSlotsFadeAndSwitchAfterTheirDelay) {
    auto current = boost::make_shared<Slot>(1.0f, 0.0f, 0.01f);
    auto next = boost::make_shared<Slot>(0.0f, 1.0f, 0.01f);
    m_Probe->m_CurrentStream = current;
    m_Probe->m_NextStream = next;
    m_Probe->m_IsStreamSwitchPending = true;
    // The switch waits 100 ms before the next slot starts its fade.
    m_Probe->m_StreamSwitchDelay = 100;
    // Any earlier error but the one a rewind of the unopened stream leaves.
    EXPECT_FALSE(FSOUND_Sample_Load(FSOUND_FREE, "missing.wav", FSOUND_LOOP_OFF, 0, 0));
    struct Step {
        int ms;
        float current, next;
        int delay;
    };
    // The next slot waits out its delay, then fades in; a delay that runs
    // out exactly still rewinds it.
    const Step steps[] = {{60, 0.4f, 0.0f, 40}, {40, 0.0f, 0.0f, 0}, {50, 0.0f, 0.5f, 0}};
    // 60 ms: current is 1 - 0.6 = 0.4 and the delay is 100 - 60 = 40; 40 ms: current reaches 0,
    // the delay 0, and next has not moved; 50 ms: next reaches 0.5.
    for (const Step& step : steps) {
        m_Probe->OnUpdate(step.ms);
        EXPECT_NEAR(current->GetFadeVolume(), step.current, 1e-5f) << step.ms;
        EXPECT_NEAR(next->GetFadeVolume(), step.next, 1e-5f) << step.ms;
        EXPECT_EQ(m_Probe->m_StreamSwitchDelay, step.delay) << step.ms;
        // Until both fades finish, the current slot stays current.
        EXPECT_EQ(m_Probe->m_CurrentStream, current) << step.ms;
    }
    // The error left is the one from rewinding a slot with no open stream, so the rewind happened
    // when the delay ran out.
    EXPECT_EQ(FSOUND_GetError(), FMOD_ERR_INVALID_PARAM);
    // Both at their targets: the slots swap and the switch is over.
    m_Probe->OnUpdate(60);
    EXPECT_FLOAT_EQ(next->GetFadeVolume(), 1.0f);
    EXPECT_EQ(m_Probe->m_CurrentStream, next);
    EXPECT_EQ(m_Probe->m_NextStream, current);
    EXPECT_FALSE(m_Probe->m_IsStreamSwitchPending);
    // SetStreamVolume clamps 3.0 to 1.0.
    m_Probe->SetStreamVolume(current, 3.0f);
    EXPECT_FLOAT_EQ(current->GetFadeVolume(), 1.0f);
}

// Slots that hold open streams: the fades and the window reach their
// channels, a switch closes the old stream, a stop notes where it was.
TEST_F(SoundManagerTest, MusicSlotsDriveTheirStreams) {
    WriteWav("music/a.wav", ConstantPcm(10000, 88200));
    WriteWav("music/b.wav", ConstantPcm(10000, 88200));
    auto current = boost::make_shared<Slot>(1.0f, 1.0f, 0.01f);
    auto next = boost::make_shared<Slot>(0.0f, 1.0f, 0.01f);
    current->Play("music/a.wav");
    next->Play("music/b.wav");
    const int currentChannel = current->GetChannel();
    const int nextChannel = next->GetChannel();
    ASSERT_TRUE(IsPlaying(currentChannel));
    m_Probe->m_CurrentStream = current;
    m_Probe->m_NextStream = next;
    // With music at 0.5, a channel's volume is 255 x 0.5 x its fade, truncated.
    m_Probe->SetMusicVolume(0.5f);

    const auto expectVolumes = [&](int currentVolume, int nextVolume) {
        EXPECT_EQ(State(currentChannel).volume, currentVolume);
        EXPECT_EQ(State(nextChannel).volume, nextVolume);
        EXPECT_TRUE(State(currentChannel).absoluteVolume);
    };
    m_Probe->OnUpdate(10);
    // After 10 ms, current gives 255 x 0.5 x 1 = 127, and next, faded to 0.1, gives 255 x 0.5 x
    // 0.1 = 12.
    expectVolumes(127, 12);
    m_Probe->OnMessage(Message(MSG_MINIMIZED_CHANGED, boost::make_shared<TemplateMessageData<bool>>(true)));
    // Minimizing silences both music channels, and restoring brings back the same volumes.
    expectVolumes(0, 0);
    m_Probe->OnMessage(Message(MSG_MINIMIZED_CHANGED, boost::make_shared<TemplateMessageData<bool>>(false)));
    expectVolumes(127, 12);

    current->m_FadeTarget = 0.0f;
    m_Probe->m_IsStreamSwitchPending = true;
    // 100 ms takes current to 0 and next to 1, so the slots swap; the old stream is closed and its
    // channel reset to -1.
    m_Probe->OnUpdate(100);
    EXPECT_EQ(m_Probe->m_CurrentStream, next);
    EXPECT_EQ(current->GetChannel(), -1);
    EXPECT_FALSE(IsPlaying(currentChannel)) << "the old stream is closed";
    EXPECT_EQ(State(nextChannel).volume, 127);

    FMOD3Layer::FillStreams();
    // Once the streams are filled, the mix carries 10000 x 127 / 255 = 4980 from the remaining
    // stream.
    EXPECT_EQ(Mix(4410)[0], 4980);
    m_Probe->m_IsStreamStopPending = true;
    // A pending stop takes effect on the next update, even one of 0 ms.
    m_Probe->OnUpdate(0);
    EXPECT_TRUE(m_Probe->m_IsStreamStopped);
    EXPECT_EQ(next->m_Time, 100);
    EXPECT_FALSE(IsPlaying(nextChannel));
}

}  // namespace
}  // namespace KX2
