/*
 * Checks the sound modifier's play modes against the test mixer. Play-and-wait ends when the sound
 * has run, once and looped end at once, and looped-until-stopped never ends. Further cases cover
 * an unknown sound, a modifier ended before it ran, and how pausing or destroying the modifier
 * affects loops started directly or through a SoundNode. The fixture attaches its tree to the
 * application and loads constant-level sounds, so the single mixed sample from Level shows what is
 * playing.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/framework/AnimTree.h"
#include "engine/io/PropertyNode.h"
#include "engine/modifier/ModifierSound.h"
#include "engine/sound/Sound.h"
#include "engine/sound/SoundNode.h"
#include "engine/sprite/AppLookups.h"
#include "tests/modifier/ModifierTestSupport.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/support/PropertyValues.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::RunFrame;

// Sounds of one constant level, so the mix shows what plays: "chime" 1200 ms
// at 10000, "hum" 100 ms at 1000.
class ModifierSoundTest : public KX2Test::SoundTest {
protected:
    void SetUp() override {
        KX2Test::SoundTest::SetUp();
        m_App->SetAnimTree(m_Tree);
        UseLevelSounds();
    }
    // Releases the tree and detaches it from the application before the sound base class tears
    // down.
    void TearDown() override {
        m_Tree.reset();
        m_App->SetAnimTree(nullptr);
        KX2Test::SoundTest::TearDown();
    }

    // Mixes one sample and returns it. 0 means nothing is playing, and 1000 or 10000 show which
    // sound is.
    static int Level() { return Mix(1)[0]; }

    // Builds a SoundNode from a description that names "hum" in section "fx".
    SmartPtr<SoundNode> HumNode() {
        PropertyNode description("node", "SoundNode");
        KX2Test::SetValues(description, "sound=hum section=fx");
        SmartPtr<SoundNode> node(new SoundNode);
        node->SetProperties(&description);
        return node;
    }

    boost::shared_ptr<AnimTree> m_Tree = AnimTree::Create(boost::shared_ptr<LuaState>());
};

TEST_F(ModifierSoundTest, PlayAndWaitEndsOnceTheSoundHasRun) {
    std::vector<std::string> log;
    ModifierPtr sound = m_Tree->AddChild(MakeModifierSound("fx", "chime", ModifierSound::kOnceAndWait));
    sound->AddChild(KX2Test::Step(log, "after"));
    EXPECT_EQ(Level(), 0);
    RunFrame(m_Tree, 500);
    EXPECT_EQ(Level(), 10000);
    // The chime lasts 1200 ms. After 500 + 699 = 1199 ms it is still running, and the next 1 ms
    // ends it.
    RunFrame(m_Tree, 699);
    EXPECT_FALSE(sound->IsEnded());
    RunFrame(m_Tree, 1);
    EXPECT_TRUE(sound->IsEnded());
    // The follower waits for the pass after the sound modifier ends.
    EXPECT_TRUE(log.empty());
    RunFrame(m_Tree, 16);
    EXPECT_EQ(log, (std::vector<std::string>{"after begin", "after 16", "after end"}));
    EXPECT_EQ(Level(), 10000);  // started once only
}

TEST_F(ModifierSoundTest, ModesPlayOnceOrLoopedAndEndAtOnceOrNever) {
    struct Case {
        int mode;
        bool endsAtOnce;
        bool looped;
    };
    const Case cases[] = {{ModifierSound::kOnce, true, false},
                          {ModifierSound::kLooped, true, true},
                          {ModifierSound::kLoopedUntilStopped, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        ModifierPtr sound = MakeModifierSound("fx", "hum", c.mode);
        sound->Update(16);
        EXPECT_EQ(sound->IsEnded(), c.endsAtOnce);
        EXPECT_EQ(Level(), 1000);
        // Mixing past the hum's length leaves sound only if it is looping.
        Mix(4410 + 100);
        EXPECT_EQ(Level(), c.looped ? 1000 : 0);
        // Even a long update does not change whether the modifier has ended.
        sound->Update(5000);
        EXPECT_EQ(sound->IsEnded(), c.endsAtOnce);
        // Resets the mixer so the next case starts from silence; otherwise a leftover loop would
        // add to its level.
        RestartSound();
    }
}

TEST_F(ModifierSoundTest, AnUnknownSoundWithoutNodeEndsSilently) {
    KX2Test::ExpectReports reports;
    ModifierPtr sound = m_Tree->AddChild(MakeModifierSound("fx", "gone", ModifierSound::kOnceAndWait));
    // The unknown sound is reported once, when the modifier is made.
    EXPECT_EQ(reports.CountOf("ERROR_DETECTED"), 1u);
    RunFrame(m_Tree, 16);
    EXPECT_TRUE(sound->IsEnded());
    EXPECT_EQ(Level(), 0);
    // The modifier ends on its first frame without playing, and its text shows the missing sound
    // as <NULL>.
    EXPECT_NE(sound->ToString().find("Sound: <NULL>"), std::string::npos) << sound->ToString();
}

TEST_F(ModifierSoundTest, EndedBeforeItRanItStillPlaysOnce) {
    ModifierPtr sound = m_Tree->AddChild(MakeModifierSound("fx", "hum", ModifierSound::kOnce));
    // Finishing all animations ends the modifier, and the sound still starts once.
    m_Tree->FinishAllAnimations();
    EXPECT_TRUE(sound->IsEnded());
    EXPECT_EQ(Level(), 1000);
    sound->EndModifier();
    sound->Update(16);
    // A second end and an update do not start it again; two plays would raise the level.
    EXPECT_EQ(Level(), 1000);
}

TEST_F(ModifierSoundTest, AnEndlessLoopStopsWithItsModifierAModeOneLoopOutlivesIt) {
    struct Case {
        const char* what;
        int mode;
        bool throughNode;
        bool pause;  // else destroyed
        int levelAfter;
    };
    const Case cases[] = {
        {"mode 3 node, paused", ModifierSound::kLoopedUntilStopped, true, true, 0},
        {"mode 3 node, destroyed", ModifierSound::kLoopedUntilStopped, true, false, 0},
        {"mode 3 resource, paused", ModifierSound::kLoopedUntilStopped, false, true, 0},
        {"mode 3 resource, destroyed", ModifierSound::kLoopedUntilStopped, false, false, 0},
        {"mode 1 resource, destroyed", ModifierSound::kLooped, false, false, 1000},
        {"mode 1 node, paused", ModifierSound::kLooped, true, true, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmartPtr<SoundNode> node = HumNode();
        // Starts with no sound. A node case then takes its sound from the node, and a resource
        // case replaces the modifier with one made from the looked-up sound.
        boost::shared_ptr<ModifierSound> sound(new ModifierSound(boost::shared_ptr<Sound>(), c.mode));
        if (c.throughNode) {
            sound->SetSoundNode(node);
            // Setting the sound node also makes it the modifier's client.
            EXPECT_EQ(sound->GetClient().get(), node.get());
        } else {
            sound.reset(new ModifierSound(LookUpSound("hum", "fx"), c.mode));
        }
        sound->Update(16);
        EXPECT_EQ(Level(), 1000);
        if (c.pause) {
            sound->SetPaused(true);
            EXPECT_TRUE(sound->IsPaused());
            // After pausing, the debug text no longer shows a sound.
            EXPECT_EQ(sound->ToString().find("Sound: <"), std::string::npos);
        } else {
            sound.reset();
        }
        EXPECT_EQ(Level(), c.levelAfter);
        if (c.throughNode && c.levelAfter == 0) {
            // A stopped endless loop also releases its hold on the node.
            EXPECT_EQ(node->GetUserCount(), 0);
        }
        RestartSound();
    }
}

}  // namespace
}  // namespace KX2
