/*
 * Checks the platform layer's pure helpers and fixed answers: the key-code table in both
 * directions, input queries with no window events, the date-time string, conversions between
 * UTF-8, UTF-16 and ANSI text, the assert dialog's command mapping and texts, dialog suppression,
 * the debug-output hook, the wallpaper log line, and SystemInfo's description of the OS from
 * uname-style fields. Misuse is seen through ExpectReports, and log output through a file under a
 * temporary home.
 */
#include "engine/core/Platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "engine/core/Assert.h"
#include "engine/core/Log.h"
#include "engine/core/SystemInfo.h"
#include "platform/system/System.h"
#include "tests/support/ReportCapture.h"
#include "tests/support/TempHome.h"

namespace P = KX2::Platform;

TEST(Platform, KeyTableRoundTrips) {
    // Code 26 is skipped because it maps to the same virtual key as code 27, so a reverse lookup
    // of that key yields 27.
    for (int32_t code = 1; code < P::KEY_CODE_COUNT; ++code) {
        if (code == 26) continue;
        EXPECT_EQ(P::VirtualKeyToKeyCode(P::KeyCodeToVirtualKey(code)), code) << code;
    }
    // Pairs of virtual key and expected key code; a code of 0 marks a key with no mapping.
    const struct {
        int32_t virtualKey, code;
    } cases[] = {{0x5B, 27}, {0x5C, 28}, {'A', 0}, {'0', 0}, {0x08, 1}, {0x21, 25},
                 {0x22, 24}, {0x60, 33}, {0x69, 42}, {0xBB, 49}, {0x70, 53}, {0x87, 76},
                 {0x88, 0},  {0, 0}};
    for (const auto& c : cases) EXPECT_EQ(P::VirtualKeyToKeyCode(c.virtualKey), c.code) << c.virtualKey;
    EXPECT_EQ(P::KeyCodeToVirtualKey(26), 0x5B);
    // Codes 77 and -1 both give 0.
    EXPECT_EQ(P::KeyCodeToVirtualKey(77), 0);
    EXPECT_EQ(P::KeyCodeToVirtualKey(-1), 0);
}

TEST(Platform, NoKeyIsDownWithoutInput) {
    // The window layer fills the key state from its events; its tests cover that.
    for (int32_t code = 0; code < P::KEY_CODE_COUNT; ++code) EXPECT_FALSE(P::IsKeyDown(code)) << code;
    int32_t x = -1, y = -1;
    P::GetCursorPosition(x, y);
    // Only a non-negative position is required.
    EXPECT_TRUE(x >= 0 && y >= 0);
}

TEST(Platform, FixedAnswers) {
    EXPECT_EQ(P::GetPlatformName(), "WIN");
    EXPECT_FALSE(P::IsWindows7());
    const std::string now = P::GetDateTimeString();
    int y, mo, d, h, mi, s;
    // 19 characters in the shape "YYYY-MM-DD HH-MM-SS", with dashes between the time fields as
    // well.
    ASSERT_EQ(now.size(), 19u) << now;
    EXPECT_EQ(std::sscanf(now.c_str(), "%4d-%2d-%2d %2d-%2d-%2d", &y, &mo, &d, &h, &mi, &s), 6);
    EXPECT_EQ(now[4], '-');
    EXPECT_EQ(now[10], ' ');
    EXPECT_EQ(now[13], '-');
}

TEST(Platform, TextConversions) {
    const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80";  // a, e acute, euro, emoji
    const std::u16string wide = P::UTF8ToWide(text);
    // The four-byte character becomes two UTF-16 units.
    EXPECT_EQ(wide, (std::u16string{u'a', 0xE9, 0x20AC, 0xD83D, 0xDE00}));
    EXPECT_EQ(P::WideToUTF8(wide).GetString(), text);
    // Conversion stops at the first zero byte even when the string's length goes past it.
    EXPECT_EQ(P::UTF8ToWide(std::string("ab\0cd", 5)), u"ab") << "ends at the first zero";
    // An unpaired surrogate is replaced by one three-byte sequence, and the unit after it is still
    // converted.
    EXPECT_EQ(P::WideToUTF8(std::u16string{0xD800, u'x'}).GetString(), "\xEF\xBF\xBDx");
    EXPECT_EQ(P::AnsiToUTF8("\x80\xE9\x41").GetString(), "\xE2\x82\xAC\xC3\xA9\x41");
}

// Cancel and debug share one result, while copy and unknown commands give 0.
TEST(Platform, AssertDialogMapsItsCommands) {
    const struct {
        int32_t command, result;
    } cases[] = {{P::IDC_ASSERT_CANCEL, 200}, {P::IDC_ASSERT_DEBUG, 200},
                 {P::IDC_ASSERT_IGNORE, 201}, {P::IDC_ASSERT_IGNORE_FOREVER, 202},
                 {P::IDC_ASSERT_EXIT, 203},   {P::IDC_ASSERT_COPY, 0},
                 {1, 0}};
    for (const auto& c : cases) EXPECT_EQ(P::AssertDialogResultFor(c.command), c.result) << c.command;
}

