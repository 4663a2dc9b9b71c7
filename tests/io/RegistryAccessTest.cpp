#include <gtest/gtest.h>

#include "engine/io/Registry.h"
#include "tests/support/ReportCapture.h"
#include "tests/support/TempHome.h"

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
    EXPECT_EQ(reports.CountOf("valueType == ( 4 )"), 1u);
    EXPECT_TRUE(KX2::WriteRegistryString(key + "\\long", kxreg::HKEY_CURRENT_USER, "longer"));
    EXPECT_EQ(KX2::ReadRegistryInt(key + "\\long", kxreg::HKEY_CURRENT_USER), 0u);
}
