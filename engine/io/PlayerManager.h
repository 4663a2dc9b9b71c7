#pragma once

#include <cstdint>
#include <string>

#include <boost/shared_ptr.hpp>

#include "engine/core/KXVector.h"
#include "engine/io/AbstractPlayer.h"
#include "engine/io/ArchiveType.h"
#include "engine/io/PropertyNode.h"

namespace KX2 {

// The player list ("players.plrs") and the current player's profile (its
// name made file-safe, ".plr") in the players folder of the saved data.
// Files of another version are ignored, kept as ".bak" and overwritten.
class PlayerManager {
public:
    typedef KXVector<boost::shared_ptr<AbstractPlayer>> PlayerList;

    explicit PlayerManager(const std::string& version);
    ~PlayerManager();
    PlayerManager(const PlayerManager&) = delete;
    PlayerManager& operator=(const PlayerManager&) = delete;

    void LoadPlayers();
    void SavePlayers();
    void Load(const PropertyNodePtr& managerNode);
    void Save(const PropertyNodePtr& managerNode);
    void LoadCurrentPlayer();
    void SaveCurrentPlayer();

    // Reported when there is none.
    boost::shared_ptr<AbstractPlayer> GetCurrentPlayer() const;
    void SetCurrentPlayer(const boost::shared_ptr<AbstractPlayer>& player) { m_CurrentPlayer = player; }
    // The index of the first player whose file-safe name equals the name's
    // (the current player's for an empty name); the list's size when none.
    int32_t FindPlayer(const std::string& name) const;
    PlayerList& GetPlayers() { return m_Players; }
    const std::string& GetVersion() const { return m_Version; }

    // Paths without the ".!" of the scrambled form; both create the folder.
    std::string GetPlayersFileName() const;
    std::string GetPlayerFileName(const std::string& name = std::string()) const;

private:
    ArchiveType GetArchiveType() const { return m_Scrambled ? ARCHIVE_ENCRYPTED : ARCHIVE_FILE; }
    std::string GetFolder() const;

    PlayerList m_Players;
    std::string m_Version;
    std::string m_PlayersFolder = "players";
    boost::shared_ptr<AbstractPlayer> m_CurrentPlayer;
    bool m_Scrambled = true;
};

}  // namespace KX2
