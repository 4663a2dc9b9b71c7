/*
 * Tests the global Log against a temporary home, with an application instance named "Log Test"
 * that supplies the paths and the registry key. SetUp installs the instance, Install builds a log
 * with the given flags and makes it global, and TearDown destroys the log before clearing the
 * instance. Tests read the real file back and check the system header line and the three-line
 * layout of each entry: location, tab-indented text, blank. They also check level filtering, the
 * restart at the entry limit, pruning of older log files, a full disk, concurrent threads and the
 * crash flag in the registry.
 */
#include "engine/core/Log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "engine/core/Assert.h"
#include "engine/core/Platform.h"
#include "engine/core/StringHelpers.h"
#include "engine/framework/Application.h"
#include "engine/io/FileSystem.h"
#include "engine/io/Registry.h"
#include "tests/support/ReportCapture.h"
#include "tests/support/SmallDisk.h"
#include "tests/support/TempHome.h"

namespace {

class NamedApp : public KX2::Application {
public:
    // Application needs a property file path; m_GameID is then set to the name that appears in the
    // log paths and the header.
    explicit NamedApp(const std::string& id) : Application("properties/application.xml") {
        m_GameID = id;
    }
};

// A temporary home with an application "Log Test" and a global log.
class LogTest : public testing::Test {
protected:
    void SetUp() override {
        KX2::Application::SetInstance(boost::shared_ptr<KX2::Application>(new NamedApp("Log Test")));
    }
    void TearDown() override {
        // Destroys the log while the application instance still exists, then clears the instance.
        KX2::Log::DestroyGlobal();
        KX2::Application::SetInstance({});
    }

    KX2::Log& Install(uint32_t flags) {
        KX2::Log::SetGlobal(std::make_unique<KX2::Log>(
            flags, "log", KX2::Application::Instance()->GetBetaRegistryKey(), "Log Test"));
        return *KX2::Log::GetGlobal();
    }
    std::string LogText() {
        // Reads the current global log's file as it is on disk.
        return KX2Test::TempHome::ReadFile(KX2::Log::GetGlobal()->GetFileName());
    }
    static std::vector<std::string> Lines(const std::string& text) {
        std::vector<std::string> lines;
        std::stringstream s(text);
        // Splits on newlines; a trailing newline does not add an empty last element.
        for (std::string line; std::getline(s, line);) lines.push_back(line);
        return lines;
    }

    KX2Test::TempHome m_Home;
};

}  // namespace

