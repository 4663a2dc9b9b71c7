#include <string>

#include <gtest/gtest.h>

#include "engine/modifier/ModifierDelay.h"
#include "engine/modifier/ModifierSound.h"
#include "engine/sound/Sound.h"
#include "engine/sprite/AppLookups.h"
#include "engine/sprite/Sprite.h"
#include "tests/modifier/ModifierTestSupport.h"
#include "tests/sound/SoundTestSupport.h"
#include "tests/support/ReportCapture.h"

namespace KX2 {
namespace {

using KX2Test::RunFrame;

// Steps of a sprite that play the level sounds of the sound tests.
class SpriteAnimationSoundTest : public KX2Test::SoundTest {
protected:
    void SetUp() override {
        KX2Test::SoundTest::SetUp();
        m_App->SetAnimTree(m_Tree);
        UseLevelSounds();
        m_Tree->BeginLuaAnimation(m_Tree, "steps");
    }
    void TearDown() override {
        m_Sprite = nullptr;
        m_Tree.reset();
        m_App->SetAnimTree(nullptr);
        KX2Test::SoundTest::TearDown();
    }

    // The step's last modifier, after the tree has taken it as the parent
    // of the next step.
    ModifierPtr Step(const std::string& action, int duration = 0) {
        lua_State* lua = m_App->GetLuaState()->GetState();
        EXPECT_EQ(luaL_dostring(lua, ("return " + action).c_str()), 0);
        ModifierPtr result;
        m_Sprite->AddLuaAnimation(result, m_Tree, lua, duration);
        lua_pop(lua, 1);
        if (result) m_Tree->SetLuaParent(result);
        return result;
    }
    static int Level() { return Mix(1)[0]; }

    boost::shared_ptr<AnimTree> m_Tree = AnimTree::Create(boost::shared_ptr<LuaState>());
    SmartPtr<Sprite> m_Sprite{new Sprite(0.0f, 0.0f, 10.0f, 10.0f)};
};

TEST_F(SpriteAnimationSoundTest, PlayGoesOnAtOncePlayAndWaitLastsTheSound) {
    // "section:name" plays once and the next step starts with it.
    Step("{play = 'fx:chime'}");
    Step("{x = 5}");
    RunFrame(m_Tree, 16);
    RunFrame(m_Tree, 16);
    EXPECT_EQ(Level(), 10000);
    EXPECT_EQ(m_Sprite->GetX(), 5.0f);
    RestartSound();

    // Waiting for the sound: a block lasts its length.
    m_Tree->BeginLuaAnimation(m_Tree, "wait");
    m_Tree->BeginSimultaneousLuaAnimation();
    ASSERT_TRUE(Step("{playandwait = 'fx:hum', duration = 5000}"));
    m_Tree->EndSimultaneousLuaAnimation(SmartPtr<GameNode>(m_Sprite.get()));
    const auto* closing = dynamic_cast<ModifierDelay*>(m_Tree->GetLuaParent().get());
    ASSERT_NE(closing, nullptr);
    EXPECT_EQ(closing->GetRemaining(), static_cast<int>(LookUpSound("hum", "fx")->GetLength()));
    EXPECT_GT(closing->GetRemaining(), 0);
}

TEST_F(SpriteAnimationSoundTest, LoopedSoundsAndMissingOnes) {
    // "sound" stands in for "play"; a loop outlives the sample's length.
    Step("{sound = 'fx:hum', loop = true}");
    RunFrame(m_Tree, 16);
    EXPECT_EQ(Level(), 1000);
    Mix(4410 + 100);
    EXPECT_EQ(Level(), 1000);
    RestartSound();

    // Nothing to wait for: reported, and nothing made.
    KX2Test::ExpectReports reports;
    EXPECT_FALSE(Step("{playAndWait = 'fx:gone'}"));
    EXPECT_EQ(reports.CountOf("theSound != 0"), 1u);
}

}  // namespace
}  // namespace KX2
