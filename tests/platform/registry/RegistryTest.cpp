/*
 * Tests a Win32-style registry layer that keeps each hive in a text file, with a fresh temporary
 * HOME for every test. Each test opens or creates keys through the Reg* calls. It then checks
 * return codes, values read back, the user file's text, inode and permissions, and the notices the
 * store sends to its sink. Many tests change the user file between calls so they can watch how the
 * store reads it, keeps copies and rewrites it. They damage it, cut it short, empty it, make it
 * unreadable, or put a directory in its place.
 */
#include "platform/registry/Registry.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/OrdinaryUser.h"

using namespace kxreg;

namespace {

class RegistryTest : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array and not a
        // string literal.
        char pattern[] = "/tmp/kxreg-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        // With HOME set here and XDG_CONFIG_HOME cleared below, the user hive resolves to
        // UserFile(), which is the first check in HiveFollowsXdgConfigHome.
        m_Home = pattern;
        ::setenv("HOME", m_Home.c_str(), 1);
        ::unsetenv("XDG_CONFIG_HOME");
        // The machine hive is placed inside the temporary HOME so that MachineHiveIsReadOnly can
        // write its contents and TearDown removes it.
        SetHiveFile(HKEY_LOCAL_MACHINE, m_Home + "/machine.reg");
    }
    void TearDown() override {
        // Undoes SetUp: it resets the machine hive setting, then deletes the whole temporary HOME
        // with every file and directory a test left there.
        SetHiveFile(HKEY_LOCAL_MACHINE, "");
        std::system(("rm -rf '" + m_Home + "'").c_str());
    }

    // This is the user hive path the store uses while HOME is absolute and XDG_CONFIG_HOME is
    // unset.
    std::string UserFile() const { return m_Home + "/.config/vantorel/user.reg"; }
    // Reads the whole file into a string; a missing or unreadable file gives an empty string.
    std::string FileText(const std::string& path) const {
        std::ifstream in(path);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    std::string m_Home;
};

// Collects the store's notices while alive.
class Notices {
public:
    // Installs a sink that records each notice text in the order it arrives, replacing whatever
    // sink was set before.
    Notices() {
        SetNoticeSink([this](const std::string& text) { m_Texts.push_back(text); });
    }
    // The sink is cleared here because the lambda captures this; a notice sent after destruction
    // would otherwise write into a dead vector.
    ~Notices() { SetNoticeSink(nullptr); }
    std::vector<std::string> m_Texts;
};

// Opens or creates a key under HKEY_CURRENT_USER. EXPECT is used instead of ASSERT, so on failure
// the test goes on with a null key.
HKEY Create(const std::string& path, REGSAM access = KEY_WRITE | KEY_READ) {
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, path, access, &key), ERROR_SUCCESS);
    return key;
}

LONG SetString(HKEY key, const std::string& name, const std::string& text) {
    // The size includes the terminating NUL, as REG_SZ sizes do: "hello" is passed as 6 bytes.
    return RegSetValueEx(key, name, REG_SZ, text.c_str(), static_cast<DWORD>(text.size() + 1));
}

// Gives "<missing>" for any failed read or non-REG_SZ value, so tests can compare absence like any
// other text.
std::string GetString(HKEY key, const std::string& name) {
    char buffer[512] = {};
    DWORD size = sizeof buffer;
    DWORD type = REG_NONE;
    if (RegQueryValueEx(key, name, &type, buffer, &size) != ERROR_SUCCESS || type != REG_SZ)
        return "<missing>";
    // The returned size counts the NUL, so one byte is dropped: "hello" comes back with size 6 and
    // gives 5 characters, and an empty value gives size 1 and "".
    return std::string(buffer, size - 1);
}

}  // namespace

