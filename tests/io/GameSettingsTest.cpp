/*
 * Checks that GameSettings keeps its values in a Lua table and in registry values under one key,
 * each stored as "type:text". It also checks that a shutdowncorrect flag records whether the last
 * run ended normally. Load stores shutdowncorrect false at once; only a Save after
 * SetShutdownCorrect(true) stores true. A run dropped before that therefore makes the next Load
 * start windowed and log why. The fixture runs Lua code against the settings table through the
 * global "settings".
 */
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "engine/core/Platform.h"
#include "engine/framework/Message.h"
#include "engine/io/GameSettings.h"
#include "engine/io/Registry.h"
#include "engine/script/LuaTableRef.h"
#include "tests/io/PersistenceTestSupport.h"
#include "tests/support/ReportCapture.h"
#include "tests/support/ScreenLog.h"

namespace {

const std::string kSettingsKey = "Software\\Vantorel\\Games\\beta\\Test Game";

class GameSettingsTest : public KX2Test::PersistenceTest {
protected:
    // Runs a script with the settings table as `settings`.
    void Script(const KX2::GameSettings& settings, const std::string& code)
    {
        // Points the Lua global at the same table the object reads and writes.
        m_Lua->GetGlobal("settings") = settings.GetSettingsTable();
        m_Lua->RunString(code);
    }
};

}  // namespace

TEST_F(GameSettingsTest, FirstRunStoresDefaultsWithShutdownCorrectFalse) {
    KX2::GameSettings settings(m_Lua);
    // Nothing is stored yet, so the defaults apply.
    settings.Load();
    EXPECT_TRUE(settings.GetFullscreen());
    EXPECT_TRUE(settings.GetCustomCursors());
    EXPECT_FLOAT_EQ(settings.GetSoundVolume(), 1.0f);
    EXPECT_FLOAT_EQ(settings.GetMusicVolume(), 1.0f);
    EXPECT_FALSE(settings.GetShutdownCorrect());

    const struct {
        const char *name, *stored;
    } expected[] = {
        {"fullscreen", "boolean:true"},     {"usehints", "boolean:true"},     {"customcursors", "boolean:true"},
        {"soundvolume", "number:1.000000"}, {"musicvolume", "number:1.000000"}, {"onlinescores", "boolean:true"},
        {"shutdowncorrect", "boolean:false"}, {"showmoregames", "<missing>"},  {"moregamesurl", "<missing>"},
        {"volatile", "<missing>"},
    };
    // Load stores the core defaults at once, numbers with six decimals; showmoregames,
    // moregamesurl and volatile stay unstored.
    for (const auto& e : expected) EXPECT_EQ(ReadTyped(kSettingsKey, e.name), e.stored) << e.name;
}

// The start after a killed run is windowed, and the log says why, naming
// the settings key and file; later clean starts keep the stored choice and
// say nothing.
TEST_F(GameSettingsTest, KilledRunMakesTheNextStartWindowed) {
    KX2Test::ScreenLog log(false);
    {
        KX2::GameSettings killed(m_Lua);
        // Destroying the object without SetShutdownCorrect and Save leaves shutdowncorrect stored
        // as false.
        killed.Load();  // never reaches the normal end
    }
    // The killed run itself logs nothing.
    EXPECT_FALSE(KX2Test::ScreenLog::Contains("did not end cleanly"));
    KX2::GameSettings next(m_Lua);
    next.Load();
    EXPECT_TRUE(KX2Test::ScreenLog::Contains("The last run did not end cleanly"));
    // The message names the registry key and the hive file it lives in.
    EXPECT_TRUE(KX2Test::ScreenLog::Contains(kSettingsKey + " in " + kxreg::GetHiveFile(kxreg::HKEY_CURRENT_USER)));
    KX2Test::ScreenLog::Texts().clear();
    EXPECT_FALSE(next.GetFullscreen());
    EXPECT_FALSE(next.GetShutdownCorrect());
    EXPECT_EQ(ReadTyped(kSettingsKey, "shutdowncorrect"), "boolean:false");
    // The windowed choice is held only in memory until Save.
    EXPECT_EQ(ReadTyped(kSettingsKey, "fullscreen"), "boolean:true");  // not saved until the end

    // The normal end of the run.
    next.SetShutdownCorrect(true);
    // Stores the in-memory values, so fullscreen becomes false and shutdowncorrect true.
    next.Save();
    EXPECT_EQ(ReadTyped(kSettingsKey, "shutdowncorrect"), "boolean:true");
    EXPECT_EQ(ReadTyped(kSettingsKey, "fullscreen"), "boolean:false");

    KX2::GameSettings third(m_Lua);
    third.Load();
    EXPECT_FALSE(third.GetFullscreen());  // what the user last had
    EXPECT_FALSE(KX2Test::ScreenLog::Contains("did not end cleanly"));
    // A clean previous run keeps the stored choice and logs nothing, but Load still resets
    // shutdowncorrect to false.
    EXPECT_EQ(ReadTyped(kSettingsKey, "shutdowncorrect"), "boolean:false");
}

