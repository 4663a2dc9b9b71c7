/*
 * Tests the file-name helpers (valid names, normalising, extensions, directories), the per-user
 * folders built from HOME and the application id, and creating, checking and removing files and
 * folders. The folder functions read the current application, so AppScope installs a named
 * application for the test's length and clears it afterwards. TempHome gives the test its own
 * HOME.
 */
#include "engine/io/FileSystem.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "engine/framework/Application.h"
#include "tests/io/PersistenceTestSupport.h"
#include "tests/support/ReportCapture.h"
#include "tests/support/TempHome.h"

namespace {

struct AppScope {
    // Installs the application on construction and clears the instance on destruction, even if an
    // assertion ends the test early.
    explicit AppScope(const std::string& id) {
        KX2::Application::SetInstance(boost::shared_ptr<KX2::Application>(new KX2Test::NamedApplication(id)));
    }
    ~AppScope() { KX2::Application::SetInstance({}); }
};

}  // namespace

TEST(FileNames, MakeValidFileName) {
    const struct {
        const char *in, *out;
    } cases[] = {
        {"CON", "#43ON"},
        {"CON.txt", "#43ON.txt"},
        {"con", "con"},
        {"CONSOLE", "CONSOLE"},
        {"COM10", "COM10"},
        {"COM0", "#43OM0"},
        {"LPT1.log", "#4CPT1.log"},
        {"CLOCK$", "#43LOCK$"},
        {".hidden", "#2Ehidden"},
        {" x", "#20x"},
        {"a b.", "a b."},
        {"a:b?", "a#3Ab#3F"},
        {"tab\there", "tab#9here"},
        {"*+#:?[]|<>/\\\"", "#2A#2B#23#3A#3F#5B#5D#7C#3C#3E#2F#5C#22"},
        {"\x7F", "#7F"},
        {"\xC2\xA9 me", "#A9 me"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"", ""},
    };
    // Reserved device names, only in upper case and also before an extension, get their first
    // character written as "#" plus its hex code ('C' is 0x43, so "#43ON"). COM0 counts as
    // reserved and COM10 does not. A leading dot or space is escaped while a trailing dot is kept.
    // Tab becomes "#9", with no leading zero. "\xC2\xA9" becomes one "#A9", while the other
    // multibyte sequences pass through unchanged.
    for (const auto& c : cases) EXPECT_EQ(KX2::MakeValidFileName(c.in).GetString(), c.out) << c.in;

    KX2Test::ExpectReports reports;
    const std::string longName(300, 'a');
    // A 300-character name is returned unchanged but fails the 260-character check once.
    EXPECT_EQ(KX2::MakeValidFileName(longName).GetString(), longName);
    EXPECT_EQ(reports.CountOf("out.Length() < 260"), 1u);
}

TEST(FileNames, NormalizingAndParts) {
    const struct {
        const char *in, *normal, *standard;
    } names[] = {
        {"/Images/./BG.png", "/Images/BG.png", "images/bg.png"},
        {"Images\\BG.png", "Images/BG.png", "images/bg.png"},
        {"a//b///c", "a/b/c", "a/b/c"},
        {"a/././b", "a/b", "a/b"},
        {"\\\\server\\X", "/server/X", "server/x"},
    };
    for (const auto& n : names) {
        // NormalizeFileName turns backslashes into "/", collapses repeated slashes and "./", and
        // keeps case and a leading slash. MakeStandardFileName also lower-cases and drops the
        // leading slash.
        EXPECT_EQ(KX2::NormalizeFileName(n.in), n.normal) << n.in;
        EXPECT_EQ(KX2::MakeStandardFileName(n.in), n.standard) << n.in;
    }
    EXPECT_EQ(KX2::NormalizeFileName(""), "");

    const struct {
        const char *in, *extension;
    } extensions[] = {{"Image.PNG", "png"}, {"readme", "readme"}, {"dot.", ""}, {"", ""},
                      {"a.b.TXT", "txt"}};
    // Gives the lower-cased text after the last dot, the whole name when there is no dot, and ""
    // after a trailing dot.
    for (const auto& e : extensions) EXPECT_EQ(KX2::GetFileExtension(e.in), e.extension) << e.in;

    // Splits at the last separator of either kind and keeps the original separators.
    EXPECT_EQ(KX2::GetDirectoryOnly("images\\fonts/x.xml"), "images\\fonts");
    EXPECT_EQ(KX2::GetDirectoryOnly("x.xml"), "");
    KX2Test::ExpectReports reports;
    EXPECT_EQ(KX2::GetDirectoryOnly(""), "");
    EXPECT_EQ(KX2::MakeStandardFileName(""), "");
    // Empty input to GetDirectoryOnly reports a message, and empty input to MakeStandardFileName
    // fails a check; both still return "".
    ASSERT_EQ(reports.Count(), 2u);
    EXPECT_EQ(reports.Reports()[0].message, "Directory path empty.");
    EXPECT_EQ(reports.Reports()[1].expression, "!aFileName.empty()");
}