// An absolute XDG_CONFIG_HOME moves the hive and a relative one is ignored; a relative HOME falls
// back to the account's home directory from the password database.
TEST_F(RegistryTest, HiveFollowsXdgConfigHome) {
    EXPECT_EQ(GetHiveFile(HKEY_CURRENT_USER), UserFile());
    ::setenv("XDG_CONFIG_HOME", (m_Home + "/cfg").c_str(), 1);
    EXPECT_EQ(GetHiveFile(HKEY_CURRENT_USER), m_Home + "/cfg/vantorel/user.reg");
    ::setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
    EXPECT_EQ(GetHiveFile(HKEY_CURRENT_USER), UserFile());
    ::unsetenv("XDG_CONFIG_HOME");
    // A relative HOME: the settings go where the next run finds them.
    const passwd* account = ::getpwuid(::getuid());
    ASSERT_NE(account, nullptr);
    ::setenv("HOME", "relative/home", 1);
    EXPECT_EQ(GetHiveFile(HKEY_CURRENT_USER), std::string(account->pw_dir) + "/.config/vantorel/user.reg");
    ::setenv("HOME", m_Home.c_str(), 1);
}

TEST_F(RegistryTest, StringAndDwordRoundTripWithWin32Sizes) {
    HKEY key = Create("Software\\Test");
    ASSERT_EQ(SetString(key, "name", "hello"), ERROR_SUCCESS);
    // 4000000000 is above INT_MAX, so this checks that the full unsigned 32-bit range is stored.
    const DWORD number = 4000000000u;
    ASSERT_EQ(RegSetValueEx(key, "count", REG_DWORD, &number, 4), ERROR_SUCCESS);

    DWORD type = 0, size = 0;
    // A null data pointer asks only for the type and the needed size.
    ASSERT_EQ(RegQueryValueEx(key, "name", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 6u) << "REG_SZ sizes count the terminating NUL";
    // A 3-byte buffer is too small for 6 bytes, so the call gives ERROR_MORE_DATA and still
    // reports the needed 6.
    char small[3];
    size = sizeof small;
    EXPECT_EQ(RegQueryValueEx(key, "name", &type, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 6u);
    EXPECT_EQ(GetString(key, "name"), "hello");

    DWORD read = 0;
    // size is reset to 4 because the calls above left it at 6.
    size = 4;
    ASSERT_EQ(RegQueryValueEx(key, "count", &type, &read, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(read, number);
    EXPECT_EQ(RegQueryValueEx(key, "absent", &type, &read, &size), ERROR_FILE_NOT_FOUND);
    // A REG_DWORD must be 4 bytes long, so 2 bytes is rejected.
    EXPECT_EQ(RegSetValueEx(key, "bad", REG_DWORD, &number, 2), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // A handle that is already closed is no longer valid, so a second close fails.
    EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

// Value and key names match regardless of case; the second write changes only the data and keeps
// the first spelling.
TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirSpelling) {
    HKEY key = Create("Software\\MixedCase");
    ASSERT_EQ(SetString(key, "FullScreen", "a"), ERROR_SUCCESS);
    ASSERT_EQ(SetString(key, "FULLSCREEN", "b"), ERROR_SUCCESS);
    RegCloseKey(key);

    HKEY again = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\mixedcase", KEY_READ, &again),
              ERROR_SUCCESS);
    EXPECT_EQ(GetString(again, "fullscreen"), "b");
    DWORD count = 0;
    ASSERT_EQ(RegQueryInfoKey(again, nullptr, &count), ERROR_SUCCESS);
    // "FullScreen" and "FULLSCREEN" are one value, so the key holds exactly one.
    EXPECT_EQ(count, 1u);
    RegCloseKey(again);

    const std::string text = FileText(UserFile());
    // In the file, each key is a bracketed line followed by name=sz:text lines, spelled as first
    // created.
    EXPECT_NE(text.find("[Software\\MixedCase]\nFullScreen=sz:b\n"), std::string::npos) << text;
}

// Creating A\B\C also creates A and A\B; the empty path opens the root key itself.
TEST_F(RegistryTest, MissingParentsAreCreatedAndOpenFailsForAbsentKeys) {
    RegCloseKey(Create("A\\B\\C"));
    // "a\\b" checks that path segments, like value names, ignore case.
    for (const char* path : {"A", "a\\b", "A\\B\\C", ""}) {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, path, KEY_READ, &key), ERROR_SUCCESS) << path;
        RegCloseKey(key);
    }
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "A\\X", KEY_READ, &key), ERROR_FILE_NOT_FOUND);
    HKEY a = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "A", KEY_READ, &a), ERROR_SUCCESS);
    DWORD subKeys = 0;
    ASSERT_EQ(RegQueryInfoKey(a, &subKeys, nullptr), ERROR_SUCCESS);
    // A holds only B, so its subkey count is 1.
    EXPECT_EQ(subKeys, 1u);
    RegCloseKey(a);
}