// The screen saver's host makes its window full screen (or the preview's)
// whatever "fullscreen" says: after a killed run the log says so, not that
// the start is windowed.
TEST_F(GameSettingsTest, KilledRunUnderTheScreenSaverSaysTheWindowIsFullScreenAllTheSame) {
    KX2Test::ScreenLog log(false);
    // The temporary is destroyed at the end of the statement, so shutdowncorrect stays false.
    KX2::GameSettings(m_Lua).Load();  // never reaches the normal end
    KX2::Platform::SetScreenSaverMode(true);
    KX2::GameSettings next(m_Lua);
    next.Load();
    // Screen-saver mode is on only for this Load, so later tests are not affected.
    KX2::Platform::SetScreenSaverMode(false);
    EXPECT_TRUE(KX2Test::ScreenLog::Contains("The last run did not end cleanly"));
    EXPECT_TRUE(KX2Test::ScreenLog::Contains("window is full screen (or the preview's) all the same"));
    EXPECT_FALSE(KX2Test::ScreenLog::Contains("windowed"));
    // The value in memory is still false; only the log text differs.
    EXPECT_FALSE(next.GetFullscreen());
}

TEST_F(GameSettingsTest, ScriptValuesAreReadLooselyAndStoredByType) {
    EXPECT_TRUE(KX2::WriteRegistryString(kSettingsKey + "\\moregamesurl", kxreg::HKEY_CURRENT_USER, "string:x"));
    KX2::GameSettings settings(m_Lua);
    settings.Load();
    // Reads 'x' back from the stored text. Assigns the string '0.3' to soundvolume, adds a new key
    // "level" and sets musicvolume to false.
    Script(settings, "assert(settings.moregamesurl == 'x') settings.moregamesurl = 'y' "
                     "settings.soundvolume = '0.3' settings.level = 4 settings.musicvolume = false");
    // The getters read loosely: the string '0.3' gives 0.3, and false gives 0.
    EXPECT_FLOAT_EQ(settings.GetSoundVolume(), 0.3f);
    EXPECT_FLOAT_EQ(settings.GetMusicVolume(), 0.0f);
    settings.Save();
    // Values are stored by their Lua type, so the string stays a string and 4 is stored as a
    // number.
    EXPECT_EQ(ReadTyped(kSettingsKey, "soundvolume"), "string:0.3");
    EXPECT_EQ(ReadTyped(kSettingsKey, "level"), "number:4.000000");
    EXPECT_EQ(ReadTyped(kSettingsKey, "moregamesurl"), "string:x");

    Script(settings, "settings.bad = {}");
    {
        KX2Test::ExpectReports reports;
        // A table cannot be stored; Save reports it once and "bad" is not written.
        settings.Save();
        EXPECT_EQ(reports.Count(), 1u);
        EXPECT_EQ(reports.Reports().at(0).message, "Cannot save lua type table");
    }
    EXPECT_EQ(ReadTyped(kSettingsKey, "bad"), "<missing>");

    KX2::GameSettings next(m_Lua);
    next.Load();
    // A fresh load gives back level as the number 4 and soundvolume as the string '0.3'.
    Script(next, "assert(settings.level == 4) assert(settings.soundvolume == '0.3')");
}

// A stored value that does not read as its type is logged with its name and
// text; the default stays and is what the next save stores.
TEST_F(GameSettingsTest, StoredValuesOfTheWrongFormKeepTheDefault) {
    // Covers a number with non-numeric text, a number with no text, an unknown boolean word, and a
    // value with no type prefix.
    const struct {
        const char *name, *stored, *kept;
    } cases[] = {
        {"soundvolume", "number:loud", "number:1.000000"},
        {"musicvolume", "number:", "number:1.000000"},
        {"fullscreen", "boolean:maybe", "boolean:true"},
        {"customcursors", "true", "boolean:true"},
    };
    for (const auto& c : cases) {
        // Written before Load, so Load meets these values on its first read.
        EXPECT_TRUE(KX2::WriteRegistryString(kSettingsKey + "\\" + c.name, kxreg::HKEY_CURRENT_USER, c.stored));
    }
    KX2Test::ScreenLog log(false);
    KX2::GameSettings settings(m_Lua);
    settings.Load();
    EXPECT_FLOAT_EQ(settings.GetSoundVolume(), 1.0f);
    EXPECT_FLOAT_EQ(settings.GetMusicVolume(), 1.0f);
    EXPECT_TRUE(settings.GetFullscreen());
    settings.Save();
    for (const auto& c : cases) {
        EXPECT_EQ(ReadTyped(kSettingsKey, c.name), c.kept) << c.name;
        // Each value is logged by name and text, and the saved value is the default.
        EXPECT_TRUE(log.Contains(std::string("Ignoring the stored setting ") + c.name + "=\"" + c.stored + "\""))
            << c.name;
    }
}

TEST_F(GameSettingsTest, FullscreenMessagesAreSaved) {
    KX2::GameSettings settings(m_Lua);
    settings.Load();
    // A bool payload sets fullscreen and stores it at once, with no Save call.
    settings.OnMessage(KX2::Message(KX2::MSG_FULLSCREEN_CHANGED,
                                    boost::make_shared<KX2::TemplateMessageData<bool>>(false)));
    EXPECT_FALSE(settings.GetFullscreen());
    EXPECT_EQ(ReadTyped(kSettingsKey, "fullscreen"), "boolean:false");

    // An int payload is ignored, and the minimized message leaves fullscreen alone.
    settings.OnMessage(KX2::Message(KX2::MSG_FULLSCREEN_CHANGED,
                                    boost::make_shared<KX2::TemplateMessageData<int>>(1)));
    settings.OnMessage(KX2::Message(KX2::MSG_MINIMIZED_CHANGED,
                                    boost::make_shared<KX2::TemplateMessageData<bool>>(true)));
    EXPECT_FALSE(settings.GetFullscreen());
}
