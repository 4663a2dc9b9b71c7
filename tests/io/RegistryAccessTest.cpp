/*
 * Tests the registry layer against a temporary home. They cover splitting slash or backslash paths
 * into a key and a value name, round trips of single integer and string values, and saving and
 * loading Lua tables as "type:text" strings. Further cases cover volatile keys, unstorable Lua
 * types, malformed or overlong stored text, user values taking precedence over machine values, and
 * store failures reaching the log. The table fixture builds tables by running Lua code and reads
 * fields back as "type:value" text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "engine/io/Registry.h"
#include "engine/script/LuaTableRef.h"
#include "engine/script/LuaVar.h"
#include "tests/io/PersistenceTestSupport.h"
#include "tests/support/ReportCapture.h"
#include "tests/support/ScreenLog.h"
#include "tests/support/TempHome.h"

// The text after the last separator becomes the value name, and the rest becomes the key joined
// with backslashes. A trailing separator is dropped first ("a/b/" gives "a" and "b"). Without a
// separator the key is empty, and the old value is always overwritten, even by "".
TEST(RegistryAccess, SplitRegistryPath) {
    const struct {
        const char *path, *key, *value;
    } cases[] = {
        {"a/b/c", "a\\b", "c"},
        {"a/b/", "a", "b"},
        {"name", "", "name"},
        {"x/y\\z", "x\\y", "z"},
        {"Control Panel/Desktop/WallpaperStyle", "Control Panel\\Desktop", "WallpaperStyle"},
        {"", "", ""},
        {"\\", "", ""},
    };
    for (const auto& c : cases) {
        std::string path = c.path, value = "old";
        KX2::SplitRegistryPath(path, value);
        EXPECT_EQ(path, c.key) << c.path;
        EXPECT_EQ(value, c.value) << c.path;
    }
    EXPECT_EQ(KX2::GetRegistryRoot("My Game"), "Software\\Vantorel\\Games\\beta\\My Game");
}

// An absent value reads as 0. Value names match regardless of case ("totalplayingtime" and
// "TotalPlayingTime"), and "/" is accepted as a separator. 4000000000 survives because values are
// unsigned 32-bit. Writing to HKEY_LOCAL_MACHINE is refused.
TEST(RegistryAccess, SingleValuesRoundTrip) {
    KX2Test::TempHome home;
    const std::string key = "Software\\Dravo\\Games\\beta\\-1\\xqw";
    EXPECT_EQ(KX2::ReadRegistryInt(key + "\\totalplayingtime", kxreg::HKEY_CURRENT_USER), 0u);
    EXPECT_TRUE(KX2::WriteRegistryInt(key + "/totalplayingtime", kxreg::HKEY_CURRENT_USER, 4000000000u));
    EXPECT_EQ(KX2::ReadRegistryInt(key + "\\TotalPlayingTime", kxreg::HKEY_CURRENT_USER), 4000000000u);
    EXPECT_TRUE(KX2::WriteRegistryString("toplevel", kxreg::HKEY_CURRENT_USER, "at the root"));
    EXPECT_FALSE(KX2::WriteRegistryString("a/b", kxreg::HKEY_LOCAL_MACHINE, "read-only"));

    EXPECT_TRUE(KX2::WriteRegistryString(key + "\\text", kxreg::HKEY_CURRENT_USER, "a"));
    KX2Test::ExpectReports reports;
    // Two bytes of REG_SZ data ("a" and its NUL) come back in the low bytes.
    EXPECT_EQ(KX2::ReadRegistryInt(key + "\\text", kxreg::HKEY_CURRENT_USER), uint32_t('a'));
    // Reading a string as an integer is reported once.
    EXPECT_EQ(reports.CountOf("valueType == ( 4 )"), 1u);
    EXPECT_TRUE(KX2::WriteRegistryString(key + "\\long", kxreg::HKEY_CURRENT_USER, "longer"));
    // "longer" plus its NUL is 7 bytes, too many for a 4-byte integer, so it reads as 0.
    EXPECT_EQ(KX2::ReadRegistryInt(key + "\\long", kxreg::HKEY_CURRENT_USER), 0u);
}

namespace {

const std::string kTableKey = "Software\\Vantorel\\Games\\beta\\Tables";

class RegistryTableTest : public KX2Test::PersistenceTest {
protected:
    // Evaluates a Lua table constructor made of the given fields.
    KX2::LuaVar Table(const std::string& fields) { return m_Lua->RunString("return {" + fields + "}"); }
    // A Lua expression of the table's field, as text with its type.
    std::string Field(const KX2::LuaVar& table, const std::string& key)
    {
        // Stores the table in the global t so that the chunk below can index it.
        m_Lua->GetGlobal("t") = table;
        return KX2::LuaVar(m_Lua->RunString("return type(t['" + key + "']) .. ':' .. tostring(t['" + key + "'])"))
            .ConvertToUTF8String()
            .GetString();
    }
    // Plants raw text in the user hive, so tests can store text that WriteToRegistry would never
    // produce.
    void SetUser(const std::string& name, const std::string& text)
    {
        EXPECT_TRUE(KX2::WriteRegistryString(kTableKey + "\\" + name, kxreg::HKEY_CURRENT_USER, text));
    }
};

}  // namespace

// Numbers are stored with six decimals ("0.500000") but read back as Lua numbers printed as "0.5".
// A string keeps everything after the first colon, so "a:b" survives, and "12" stays a string.
TEST_F(RegistryTableTest, TypedStringsRoundTrip) {
    const struct {
        const char *lua, *key, *stored, *readBack;
    } cases[] = {
        {"fullscreen = true", "fullscreen", "boolean:true", "boolean:true"},
        {"usehints = false", "usehints", "boolean:false", "boolean:false"},
        {"soundvolume = 0.5", "soundvolume", "number:0.500000", "number:0.5"},
        {"count = 1", "count", "number:1.000000", "number:1"},
        {"moregamesurl = 'x'", "moregamesurl", "string:x", "string:x"},
        {"numeric = '12'", "numeric", "string:12", "string:12"},
        {"colon = 'a:b'", "colon", "string:a:b", "string:a:b"},
        {"empty = ''", "empty", "string:", "string:"},
    };
    std::string fields;
    // Lua accepts the trailing comma this leaves in the constructor.
    for (const auto& c : cases) fields += std::string(c.lua) + ", ";
    KX2::WriteToRegistry(kTableKey, Table(fields));

    KX2::LuaVar read = Table("");
    KX2::ReadFromRegistry(read, kTableKey);
    for (const auto& c : cases) {
        EXPECT_EQ(ReadTyped(kTableKey, c.key), c.stored) << c.lua;
        EXPECT_EQ(Field(read, c.key), c.readBack) << c.lua;
    }
}

// A key named in the table's own volatile subtable is not written, so the user value planted first
// ("boolean:false") stays. The volatile list is also left out when it names itself.
TEST_F(RegistryTableTest, VolatileKeysAndUnstorableTypes) {
    SetUser("showmoregames", "boolean:false");
    KX2::LuaVar src = Table("showmoregames = true, kept = 1, volatile = { showmoregames = true, volatile = true }");
    KX2::WriteToRegistry(kTableKey, src);
    EXPECT_EQ(ReadTyped(kTableKey, "showmoregames"), "boolean:false");
    EXPECT_EQ(ReadTyped(kTableKey, "volatile"), "<missing>");
    EXPECT_EQ(ReadTyped(kTableKey, "kept"), "number:1.000000");

    // A volatile list that does not mark itself is written empty, and is
    // skipped on reading for lack of a colon.
    KX2::WriteToRegistry(kTableKey, Table("volatile = { }"));
    EXPECT_EQ(ReadTyped(kTableKey, "volatile"), "");

    // Reading leaves "volatile" at its default because the stored empty text has no colon.
    KX2::LuaVar read = Table("showmoregames = true, volatile = 'default'");
    KX2::ReadFromRegistry(read, kTableKey);
    EXPECT_EQ(Field(read, "showmoregames"), "boolean:false");
    EXPECT_EQ(Field(read, "volatile"), "string:default");

    KX2Test::ExpectReports reports;
    // Tables and functions are each reported and skipped while the other fields are still written.
    // The messages are sorted because Lua does not fix the order in which a table is walked.
    KX2::WriteToRegistry(kTableKey, Table("nested = {}, fn = print, after = 'yes'"));
    std::vector<std::string> messages;
    for (const auto& report : reports.Reports()) messages.push_back(report.message);
    std::sort(messages.begin(), messages.end());
    EXPECT_EQ(messages, (std::vector<std::string>{"Cannot save lua type function", "Cannot save lua type table"}));
    EXPECT_EQ(ReadTyped(kTableKey, "after"), "string:yes");
    EXPECT_EQ(ReadTyped(kTableKey, "nested"), "<missing>");
}

// Booleans must be exactly lowercase "true" or "false", numbers must parse, the type prefix must
// be known, and a colon must be present. Anything else leaves the field nil.
TEST_F(RegistryTableTest, ReadingSkipsWhatIsNotATypedString) {
    const struct {
        const char *name, *text, *readBack;
    } cases[] = {
        // Values that do not read as their type leave the table's own.
        {"upper", "boolean:FALSE", "nil:nil"},
        {"zero", "boolean:0", "nil:nil"},
        {"nan", "number:abc", "nil:nil"},
        {"blank", "number:", "nil:nil"},
        {"unknown", "integer:5", "nil:nil"},
        {"nocolon", "plain", "nil:nil"},
    };
    for (const auto& c : cases) SetUser(c.name, c.text);
    EXPECT_TRUE(KX2::WriteRegistryInt(kTableKey + "\\dword", kxreg::HKEY_CURRENT_USER, 5));
    SetUser("long", "string:" + std::string(293, 'x'));  // 300 bytes with the NUL
    SetUser("fits", "string:" + std::string(253, 'y'));  // 261 bytes with the NUL

    KX2::LuaVar read = Table("");
    KX2::ReadFromRegistry(read, kTableKey);
    for (const auto& c : cases) EXPECT_EQ(Field(read, c.name), c.readBack) << c.text;
    // An integer value in the key is ignored by table reading.
    EXPECT_EQ(Field(read, "dword"), "nil:nil");
    // A 300-byte string is skipped while a 261-byte one is read, so the size limit lies between
    // the two.
    EXPECT_EQ(Field(read, "long"), "nil:nil");
    EXPECT_EQ(Field(read, "fits"), "string:" + std::string(253, 'y'));
}

TEST_F(RegistryTableTest, UserValuesOverrideMachineValues) {
    // The machine hive gets a user-overridden volume and a machine-only string.
    WriteMachineHive("[" + kTableKey + "]\n"
                     "soundvolume=sz:number:0.25\n"
                     "machineonly=sz:string:from the machine\n");
    SetUser("soundvolume", "number:0.75");
    KX2::LuaVar read = Table("untouched = 'default'");
    KX2::ReadFromRegistry(read, kTableKey);
    // The user value beats the machine value, machine-only keys are still read, and fields in
    // neither hive keep their defaults.
    EXPECT_EQ(Field(read, "soundvolume"), "number:0.75");
    EXPECT_EQ(Field(read, "machineonly"), "string:from the machine");
    EXPECT_EQ(Field(read, "untouched"), "string:default");

    // A missing key changes nothing.
    KX2::LuaVar none = Table("a = 1");
    KX2::ReadFromRegistry(none, "Software\\Nobody");
    EXPECT_EQ(Field(none, "a"), "number:1");
}

// What the store has to tell reaches the log: here a settings file that is
// a folder, whose failing writes are logged once.
TEST_F(RegistryTableTest, StoreNoticesReachTheLog) {
    // Routes store notices to the log. A folder created at the hive file's path then makes every
    // write fail.
    KX2::LogRegistryNotices();
    const std::string file = kxreg::GetHiveFile(kxreg::HKEY_CURRENT_USER);
    std::filesystem::create_directories(file);
    KX2Test::ScreenLog log(false);
    KX2::WriteToRegistry(kTableKey, Table("volume = 1"));
    EXPECT_FALSE(KX2::WriteRegistryInt(kTableKey + "\\x", kxreg::HKEY_CURRENT_USER, 1));
    const auto& texts = KX2Test::ScreenLog::Texts();
    // rfind at position 0 is a prefix test. Two writes fail, yet the notice appears exactly once.
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(),
                            [&file](const std::string& text) {
                                return text.rfind("Registry: cannot write " + file + ": cannot read it", 0) == 0;
                            }),
              1);
    // Removes the empty folder so the hive path is free again.
    std::filesystem::remove(file);
}