// Values enumerate in the order they were first set; the 8-byte name buffer also tests the size
// limits on reads.
TEST_F(RegistryTest, EnumerationKeepsInsertionOrderAndReadLimits) {
    HKEY key = Create("Order");
    for (const char* name : {"zeta", "alpha", "mid"}) SetString(key, name, name);
    SetString(key, "ALPHA", "again");  // overwriting keeps the place
    std::vector<std::string> names;
    // Eight bytes holds "alpha" plus its NUL but not "a-name-too-long", which needs 16.
    char name[8];
    char data[16];
    for (DWORD i = 0;; ++i) {
        DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
        const LONG status = RegEnumValue(key, i, name, &nameSize, &type, data, &dataSize);
        if (status == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(status, ERROR_SUCCESS);
        // nameSize comes back as the name's length without its NUL, while data is used as a C
        // string through its stored NUL.
        names.push_back(std::string(name, nameSize) + "=" + data);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"zeta=zeta", "alpha=again", "mid=mid"}));

    SetString(key, "a-name-too-long", "x");
    DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
    // Index 3 is the fourth value, the long name, which does not fit in name.
    EXPECT_EQ(RegEnumValue(key, 3, name, &nameSize, &type, data, &dataSize), ERROR_MORE_DATA);
    RegCloseKey(key);
}

// Names and values with '=', brackets, line breaks, tabs, backslashes, an empty name, bytes
// outside ASCII and an empty value must all read back unchanged.
TEST_F(RegistryTest, OddTextsSurviveTheFile) {
    HKEY key = Create("Esc");
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"with=equals", "line1\nline2\r\t\\end"},
        {"[bracket", "[not a key]"},
        {"", "default value"},
        {"utf8 \xC3\xA9", "\x01\x7F\xE2\x82\xAC"},
        {"empty", ""},
    };
    // ASSERT stops at the first failed write; the reads that follow carry the name in their
    // message.
    for (const auto& c : cases) ASSERT_EQ(SetString(key, c.first, c.second), ERROR_SUCCESS);
    for (const auto& c : cases) EXPECT_EQ(GetString(key, c.first), c.second) << c.first;
    RegCloseKey(key);
}

