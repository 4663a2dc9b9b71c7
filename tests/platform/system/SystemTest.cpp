/*
 * Checks the kxsys system layer: where the user's folders are found, how files and folders are
 * made and replaced, what error text each call leaves, how stale temporaries and locks behave, and
 * how programs start. Each SystemTest starts from a fresh folder made under /tmp that stands in as
 * HOME, with XDG_DATA_HOME and XDG_CONFIG_HOME cleared so every lookup starts from the HOME
 * defaults. The tests change the process environment directly and put back DISPLAY and
 * XDG_RUNTIME_DIR themselves, since later tests in the same process see these variables.
 */
#include "platform/system/System.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/OrdinaryUser.h"

#include "tests/support/Wait.h"

namespace {

class SystemTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp overwrites the six X's in place, so after the call the array holds the name of
        // the folder it made; ASSERT_NE stops SetUp if no folder could be made.
        char pattern[] = "/tmp/kxsys-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_Home = pattern;
        ::setenv("HOME", m_Home.c_str(), 1);
        // With these cleared, GetDataHome and GetConfigHome fall back to the HOME-based defaults
        // that the first test expects.
        for (const char* v : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) ::unsetenv(v);
    }
    // The path is single-quoted for the shell; names from mkdtemp hold only letters and digits, so
    // the quoting holds.
    void TearDown() override { std::system(("rm -rf '" + m_Home + "'").c_str()); }
    std::string m_Home;
};

}  // namespace

TEST_F(SystemTest, XdgFoldersFollowTheEnvironment) {
    EXPECT_EQ(kxsys::GetDataHome(), m_Home + "/.local/share");
    EXPECT_EQ(kxsys::GetConfigHome(), m_Home + "/.config");
    EXPECT_EQ(kxsys::GetDesktopDirectory(), m_Home + "/Desktop");
    // The runtime folder is saved so that the user's value can be restored once this test has
    // changed and removed it.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntime = runtime ? runtime : "";
    ::setenv("XDG_RUNTIME_DIR", "relative/run", 1);
    // A relative XDG_RUNTIME_DIR is refused outright, and an empty string comes back rather than a
    // folder under HOME.
    EXPECT_EQ(kxsys::GetRuntimeDirectory(), "");
    ::setenv("XDG_RUNTIME_DIR", (m_Home + "/run").c_str(), 1);
    EXPECT_EQ(kxsys::GetRuntimeDirectory(), m_Home + "/run");
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(kxsys::GetRuntimeDirectory(), "");
    // The variable is restored only if it was set to begin with, which keeps an unset variable
    // unset.
    if (runtime) ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
    ::setenv("XDG_DATA_HOME", "/data/here", 1);
    ::setenv("XDG_CONFIG_HOME", (m_Home + "/cfg").c_str(), 1);
    ::mkdir((m_Home + "/cfg").c_str(), 0700);
    // user-dirs.dirs is read from the configured config folder: the comment line is skipped, and
    // $HOME in the value expands to the HOME set in SetUp.
    std::ofstream(m_Home + "/cfg/user-dirs.dirs")
        << "# comment\nXDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
    EXPECT_EQ(kxsys::GetDataHome(), "/data/here");
    EXPECT_EQ(kxsys::GetDesktopDirectory(), m_Home + "/Schreibtisch");
    ::setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
    // A relative XDG_DATA_HOME is ignored in the same way as a relative runtime folder, so
    // HOME/.local/share comes back.
    EXPECT_EQ(kxsys::GetDataHome(), m_Home + "/.local/share");
    ::unsetenv("HOME");
    ::unsetenv("XDG_DATA_HOME");
    // With HOME and XDG_DATA_HOME both unset, no folder is given at all.
    EXPECT_EQ(kxsys::GetDataHome(), "");
    EXPECT_EQ(kxsys::GetDesktopDirectory(), "");
}

// A relative HOME would put the user's files wherever the program runs: the
// account's home folder stands in, and the user is told why.
TEST_F(SystemTest, ARelativeHomeGivesWayToTheAccountsHome) {
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    const std::string accountHome = account->pw_dir;
    // An absolute HOME leaves nothing to report, so the description is empty.
    EXPECT_EQ(kxsys::DescribeHomeFolder(), "");
    ::setenv("HOME", "relative/home", 1);
    EXPECT_EQ(kxsys::GetDataHome(), accountHome + "/.local/share");
    EXPECT_EQ(kxsys::GetConfigHome(), accountHome + "/.config");
    EXPECT_EQ(kxsys::DescribeHomeFolder(), "HOME (\"relative/home\") is not an absolute path: the account's home "
                                           "folder " + accountHome + " is used in its place");
    ::setenv("XDG_DATA_HOME", (m_Home + "/data").c_str(), 1);
    // An absolute XDG_DATA_HOME still wins over the account's home that stands in for the relative
    // HOME.
    EXPECT_EQ(kxsys::GetDataHome(), m_Home + "/data");
}

