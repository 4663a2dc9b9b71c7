/*
 * Tests the high-score manager's score file and its online task queue. The fixture registers one
 * factory under two type names, so loaded entries become either TestScore objects or NotAScore
 * objects that are not entries. Helpers write an encrypted score file holding a "daily" table and
 * read it back as a property tree. The tests check when the file is written and with what mode,
 * how other versions, unreadable files and unknown entries are kept as numbered backups, which
 * leftover temporary files are removed, how failed saves are reported, and how the queue runs
 * tasks against an injected clock.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "engine/core/ObjectFactory.h"
#include "engine/core/SharedFactory.h"
#include "engine/framework/Application.h"
#include "engine/io/AtomicFile.h"
#include "engine/io/FileSystem.h"
#include "engine/io/HighScoreManager.h"
#include "engine/io/PropertyStore.h"
#include "engine/io/PropertyValue.h"
#include "engine/io/PropertyVector.h"
#include "tests/io/PersistenceTestSupport.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/ReportCapture.h"
#include "tests/support/ScreenLog.h"
#include "tests/support/SmallDisk.h"

namespace {

// An entry holding only points. SaveEntry writes the type name the factory dispatches on and the
// "points" property the factory reads back, so an entry survives a save and a load.
class TestScore : public KX2::HighScoreEntry {
public:
    explicit TestScore(int32_t points) : m_Points(points) {}
    void SaveEntry(const KX2::PropertyNodePtr& node) override
    {
        node->SetType("TestScore");
        node->AddPropertyValue(new KX2::PropertyValue("points", m_Points));
    }
    int32_t m_Points;
};

// Derives from BaseObject but not from HighScoreEntry, so loading meets an object of a known type
// that is not a score entry.
class NotAScore : public KX2::BaseObject {};

// "TestScore" makes entries, "NotAScore" something else.
class ScoreFactory : public KX2::SharedFactory {
public:
    // Returns an empty pointer; only the property-node path is used by these tests.
    boost::shared_ptr<KX2::BaseObject> CreateObject(const KX2::LuaVar&) override { return {}; }
    boost::shared_ptr<KX2::BaseObject> CreateObject(KX2::AbstractProperty* desc) override
    {
        // Every type other than "NotAScore" is treated as a PropertyNode with a "points" property;
        // the cast and the lookup both assume that shape.
        if (desc->GetType() == "NotAScore") return boost::make_shared<NotAScore>();
        auto node = dynamic_cast<KX2::PropertyNode*>(desc);
        return boost::make_shared<TestScore>(node->GetProperty("points")->AsInt());
    }
};

class HighScoreManagerTest : public KX2Test::PersistenceTest {
protected:
    void SetUp() override
    {
        PersistenceTest::SetUp();
        // One factory instance under both names, so the object factory sends either type here.
        auto factory = boost::make_shared<ScoreFactory>();
        KX2::Application::Instance()->GetObjectFactory()->SetSharedFactory("TestScore", factory);
        KX2::Application::Instance()->GetObjectFactory()->SetSharedFactory("NotAScore", factory);
    }

    // Takes the path from a throwaway manager, so the tests follow whatever name the manager
    // builds. OnDisk adds ".!", and the tests treat that name as the file actually on disk.
    std::string ScoresPath() { return KX2::HighScoreManager("", "3").GetScoresFileName(); }
    std::string OnDisk() { return ScoresPath() + ".!"; }

    // The score file as a tree; empty when it does not parse.
    KX2::PropertyNodePtr ReadScores()
    {
        // Reads the file as an encrypted archive and returns its "highscoretables" node.
        return ReadSavedNode(ScoresPath(), KX2::ARCHIVE_ENCRYPTED, "highscoretables");
    }

    // Writes a score file of the version with one table "daily".
    void WriteScores(const std::string& version, int32_t uid)
    {
        KX2::PropertyStore store;
        store.SetArchiveType(KX2::ARCHIVE_ENCRYPTED);
        KX2::PropertyNodePtr node = store.AddNode("highscoretables", "HighScoreTables");
        // The version is a string, so "2" and "3" can be told apart on load.
        node->AddPropertyValue(new KX2::PropertyValue("version", version, true));
        node->AddPropertyValue(new KX2::PropertyValue("uid", uid));
        KX2::PropertyNodePtr table = node->AddVector("scoretables")->AddNode("daily", "ScoreTable");
        table->AddPropertyValue(new KX2::PropertyValue("maxentries", 5));
        // lastscore is 3 here so that a load can be seen to reset it to -1.
        table->AddPropertyValue(new KX2::PropertyValue("lastscore", 3));
        KX2::PropertyVectorPtr entries = table->AddVector("entries");
        // Entries in order: 90, an object that is not a score, then 40. The load test expects the
        // middle one dropped and the order of the other two kept.
        entries->AddNode("", "TestScore")->AddPropertyValue(new KX2::PropertyValue("points", 90));
        entries->AddNode("", "NotAScore");
        entries->AddNode("", "TestScore")->AddPropertyValue(new KX2::PropertyValue("points", 40));
        store.SetFileName(ScoresPath());
        store.Save();
    }
};

}  // namespace

// Load alone must not create the file. Save creates it with owner-only permissions and unreadable
// contents, and a second manager reads back the same uid.
TEST_F(HighScoreManagerTest, FirstRunWritesOnlyAtTheEndAndKeepsTheUid) {
    int32_t uid = 0;
    {
        KX2::HighScoreManager first("online", "3");
        first.Load();
        EXPECT_FALSE(KX2::FileExists(OnDisk()));
        first.Save();
        uid = first.GetUID();
        EXPECT_GE(uid, 0);
    }
    // Only the permission bits are compared; the mask drops the file-type bits of st_mode.
    struct stat info {};
    ASSERT_EQ(::stat(OnDisk().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // "version" is a key in every saved tree, so finding it in the raw bytes would mean the
    // contents are stored as plain text.
    EXPECT_EQ(KX2Test::TempHome::ReadFile(OnDisk()).find("version"), std::string::npos) << "not scrambled";

    KX2::PropertyNodePtr saved = ReadScores();
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->GetString("version"), "3");
    EXPECT_EQ(saved->GetProperty("uid")->AsInt(), uid);
    ASSERT_TRUE(saved->GetVector("scoretables"));
    // No tables were added, yet the vector is written, empty.
    EXPECT_EQ(saved->GetVector("scoretables")->GetSize(), 0);

    KX2::HighScoreManager second("online", "3");
    second.Load();
    EXPECT_EQ(second.GetUID(), uid);
    second.Save();
    EXPECT_EQ(ReadScores()->GetProperty("uid")->AsInt(), uid);
}

TEST_F(HighScoreManagerTest, TablesLoadWithLastScoreResetAndOnlyScoreEntries) {
    WriteScores("3", 1234);
    // The raw bytes are taken before Load so the backup can be compared with them byte for byte.
    const std::string old = KX2Test::TempHome::ReadFile(OnDisk());
    KX2Test::ScreenLog log(false);
    KX2::HighScoreManager manager("", "3");
    manager.Load();
    // The uid comes from the file (1234), while lastscore in memory goes from 3 to -1.
    EXPECT_EQ(manager.GetUID(), 1234);
    ASSERT_EQ(manager.GetTables().count("daily"), 1u);
    const KX2::HighScoreTable& table = *manager.GetTables()["daily"];
    EXPECT_EQ(table.m_LastScore, -1);
    EXPECT_EQ(table.m_MaxEntries, 5);
    ASSERT_EQ(table.m_Entries.size(), 2);
    EXPECT_EQ(boost::dynamic_pointer_cast<TestScore>(table.m_Entries[0])->m_Points, 90);
    EXPECT_EQ(boost::dynamic_pointer_cast<TestScore>(table.m_Entries[1])->m_Points, 40);

    // Rewritten at once, with lastscore -1 and the entries that were scores.
    KX2::PropertyNodePtr daily = ReadScores()->GetVector("scoretables")->GetNode(0);
    ASSERT_TRUE(daily);
    EXPECT_EQ(daily->GetId(), "daily");
    EXPECT_EQ(daily->GetString("lastscore"), "-1");
    EXPECT_EQ(daily->GetVector("entries")->GetSize(), 2);
    // The entry left out is still in the copy the rewrite kept.
    EXPECT_EQ(KX2Test::TempHome::ReadFile(OnDisk() + ".bak"), old);
    EXPECT_TRUE(log.Contains("Kept " + OnDisk() + " as " + OnDisk() +
                             ".bak: 1 of its entries are of classes this build does not know"));
}

// A file of version "2" is not loaded: no tables, a fresh uid, the old bytes moved to .bak and a
// new empty version-3 file written.
TEST_F(HighScoreManagerTest, OtherVersionOrUnreadableFileIsKeptAsBak) {
    WriteScores("2", 1234);
    const std::string old = KX2Test::TempHome::ReadFile(OnDisk());
    KX2::HighScoreManager manager("", "3");
    manager.Load();
    EXPECT_TRUE(manager.GetTables().empty());
    EXPECT_NE(manager.GetUID(), 1234);
    EXPECT_EQ(KX2Test::TempHome::ReadFile(OnDisk() + ".bak"), old);
    EXPECT_EQ(ReadScores()->GetString("version"), "3");
    EXPECT_EQ(ReadScores()->GetVector("scoretables")->GetSize(), 0);

    // A damaged file never replaces a backup that reads: it is numbered.
    KX2Test::ScreenLog log(false);
    // .bak already holds a readable copy, so each damaged file gets the next free number: .bak.1,
    // then .bak.2.
    for (const char* damaged : {"damaged", "damaged again"}) {
        KX2::WriteFileAtomically(OnDisk(), damaged);
        KX2::HighScoreManager next("", "3");
        next.Load();
        EXPECT_EQ(KX2Test::TempHome::ReadFile(OnDisk()), damaged);  // untouched until the end
    }
    EXPECT_EQ(KX2Test::TempHome::ReadFile(OnDisk() + ".bak"), old);
    EXPECT_EQ(KX2Test::TempHome::ReadFile(OnDisk() + ".bak.1"), "damaged");
    EXPECT_EQ(KX2Test::TempHome::ReadFile(OnDisk() + ".bak.2"), "damaged again");
    EXPECT_TRUE(log.Contains("Kept " + OnDisk() + " as " + OnDisk() + ".bak.1: it cannot be read"));
}

// Temporary files of saves that were killed (of the file and of its backup
// copies) go at the first save of a run, which says so; other files stay,
// the user's own copies beside it among them.
TEST_F(HighScoreManagerTest, KilledSavesLeaveNoTemporaryFilesForGood) {
    // Stale names are the score file or its .bak followed by ".kx2tmp." and a suffix. The others
    // are a temporary file of a different file, a ".backup" copy and the bare suffix without
    // ".kx2tmp"; none of them may be removed.
    const std::vector<std::string> stale = {OnDisk() + ".kx2tmp.AbC123", OnDisk() + ".bak.kx2tmp.Xy12Z9"};
    const std::vector<std::string> others = {KX2::GetDirectoryOnly(OnDisk()) + "/players.plrs.!.kx2tmp.AbC123",
                                             OnDisk() + ".backup", OnDisk() + ".AbC123"};
    // The unnamed ofstream writes and closes at the end of each statement, so the files exist
    // before the manager runs.
    for (const std::string& path : stale) std::ofstream(path) << "half";
    for (const std::string& path : others) std::ofstream(path) << "half";
    KX2Test::ScreenLog log(false);
    WriteScores("3", 1234);
    KX2::HighScoreManager manager("", "3");
    manager.Load();
    manager.Save();
    for (const std::string& path : stale) EXPECT_FALSE(KX2::FileExists(path)) << path;
    for (const std::string& path : others) EXPECT_TRUE(KX2::FileExists(path)) << path;
    int told = 0;
    for (const std::string& text : log.Texts())
        told += text == "Removed 2 temporary files that an interrupted save of '" + OnDisk() + "' left\n";
    EXPECT_EQ(told, 1);
}

// On a full disk every save that fails names its file and the system's
// reason, and the file saved before stays whole.
TEST_F(HighScoreManagerTest, AFailedSaveIsToldWithTheReasonAndKeepsTheOldFile) {
    // The score file is written while there is room; the disk is filled only afterwards, so the
    // old file exists and every later write fails.
    KX2Test::SmallDisk disk(KX2::GetDirectoryOnly(OnDisk()));
    WriteScores("3", 1234);
    const std::string old = KX2Test::TempHome::ReadFile(OnDisk());
    KX2Test::ScreenLog log(false);
    disk.Fill();
    KX2::HighScoreManager manager("", "3");
    manager.Load();
    manager.Save();
    disk.Free();
    EXPECT_EQ(manager.GetUID(), 1234);
    EXPECT_EQ(KX2Test::TempHome::ReadFile(OnDisk()), old);
    // Two identical reports are expected because Load rewrites the file, as the earlier test
    // shows, and Save writes it again.
    int told = 0;
    for (const std::string& text : log.Texts())
        told += text == "Failed to save '" + OnDisk() + "' (a file already there is left as it was): " +
                            disk.Reason() + "\n";
    EXPECT_EQ(told, 2) << "the save at start and the one at the end";
    // Writing the backup copy fails too, and is reported in the same form with its own name.
    EXPECT_TRUE(log.Contains("Failed to save '" + OnDisk() + ".bak' (a file already there is left as it was): " +
                             disk.Reason()));
}

// A score file the user may not read (one a run as root left, say) is told
// with the system's reason, and never written over: it was never loaded.
TEST_F(HighScoreManagerTest, AFileThatCannotBeReadIsToldAndNeverReplaced) {
    WriteScores("3", 1234);
    const std::string old = KX2Test::TempHome::ReadFile(OnDisk());
    // Mode 0 removes every permission bit, so only a user who bypasses permissions could still
    // open the file; hence the switch to an ordinary user below.
    ASSERT_EQ(::chmod(OnDisk().c_str(), 0), 0);
    KX2Test::OrdinaryUser::GiveTo(m_Home.Path());
    KX2Test::ScreenLog log(false);
    {
        KX2Test::OrdinaryUser user;
        // When no ordinary user can be taken on, the test is skipped instead of running with
        // permissions that would let the read succeed.
        if (!user.SkipReason().empty()) GTEST_SKIP() << user.SkipReason();
        KX2::HighScoreManager manager("", "3");
        manager.Load();
        manager.Save();
    }
    ::chmod(OnDisk().c_str(), 0600);
    EXPECT_EQ(KX2Test::TempHome::ReadFile(OnDisk()), old);
    // No backup is made, because the file was never read.
    EXPECT_FALSE(KX2::FileExists(OnDisk() + ".bak"));
    EXPECT_TRUE(log.Contains("Cannot read '" + OnDisk() + "': Permission denied"));
    EXPECT_TRUE(log.Contains("Failed to save '" + OnDisk() +
                             "' (a file already there is left as it was): the file there cannot be read: "
                             "Permission denied"));
}

// An entry whose SaveEntry sets no type trips one check during Save and is left out, so the saved
// "weekly" table holds only the points-7 entry.
TEST_F(HighScoreManagerTest, EntryWithoutTypeIsReportedAndLeftOut) {
    class Untyped : public KX2::HighScoreEntry {
        void SaveEntry(const KX2::PropertyNodePtr&) override {}
    };
    KX2::HighScoreManager manager("", "3");
    auto table = boost::make_shared<KX2::HighScoreTable>();
    table->m_Entries.push_back(boost::make_shared<Untyped>());
    table->m_Entries.push_back(boost::make_shared<TestScore>(7));
    manager.GetTables()["weekly"] = table;
    {
        // Reports are captured only inside this scope, so the counts cover Save alone.
        KX2Test::ExpectReports reports;
        manager.Save();
        EXPECT_EQ(reports.CountOf("!entryNode->GetType().empty()"), 1u);
        EXPECT_EQ(reports.Count(), 1u);
    }
    KX2::PropertyNodePtr weekly = ReadScores()->GetVector("scoretables")->GetNode(0);
    ASSERT_TRUE(weekly);
    EXPECT_EQ(weekly->GetVector("entries")->GetSize(), 1);
}

namespace {

// A task that records what the queue did to it.
template <class Base>
class FakeTask : public Base {
public:
    // The comma operator sets the running flag and counts the start in one statement.
    void Start() override { m_Running = true, ++m_Starts; }
    void Cancel() override { m_Cancelled = true; }
    bool IsRunning() const override { return m_Running; }
    bool IsFinished() const override { return m_Finished; }
    // Start time 1000 and timeout 500: with the clock at 1499 the task still runs, and at 1500 it
    // has timed out.
    uint64_t GetStartTime() const override { return 1000; }
    uint64_t GetTimeout() const override { return 500; }
    bool m_Running = false, m_Finished = false, m_Cancelled = false;
    int m_Starts = 0;
};

}  // namespace

TEST_F(HighScoreManagerTest, OnlineQueueRunsOneTaskAtATime) {
    KX2::HighScoreManager manager("", "3");
    uint64_t now = 1000;
    // The manager reads time through this lambda, so changing `now` moves its clock.
    manager.SetClock([&now] { return now; });
    auto slow = boost::make_shared<FakeTask<KX2::OnlineHighscoreTask>>();
    auto submit = boost::make_shared<FakeTask<KX2::OnlineHighscoreSubmit>>();
    auto last = boost::make_shared<FakeTask<KX2::OnlineHighscoreTask>>();
    manager.AddOnlineTask(slow);
    manager.AddOnlineTask(submit);
    manager.AddOnlineTask(last);

    // Only the head of the queue starts; the others wait.
    manager.OnUpdate(16);
    EXPECT_EQ(slow->m_Starts, 1);
    now = 1499;
    manager.OnUpdate(16);
    EXPECT_FALSE(slow->m_Cancelled);
    EXPECT_EQ(submit->m_Starts, 0);
    now = 1500;  // timed out: cancelled, and the next one starts
    manager.OnUpdate(16);
    EXPECT_TRUE(slow->m_Cancelled);
    EXPECT_EQ(submit->m_Starts, 1);

    submit->m_Finished = true;
    manager.OnUpdate(16);  // a finished submission holds the queue for 8000 ms
    // The hold after a submission counts the deltas passed to OnUpdate, not the clock, which stays
    // at 1500: 7999 leaves the queue held, the 1 reaches 8000, and the last task starts on the
    // update after that.
    manager.OnUpdate(7999);
    EXPECT_EQ(last->m_Starts, 0);
    manager.OnUpdate(1);
    manager.OnUpdate(16);
    EXPECT_EQ(last->m_Starts, 1);
}
