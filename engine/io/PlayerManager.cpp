/*
 * Keeps the list of players and the current player's profile in two saved files under the players
 * folder. LoadPlayers reads the list, fills it with Load, and only then reads the profile through
 * LoadCurrentPlayer. SavePlayers writes the list with Save and then the profile with
 * SaveCurrentPlayer. Players are matched by their names passed through MakeValidFileName, so
 * FindPlayer and the profile's file name agree on which player a name means.
 */
#include "engine/io/PlayerManager.h"

#include <boost/make_shared.hpp>

#include "engine/core/Assert.h"
#include "engine/core/ObjectFactory.h"
#include "engine/framework/Application.h"
#include "engine/io/FileSystem.h"
#include "engine/io/PropertyStore.h"
#include "engine/io/PropertyValue.h"
#include "engine/io/PropertyVector.h"
#include "engine/io/SavedDataFile.h"

namespace KX2 {

namespace {

const char* const kPlayersNode = "players";
const char* const kVersion = "version";
const char* const PROP_CURRENT_PLAYER = "currentplayer";
const char* const kPlayerNames = "playernames";
const char* const kPlayerNode = "player";

// Two names that MakeValidFileName maps to the same string share one profile file and count as the
// same player in FindPlayer.
std::string SafeName(const std::string& name) { return MakeValidFileName(name).GetString(); }

}  // namespace

AbstractPlayer::~AbstractPlayer() = default;

PlayerManager::PlayerManager(const std::string& version) : m_Version(version) {}

PlayerManager::~PlayerManager() = default;

std::string PlayerManager::GetFolder() const {
    // The folder is built and created on every call; with no saved-data directory the bare folder
    // name, a relative path, is used.
    const std::string saved = GetSavedDataDirectory();
    const std::string folder = saved.empty() ? m_PlayersFolder : saved + "/" + m_PlayersFolder;
    CreateDirectoryPath(folder);
    return folder;
}

std::string PlayerManager::GetPlayersFileName() const { return GetFolder() + "/players.plrs"; }

std::string PlayerManager::GetPlayerFileName(const std::string& name) const {
    std::string playerName = name;
    if (playerName.empty() && m_CurrentPlayer) playerName = m_CurrentPlayer->GetName();
    return GetFolder() + "/" + SafeName(playerName) + ".plr";
}

boost::shared_ptr<AbstractPlayer> PlayerManager::GetCurrentPlayer() const {
    KX2_ASSERT(m_CurrentPlayer != 0, "");
    return m_CurrentPlayer;
}

int32_t PlayerManager::FindPlayer(const std::string& name) const {
    std::string wanted = name;
    if (wanted.empty() && m_CurrentPlayer) wanted = m_CurrentPlayer->GetName();
    const std::string safe = SafeName(wanted);
    for (int32_t i = 0; i < m_Players.size(); ++i)
        if (SafeName(m_Players[i]->GetName()) == safe) return i;
    // Returning the size rather than -1 lets callers test found < size, as Load does.
    return m_Players.size();
}

void PlayerManager::LoadPlayers() {
    PropertyStore store;
    const SavedFileContents saved =
        LoadSavedFile(store, GetPlayersFileName(), GetArchiveType(), kPlayersNode, m_Version, SavedVersionPlace::InNode);
    // Otherwise the next save writes the empty list over it.
    if (saved.m_State != SavedFileState::Current) return;
    // Read before Load so the count of stored entries can be compared with the players actually
    // created.
    const PropertyVectorPtr names = saved.m_Node->GetVector(kPlayerNames);
    Load(saved.m_Node);
    // Passes the number of stored entries that produced no player; for example 5 names of which 3
    // became players gives 2.
    KeepSavedFileOfDroppedEntries(GetPlayersFileName(), GetArchiveType(),
                                  (names ? names->GetSize() : 0) - m_Players.size());
    // A list without a valid current player keeps no current player, and no
    // profile is read or written for it.
    if (!m_Players.empty() && m_CurrentPlayer) LoadCurrentPlayer();
}

void PlayerManager::Load(const PropertyNodePtr& managerNode) {
    const PropertyVectorPtr names = managerNode->GetVector(kPlayerNames);
    const Application* application = Application::Instance();
    const boost::shared_ptr<ObjectFactory> factory =
        application != nullptr ? application->GetObjectFactory() : boost::shared_ptr<ObjectFactory>();
    if (names) {
        KX2_ASSERT(factory, "");
        // Each element is created by the application's object factory from its property; without
        // an application or a factory no player is created.
        for (int32_t i = 0; factory && i < names->GetSize(); ++i) {
            // Objects of other classes are released here.
            boost::shared_ptr<AbstractPlayer> player =
                boost::dynamic_pointer_cast<AbstractPlayer>(factory->CreateSharedObject(names->GetProperty(i).get()));
            if (player) m_Players.push_back(player);
        }
    }
    if (m_Players.empty()) return;
    KX2_ASSERT(managerNode->HasProperty(PROP_CURRENT_PLAYER), "");
    const std::string current = managerNode->GetString(PROP_CURRENT_PLAYER);
    // An empty or unmatched name leaves no current player: with players Ann and Bob, "Bob" gives
    // index 1, while "Cy" gives 2, which is not below the size.
    const int32_t found = current.empty() ? m_Players.size() : FindPlayer(current);
    m_CurrentPlayer = found < m_Players.size() ? m_Players[found] : boost::shared_ptr<AbstractPlayer>();
}

void PlayerManager::LoadCurrentPlayer() {
    const boost::shared_ptr<AbstractPlayer> player = GetCurrentPlayer();
    if (!player) return;
    PropertyStore store;
    const SavedFileContents saved =
        LoadSavedFile(store, GetPlayerFileName(), GetArchiveType(), kPlayerNode, m_Version, SavedVersionPlace::TopLevel);
    if (saved.m_State == SavedFileState::Current) player->LoadProfile(saved.m_Node);
}

void PlayerManager::SavePlayers() {
    PropertyStore store;
    store.SetArchiveType(GetArchiveType());
    Save(store.AddNode(kPlayersNode, "Players"));
    store.SetFileName(GetPlayersFileName());
    store.Save();
    if (!m_Players.empty() && m_CurrentPlayer) SaveCurrentPlayer();
}

void PlayerManager::Save(const PropertyNodePtr& managerNode) {
    // The version and current name are flagged true, so they are written as attributes when the
    // store writes attributes.
    managerNode->AddPropertyValue(new PropertyValue(kVersion, m_Version, true));
    if (m_CurrentPlayer) {
        managerNode->AddPropertyValue(new PropertyValue(PROP_CURRENT_PLAYER, m_CurrentPlayer->GetName(), true));
    }
    const PropertyVectorPtr names = managerNode->AddVector(kPlayerNames);
    for (const boost::shared_ptr<AbstractPlayer>& player : m_Players) {
        const PropertyNodePtr playerNode = boost::make_shared<PropertyNode>(std::string(), std::string());
        player->SaveEntry(playerNode);
        KX2_ASSERT(!playerNode->GetType().empty(), "");
        // An element without a tag would leave the whole list unreadable.
        if (!playerNode->GetType().empty()) names->InsertProperty(playerNode);
    }
}

void PlayerManager::SaveCurrentPlayer() {
    const boost::shared_ptr<AbstractPlayer> player = GetCurrentPlayer();
    if (!player) return;
    const PropertyNodePtr node = boost::make_shared<PropertyNode>(kPlayerNode, "AbstractPlayer");
    player->SaveProfile(node);
    // A player that saves nothing writes no profile file, so an earlier file stays as it is.
    if (node->GetProperties().empty()) return;
    PropertyStore store;
    store.SetArchiveType(GetArchiveType());
    // Here the version is a typed String at the file's top level beside the player node, while in
    // the list file it sits inside the players node.
    store.AddPropertyValue(new PropertyValue(kVersion, "String", m_Version));
    store.InsertProperty(node);
    store.SetFileName(GetPlayerFileName());
    store.Save();
}

}  // namespace KX2