TEST_F(SystemTest, FilesAndFoldersArePrivate) {
    const std::string folder = m_Home + "/made";
    EXPECT_TRUE(kxsys::MakeDirectory(folder));
    // MakeDirectory makes a single level only: an existing folder counts as success, but a folder
    // whose parent is missing fails.
    EXPECT_TRUE(kxsys::MakeDirectory(folder)) << "an existing folder is fine";
    EXPECT_FALSE(kxsys::MakeDirectory(m_Home + "/no/parent"));
    const std::string file = folder + "/f.txt";
    std::FILE* f = kxsys::OpenFile(file, "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("x", f);
    std::fclose(f);
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // The mode is masked with 0777 so that the file-type bits in st_mode do not enter the
    // comparison.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(kxsys::IsRegularFile(file));
    EXPECT_FALSE(kxsys::IsRegularFile(folder));
    EXPECT_TRUE(kxsys::IsDirectory(folder));
    EXPECT_EQ(kxsys::OpenFile(folder + "/absent", "rb"), nullptr);
    EXPECT_FALSE(kxsys::GetLastErrorText().empty());
    EXPECT_TRUE(kxsys::RemoveFile(file));
    // The second removal fails because the file is already gone.
    EXPECT_FALSE(kxsys::RemoveFile(file));
}

// Each call starts without the text of an earlier failure; a failure of its
// own names its own reason.
TEST_F(SystemTest, LastErrorTextBelongsToTheLastCall) {
    EXPECT_FALSE(kxsys::RemoveFile(m_Home + "/absent"));
    EXPECT_EQ(kxsys::GetLastErrorText(), "No such file or directory");
    EXPECT_TRUE(kxsys::MakeDirectory(m_Home + "/fine"));
    errno = 0;
    EXPECT_EQ(kxsys::GetLastErrorText(), "");
    EXPECT_TRUE(kxsys::ReplaceFile(m_Home + "/file", "new"));
    // A path under a regular file fails with the ENOTDIR text, even though the earlier call on the
    // same name succeeded.
    EXPECT_FALSE(kxsys::ReplaceFile(m_Home + "/file/inside", "x"));
    EXPECT_EQ(kxsys::GetLastErrorText(), "Not a directory");
    errno = 0;
    EXPECT_TRUE(kxsys::ReplaceFile(m_Home + "/file", "new"));
    EXPECT_EQ(kxsys::GetLastErrorText(), "");
    struct stat st {};
    ASSERT_EQ(::stat((m_Home + "/file").c_str(), &st), 0);
    // A file written again by ReplaceFile keeps the private 0600 mode.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// What killed writes left beside a file and its backup copies goes; a
// temporary that a writer holds locked, and every name without the mark of
// ours (a user's copies, and leftovers of the old naming, which cannot be
// told apart from them), stays.
TEST_F(SystemTest, StaleTemporariesOfAFileAndItsBackupsAreRemoved) {
    const std::string path = m_Home + "/scores.xml.!";
    std::ofstream(path) << "kept";
    // A stale name is the file's own name followed by ".kx2tmp." and exactly six letters or
    // digits, optionally with ".bak" or ".bak.N" before it. The cases show that N must be a single
    // digit from 1 to 9, because ".bak.10" and ".bak.0" both stay. Four or seven characters, or a
    // dash, also keep a name.
    const std::vector<std::string> stale = {".kx2tmp.AbC123", ".bak.kx2tmp.XYZ789", ".bak.3.kx2tmp.000000"};
    const std::vector<std::string> others = {
        "",         ".bak",           ".bak.1",         ".lock",          ".backup",
        ".before",  ".orig01",        ".bak.backup",    ".AbC123",        ".bak.x1Y2z3",
        ".kx2tmp.", ".kx2tmp.Ab12",   ".kx2tmp.AbC12-", ".kx2tmp.AbC1234", ".bak.10.kx2tmp.AbC123",
        ".bak.0.kx2tmp.AbC123", ".bakkx2tmp.AbC123", ".x.kx2tmp.AbC123"};
    for (const std::string& suffix : stale) std::ofstream(path + suffix) << "half";
    // Append mode matters for the empty suffix, which is the file itself: its "kept" content is
    // not truncated.
    for (const std::string& suffix : others) std::ofstream(path + suffix, std::ios::app) << "x";
    // A temporary of a different base name ("scores.xml" rather than "scores.xml.!") is left alone
    // even though its suffix matches.
    std::ofstream(m_Home + "/scores.xml.kx2tmp.AbC123") << "of another file";
    const std::string held = path + ".kx2tmp.Held01";
    std::ofstream(held) << "being written";
    const int writer = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    // An exclusive flock on a separate open file stands in for a writer that is still busy; this
    // name has the stale form but must survive.
    ASSERT_EQ(::flock(writer, LOCK_EX), 0);

    // The return value is the number of names removed, here the three stale ones.
    EXPECT_EQ(kxsys::RemoveStaleTemporaries(path), static_cast<int>(stale.size()));
    struct stat st {};
    for (const std::string& suffix : stale) EXPECT_NE(::stat((path + suffix).c_str(), &st), 0) << suffix;
    for (const std::string& suffix : others) EXPECT_EQ(::stat((path + suffix).c_str(), &st), 0) << suffix;
    EXPECT_EQ(::stat(held.c_str(), &st), 0);
    EXPECT_EQ(::stat((m_Home + "/scores.xml.kx2tmp.AbC123").c_str(), &st), 0);
    ::close(writer);
    // Once the descriptor holding the lock is closed, the same temporary counts as stale and is
    // the only one removed.
    EXPECT_EQ(kxsys::RemoveStaleTemporaries(path), 1) << "its writer is gone";
    // A path whose folder does not exist removes nothing and returns 0.
    EXPECT_EQ(kxsys::RemoveStaleTemporaries(m_Home + "/absent/file"), 0);
}

// Two savers at once (xscreensaver ends one per monitor together): the
// clean-up of one never takes the temporary file of the other's save, on
// either way of making it.
TEST_F(SystemTest, SavesSucceedBesideAnotherProcesssCleanUp) {
    const std::string path = m_Home + "/user.reg";
    for (const bool unnamed : {true, false}) {
        SCOPED_TRACE(unnamed ? "made without a name first" : "made with its name");
        // Both ways of making the temporary run against a live cleaner, one after the other, in
        // the order unnamed first and then named.
        kxsys::AllowUnnamedTemporaries(unnamed);
        const pid_t cleaner = ::fork();
        ASSERT_GE(cleaner, 0);
        if (cleaner == 0) {
            // The child loops until it is killed, so it never returns into gtest or runs its
            // teardown.
            for (;;) kxsys::RemoveStaleTemporaries(path);
        }
        int failed = 0;
        std::string why;
        for (int i = 0; i < 100; ++i) {
            if (kxsys::ReplaceFile(path, std::to_string(i))) continue;
            ++failed;
            why = kxsys::GetLastErrorText();
        }
        ::kill(cleaner, SIGKILL);
        ::waitpid(cleaner, nullptr, 0);
        // Unnamed temporaries are allowed again before the checks run, so that later tests do not
        // inherit the setting from the named pass.
        kxsys::AllowUnnamedTemporaries(true);
        EXPECT_EQ(failed, 0) << why;
        std::ifstream saved(path);
        std::string text;
        // Operator >> reads one word; the last of the 100 saves wrote "99".
        saved >> text;
        EXPECT_EQ(text, "99");
    }
}

// An old file that cannot be read was never loaded: it is not replaced. A
// folder that is not there is named, with why it could not be made.
TEST_F(SystemTest, AFileThatCannotBeReadIsNotReplaced) {
    const std::string path = m_Home + "/players.plrs.!";
    std::ofstream(path) << "old players";
    ::chmod(path.c_str(), 0);
    EXPECT_FALSE(kxsys::ReplaceFile(m_Home + "/absent/deeper/file", "x"));
    // ReplaceFile does not build a chain of folders: "absent" is not made, and the error names the
    // deepest missing folder.
    EXPECT_EQ(kxsys::GetLastErrorText(), "the folder " + m_Home + "/absent/deeper is not there");
    EXPECT_FALSE(kxsys::PathExists(m_Home + "/absent"));
    KX2Test::OrdinaryUser::GiveTo(m_Home);
    ::chmod(m_Home.c_str(), 0500);
    {
        KX2Test::OrdinaryUser user;
        // The checks in this block run only when KX2Test::OrdinaryUser reports no reason to skip.
        if (!user.SkipReason().empty()) GTEST_SKIP() << user.SkipReason();
        EXPECT_FALSE(kxsys::ReplaceFile(path, "new players"));
        // An existing file that cannot be read is refused before anything is written, and the text
        // gives the reason from the system.
        EXPECT_EQ(kxsys::GetLastErrorText(), "the file there cannot be read: Permission denied");
        EXPECT_FALSE(kxsys::ReplaceFile(m_Home + "/saved/file", "x"));
        // Here the parent of "saved" exists, so ReplaceFile does try to make that folder, and the
        // error carries the reason it failed.
        EXPECT_EQ(kxsys::GetLastErrorText(), "cannot make the folder " + m_Home + "/saved: Permission denied");
    }
    ::chmod(m_Home.c_str(), 0700);
    ::chmod(path.c_str(), 0600);
    std::ifstream in(path);
    std::string text;
    std::getline(in, text);
    EXPECT_EQ(text, "old players");
}

TEST_F(SystemTest, FileLockIsExclusiveUntilReleased) {
    const std::string path = m_Home + "/game.lock";
    int first = -1, second = -1;
    // The lock file is made if needed; on success the descriptor is written to first, and on
    // failure that variable is set to -1.
    ASSERT_EQ(kxsys::TryLockFile(path, first), kxsys::FileLock::Taken);
    EXPECT_GE(first, 0);
    // flock locks belong to the open file, so a second open in this process
    // stands in for another instance.
    EXPECT_EQ(kxsys::TryLockFile(path, second), kxsys::FileLock::HeldElsewhere);
    EXPECT_EQ(second, -1);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    kxsys::ReleaseFileLock(first);
    ASSERT_EQ(kxsys::TryLockFile(path, second), kxsys::FileLock::Taken);
    kxsys::ReleaseFileLock(second);
    // A missing folder is Failed rather than HeldElsewhere, and it leaves error text.
    EXPECT_EQ(kxsys::TryLockFile(m_Home + "/no/folder.lock", first), kxsys::FileLock::Failed);
    EXPECT_EQ(first, -1);
    EXPECT_FALSE(kxsys::GetLastErrorText().empty());
}

TEST(System, ClockAndMachine) {
    const uint64_t before = kxsys::MonotonicMilliseconds();
    kxsys::SleepMilliseconds(20);
    // Both readings are unsigned milliseconds, so the difference cannot be negative; a 20 ms sleep
    // must show at least 20 on the clock.
    EXPECT_GE(kxsys::MonotonicMilliseconds() - before, 20u);
    const kxsys::MachineInfo info = kxsys::GetMachineInfo();
    EXPECT_FALSE(info.computerName.empty());
    EXPECT_EQ(info.osName, "Linux");
    EXPECT_GE(info.processorCount, 1);
    EXPECT_GT(info.totalMemory, 64u * 1024 * 1024);
    // The path of the running executable must contain the name of this test binary.
    EXPECT_NE(kxsys::GetExecutablePath().find("platform_system_tests"), std::string::npos);
    const kxsys::DateTime t = kxsys::GetUtcDateTime();
    EXPECT_GE(t.year, 2024);
    EXPECT_TRUE(t.month >= 1 && t.month <= 12);
}

TEST_F(SystemTest, ProgramsStartWithoutAShell) {
    // A shell would run the command in the name; the program gets it whole.
    const std::string name =
        m_Home + "/a;touch " + m_Home + "/b $(touch " + m_Home + "/c) `touch " + m_Home + "/d`";
    // mkdir receives the name as one argument, so the `;`, `$(...)` and backquotes are never run
    // as commands.
    ASSERT_TRUE(kxsys::StartProgram({"mkdir", "-p", name}));
    // StartProgram does not wait for the program to finish, so the test polls until the folder
    // appears.
    EXPECT_TRUE(KX2Test::WaitUntil([&] { return kxsys::PathExists(name); }));
    for (const char* made : {"b", "c", "d"}) EXPECT_FALSE(kxsys::PathExists(m_Home + "/" + made)) << made;

    // A program that cannot be started gives false, and its name appears in the error text.
    EXPECT_FALSE(kxsys::StartProgram({"kx2-no-such-program"}));
    EXPECT_NE(kxsys::GetLastErrorText().find("kx2-no-such-program"), std::string::npos);
    // An empty argument list is refused.
    EXPECT_FALSE(kxsys::StartProgram({}));
}

TEST(System, NoDialogsWhenNonInteractive) {
    ::setenv("KX2_NONINTERACTIVE", "1", 1);
    // KX2_NONINTERACTIVE alone turns dialogs off.
    EXPECT_FALSE(kxsys::CanShowDialogs());
    ::unsetenv("KX2_NONINTERACTIVE");
    const std::string display = std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "";
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    // With neither DISPLAY nor WAYLAND_DISPLAY set, no dialog can be shown either.
    EXPECT_FALSE(kxsys::CanShowDialogs());
    if (!display.empty()) ::setenv("DISPLAY", display.c_str(), 1);
}