// The store creates the file with mode 0600 and its folder with 0700, and on reading it skips
// lines it cannot parse.
TEST_F(RegistryTest, UserFileIsPrivateAndDamagedLinesAreSkipped) {
    RegCloseKey(Create("Private"));
    struct stat st {};
    ASSERT_EQ(::stat(UserFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat((m_Home + "/.config/vantorel").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // None of these lines gives a value: text before any key, a line without '=', a non-numeric
    // dword, a dword over 32 bits, and a bracket that is never closed.
    std::ofstream(UserFile()) << "junk before any key\n[K]\nok=sz:1\nbroken line\nn=dword:x\n"
                                 "big=dword:99999999999\n[unclosed\n";
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "K", KEY_READ, &key), ERROR_SUCCESS);
    DWORD count = 0;
    RegQueryInfoKey(key, nullptr, &count);
    // Of the four name=value lines under [K], only ok survives.
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(GetString(key, "ok"), "1");
    RegCloseKey(key);
}

// A damaged file is told of once and kept as ".bak" before the first write
// leaves its damaged lines out.
TEST_F(RegistryTest, DamagedFileIsKeptOnceAndTold) {
    // Create is called first so the folder exists before the damaged text is written over the
    // file.
    RegCloseKey(Create("K"));
    // Two lines are damaged here, "broken line" and "n=dword:x", which matches the 2 in the
    // notice.
    const std::string damaged = "[K]\nok=sz:1\nbroken line\nn=dword:x\n";
    std::ofstream(UserFile()) << damaged;
    // The sink is installed after the damage is written but before the store reads it, so it
    // catches the read notice.
    Notices notices;
    HKEY key = Create("K");
    EXPECT_EQ(GetString(key, "ok"), "1");
    // This write makes the store copy the file to .bak and then rewrite it without the damaged
    // lines.
    EXPECT_EQ(SetString(key, "more", "2"), ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(FileText(UserFile() + ".bak"), damaged);
    EXPECT_EQ(FileText(UserFile()).find("broken"), std::string::npos);
    ASSERT_EQ(notices.m_Texts.size(), 1u);
    EXPECT_EQ(notices.m_Texts[0], UserFile() + ": skipped 2 damaged lines; the file as it was is kept as " +
                                      UserFile() + ".bak");
}

// A file cut short in a line is told of and kept like a damaged one; the
// cut line is not read, since its value may be cut too.
TEST_F(RegistryTest, CutShortFileIsKeptAndTold) {
    HKEY key = Create("Software\\Game");
    for (const char* name : {"fullscreen", "soundvolume", "musicvolume", "usehints"})
        EXPECT_EQ(SetString(key, name, "number:1.000000"), ERROR_SUCCESS);
    RegCloseKey(key);
    const std::string whole = FileText(UserFile());
    // "musicvolume=sz:number:1.000000" is 30 characters long, so taking 20 of them cuts the line
    // after "sz:numbe", in the middle of its value and with no newline.
    const std::string cut = whole.substr(0, whole.find("musicvolume") + 20);
    ASSERT_NE(cut.back(), '\n');
    std::ofstream(UserFile(), std::ios::trunc) << cut;
    Notices notices;
    key = Create("Software\\Game");
    EXPECT_EQ(GetString(key, "soundvolume"), "number:1.000000");
    // The cut line is dropped while the line before it is read; usehints came after the cut and is
    // gone.
    EXPECT_EQ(GetString(key, "musicvolume"), "<missing>");
    RegCloseKey(key);
    EXPECT_EQ(FileText(UserFile() + ".bak"), cut);
    EXPECT_EQ(notices.m_Texts, (std::vector<std::string>{UserFile() + ": skipped 1 damaged lines (the file was cut "
                                                         "short in its last line); the file as it was is kept as " +
                                                         UserFile() + ".bak"}));
}

// The store never writes an empty file: an emptied one is told of. There is
// nothing in it to keep, so an earlier ".bak" stays.
TEST_F(RegistryTest, EmptiedFileIsTold) {
    RegCloseKey(Create("K"));
    // A .bak written earlier has to outlive the emptied file.
    std::ofstream(UserFile() + ".bak") << "[K]\nkept=sz:1\n";
    // This leaves the user file at zero bytes.
    std::ofstream(UserFile(), std::ios::trunc).flush();
    Notices notices;
    HKEY key = Create("K");
    EXPECT_EQ(SetString(key, "more", "2"), ERROR_SUCCESS);
    RegCloseKey(key);
    // The empty file had nothing to copy, so the earlier .bak keeps its text.
    EXPECT_EQ(FileText(UserFile() + ".bak"), "[K]\nkept=sz:1\n");
    EXPECT_EQ(notices.m_Texts, (std::vector<std::string>{UserFile() + " is empty (it lost what it held): every value in "
                                                         "it starts from its default"}));
}

// A store that cannot be read says why, and is neither read nor written.
TEST_F(RegistryTest, AFileThatCannotBeReadIsToldAndLeftAlone) {
    HKEY key = Create("K");
    EXPECT_EQ(SetString(key, "kept", "1"), ERROR_SUCCESS);
    RegCloseKey(key);
    const std::string before = FileText(UserFile());
    // Mode 0 makes the file unreadable for the ordinary user the block below runs as.
    ASSERT_EQ(::chmod(UserFile().c_str(), 0), 0);
    KX2Test::OrdinaryUser::GiveTo(m_Home);
    Notices notices;
    {
        KX2Test::OrdinaryUser user;
        // The checks are skipped when OrdinaryUser gives a reason.
        if (!user.SkipReason().empty()) GTEST_SKIP() << user.SkipReason();
        // Open treats an unreadable file as holding no key, while create is refused.
        EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "K", KEY_READ, &key), ERROR_FILE_NOT_FOUND);
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "K", KEY_WRITE, &key), ERROR_ACCESS_DENIED);
    }
    ::chmod(UserFile().c_str(), 0600);
    // Neither call changed the file.
    EXPECT_EQ(FileText(UserFile()), before);
    // Each failing call gave one notice: the first for the read, the second for the write.
    EXPECT_EQ(notices.m_Texts,
              (std::vector<std::string>{"cannot read " + UserFile() + ": Permission denied; its values are not used",
                                        "cannot write " + UserFile() + ": cannot read it: Permission denied; what the "
                                                                       "program stores there now is lost"}));
}