TEST_F(LogTest, WritesARealFileWithHeaderLocatedEntriesAndRegistryValues) {
    KX2::Log& log = Install(KX2::LOG_INFO | KX2::LOG_OUTPUT_FILE);
    // Registration stores the file name in the registry, checked at the end under cmrfilename.
    log.RegisterLogFileName();
    const std::string key = KX2::Application::Instance()->GetBetaRegistryKey();
    EXPECT_EQ(key, "Software\\Dravo\\Games\\beta\\-1\\xqw");

    KX2_LOG(KX2::LOG_WARNING, "first %d", 1);
    // The line of the KX2_LOG call, for the location check.
    const int line = __LINE__ - 1;
    {
        KX2Test::ExpectReports reports;
        // An error report sets the crash state that HasCrashed reads.
        KX2_ERROR("");
    }
    const std::string file = log.GetFileName();
    EXPECT_EQ(file.find(m_Home.Path() + "/.local/share/Vantorel/Games/Beta/Log Test/_temp/log/"), 0u)
        << file;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, sec = 0;
    char tail[8] = {};
    const std::string name = file.substr(file.rfind('/') + 1);
    // The file name is the creation time as YYYY-MM-DD HH-MM-SS followed by .log: 19 characters
    // plus 4 gives 23.
    EXPECT_EQ(std::sscanf(name.c_str(), "%4d-%2d-%2d %2d-%2d-%2d%7s", &y, &mo, &d, &h, &mi, &sec, tail), 7);
    EXPECT_EQ(name.size(), 23u) << name;
    EXPECT_STREQ(tail, ".log");

    const std::vector<std::string> lines = Lines(LogText());
    // Seven lines: the header, then three each for the warning and the error.
    ASSERT_EQ(lines.size(), 7u) << LogText();
    for (const char* field : {"GameName[Log Test]CompName[", "]CPUSpeed[", "]CPUType[",
                              "]NumberOfCPUs[", "]CPUCaps[0]OSName[Linux ", "]WinBuild[",
                              "]SysMem[", "]DirectX[#0900]Screen[", "]"})
        EXPECT_NE(lines[0].find(field), std::string::npos) << field << " in " << lines[0];
    // Header fields, parsed to check that they hold plausible numbers.
    int cpus = 0, mem = 0, w = 0, hgt = 0, depth = 0;
    std::sscanf(lines[0].c_str() + lines[0].find("NumberOfCPUs["), "NumberOfCPUs[%d]", &cpus);
    std::sscanf(lines[0].c_str() + lines[0].find("SysMem["), "SysMem[%d]", &mem);
    EXPECT_EQ(std::sscanf(lines[0].c_str() + lines[0].find("Screen["), "Screen[%dx%dx%d]", &w,
                          &hgt, &depth), 3);
    EXPECT_GE(cpus, 1);
    EXPECT_GT(mem, 0);
    EXPECT_NE(lines[1].find("LogTest.cpp(" + std::to_string(line) + ") : ["), std::string::npos)
        << lines[1];
    EXPECT_NE(lines[1].find("TestBody"), std::string::npos);
    EXPECT_EQ(lines[2], "\tfirst 1");
    EXPECT_EQ(lines[3], "");
    EXPECT_EQ(lines[5], "\tAn error occurred.");
    EXPECT_TRUE(log.HasCrashed());

    // Still 0 while the log lives. Destroying a log that has crashed writes 1 and logs a note
    // saying so.
    EXPECT_EQ(KX2::ReadRegistryInt(key + "\\crashed", kxreg::HKEY_CURRENT_USER), 0u);
    KX2::Log::DestroyGlobal();
    EXPECT_EQ(KX2::ReadRegistryInt(key + "\\crashed", kxreg::HKEY_CURRENT_USER), 1u);
    const std::string text = KX2Test::TempHome::ReadFile(file);
    EXPECT_NE(text.find("Setting the crash log file location in the registry. (ASSERT_ERROR)"),
              std::string::npos);

    kxreg::HKEY hk = nullptr;
    ASSERT_EQ(kxreg::RegOpenKeyEx(kxreg::HKEY_CURRENT_USER, key, kxreg::KEY_READ, &hk),
              kxreg::ERROR_SUCCESS);
    char value[1024] = {};
    kxreg::DWORD size = sizeof value, type = 0;
    ASSERT_EQ(kxreg::RegQueryValueEx(hk, "cmrfilename", &type, value, &size), kxreg::ERROR_SUCCESS);
    kxreg::RegCloseKey(hk);
    EXPECT_EQ(std::string(value), file);
}

TEST_F(LogTest, LevelsFlagsAndVerbatimText) {
    KX2::Log& log = Install(KX2::LOG_ERROR | KX2::LOG_OUTPUT_FILE);
    KX2_LOG(KX2::LOG_INFO, "%s", "dropped info");
    KX2_LOG(KX2::LOG_WARNING, "%s", "dropped warning");
    // Filtered entries still release the lock: another thread can log now.
    std::thread other([] { KX2_LOG(KX2::LOG_ERROR, "%s", "from another thread"); });
    other.join();
    log.SetLocation("", "", 0);
    // Print is written even though the log only takes errors.
    log.Print("printed %s", "always");
    // An entry without a location also has no tab. NO_NEWLINE drops the blank line, so the next
    // entry follows right after.
    KX2_LOG(KX2::LOG_ERROR | KX2::LOG_NO_LOCATION | KX2::LOG_NO_NEWLINE, "%s", "bare");
    // KX2_LOG_STRING writes the text as it is, so its format specifiers stay literal.
    KX2_LOG_STRING(KX2::LOG_CRITICAL | KX2::LOG_NO_LOCATION, "100%s %n %d");
    // An entry ends at a zero character and is cut to leave room for its newline.
    KX2_LOG(KX2::LOG_ERROR | KX2::LOG_NO_LOCATION, "cut%chere", 0);
    // A 70000-character entry keeps 65534 of its characters, as the checks below show.
    KX2_LOG(KX2::LOG_ERROR | KX2::LOG_NO_LOCATION, "%s", std::string(70000, 'x').c_str());

    const std::string text = LogText();
    EXPECT_EQ(text.find("dropped"), std::string::npos);
    EXPECT_NE(text.find("\tfrom another thread\n\n"), std::string::npos);
    EXPECT_NE(text.find("\tprinted always\n\n"), std::string::npos);
    EXPECT_NE(text.find("\nbare\n100%s %n %d\n\ncut\n\n" + std::string(65534, 'x') + "\n\n"),
              std::string::npos);
    EXPECT_EQ(text.find(std::string(65535, 'x')), std::string::npos);
}

