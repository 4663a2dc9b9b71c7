/*
 * Checks when CheatManager plays its success or fail sound as a cheat is activated. Load writes a
 * constant wav and loads it as a Sound; the success sound is positive and the fail sound negative,
 * so Heard tells from the sign of the first mixed sample which one played. Each case starts a
 * fresh manual output, builds a manager, sets its sounds and its flag, adds one cheat and
 * activates it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/framework/CheatManager.h"
#include "engine/sprite/Dialog.h"
#include "engine/framework/GameNode.h"
#include "engine/framework/InputHandler.h"
#include "engine/sound/Sound.h"
#include "tests/sound/SoundTestSupport.h"

namespace KX2 {
namespace {

using KX2Test::ConstantPcm;

// Cheat handlers whose result says whether the cheat took effect.
bool Succeeds(Dialog*, int32_t, std::string&) { return true; }
bool Fails(Dialog*, int32_t, std::string&) { return false; }

class CheatSoundTest : public KX2Test::SoundTest {
protected:
    // Told apart in the mix by their sign.
    boost::shared_ptr<Sound> Load(const std::string& name, int16_t value) {
        WriteWav(name, ConstantPcm(value, 4410));
        auto sound = boost::make_shared<Sound>();
        EXPECT_EQ(sound->Load(name, ArchiveType(ARCHIVE_FILE)), 0);
        return sound;
    }

    // -1: the fail sound plays, 1: the success sound, 0: silence.
    static int Heard() {
        const std::vector<int16_t> mix = Mix(64);
        return mix[0] < 0 ? -1 : mix[0] > 0 ? 1 : 0;
    }
};

TEST_F(CheatSoundTest, ACheatPlaysItsSoundOnlyWhenAskedAndByHowItEnded) {
    // An input handler with no window and a bare root node.
    auto input = boost::make_shared<InputHandler>(boost::weak_ptr<GameWindow>(), SmartPtr<GameNode>(new GameNode()));
    // Bare classes are enough for a dialog that only stands somewhere else.
    WriteText("engine/GameNode.lua", "kxr.GameNode = {}\n");
    WriteText("engine/Sprite.lua", "kxr.Sprite = {}\nkxr.Dialog = {}\n");
    // Made only after the class scripts are written.
    SmartPtr<Dialog> elsewhere(new Dialog());
    struct Case {
        const char* what;
        bool playSound;
        CheatInfo::Handler handler;
        bool bound;  // to a dialog that is not where the game is
        int heard;
    };
    // A cheat that runs but does not take effect plays nothing; a cheat bound to a dialog
    // elsewhere plays the fail sound; with sounds off, nothing plays either way.
    const Case cases[] = {
        {"took effect", true, &Succeeds, false, 1},
        {"did not take effect", true, &Fails, false, 0},
        {"not valid here", true, &Succeeds, true, -1},
        {"took effect, sounds off", false, &Succeeds, false, 0},
        {"not valid here, sounds off", false, &Succeeds, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new output for each case, so a sound from the case before does not reach this mix.
        StartSound(FMOD3Layer::Output::Manual);
        CheatManager cheats(input, nullptr);
        cheats.SetSounds(Load("sounds/yes.wav", 6000), Load("sounds/no.wav", -6000));
        cheats.SetPlaySound(c.playSound);
        // The dialog argument, when given, is one the game is not showing.
        cheats.AddCheat("Test", "test", c.handler, 't', c.bound ? elsewhere.get() : nullptr);
        cheats.FindCheat("test")->Activate(cheats);
        EXPECT_EQ(Heard(), c.heard);
    }
}

TEST_F(CheatSoundTest, WithoutSoundsNothingPlays) {
    auto input = boost::make_shared<InputHandler>(boost::weak_ptr<GameWindow>(), SmartPtr<GameNode>(new GameNode()));
    CheatManager cheats(input, nullptr);
    cheats.SetPlaySound(true);
    // No SetSounds call, so even with the flag on, activation plays nothing.
    cheats.AddCheat("Test", "test", &Succeeds, 't');
    cheats.FindCheat("test")->Activate(cheats);
    EXPECT_EQ(Heard(), 0);
}

}  // namespace
}  // namespace KX2
