/*
 * Drives a SoundNode through property, script and factory descriptions and checks how it shares,
 * restarts, stops and pans channels of one resource sound. Every test runs on the fixture's
 * manual-output sound system, so channel state is read straight from the FMOD3 layer and time
 * passes only through Update calls or pulled mixes. The fixture writes a 500 ms constant-level WAV
 * and two resource entries for it. MakeNode builds each node from a description naming that
 * resource, and tests compare the channel numbers Play returns to tell a restart from a shared
 * start.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/core/ObjectFactory.h"
#include "engine/framework/GameTree.h"
#include "engine/framework/GameWindow.h"
#include "engine/io/PropertyNode.h"
#include "engine/script/LuaHeaders.h"
#include "engine/sound/Sound.h"
#include "engine/sound/SoundNode.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/support/PropertyValues.h"
#include "tests/support/ReportCapture.h"
#include "tests/support/StubWindow.h"

namespace KX2 {
namespace {

using KX2Test::ConstantPcm;

// Adds to the shared sound fixture one loaded resource sound that every node test plays.
class SoundNodeTest : public KX2Test::SoundTest {
protected:
    void SetUp() override {
        KX2Test::SoundTest::SetUp();
        // Half a second at the output rate.
        WriteWav("sounds/blip.wav", ConstantPcm(3000, 22050, 44100));
        // Both entries point at one file; "half" differs only in its panning of 0.5, which the pan
        // test reaches through sound=half.
        UseResources("<Section name=\"fx\"><Sound id=\"blip\" file=\"sounds/blip.wav\"/>"
                     "<Sound id=\"half\" file=\"sounds/blip.wav\" panning=\"0.5\"/></Section>");
        // GetSound loads the sample on demand; ASSERT_TRUE ends SetUp here if it cannot be loaded.
        m_Blip = m_Resources->GetSound("blip", "fx");
        ASSERT_TRUE(m_Blip);
    }

    // Extra values are appended after the defaults, so a later key takes effect instead of an
    // earlier one; the EXPECT_EQ checks only the default sound, so tests that change the sound
    // build their node directly.
    SmartPtr<SoundNode> MakeNode(const std::string& values = std::string()) {
        PropertyNode description("node", "SoundNode");
        KX2Test::SetValues(description, "sound=blip section=fx " + values);
        SmartPtr<SoundNode> node(new SoundNode);
        node->SetProperties(&description);
        EXPECT_EQ(node->GetSound(), m_Blip);
        return node;
    }

    boost::shared_ptr<Sound> m_Blip;
};

TEST_F(SoundNodeTest, UsersShareOneStartUntilTheIntervalHasPassed) {
    SmartPtr<SoundNode> node = MakeNode();
    // Each step is one call on the node followed by a check of the user count; startsAnew is read
    // only for kPlay and result only for the two stops.
    enum Action { kPlay, kStop, kForcedStop, kTick };
    struct Step {
        Action action;
        int ms;           // for kTick
        bool startsAnew;  // kPlay: a new channel
        int users;
        bool result;      // kStop: whether it stopped the sound
    };
    // Defaults: one user starts at once, a further one restarts only 200 ms
    // after the last start.
    const Step steps[] = {
        {kPlay, 0, true, 1, false},   {kTick, 100, false, 1, false}, {kPlay, 0, false, 2, false},
        {kTick, 150, false, 2, false}, {kPlay, 0, true, 3, false},    {kStop, 0, false, 2, false},
        {kStop, 0, false, 1, false},  {kStop, 0, false, 0, true},     {kStop, 0, false, 0, false},
        {kForcedStop, 0, false, 0, false}, {kPlay, 0, true, 1, false}, {kPlay, 0, false, 2, false},
        {kForcedStop, 0, false, 0, true},
    };
    // Starting from -1 makes the first kPlay count as a new start against no channel.
    int channel = -1;
    int index = 0;
    // Traced: a play at 0 starts channel A; 100 ms later a second play shares A; 250 ms after A's
    // start a third play starts B; three plain stops take the count 3→2→1→0 and only the last
    // reports the sound stopped; further stops at zero return false; a later forced stop drops two
    // users at once and reports true.
    for (const Step& step : steps) {
        SCOPED_TRACE("step " + std::to_string(index++));
        switch (step.action) {
        case kPlay: {
            // Play returns the node's current channel, so an unchanged number means the play
            // joined the running start.
            const int played = node->Play(1.0f, 0.0f, 1.0f, false);
            EXPECT_EQ(played != channel, step.startsAnew);
            EXPECT_TRUE(IsPlaying(played));
            channel = played;
            break;
        }
        case kStop:
        case kForcedStop: {
            // The channel is read before Stop because a stop that ends the sound resets GetChannel
            // to -1.
            const int before = node->GetChannel();
            EXPECT_EQ(node->Stop(step.action == kForcedStop), step.result);
            if (step.result) {
                EXPECT_FALSE(IsPlaying(before));
                EXPECT_EQ(node->GetChannel(), -1);
            }
            break;
        }
        case kTick:
            node->Update(step.ms);
            break;
        }
        EXPECT_EQ(node->GetUserCount(), step.users);
    }
}

// With forcedrestart every Play starts its own channel even at maxusers=1 with no time passed, yet
// each still adds a user; with forcedstop a plain Stop(false) acts as forced, dropping all three
// users and silencing the last channel.
TEST_F(SoundNodeTest, ForcedRestartStartsEveryPlayAndForcedStopEndsAtOnce) {
    SmartPtr<SoundNode> node = MakeNode("forcedrestart=true forcedstop=1 maxusers=1");
    const int first = node->Play(1.0f, 0.0f, 1.0f, false);
    const int second = node->Play(1.0f, 0.0f, 1.0f, false);
    const int third = node->Play(1.0f, 0.0f, 1.0f, false);
    EXPECT_NE(first, second);
    EXPECT_NE(second, third);
    EXPECT_EQ(node->GetUserCount(), 3);
    EXPECT_TRUE(node->Stop(false));
    EXPECT_EQ(node->GetUserCount(), 0);
    EXPECT_FALSE(IsPlaying(third));
}

TEST_F(SoundNodeTest, ALoopedPlayMakesTheNodeLoopedAndOutlivesTheClock) {
    SmartPtr<SoundNode> node = MakeNode();
    const int channel = node->Play(1.0f, 0.0f, 1.0f, true);
    EXPECT_TRUE(node->IsLooped());
    EXPECT_TRUE(State(channel).looped);
    // At its user limit a looped sound is not restarted, however late.
    node->Update(5000);
    EXPECT_EQ(node->Play(1.0f, 0.0f, 1.0f, true), channel);
    EXPECT_EQ(node->GetUserCount(), 2);
    // Another 5000 ms of updates and a full second of mixed frames, twice the sample's length,
    // neither end the looped channel nor take a user off it.
    node->Update(5000);
    Mix(44100);
    EXPECT_TRUE(IsPlaying(channel));
    EXPECT_EQ(node->GetUserCount(), 2);
    // A later plain Play is looped too: the node keeps its setting.
    EXPECT_FALSE(node->Stop(false));
    EXPECT_TRUE(node->Stop(false));
    node->Update(5000);
    const int again = node->Play(1.0f, 0.0f, 1.0f, false);
    EXPECT_TRUE(State(again).looped);
}

// Both channels start at time 0 and the sample lasts 500 ms, so the count holds at 2 through 499
// ms and falls to 1 on the update that reaches 500 ms; the further 1000 ms leaves that last user
// in place.
TEST_F(SoundNodeTest, ARunOutSoundTakesOffOneUser) {
    SmartPtr<SoundNode> node = MakeNode("maxusers=2");
    const int first = node->Play(1.0f, 0.0f, 1.0f, false);
    const int second = node->Play(1.0f, 0.0f, 1.0f, false);
    EXPECT_NE(second, first);  // a second user within the limit starts it anew
    EXPECT_EQ(node->GetChannel(), second);
    node->Update(499);
    EXPECT_EQ(node->GetUserCount(), 2);
    node->Update(1);
    EXPECT_EQ(node->GetUserCount(), 1);
    node->Update(1000);
    EXPECT_EQ(node->GetUserCount(), 1);
}

TEST_F(SoundNodeTest, PanPositionIsClampedToTheBoundsAndScaledByTheSound) {
    struct Case {
        const char* node;
        float x;
        float panning;
        int pan;
    };
    // Channel pan fits 128 + 127 × panning × the sound's multiplier, cut to a whole number: 0.5
    // gives 191.5 → 191, -1 gives 1, 1 gives 255. Panning is the position clamped to the node's
    // bounds, -1 to 1 unless set, so 3 stays at 1 and with bounds 0 to 0.5 a position of -1
    // becomes 0; the half sound keeps panning 1 but its 0.5 multiplier brings the channel to 191.
    const Case cases[] = {
        {"", -2.0f, -1.0f, 1},   {"", 0.0f, 0.0f, 128},   {"", 0.5f, 0.5f, 191},
        {"", 1.0f, 1.0f, 255},   {"", 3.0f, 1.0f, 255},   {"panminvalue=0 panmaxvalue=0.5", -1.0f, 0.0f, 128},
        {"panminvalue=0 panmaxvalue=0.5", 1.0f, 0.5f, 191}, {"sound=half", 1.0f, 1.0f, 191},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.node) + " at " + std::to_string(c.x));
        PropertyNode description("node", "SoundNode");
        KX2Test::SetValues(description, std::string("sound=blip section=fx ") + c.node);
        SmartPtr<SoundNode> node(new SoundNode);
        node->SetProperties(&description);
        // The channel is already playing when SetPanPosition runs, so the new pan has to reach a
        // live channel; Stop(true) ends it before the next case.
        const int channel = node->Play(0.5f, 0.0f, 1.0f, true);
        node->SetPanPosition(c.x);
        EXPECT_FLOAT_EQ(node->GetPanning(), c.panning);
        EXPECT_EQ(State(channel).pan, c.pan);
        node->Stop(true);
    }
    // A node with no sound ignores the position: its panning stays at 0.
    SmartPtr<SoundNode> silent(new SoundNode);
    silent->SetPanPosition(1.0f);
    EXPECT_FLOAT_EQ(silent->GetPanning(), 0.0f);
}

TEST_F(SoundNodeTest, ScreenPositionPanningFollowsTheParent) {
    // 800 wide: the width screen-position panning measures against.
    m_App->SetGameWindow(boost::make_shared<KX2Test::StubWindow>());
    SmartPtr<GameNode> parent(new GameNode("parent"));
    SmartPtr<SoundNode> node = MakeNode("screenpospanning=true");
    // The node's screen position comes from the node it is linked under.
    GameTree::LinkNodeUnder(parent.get(), node.get());
    const int channel = node->Play(1.0f, 0.0f, 1.0f, true);
    struct Case {
        float x;
        int pan;
    };
    // The parent's place over the window's width: with the default bounds
    // the left edge is the centre and a place left of the window pans left.
    for (const Case& c : {Case{0.0f, 128}, Case{400.0f, 191}, Case{800.0f, 255}, Case{-300.0f, 80}}) {
        // After each Update the pan is the parent's x over 800, mapped as in the pan test: 400 →
        // 0.5 → 191, and -300 → -0.375 → 128 - 47.6 → 80.
        parent->SetX(c.x);
        node->Update(16);
        EXPECT_EQ(State(channel).pan, c.pan) << c.x;
    }
}

TEST_F(SoundNodeTest, DescriptionsFromScriptsAndPropertyFiles) {
    auto lua = m_App->GetLuaState();
    // Boxed as scripts hold engine objects: a light user data.
    lua_pushlightuserdata(lua->GetState(), m_Blip.get());
    lua_setglobal(lua->GetState(), "blip");
    SmartPtr<SoundNode> fromLua(new SoundNode);
    // Camel-case and all-lower keys both take effect here, as maxUsers 3 and panmaxvalue 0.5 show
    // below, while forcedRestart as a string and the node key x are not applied.
    fromLua->Setup(lua->RunString("return {sound = blip, looped = true, maxUsers = 3, minstartinterval = 0,"
                                  " panMinValue = 0, panmaxvalue = 0.5, forcedRestart = 'yes', x = 50}"));
    EXPECT_EQ(fromLua->GetSound(), m_Blip);
    EXPECT_TRUE(fromLua->IsLooped());
    EXPECT_EQ(fromLua->GetX(), 0.0f);  // node keys are not read from scripts
    // Three users start it without waiting; a string for a bool is ignored.
    int channels[3];
    for (int& channel : channels) channel = fromLua->Play(1.0f, 0.0f, 1.0f, false);
    EXPECT_NE(channels[0], channels[1]);
    EXPECT_NE(channels[1], channels[2]);
    // A fourth Play at the limit of three users returns the last channel rather than a new one.
    EXPECT_EQ(fromLua->Play(1.0f, 0.0f, 1.0f, false), channels[2]);
    fromLua->SetPanPosition(1.0f);
    // The 0.5 upper bound clamps a position of 1.
    EXPECT_FLOAT_EQ(fromLua->GetPanning(), 0.5f);

    SmartPtr<SoundNode> byName(new SoundNode);
    // The sound may also be named by string; with or without a section both resolve to the
    // fixture's resource here.
    byName->Setup(lua->RunString("return {sound = 'blip', section = 'fx'}"));
    EXPECT_EQ(byName->GetSound(), m_Blip);
    byName->Setup(lua->RunString("return {sound = 'blip'}"));
    EXPECT_EQ(byName->GetSound(), m_Blip);

    // The factory's name, with the node keys of a property file.
    PropertyNode description("n", "SoundNode");
    KX2Test::SetValues(description, "name=door x=12 sound=blip section=fx minstartinterval=0 maxusers=1");
    // The factory makes the node from its class name, and unlike a script description it applies
    // the node keys name and x.
    SmartPtr<GameNode> made = m_App->GetObjectFactory()->CreateObject(&description);
    auto* door = dynamic_cast<SoundNode*>(made.get());
    ASSERT_NE(door, nullptr);
    EXPECT_EQ(door->GetName(), "door");
    EXPECT_EQ(door->GetX(), 12.0f);
    const int first = door->Play(1.0f, 0.0f, 1.0f, false);
    EXPECT_NE(door->Play(1.0f, 0.0f, 1.0f, false), first);  // no interval to wait
    // A description naming a sound the resources lack leaves the node's sound unchanged.
    PropertyNode noSection("n", "SoundNode");
    KX2Test::SetValues(noSection, "sound=other");
    door->SetProperties(&noSection);
    EXPECT_EQ(door->GetSound(), m_Blip);
}

// Two silent cases: a node with no sound, and a node whose sound manager was replaced by one with
// no output. In both Play gives -1 and adds no user; without audio the length reads 0 although the
// same node read 500 before, and Update is called with no channel to show it runs through.
TEST_F(SoundNodeTest, WithoutAudioOrSoundNothingPlays) {
    SmartPtr<SoundNode> empty(new SoundNode);
    EXPECT_EQ(empty->Play(1.0f, 0.0f, 1.0f, false), -1);
    EXPECT_EQ(empty->GetUserCount(), 0);
    EXPECT_EQ(empty->GetLength(), 0u);

    SmartPtr<SoundNode> node = MakeNode();
    EXPECT_EQ(node->GetLength(), 500u);
    StartSound(FMOD3Layer::Output::None);
    EXPECT_EQ(node->Play(1.0f, 0.0f, 1.0f, false), -1);
    EXPECT_EQ(node->GetUserCount(), 0);
    EXPECT_FALSE(node->Stop(true));
    EXPECT_EQ(node->GetLength(), 0u);
    node->Update(1000);
}

// Dropping the only SmartPtr to the node ends its looped channel at once.
TEST_F(SoundNodeTest, ANodeThatGoesStopsItsSound) {
    SmartPtr<SoundNode> node = MakeNode();
    const int channel = node->Play(1.0f, 0.0f, 1.0f, true);
    node = SmartPtr<SoundNode>();
    EXPECT_FALSE(IsPlaying(channel));
}

}  // namespace
}  // namespace KX2
