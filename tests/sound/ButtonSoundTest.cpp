/*
 * Checks that a Button plays its click sound from its sound section when pressed, and stays silent
 * for a hover or click sound that cannot be found. SetUp writes a constant-sample wav, declares it
 * as blip in section fx, writes the class scripts a button table needs, then builds a 20 x 20
 * button and configures it from a Lua table. Mix pulls samples from the test's sound output and
 * Silent checks them.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "engine/framework/Message.h"
#include "engine/sprite/Button.h"
#include "tests/sound/SoundTestSupport.h"

namespace KX2 {
namespace {

using KX2Test::ConstantPcm;

// A 20 x 20 button whose click sound is "blip" of "fx"; its hover sound
// names nothing that exists.
class ButtonSoundTest : public KX2Test::SoundTest {
protected:
    void SetUp() override {
        KX2Test::SoundTest::SetUp();
        // Constant nonzero samples, so any frame that plays shows up as a nonzero mix.
        WriteWav("sounds/blip.wav", ConstantPcm(3000, 4410, 44100));
        UseResources("<Section name=\"fx\"><Sound id=\"blip\" file=\"sounds/blip.wav\"/></Section>");
        // The class scripts a button's table needs.
        WriteText("engine/GameNode.lua", "kxr.GameNode = {}\n");
        WriteText("engine/Sprite.lua", "kxr.Sprite = {}\nkxr.Button = {}\n");
        // Built only after the class scripts exist, since Setup goes through the button's Lua
        // classes.
        m_Button = SmartPtr<Button>(new Button(0.0f, 0.0f, nullptr, nullptr, boost::shared_ptr<Image>()));
        m_Button->SetSize(20.0f, 20.0f);
        m_Button->SetSoundSection("fx");
        m_Button->Setup(Run("return {clickSound = 'blip', overSound = 'missing'}"));
    }
    void TearDown() override {
        // Releases the button before the sound system is torn down.
        m_Button = nullptr;
        KX2Test::SoundTest::TearDown();
    }
    LuaVar Run(const std::string& code) { return m_App->GetLuaState()->RunString(code); }
    static bool Silent(const std::vector<int16_t>& mix) {
        for (const int16_t sample : mix) {
            if (sample != 0) return false;
        }
        return true;
    }

    SmartPtr<Button> m_Button;
};

TEST_F(ButtonSoundTest, APressPlaysTheClickAndAMissingSoundNothing) {
    // A missing sound, or a missing section, is silent and reports nothing.
    m_Button->OnMouseMove(MouseMessageData(5.0f, 5.0f));
    EXPECT_TRUE(Silent(Mix(64)));
    m_Button->SetSoundSection("nowhere");
    // With the section set to one that does not exist, even the known click sound stays silent.
    m_Button->OnMouseLeftDown(MouseMessageData(5.0f, 5.0f, MouseMessageData::kLeftButton));
    m_Button->OnMouseLeftUp(MouseMessageData(5.0f, 5.0f));
    EXPECT_TRUE(Silent(Mix(64)));
    m_Button->SetSoundSection("fx");

    // A press alone, with no release yet, starts the click sound.
    ASSERT_TRUE(m_Button->OnMouseLeftDown(MouseMessageData(5.0f, 5.0f, MouseMessageData::kLeftButton)));
    const std::vector<int16_t> mix = Mix(64);
    ASSERT_FALSE(Silent(mix));
    // In each frame the interleaved left and right samples match.
    for (std::size_t i = 0; i < mix.size(); i += 2) ASSERT_EQ(mix[i], mix[i + 1]) << "frame " << i / 2;
}

}  // namespace
}  // namespace KX2
