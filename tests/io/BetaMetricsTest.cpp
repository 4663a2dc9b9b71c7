/*
 * Checks that KX2::BetaMetrics adds each run's whole seconds to a registry total and keeps an XML
 * metrics file in the temp folder. Each object is built with the registry key, a game name, a
 * numeric id, a flag and a millisecond clock. Run builds the object, advances the clock and lets
 * the object go out of scope. The total grows by the advanced amount, so the start is read at
 * construction and the end when the object is destroyed. The PersistenceTest base supplies
 * registry reads and saved-node parsing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "engine/io/AtomicFile.h"
#include "engine/io/BetaMetrics.h"
#include "engine/io/FileSystem.h"
#include "engine/io/PropertyStore.h"
#include "engine/io/PropertyVector.h"
#include "engine/io/Registry.h"
#include "tests/io/PersistenceTestSupport.h"

namespace {

// Registry key, under HKEY_CURRENT_USER, that holds totalplayingtime and mrfilename.
const std::string kBetaKey = "Software\\Dravo\\Games\\beta\\7\\xqw";

class BetaMetricsTest : public KX2Test::PersistenceTest {
protected:
    // A run of the given length on the fake clock.
    void Run(uint64_t seconds)
    {
        // Each run starts from the same clock value, which the constructor takes as the start of
        // the run.
        m_Now = 5000;
        // The lambda captures this, so the object sees the later change to m_Now when it reads the
        // clock again on destruction.
        KX2::BetaMetrics metrics(kBetaKey, "Test Game", 7, false, [this]() { return m_Now; });
        // For Run(95) the end is 95999 ms after the start and the total grows by exactly 95, so
        // the 999 checks that the seconds are cut off, not rounded.
        m_Now += seconds * 1000 + 999;  // part-seconds are dropped
    }
    // Reads the stored DWORD; the first test expects 0 before any run has written it.
    uint32_t Total() const { return KX2::ReadRegistryInt(kBetaKey + "\\totalplayingtime", kxreg::HKEY_CURRENT_USER); }
    static std::string MetricsFile() { return KX2::GetTempDirectory() + "/rm_beta.xml"; }

    // Parses the file as a plain (unscrambled) file and asks for the root node BetaMetrics.
    static KX2::PropertyNodePtr ReadMetrics() { return ReadSavedNode(MetricsFile(), KX2::ARCHIVE_FILE, "BetaMetrics"); }

    // Fake clock in milliseconds, shared by Run and the lambda it passes in.
    uint64_t m_Now = 0;
};

}  // namespace

TEST_F(BetaMetricsTest, TotalPlayingTimeAddsUpOverRuns) {
    EXPECT_EQ(Total(), 0u);
    Run(95);
    EXPECT_EQ(Total(), 95u);
    Run(10);
    EXPECT_EQ(Total(), 105u);
    // The metrics file path is recorded in the registry as mrfilename.
    EXPECT_EQ(ReadTyped(kBetaKey, "mrfilename"), MetricsFile());

    // The DWORD saturates instead of wrapping to a small total.
    EXPECT_TRUE(KX2::WriteRegistryInt(kBetaKey + "\\totalplayingtime", kxreg::HKEY_CURRENT_USER, 0xFFFFFFF0u));
    // 0xFFFFFFF0 plus 100 would pass 0xFFFFFFFF; wrapping would leave 84, so the expected total is
    // clamped at the maximum.
    Run(100);
    EXPECT_EQ(Total(), 0xFFFFFFFFu);
}

TEST_F(BetaMetricsTest, MetricsFileHoldsOneSystemInfoAndTheSessions) {
    Run(1);
    Run(1);
    struct stat info {};
    ASSERT_EQ(::stat(MetricsFile().c_str(), &info), 0);
    // The file may be read and written only by its owner.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    KX2::PropertyNodePtr metrics = ReadMetrics();
    ASSERT_TRUE(metrics);
    int systemInfos = 0;
    for (const auto& child : metrics->GetProperties()) systemInfos += child->GetId() == "SystemInfo";
    EXPECT_EQ(systemInfos, 1);
    KX2::PropertyNodePtr system = metrics->GetNode("SystemInfo");
    ASSERT_TRUE(system);
    const char* const ids[] = {"GameId",  "GameIdentifier", "CompName", "CPUSpeed",    "CPUType",
                               "NumberOfCPUs", "CPUCaps",   "OSName",   "WinBuild",    "SysMem",
                               "DirectX", "ScreenWidth",    "ScreenHeight", "BitDepth"};
    // Both the count and the order of the SystemInfo children are fixed.
    ASSERT_EQ(system->GetProperties().size(), 14);
    for (int i = 0; i < 14; ++i) EXPECT_EQ(system->GetProperties()[i]->GetId(), ids[i]);
    EXPECT_EQ(system->GetString("GameId"), "7");
    EXPECT_EQ(system->GetString("GameIdentifier"), "Test Game");
    EXPECT_EQ(system->GetString("CPUCaps"), "0");
    EXPECT_EQ(system->GetString("DirectX"), "#0900");
    ASSERT_TRUE(metrics->GetVector("PlayingSessions"));
    // Plain runs call no AddSession, so the vector exists but is empty.
    EXPECT_EQ(metrics->GetVector("PlayingSessions")->GetSize(), 0);

    // A session record and beta data are appended at the end of a run.
    {
        // The clock always returns 0, so this run adds no playing time; the block only checks the
        // session record.
        KX2::BetaMetrics metrics(kBetaKey, "Test Game", 7, false, [] { return uint64_t(0); });
        auto session = std::make_unique<KX2::PlayingSession>();
        session->Fullscreen = true;
        session->ScreenWidth = 800;
        metrics.AddSession(std::move(session));
    }
    // Read after the object is destroyed, which is when the record is written; index 0 because the
    // earlier runs added none.
    KX2::PropertyNodePtr record = ReadMetrics()->GetVector("PlayingSessions")->GetNode(0);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->GetType(), "PlayingSession");
    // Booleans are written as "true" or "false" text.
    EXPECT_EQ(record->GetString("Fullscreen"), "true");
    EXPECT_EQ(record->GetString("ScreenWidth"), "800");
}

// A metrics file whose root is not BetaMetrics is copied unchanged to a ".bak" file, and a new
// metrics file is written in its place.
TEST_F(BetaMetricsTest, ForeignFileIsKeptAsBakAndRebuilt) {
    // The temp folder may not exist yet, and the write below needs it.
    KX2::CreateDirectoryPath(KX2::GetTempDirectory());
    const std::string foreign = "<?xml version=\"1.0\"?>\n<Other id=\"other\" />\n";
    ASSERT_TRUE(KX2::WriteFileAtomically(MetricsFile(), foreign));
    Run(1);
    EXPECT_EQ(KX2Test::TempHome::ReadFile(MetricsFile() + ".bak"), foreign);
    KX2::PropertyNodePtr metrics = ReadMetrics();
    ASSERT_TRUE(metrics);
    EXPECT_TRUE(metrics->GetNode("SystemInfo"));
}
