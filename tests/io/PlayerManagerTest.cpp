/*
 * Checks how the player manager saves and reloads its player list and the current player's
 * profile. TestPlayer writes its name into the list entry and its level into the profile.
 * PlayerFactory is registered under both entry types and turns list entries back into players, or
 * into NotAPlayer objects that the manager must drop. The list is saved scrambled, so ReadList
 * reads it back through a store with the encrypted archive type. Each test starts from the fresh
 * temporary home of PersistenceTest, so no earlier save is seen.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <boost/make_shared.hpp>

#include "engine/core/ObjectFactory.h"
#include "engine/core/SharedFactory.h"
#include "engine/framework/Application.h"
#include "engine/io/AtomicFile.h"
#include "engine/io/FileSystem.h"
#include "engine/io/PlayerManager.h"
#include "engine/io/PropertyStore.h"
#include "engine/io/PropertyValue.h"
#include "engine/io/PropertyVector.h"
#include "tests/io/PersistenceTestSupport.h"
#include "tests/support/ReportCapture.h"
#include "tests/support/ScreenLog.h"

namespace {

class TestPlayer : public KX2::AbstractPlayer {
public:
    using KX2::AbstractPlayer::AbstractPlayer;
    void SaveEntry(const KX2::PropertyNodePtr& node) override
    {
        node->SetType("TestPlayer");
        node->AddPropertyValue(new KX2::PropertyValue("name", m_Name, true));
    }
    void SaveProfile(const KX2::PropertyNodePtr& node) override
    {
        // A level of 0 writes no value; the round-trip test relies on this to make a profile save
        // that adds nothing.
        if (m_Level > 0) node->AddPropertyValue(new KX2::PropertyValue("level", m_Level));
    }
    void LoadProfile(const KX2::PropertyNodePtr& node) override { m_Level = node->GetProperty("level")->AsInt(); }
    int32_t m_Level = 0;
};

class NotAPlayer : public KX2::BaseObject {};

class PlayerFactory : public KX2::SharedFactory {
public:
    boost::shared_ptr<KX2::BaseObject> CreateObject(const KX2::LuaVar&) override { return {}; }
    boost::shared_ptr<KX2::BaseObject> CreateObject(KX2::AbstractProperty* desc) override
    {
        if (desc->GetType() == "NotAPlayer") return boost::make_shared<NotAPlayer>();
        // Every type other than NotAPlayer yields a TestPlayer named from the entry's "name"
        // value.
        return boost::make_shared<TestPlayer>(dynamic_cast<KX2::PropertyNode*>(desc)->GetString("name"));
    }
};

class PlayerManagerTest : public KX2Test::PersistenceTest {
protected:
    void SetUp() override
    {
        PersistenceTest::SetUp();
        auto factory = boost::make_shared<PlayerFactory>();
        KX2::Application::Instance()->GetObjectFactory()->SetSharedFactory("TestPlayer", factory);
        KX2::Application::Instance()->GetObjectFactory()->SetSharedFactory("NotAPlayer", factory);
    }

    static KX2::PropertyNodePtr ReadList(const KX2::PlayerManager& manager)
    {
        return ReadSavedNode(manager.GetPlayersFileName(), KX2::ARCHIVE_ENCRYPTED, "players");
    }

    // Saves Ann and "Bo:b?" (current, at level 3) with the version.
    static void SaveTwoPlayers(const std::string& version)
    {
        KX2::PlayerManager manager(version);
        manager.GetPlayers().push_back(boost::make_shared<TestPlayer>("Ann"));
        auto bob = boost::make_shared<TestPlayer>("Bo:b?");
        bob->m_Level = 3;
        manager.GetPlayers().push_back(bob);
        manager.SetCurrentPlayer(bob);
        manager.SavePlayers();
    }
};

}  // namespace

TEST_F(PlayerManagerTest, FirstRunWritesAnEmptyScrambledList) {
    KX2::PlayerManager manager("1.1");
    manager.LoadPlayers();
    EXPECT_TRUE(manager.GetPlayers().empty());
    manager.SavePlayers();

    const std::string onDisk = manager.GetPlayersFileName() + ".!";
    struct stat info {};
    ASSERT_EQ(::stat(onDisk.c_str(), &info), 0);
    // The scrambled list file is readable and writable by its owner only.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A scrambled file must not contain the vector's id as plain text.
    EXPECT_EQ(KX2Test::TempHome::ReadFile(onDisk).find("playernames"), std::string::npos) << "not scrambled";

    KX2::PropertyNodePtr list = ReadList(manager);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->GetString("version"), "1.1");
    EXPECT_FALSE(list->HasProperty("currentplayer"));
    ASSERT_TRUE(list->GetVector("playernames"));
    EXPECT_EQ(list->GetVector("playernames")->GetSize(), 0);
}

TEST_F(PlayerManagerTest, PlayersAndTheCurrentProfileRoundTrip) {
    SaveTwoPlayers("1.1");
    KX2::PlayerManager manager("1.1");
    // Only the current player gets a profile file. Its name goes through MakeValidFileName because
    // "Bo:b?" holds ':' and '?'.
    EXPECT_TRUE(KX2::FileExists(manager.GetPlayerFileName("Bo:b?") + ".!"));
    EXPECT_EQ(manager.GetPlayerFileName("Bo:b?"), KX2::GetSavedDataDirectory() + "/players/" +
                                                      KX2::MakeValidFileName("Bo:b?").GetString() + ".plr");
    EXPECT_FALSE(KX2::FileExists(manager.GetPlayerFileName("Ann") + ".!"));  // only the current profile

    manager.LoadPlayers();
    ASSERT_EQ(manager.GetPlayers().size(), 2);
    auto current = boost::dynamic_pointer_cast<TestPlayer>(manager.GetCurrentPlayer());
    ASSERT_TRUE(current);
    EXPECT_EQ(current->GetName(), "Bo:b?");
    EXPECT_EQ(current->m_Level, 3);
    EXPECT_EQ(manager.FindPlayer("Ann"), 0);
    // The expectations give 0 for Ann, 1 for the empty name (Bo:b?'s slot here), and 2, the list
    // size, for a name not in the list.
    EXPECT_EQ(manager.FindPlayer(""), 1);
    EXPECT_EQ(manager.FindPlayer("Nobody"), 2);

    // A profile save that adds nothing leaves the older profile as it was.
    const std::string profile = manager.GetPlayerFileName() + ".!";
    const std::string before = KX2Test::TempHome::ReadFile(profile);
    current->m_Level = 0;
    manager.SavePlayers();
    EXPECT_EQ(KX2Test::TempHome::ReadFile(profile), before);
}

TEST_F(PlayerManagerTest, EntriesThatAreNotPlayersAreDropped) {
    KX2::PropertyStore store;
    store.SetArchiveType(KX2::ARCHIVE_ENCRYPTED);
    KX2::PropertyNodePtr node = store.AddNode("players", "Players");
    node->AddPropertyValue(new KX2::PropertyValue("version", "1.1", true));
    node->AddPropertyValue(new KX2::PropertyValue("currentplayer", "Ann", true));
    KX2::PropertyVectorPtr names = node->AddVector("playernames");
    // The factory maps this first entry to NotAPlayer, which is not a player, so only Ann should
    // load.
    names->AddNode("", "NotAPlayer");
    names->AddNode("", "TestPlayer")->AddPropertyValue(new KX2::PropertyValue("name", "Ann", true));
    KX2::PlayerManager manager("1.1");
    store.SetFileName(manager.GetPlayersFileName());
    store.Save();
    const std::string onDisk = manager.GetPlayersFileName() + ".!";
    const std::string old = KX2Test::TempHome::ReadFile(onDisk);

    KX2Test::ScreenLog log(false);
    manager.LoadPlayers();
    ASSERT_EQ(manager.GetPlayers().size(), 1);
    EXPECT_EQ(manager.GetCurrentPlayer()->GetName(), "Ann");
    // The next save writes the list without the entry: the file is kept first.
    EXPECT_EQ(KX2Test::TempHome::ReadFile(onDisk + ".bak"), old);
    EXPECT_TRUE(log.Contains("Kept " + onDisk + " as " + onDisk +
                             ".bak: 1 of its entries are of classes this build does not know and were left out"));
}

TEST_F(PlayerManagerTest, OtherVersionIsIgnoredKeptAsBakAndOverwritten) {
    SaveTwoPlayers("1.0");
    KX2::PlayerManager manager("1.1");
    const std::string onDisk = manager.GetPlayersFileName() + ".!";
    const std::string old = KX2Test::TempHome::ReadFile(onDisk);
    manager.LoadPlayers();
    // A list saved under version 1.0 yields no players for a 1.1 manager, and its file is copied
    // to .bak before anything overwrites it.
    EXPECT_TRUE(manager.GetPlayers().empty());
    EXPECT_EQ(KX2Test::TempHome::ReadFile(onDisk + ".bak"), old);
    // The next save replaces the file with an empty 1.1 list.
    manager.SavePlayers();
    EXPECT_EQ(ReadList(manager)->GetString("version"), "1.1");
    EXPECT_EQ(ReadList(manager)->GetVector("playernames")->GetSize(), 0);
}