TEST_F(LogTest, ScreenOnlyMakesNoFileButRegistrationMakesTheFolder) {
    KX2::Log& log = Install(KX2::LOG_INFO | KX2::LOG_OUTPUT_SCREEN);
    KX2_LOG(KX2::LOG_INFO, "%s", "to the screen");
    EXPECT_TRUE(log.GetFileName().empty());
    log.RegisterLogFileName();
    const std::string file = log.GetFileName();
    EXPECT_FALSE(KX2::FileExists(file));
    EXPECT_FALSE(KX2::GetDirectoryOnly(file).empty());
    EXPECT_TRUE(std::filesystem::is_directory(KX2::GetDirectoryOnly(file)));
}

// At its entry limit the file starts over after its head: the system line
// and the first entries (the start-up) stay, with a note of the cut.
TEST_F(LogTest, FileRestartsAfterTheEntryLimitKeepingItsFirstEntries) {
    Install(KX2::LOG_INFO | KX2::LOG_OUTPUT_FILE);
    // Entries 1 to kMaxEntries + 1 are all still in the file; the restart comes with the next
    // entry.
    for (int i = 1; i <= KX2::Log::kMaxEntries + 1; ++i) KX2_LOG(KX2::LOG_INFO, "entry %d", i);
    std::string text = LogText();
    EXPECT_EQ(text.rfind("GameName[", 0), 0u);
    EXPECT_NE(text.find("\tentry 10001\n"), std::string::npos);

    KX2_LOG(KX2::LOG_INFO, "%s", "entry after restart");
    text = LogText();
    const std::vector<std::string> lines = Lines(text);
    // The lines kept at the head are the header plus three per kept entry. They are followed by
    // the note and a blank line, then the new entry's three lines. The note's count is 10001 minus
    // the kept entries, which is 9801 here.
    const std::size_t head = 1 + 3 * KX2::Log::kKeptEntries;
    ASSERT_EQ(lines.size(), head + 2 + 3) << text.substr(0, 400);
    EXPECT_EQ(lines[0].rfind("GameName[Log Test]", 0), 0u);
    EXPECT_EQ(lines[2], "\tentry 1");
    EXPECT_EQ(lines[head - 2], "\tentry " + std::to_string(KX2::Log::kKeptEntries));
    EXPECT_EQ(lines[head], "[9801 entries were dropped here: the log keeps its first entries and then starts over "
                           "after 10000]");
    EXPECT_EQ(lines[head + 3], "\tentry after restart");

    // Entries up to the limit again, and the next start-over cuts at the same place.
    for (int i = 0; i < KX2::Log::kMaxEntries - KX2::Log::kKeptEntries; ++i) KX2_LOG(KX2::LOG_INFO, "%s", "more");
    KX2_LOG(KX2::LOG_INFO, "%s", "second restart");
    // Each restart cuts back to the same head, so the line count is the same as after the first
    // restart.
    EXPECT_EQ(Lines(LogText()).size(), head + 2 + 3);
}

