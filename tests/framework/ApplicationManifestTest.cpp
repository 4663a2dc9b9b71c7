#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/Log.h"
#include "engine/framework/Application.h"
#include "engine/io/FileSystem.h"
#include "engine/io/PropertyStore.h"
#include "tests/framework/ApplicationFixture.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/ReportCapture.h"

namespace {

namespace fs = std::filesystem;

// Searches the folders it is given, in order.
class SearchApp : public KX2Test::FolderApplication {
public:
    using FolderApplication::FolderApplication;
    using Application::GetDataFolderCandidates;

    std::vector<std::string> GetDataFolderCandidates() const override {
        return m_Candidates.empty() ? FolderApplication::GetDataFolderCandidates() : m_Candidates;
    }
    std::vector<std::string> BaseCandidates() const { return Application::GetDataFolderCandidates(); }

    std::vector<std::string> m_Candidates;
};

class ApplicationManifest : public KX2Test::ApplicationFixture<SearchApp> {
protected:
    // The one report a failing search makes.
    std::string SearchReport() {
        KX2Test::ExpectReports reports;
        EXPECT_FALSE(m_App->DetermineWorkingDirectory());
        EXPECT_EQ(reports.Count(), 1u);
        return reports.Count() == 0 ? std::string() : reports.Reports()[0].message;
    }
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// Every manifest that cannot be used is named with its folder and the
// reason, TinyXML's with line and column or the system's.
TEST_F(ApplicationManifest, UnusableManifestsAreReportedWithTheReason) {
    struct Case {
        const char* name;
        std::string text;
        const char* reason;
    } cases[] = {
        {"malformed", "<root>\n  <Vector id=\"commands\">\n</root>\n", "line 3, column 1: Error reading end tag."},
        {"empty", "", "Error document empty."},
        {"UTF-16", std::string("\xff\xfe<\0r\0o\0o\0t\0/\0>\0", 16), "Error document empty."},
        {"nested too deep", std::string(300 * 3, 'x'), "Elements nested too deeply."},
        {"DOCTYPE with entities",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE root [\n<!ENTITY x \"y\">\n]>\n<root/>\n",
         "line 2, column 1: DOCTYPE declarations are not supported."},
        {"too large", "<root>" + std::string(KX2::PropertyStore::kMaxFileBytes, ' ') + "</root>",
         "bytes, more than the 4194304 a property file may hold"},
    };
    cases[3].text.clear();
    for (int i = 0; i < 300; ++i) cases[3].text += "<a>";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("properties/application.xml", c.text);
        const std::string report = SearchReport();
        EXPECT_TRUE(Contains(report, "Couldn't find application manifest file 'properties/application.xml'"));
        EXPECT_TRUE(Contains(report, "\t" + fs::canonical(m_Data).string() + ": ")) << report;
        EXPECT_TRUE(Contains(report, c.reason)) << report;
    }

    m_App->m_Candidates = {m_Home.Path() + "/nowhere", m_Data + "/properties"};
    const std::string report = SearchReport();
    EXPECT_TRUE(Contains(report, m_Home.Path() + "/nowhere: no such folder")) << report;
    EXPECT_TRUE(Contains(report, m_Data + "/properties: no such file")) << report;
    EXPECT_EQ(fs::current_path(), m_StartDirectory);
}

// A manifest, or a whole data folder, that the user may not read is told
// with the system's reason, not as missing.
TEST_F(ApplicationManifest, UnreadableDataIsToldWithThePermissionError) {
    WriteManifest("");
    KX2Test::OrdinaryUser::GiveTo(m_Home.Path());
    const std::string data = fs::canonical(m_Data).string();
    for (const std::string& path : {data + "/properties/application.xml", data}) {
        SCOPED_TRACE(path);
        const fs::perms before = fs::status(path).permissions();
        fs::permissions(path, fs::perms::none);
        std::string report;
        {
            KX2Test::OrdinaryUser user;
            if (!user.SkipReason().empty()) GTEST_SKIP() << user.SkipReason();
            report = SearchReport();
        }
        fs::permissions(path, before);
        EXPECT_TRUE(Contains(report, "\t" + data + ": Permission denied")) << report;
    }
}

// A broken manifest in an earlier folder is passed over, and the log says
// so and names the folder chosen; only that folder becomes the current one.
TEST_F(ApplicationManifest, LaterFolderWinsOverABrokenManifestAndTheLogSaysWhy) {
    const std::string first = m_Home.Path() + "/first";
    fs::create_directories(first + "/properties");
    std::FILE* broken = std::fopen((first + "/properties/application.xml").c_str(), "wb");
    std::fputs("<root><a></root>", broken);
    std::fclose(broken);
    m_App->m_Candidates = {first, m_Data};
    WriteManifest("<C name=\"application\" gameid=\"Search\"/><C name=\"log\" priority=\"info\" output=\"file\"/>");
    ASSERT_TRUE(m_App->DetermineWorkingDirectory());
    EXPECT_EQ(fs::current_path(), fs::canonical(m_Data));
    ASSERT_TRUE(m_App->LoadManifest());
    const std::string log = LogText();
    EXPECT_TRUE(Contains(log, "Writing the log to " + KX2::Log::GetGlobal()->GetFileName())) << log;
    EXPECT_TRUE(Contains(log, "Passed over the data folder " + first + ": properties/application.xml: line 1, column 10: Error reading end tag."))
        << log;
    EXPECT_TRUE(Contains(log, "Data folder: " + fs::canonical(m_Data).string())) << log;
}

// A relative HOME is told once the log is there; the files go under the
// folders of the XDG variables here, and without them under the account's.
TEST_F(ApplicationManifest, ARelativeHomeIsTold) {
    ::setenv("XDG_DATA_HOME", (m_Home.Path() + "/share").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (m_Home.Path() + "/config").c_str(), 1);
    ::setenv("HOME", "relative", 1);
    WriteManifest("<C name=\"application\" gameid=\"Home\"/><C name=\"log\" priority=\"info\" output=\"file\"/>");
    ASSERT_TRUE(m_App->DetermineWorkingDirectory());
    ASSERT_TRUE(m_App->LoadManifest());
    ::setenv("HOME", m_Home.Path().c_str(), 1);
    for (const char* variable : {"XDG_DATA_HOME", "XDG_CONFIG_HOME"}) ::unsetenv(variable);
    const std::string log = LogText();
    EXPECT_EQ(KX2::Log::GetGlobal()->GetFileName().rfind(m_Home.Path() + "/share/", 0), 0u);
    EXPECT_TRUE(Contains(log, "HOME (\"relative\") is not an absolute path")) << log;
}

// Only the winning folder is entered, and the manifest is read once: a
// manifest broken after the search is reported once.
TEST_F(ApplicationManifest, ManifestIsReadOnceAndOnlyTheWinnerIsEntered) {
    WriteManifest("");
    m_App->m_Candidates = {m_Data + "/properties", m_Data};
    ASSERT_TRUE(m_App->DetermineWorkingDirectory());
    EXPECT_EQ(fs::current_path(), fs::canonical(m_Data));
    Write("properties/application.xml", "<root>");
    KX2Test::ExpectReports reports;
    EXPECT_FALSE(m_App->LoadManifest());
    EXPECT_EQ(reports.Count(), 1u);
}

// A manifest without a command list could only idle: the run ends at once.
TEST_F(ApplicationManifest, ManifestWithoutACommandListEndsTheRun) {
    Write("properties/application.xml", "<root><Vector id=\"other\"/></root>");
    KX2Test::ExpectReports reports;
    m_App->Run();
    EXPECT_FALSE(m_App->IsRunning());
    ASSERT_EQ(reports.Count(), 1u);
    EXPECT_TRUE(Contains(reports.Reports()[0].message, "has no command list")) << reports.Reports()[0].message;
}

// The folders the program itself searches: beside the program, its "data"
// folder, and "data" one and two levels up.
TEST_F(ApplicationManifest, RealCandidatesLieAroundTheProgram) {
    const fs::path module(KX2::GetModuleDirectory());
    EXPECT_EQ(m_App->BaseCandidates(), (std::vector<std::string>{module.string(), (module / "data").string(),
                                                                  (module / "../data").string(),
                                                                  (module / "../../data").string()}));
}