TEST(Folders, SavedDataTempAndDesktopFollowXdg) {
    KX2Test::TempHome home;
    AppScope app("My:Game");
    // The games folder lies under the XDG data path in HOME.
    const std::string games = home.Path() + "/.local/share/Vantorel/Games/Beta";
    EXPECT_EQ(KX2::GetGamesDataDirectory(), games);
    // The application id goes through MakeValidFileName, so ':' becomes "#3A".
    EXPECT_EQ(KX2::GetSavedDataDirectory(), games + "/My#3AGame");
    EXPECT_EQ(KX2::GetTempDirectory(), games + "/My#3AGame/_temp");
    // The temp folder already exists after these calls.
    EXPECT_TRUE(std::filesystem::is_directory(games + "/My#3AGame/_temp"));
    struct stat st {};
    ASSERT_EQ(::stat((games + "/My#3AGame").c_str(), &st), 0);
    // The saved-data folder can be used only by its owner.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(KX2::GetDesktopDirectory(), home.Path() + "/Desktop/");

    ::unsetenv("HOME");
    // Without HOME the folder functions return "" instead of another path.
    EXPECT_EQ(KX2::GetSavedDataDirectory(), "");
    EXPECT_EQ(KX2::GetDesktopDirectory(), "");
}

TEST(Folders, CreateExistRemove) {
    KX2Test::TempHome home;
    const std::string deep = home.Path() + "/a/b/c";
    // Creates every missing level of the path.
    KX2::CreateDirectoryPath(deep);
    EXPECT_TRUE(std::filesystem::is_directory(deep));
    EXPECT_FALSE(KX2::FileExists(deep)) << "folders are not files";
    const std::string file = deep + "/f.txt";
    // The mode comes first, then the name.
    std::FILE* f = KX2::OpenCFile("wt", file);
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(KX2::FileExists(file));
    KX2::CreateDirectoryPath(file);  // names a file: nothing happens
    EXPECT_TRUE(KX2::FileExists(file));
    EXPECT_TRUE(KX2::RemoveFile(file));
    // A second remove fails because the file is gone.
    EXPECT_FALSE(KX2::RemoveFile(file));
    EXPECT_FALSE(KX2::FileExists(file));
    EXPECT_EQ(KX2::OpenCFile("rb", file), nullptr);
    EXPECT_TRUE(KX2::GrantEveryoneAccess(deep));

    EXPECT_NE(KX2::GetModuleFilePath().find("kx2_io_tests"), std::string::npos);
    // GetModuleDirectory has no trailing slash, and the test binary is kx2_io_tests.
    EXPECT_EQ(KX2::GetModuleDirectory() + "/kx2_io_tests", KX2::GetModuleFilePath());
    EXPECT_EQ(KX2::GetWorkingDirectory(), std::filesystem::current_path().string());
}