// A run keeps the newest log files of earlier runs, nine beside its own, by
// their last write; files the log did not name stay.
TEST_F(LogTest, KeepsTheNewestTenLogFiles) {
    namespace fs = std::filesystem;
    const fs::path folder = KX2::GetTempDirectory() + "/log";
    fs::create_directories(folder);
    const auto now = fs::file_time_type::clock::now();
    std::vector<std::string> old;
    for (int i = 0; i < 14; ++i) {
        // Names and times disagree: the oldest name was written last.
        old.push_back(KX2::FormatString("2001-01-%02d 00-00-00.log", i + 1));
        std::ofstream((folder / old.back()).string()) << "old " << i;
        // old[0] gets the newest time and old[1] the oldest, 99 hours back. By time, the nine kept
        // are old[0] and old[6] to old[13], so old[1] to old[5] must be deleted.
        fs::last_write_time(folder / old.back(), now - std::chrono::hours(i == 0 ? 0 : 100 - i));
    }
    // Names that do not match the log file pattern exactly; pruning must leave them.
    for (const char* other : {"notes.txt", "2001-01-01 00-00-00.log.bak", "2001-1-1 00-00-00.log"})
        std::ofstream((folder / other).string()) << "not a log";

    KX2::Log& log = Install(KX2::LOG_INFO | KX2::LOG_OUTPUT_FILE);
    // After AnnounceFileName the folder has been pruned and the announcement is in the run's own
    // file.
    log.AnnounceFileName();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(folder)) left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = {"2001-01-01 00-00-00.log", "2001-01-01 00-00-00.log.bak",
                                         "2001-1-1 00-00-00.log", "notes.txt",
                                         fs::path(log.GetFileName()).filename().string()};
    for (int i = 6; i < 14; ++i) expected.push_back(old[i]);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected);
    EXPECT_NE(LogText().find("Writing the log to "), std::string::npos) << "the run's own file is written";
}

// On a full disk the log says once on standard error why its file stays
// empty, and again only after it could write in between.
TEST_F(LogTest, AFileThatCannotBeWrittenIsToldOnceWithTheReason) {
    const std::string folder = KX2::GetTempDirectory() + "/log";
    ASSERT_TRUE(std::filesystem::create_directories(folder));
    KX2Test::SmallDisk disk(folder);
    // Static, so the capture-free lambda can reach it and still convert to a plain function hook.
    static std::vector<std::string> s_Told;
    s_Told.clear();
    KX2::Platform::SetDebugTextHook([](const std::string& text) { s_Told.push_back(text); });
    KX2::Log& log = Install(KX2::LOG_INFO | KX2::LOG_OUTPUT_FILE);
    // The disk is filled before the first write, so no entry lands.
    disk.Fill();
    log.AnnounceFileName();
    for (int i = 0; i < 3; ++i) KX2_LOG(KX2::LOG_INFO, "lost %d", i);
    const std::string told = "Cannot write the log file " + log.GetFileName() + ": " + disk.Reason() +
                             "; its entries are lost until it can be written again\n";
    // The failure is told once despite three lost entries, and the announcement still reaches the
    // debug output.
    EXPECT_EQ(s_Told, (std::vector<std::string>{told, "Writing the log to " + log.GetFileName() + "\n"}));
    EXPECT_EQ(LogText(), "");

    disk.Free();
    // A successful write in between re-arms the message, so the next failure tells it again: three
    // messages in all.
    KX2_LOG(KX2::LOG_INFO, "%s", "written again");
    disk.Fill();
    // More than the room left in the file's last block: some of it may land.
    KX2_LOG(KX2::LOG_INFO, "lost again %s", std::string(10000, 'x').c_str());
    disk.Free();
    KX2::Platform::SetDebugTextHook(nullptr);
    EXPECT_EQ(s_Told.size(), 3u);
    EXPECT_EQ(s_Told.back(), told);
    const std::string text = LogText();
    EXPECT_NE(text.find("\twritten again\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("lost 0"), std::string::npos) << text;
}

TEST_F(LogTest, ManyThreadsLogging) {
    Install(KX2::LOG_INFO | KX2::LOG_OUTPUT_FILE);
    constexpr int kThreads = 6, kEntries = 150;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kEntries; ++i) KX2_LOG(KX2::LOG_INFO, "thread %d entry %d", t, i);
        });
    for (auto& thread : threads) thread.join();
    const std::vector<std::string> lines = Lines(LogText());
    // Every entry is whole: the header line plus exactly three lines per entry, with no
    // interleaving between threads.
    ASSERT_EQ(lines.size(), 1u + 3u * kThreads * kEntries);
    int entries = 0;
    for (std::size_t i = 1; i < lines.size(); i += 3) {
        EXPECT_NE(lines[i].find("LogTest.cpp("), std::string::npos) << lines[i];
        int t = -1, n = -1;
        // Counts the entries whose text parses completely.
        entries += std::sscanf(lines[i + 1].c_str(), "\tthread %d entry %d", &t, &n) == 2;
        EXPECT_EQ(lines[i + 2], "");
    }
    EXPECT_EQ(entries, kThreads * kEntries);
}