// A store whose folder cannot be made says so, not that a file is missing.
TEST_F(RegistryTest, AFolderThatCannotBeMadeIsTheReasonGiven) {
    // With the home directory at 0500 the ordinary user cannot make .config in it.
    ASSERT_EQ(::chmod(m_Home.c_str(), 0500), 0);
    KX2Test::OrdinaryUser::GiveTo(m_Home);
    Notices notices;
    {
        KX2Test::OrdinaryUser user;
        if (!user.SkipReason().empty()) GTEST_SKIP() << user.SkipReason();
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "K", KEY_WRITE, &key), ERROR_ACCESS_DENIED);
    }
    ::chmod(m_Home.c_str(), 0700);
    // The reason names .config, the first folder on the path that could not be made.
    EXPECT_EQ(notices.m_Texts, (std::vector<std::string>{"cannot write " + UserFile() + ": cannot make the folder " +
                                                         m_Home + "/.config: Permission denied; what the program "
                                                                  "stores there now is lost"}));
}

// A store that cannot be written tells why, once until a write succeeds.
TEST_F(RegistryTest, FailingWritesAreToldOnce) {
    RegCloseKey(Create("K"));
    // A directory with the file's name makes reading it fail with "Is a directory".
    ASSERT_EQ(::unlink(UserFile().c_str()), 0);
    ASSERT_EQ(::mkdir(UserFile().c_str(), 0700), 0);
    Notices notices;
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "K", KEY_WRITE, &key), ERROR_ACCESS_DENIED);
    // A second failure with the same cause sends no second notice.
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "K", KEY_WRITE, &key), ERROR_ACCESS_DENIED);
    ASSERT_EQ(notices.m_Texts.size(), 1u);
    EXPECT_EQ(notices.m_Texts[0], "cannot write " + UserFile() +
                                      ": cannot read it: Is a directory; what the program stores there now is lost");
    // With the directory gone, a successful write resets the once-only state, so the next failure
    // is told again and the count reaches 2.
    ASSERT_EQ(::rmdir(UserFile().c_str()), 0);
    RegCloseKey(Create("K"));
    ASSERT_EQ(::unlink(UserFile().c_str()), 0);
    ASSERT_EQ(::mkdir(UserFile().c_str(), 0700), 0);
    EXPECT_EQ(RegCreateKeyEx(HKEY_CURRENT_USER, "K", KEY_WRITE, &key), ERROR_ACCESS_DENIED);
    EXPECT_EQ(notices.m_Texts.size(), 2u);
    ::rmdir(UserFile().c_str());
}