TEST(Platform, AssertDialogTexts) {
    const KX2::AssertDialogData data{"msg", "a > b", "f.cpp", 12, "Fn", "None specified", nullptr};
    EXPECT_EQ(P::AssertClipboardText(data),
              "Text: msg\nExpression: a > b\nFile: f.cpp\nLine: 12\nFunction: Fn\nLog: None specified");
    EXPECT_NE(P::AssertDialogText(data).find("a > b in function Fn"), std::string::npos);
}

TEST(Platform, NoDialogWhereNoneMayBeShown) {
    // With no dialog possible, the assert dialog answers IGNORE and the message box answers OK.
    // Screen-saver mode also blocks dialogs while the environment variable is unset, and the
    // variable is set again afterwards.
    ASSERT_FALSE(P::CanShowDialogs()) << "tests run non-interactive";
    EXPECT_EQ(P::DisplayAssertDialog("x", "f", nullptr, "", 1, "fn"), KX2::ASSERT_RESULT_IGNORE);
    EXPECT_EQ(P::KXMessageBox("text", "caption", nullptr), P::MB_RESULT_OK);
    ::unsetenv("KX2_NONINTERACTIVE");
    P::SetScreenSaverMode(true);
    EXPECT_FALSE(P::CanShowDialogs());
    P::SetScreenSaverMode(false);
    ::setenv("KX2_NONINTERACTIVE", "1", 1);
}

namespace {
std::string g_Hooked;
void Hook(const std::string& text) { g_Hooked += text; }
}  // namespace

TEST(Platform, DebugOutputReachesTheHook) {
    // The hook receives only the text, without the prefix. After it is cleared, output no longer
    // reaches it, giving "text" followed by "5-x".
    P::SetDebugTextHook(Hook);
    P::OutputDebugString("prefix", "text");
    P::OutputDebugStringFormat("%d-%s", 5, "x");
    P::SetDebugTextHook(nullptr);
    P::OutputDebugString("", "unhooked");
    EXPECT_EQ(g_Hooked, "text5-x");
    KX2Test::ExpectReports reports;
    // A null format string is reported.
    P::OutputDebugStringFormat(nullptr);
    EXPECT_EQ(reports.CountOf("formatString != 0"), 1u);
}

TEST(Platform, WallpaperIsNotSupported) {
    KX2Test::TempHome home;
    KX2::Log::SetGlobal(std::make_unique<KX2::Log>(KX2::LOG_INFO | KX2::LOG_OUTPUT_FILE, "log",
                                                   "Software\\Test", "Paper"));
    // Returns false and logs the requested path.
    EXPECT_FALSE(P::SetWallpaper("/tmp/x.bmp"));
    const std::string text = KX2Test::TempHome::ReadFile(KX2::Log::GetGlobal()->GetFileName());
    EXPECT_NE(text.find("SetWallpaper is not supported here: /tmp/x.bmp"), std::string::npos);
    KX2::Log::DestroyGlobal();
}

TEST(SystemInfo, DescribesTheOperatingSystem) {
    const struct {
        const char *sysname, *release, *version;
        int32_t type;
        const char* name;
        int32_t build;
    } cases[] = {
        {"Linux", "6.1.0-18-amd64", "#1 SMP PREEMPT_DYNAMIC Debian", KX2::SystemInfo::OS_LINUX,
         "Linux 6.1.0-18-amd64", 1},
        {"FreeBSD", "14.0", "FreeBSD 14.0 #12: x", KX2::SystemInfo::OS_FREEBSD, "FreeBSD 14.0", 12},
        {"Haiku", "1", "", KX2::SystemInfo::OS_OTHER, "Haiku 1", 0},
        {"", "", "", KX2::SystemInfo::OS_OTHER, "Unknown", 0},
    };
    // The build number comes from the number after "#" in the version ("#1" gives 1, "#12:" gives
    // 12); it is 0 when there is none. An empty sysname gives "Unknown".
    for (const auto& c : cases) {
        int32_t type = -1, build = -1;
        std::string name;
        KX2::SystemInfo::DescribeOS(c.sysname, c.release, c.version, type, name, build);
        EXPECT_EQ(type, c.type) << c.sysname;
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(build, c.build);
    }
    EXPECT_EQ(KX2::SystemInfo::ProcessorTypeOf("x86_64"), 8664);
    EXPECT_EQ(KX2::SystemInfo::ProcessorTypeOf("i686"), 586);
    EXPECT_EQ(KX2::SystemInfo::ProcessorTypeOf("aarch64"), 0);

    // A default-constructed SystemInfo holds these fixed values and at least one processor.
    const KX2::SystemInfo info;
    EXPECT_EQ(info.m_DirectXVersion, 0x900);
    EXPECT_GE(info.m_NumberOfProcessors, 1);
    EXPECT_TRUE(info.m_Text1.empty() && info.m_Text2.empty());
    EXPECT_EQ(info.m_ProcessorCaps, 0u);
    EXPECT_EQ(info.m_Reserved, 0);
}