// A thread that logs while the global log is replaced or destroyed must find
// the new log or none, never the one being deleted.
TEST_F(LogTest, ADyingLogIsNoLongerTheGlobal) {
    static const KX2::Log* s_GlobalInDestructor = nullptr;
    struct Dying : KX2::Log {
        Dying() : Log(KX2::LOG_INFO, "dying", "Software\\Test", "Log Test") {}
        // Records which log is global while a Dying is being destroyed.
        ~Dying() override { s_GlobalInDestructor = KX2::Log::GetGlobal(); }
    };
    KX2::Log::SetGlobal(std::make_unique<Dying>());
    KX2::Log::DestroyGlobal();
    // DestroyGlobal has already cleared the global when the destructor runs.
    EXPECT_EQ(s_GlobalInDestructor, nullptr);
    KX2::Log::SetGlobal(std::make_unique<Dying>());
    // Replacing the global destroys the old Dying after the new log is in place, so its destructor
    // sees the new one.
    KX2::Log& next = Install(KX2::LOG_INFO);
    EXPECT_EQ(s_GlobalInDestructor, &next);
}

// "Exit" ends the process at once: without an application whose destruction
// would close it, the log records the crash first, as its destructor would.
TEST_F(LogTest, AnExitAnswerRecordsTheCrashBeforeTheProcessEnds) {
    // The fast style forks and runs the statement in the child, which keeps this process's state.
    testing::FLAGS_gtest_death_test_style = "fast";
    const std::string key = KX2::Application::Instance()->GetBetaRegistryKey();
    // Inside the child the application is cleared, leaving the log to record the crash; the child
    // must exit with code 1 before reaching the fprintf.
    EXPECT_EXIT(
        {
            KX2::Application::SetInstance({});
            KX2::Log::SetGlobal(
                std::make_unique<KX2::Log>(KX2::LOG_INFO | KX2::LOG_OUTPUT_FILE, "log", key, "Log Test"));
            KX2::SetAssertionResponder([](const KX2::AssertionReport&) { return int32_t{KX2::ASSERT_RESULT_EXIT}; });
            KX2_ERROR("fatal here");
            std::fprintf(stderr, "went on after Exit\n");
        },
        testing::ExitedWithCode(1), "");
    // The parent sees the flag that the child wrote before it exited.
    EXPECT_EQ(KX2::ReadRegistryInt(key + "\\crashed", kxreg::HKEY_CURRENT_USER), 1u);
}

TEST_F(LogTest, ReportsAreLoggedAtTheCriticalLevel) {
    // With only the CRITICAL level enabled, reports must still be logged.
    Install(KX2::LOG_CRITICAL | KX2::LOG_OUTPUT_FILE);
    KX2Test::ExpectReports reports;
    struct Case {
        const char* expression;
        const char* message;
        const char* entry;
    };
    // ERROR_DETECTED with no message writes a fixed text, and with a message writes only the
    // message, verbatim. Any other expression is written first, followed by the message when there
    // is one.
    const Case cases[] = {
        {"ERROR_DETECTED", "", "\tAn error occurred.\n"},
        {"x > 0", "", "\tx > 0\n"},
        {"ERROR_DETECTED", "just %s the message", "\tjust %s the message\n"},
        {"ERROR_DETECTED_NOT", "msg", "\tERROR_DETECTED_NOT\n\tmsg\n"},
    };
    for (const Case& c : cases)
        KX2::ReportAssertion(c.expression, c.message, "file.cpp", "Fn", 7, nullptr, nullptr);
    const std::string text = LogText();
    for (const Case& c : cases)
        EXPECT_NE(text.find(std::string("file.cpp(7) : [Fn]\n") + c.entry), std::string::npos)
            << c.entry << "\n" << text;
    EXPECT_EQ(reports.Count(), 4u);
}
