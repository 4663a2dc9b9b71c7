/*
 * Tests how the screen saver layer parses its command line, and that modes needing no window end
 * at once. A table of argument lists gives the expected mode, X11 window id and a fragment of the
 * error message. A second table runs the whole saver through RunSaver and captures stdout and
 * stderr. It checks the exit status, how many dialog classes were registered, and that the saver
 * received no messages.
 */
#include <gtest/gtest.h>

#include "TestSaver.h"

namespace {

using ScrnSaveLayer::Mode;
using ScrnSaveTest::RunSaver;
using ScrnSaveTest::Saver;

struct ArgumentCase {
    std::vector<std::string> arguments;
    Mode mode;
    unsigned long window;
    const char* error;  // part of the message for Mode::Invalid
};

TEST(ScrnSaveArguments, ModeTable) {
    // Switches take '/' or '-' in either case, a window id may be decimal or 0x hex, given
    // separately or after a colon, and /c ignores a number after its colon. Zero, a negative id,
    // junk, and values over 32 bits are rejected.
    const ArgumentCase cases[] = {
        {{}, Mode::Configure, 0, ""},
        {{"/s"}, Mode::FullScreen, 0, ""},
        {{"-s"}, Mode::FullScreen, 0, ""},
        {{"/S"}, Mode::FullScreen, 0, ""},
        {{"/c"}, Mode::Configure, 0, ""},
        {{"/c:4242"}, Mode::Configure, 0, ""},
        {{"/a"}, Mode::ChangePassword, 0, ""},
        {{"-h"}, Mode::Help, 0, ""},
        {{"--help"}, Mode::Help, 0, ""},
        {{"/p", "4242"}, Mode::Preview, 4242, ""},
        {{"/P", "0x2a00007"}, Mode::Preview, 0x2a00007, ""},
        {{"/p:0X1F"}, Mode::Preview, 0x1f, ""},
        {{"/p:123"}, Mode::Preview, 123, ""},
        {{"-window-id", "0x400001"}, Mode::Preview, 0x400001, ""},
        {{"--window-id", "77"}, Mode::Preview, 77, ""},
        {{"/p"}, Mode::Invalid, 0, "\"/p\" needs an X11 window id"},
        {{"/p", "abc"}, Mode::Invalid, 0, "not \"abc\""},
        {{"/p", "12ab"}, Mode::Invalid, 0, "not \"12ab\""},
        {{"/p", "-5"}, Mode::Invalid, 0, "not \"-5\""},
        {{"/p", "0"}, Mode::Invalid, 0, "not \"0\""},
        {{"/p", "0x"}, Mode::Invalid, 0, "not \"0x\""},
        {{"/p", "0x1g"}, Mode::Invalid, 0, "not \"0x1g\""},
        {{"/p", "4294967296"}, Mode::Invalid, 0, "not \"4294967296\""},
        {{"/p", "0x100000000"}, Mode::Invalid, 0, "not \"0x100000000\""},
        {{"/p:"}, Mode::Invalid, 0, "not \"\""},
        {{"/p", "12", "13"}, Mode::Invalid, 0, "unexpected argument \"13\""},
        {{"/pfoo"}, Mode::Invalid, 0, "unknown mode \"/pfoo\""},
        {{"/sx"}, Mode::Invalid, 0, "unknown mode \"/sx\""},
        {{"/s", "extra"}, Mode::Invalid, 0, "unexpected argument \"extra\""},
        {{"/x"}, Mode::Invalid, 0, "unknown mode \"/x\""},
        {{"s"}, Mode::Invalid, 0, "unknown mode \"s\""},
        {{""}, Mode::Invalid, 0, "unknown mode \"\""},
    };
    for (const ArgumentCase& c : cases) {
        std::string line;
        // Each argument is bracketed in the trace, so an empty argument shows as [].
        for (const std::string& argument : c.arguments) line += "[" + argument + "]";
        SCOPED_TRACE(line);
        const ScrnSaveLayer::Arguments parsed = ScrnSaveLayer::ParseArguments(c.arguments);
        EXPECT_EQ(c.mode, parsed.mode);
        EXPECT_EQ(c.window, parsed.window);
        // find("") always succeeds, so valid cases are checked only on mode and window.
        EXPECT_NE(std::string::npos, parsed.error.find(c.error)) << parsed.error;
    }
}

// The modes that end at once: no window, no call of the saver's procedure.
TEST(ScrnSaveArguments, ModesWithoutAWindowEndAtOnce) {
    struct Case {
        std::vector<std::string> arguments;
        int status;
        int dialogClasses;
    };
    // Configure, with or without /c, registers one dialog class; bad arguments end with status 2.
    const Case cases[] = {
        {{}, 0, 1}, {{"/c"}, 0, 1}, {{"/a"}, 0, 0}, {{"--help"}, 0, 0}, {{"/p", "junk"}, 2, 0}, {{"/q"}, 2, 0},
    };
    // Log output is discarded during these runs; the sink is reset at the end.
    ScrnSaveLayer::SetLogSink([](ScrnSaveLayer::LogLevel, const std::string&) {});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments[0]);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.status, RunSaver(c.arguments));
        const std::string out = testing::internal::GetCapturedStdout();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(c.dialogClasses, Saver().dialogClassesRegistered);
        EXPECT_EQ(0, Saver().configureDialogCalls);
        EXPECT_TRUE(Saver().messages.empty());
        if (c.status == 2) {
            EXPECT_NE(std::string::npos, err.find("Usage: saver")) << err;
        }
        if (c.arguments == std::vector<std::string>{"--help"}) {
            EXPECT_NE(std::string::npos, out.find("/p $XSCREENSAVER_WINDOW")) << out;
        }
    }
    ScrnSaveLayer::SetLogSink(nullptr);
}

}  // namespace