// Temporary files of a write that was killed, of the store or of its
// ".bak", are removed at the first write; nothing else beside it is touched:
// not the user's own copies, nor leftovers of the old naming, which cannot
// be told apart from them.
TEST_F(RegistryTest, StaleTemporaryFilesAreRemoved) {
    // The folders are made by hand so the leftover files can be placed before the store first
    // writes.
    ASSERT_EQ(::mkdir((m_Home + "/.config").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((m_Home + "/.config/vantorel").c_str(), 0700), 0);
    // Every suffix here must survive the first write; only the two names that contain ".kx2tmp."
    // are expected to be removed.
    const std::vector<std::string> kept = {".lock",   ".bak",    ".abc",        ".Ab12345", ".tmp0001", ".backup",
                                           ".before", ".orig01", ".bak.backup", ".Ab1x9Z",  ".bak.Qw3rTy"};
    for (const std::string& suffix : kept) std::ofstream(UserFile() + suffix) << "x";
    std::ofstream(UserFile() + ".kx2tmp.Ab1x9Z") << "[Half";
    std::ofstream(UserFile() + ".bak.kx2tmp.Qw3rTy") << "[Half";
    Notices notices;
    // The first write is what starts the cleanup.
    RegCloseKey(Create("K"));
    struct stat st {};
    EXPECT_NE(::stat((UserFile() + ".kx2tmp.Ab1x9Z").c_str(), &st), 0);
    EXPECT_NE(::stat((UserFile() + ".bak.kx2tmp.Qw3rTy").c_str(), &st), 0);
    for (const std::string& suffix : kept) EXPECT_EQ(::stat((UserFile() + suffix).c_str(), &st), 0) << suffix;
    EXPECT_EQ(notices.m_Texts, (std::vector<std::string>{"removed 2 stale temporary files of " + UserFile()}));
}

// A damaged file whose copy cannot be made is not written over, since its
// damaged lines would then be nowhere; the next write tries again.
TEST_F(RegistryTest, ADamagedFileStaysUntilItsCopyIsMade) {
    RegCloseKey(Create("K"));
    const std::string damaged = FileText(UserFile()) + "broken line\n";
    std::ofstream(UserFile()) << damaged;
    std::vector<std::string> copies = {UserFile() + ".bak"};
    // The .bak name and .bak.1 to .bak.9 are all made directories, so no copy name is free.
    for (int n = 1; n <= 9; ++n) copies.push_back(UserFile() + ".bak." + std::to_string(n));
    for (const std::string& copy : copies) ASSERT_EQ(::mkdir(copy.c_str(), 0700), 0);
    Notices notices;
    HKEY key = Create("K");
    // With no copy made, each write is refused and the damaged file is left as it is.
    EXPECT_EQ(SetString(key, "more", "2"), ERROR_WRITE_FAULT);
    EXPECT_EQ(SetString(key, "more", "2"), ERROR_WRITE_FAULT);
    EXPECT_EQ(FileText(UserFile()), damaged);
    // There is one notice from reading and one from the first refused write; the second refused
    // write adds none.
    ASSERT_EQ(notices.m_Texts.size(), 2u);
    EXPECT_EQ(notices.m_Texts[0].find(UserFile() + ": skipped 1 damaged lines; it could not be kept as "), 0u)
        << notices.m_Texts[0];
    EXPECT_EQ(notices.m_Texts[1].find("cannot write " + UserFile() + ": its damaged lines could not be kept"), 0u)
        << notices.m_Texts[1];
    // Once the names are free, the next write copies the file to .bak and then rewrites it.
    for (const std::string& copy : copies) ASSERT_EQ(::rmdir(copy.c_str()), 0);
    EXPECT_EQ(SetString(key, "more", "2"), ERROR_SUCCESS);
    EXPECT_EQ(GetString(key, "more"), "2");
    RegCloseKey(key);
    EXPECT_EQ(FileText(UserFile() + ".bak"), damaged);
    EXPECT_EQ(FileText(UserFile()).find("broken"), std::string::npos);
}

// A ".bak" already there, from an earlier damage or the user's, is never
// replaced: later copies go to ".bak.1" to ".bak.9", as with the saved files.
TEST_F(RegistryTest, AnEarlierCopyStaysAndLaterOnesAreNumbered) {
    RegCloseKey(Create("K"));
    const std::string whole = FileText(UserFile());
    const std::string earlier = whole + "earlier damage\n";
    std::ofstream(UserFile() + ".bak") << earlier;
    // Each round damages the file again; its write copies the file to the lowest free numbered
    // name, .bak.1 and then .bak.2.
    for (const char* line : {"first damage\n", "second damage\n"}) {
        std::ofstream(UserFile(), std::ios::trunc) << whole << line;
        HKEY key = Create("K");
        EXPECT_EQ(SetString(key, "more", line), ERROR_SUCCESS);
        RegCloseKey(key);
    }
    EXPECT_EQ(FileText(UserFile() + ".bak"), earlier);
    EXPECT_EQ(FileText(UserFile() + ".bak.1"), whole + "first damage\n");
    EXPECT_EQ(FileText(UserFile() + ".bak.2"), whole + "second damage\n");
}

// The machine hive reads with names in any case but refuses creating for write and setting values.
TEST_F(RegistryTest, MachineHiveIsReadOnly) {
    std::ofstream(m_Home + "/machine.reg") << "[Software\\Defaults]\nvolume=sz:5\n";
    HKEY key = nullptr;
    EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Defaults", KEY_WRITE, &key),
              ERROR_ACCESS_DENIED);
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "software\\defaults", KEY_READ, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(GetString(key, "Volume"), "5");
    EXPECT_EQ(SetString(key, "volume", "6"), ERROR_ACCESS_DENIED);
    RegCloseKey(key);
}

// Three forked children each write 25 distinct values to one key; the parent expects all 75, so no
// child's rewrite may drop another's values.
TEST_F(RegistryTest, WritersInSeveralProcessesLoseNothing) {
    constexpr int kProcesses = 3;
    constexpr int kValues = 25;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // The child ends with _exit so it skips gtest and atexit teardown; exit code 1 marks a
        // failed create and 2 a failed set.
        if (pid == 0) {
            HKEY key = nullptr;
            if (RegCreateKeyEx(HKEY_CURRENT_USER, "Shared", KEY_WRITE, &key) != ERROR_SUCCESS)
                ::_exit(1);
            for (int i = 0; i < kValues; ++i) {
                const std::string name = "p" + std::to_string(p) + "v" + std::to_string(i);
                if (SetString(key, name, name) != ERROR_SUCCESS) ::_exit(2);
            }
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Shared", KEY_READ, &key), ERROR_SUCCESS);
    DWORD count = 0;
    RegQueryInfoKey(key, nullptr, &count);
    EXPECT_EQ(count, static_cast<DWORD>(kProcesses * kValues));
    // p2v24 is the last value written by the last child.
    EXPECT_EQ(GetString(key, "p2v24"), "p2v24");
    RegCloseKey(key);
}

namespace {

// The file as it stands: a rewrite replaces it, so its inode changes.
ino_t Inode(const std::string& path) {
    struct stat info {};
    // A failed stat gives 0, which the test asserts is not the case after a write.
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

}  // namespace

// A rewrite shows up as a new inode; setting the same text through other-cased key and value names
// must not rewrite.
TEST_F(RegistryTest, WritesThatChangeNothingLeaveTheFileAlone) {
    HKEY key = Create("Software\\Test");
    ASSERT_EQ(SetString(key, "name", "hello"), ERROR_SUCCESS);
    const ino_t written = Inode(UserFile());
    ASSERT_NE(written, 0u);
    HKEY again = Create("software\\TEST");
    EXPECT_EQ(SetString(again, "NAME", "hello"), ERROR_SUCCESS);
    EXPECT_EQ(Inode(UserFile()), written);
    EXPECT_EQ(SetString(again, "name", "changed"), ERROR_SUCCESS);
    EXPECT_NE(Inode(UserFile()), written);
    EXPECT_EQ(GetString(key, "name"), "changed");
    RegCloseKey(again);
    RegCloseKey(key);
}

// Batches nest, and only the outermost RegEndBatch writes the file; until then this process reads
// its own writes and the file is unchanged.
TEST_F(RegistryTest, ABatchIsOneRewriteAtItsEndAndItsWritesAreReadBackBefore) {
    HKEY key = Create("Software\\Test");
    ASSERT_EQ(SetString(key, "kept", "before"), ERROR_SUCCESS);
    const std::string before = FileText(UserFile());
    const ino_t written = Inode(UserFile());
    RegBeginBatch();
    HKEY created = Create("Software\\Test\\New\\Deeper");
    EXPECT_EQ(SetString(created, "a", "1"), ERROR_SUCCESS);
    RegBeginBatch();
    EXPECT_EQ(SetString(key, "kept", "after"), ERROR_SUCCESS);
    // Ending the inner batch returns success and writes nothing.
    EXPECT_EQ(RegEndBatch(), ERROR_SUCCESS);
    // Still open: this process reads its writes, the file has none of them.
    EXPECT_EQ(GetString(created, "a"), "1");
    EXPECT_EQ(GetString(key, "kept"), "after");
    HKEY opened = nullptr;
    EXPECT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\test\\new", KEY_READ, &opened), ERROR_SUCCESS);
    EXPECT_EQ(Inode(UserFile()), written);
    EXPECT_EQ(FileText(UserFile()), before);
    EXPECT_EQ(RegEndBatch(), ERROR_SUCCESS);
    EXPECT_NE(Inode(UserFile()), written);
    // The single rewrite lists the root key "[]" and every intermediate key in path order, each
    // followed by its values.
    EXPECT_EQ(FileText(UserFile()),
              "[]\n[Software]\n[Software\\Test]\nkept=sz:after\n[Software\\Test\\New]\n[Software\\Test\\New\\Deeper]\n"
              "a=sz:1\n");
    // An end with no batch open is rejected.
    EXPECT_EQ(RegEndBatch(), ERROR_INVALID_PARAMETER);
    for (HKEY open : {opened, created, key}) RegCloseKey(open);
}
