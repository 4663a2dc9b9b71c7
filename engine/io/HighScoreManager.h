#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>

#include <boost/shared_ptr.hpp>

#include "engine/core/KXVector.h"
#include "engine/framework/iTask.h"
#include "engine/io/ArchiveType.h"
#include "engine/io/HighScoreTable.h"
#include "engine/io/OnlineHighscoreTask.h"
#include "engine/io/PropertyNode.h"

namespace KX2 {

// Named score tables kept in "scores.xml" of the players folder, with a uid
// that stays the same across runs, and a queue for online submissions.
class HighScoreManager : public iTask {
public:
    typedef std::unordered_map<std::string, boost::shared_ptr<HighScoreTable>> TableMap;
    typedef std::function<uint64_t()> Clock;

    HighScoreManager(const std::string& onlineName, const std::string& version);
    ~HighScoreManager() override;
    HighScoreManager(const HighScoreManager&) = delete;
    HighScoreManager& operator=(const HighScoreManager&) = delete;

    // Reads the score file and rewrites it at once; a file of another
    // version is kept as ".bak" and replaced by the (empty) tables.
    void Load();
    void Save();
    void LoadTables(const PropertyNodePtr& node);
    void SaveTables(const PropertyNodePtr& node);
    // The score file's path (without the ".!" of its scrambled form);
    // creates the players folder.
    std::string GetScoresFileName() const;
    // One step of the online queue: at most one task runs at a time.
    void OnUpdate(int elapsedMs) override;

    const std::string& GetOnlineName() const { return m_OnlineName; }
    const std::string& GetVersion() const { return m_Version; }
    int32_t GetUID() const { return m_UID; }
    TableMap& GetTables() { return m_Tables; }
    void AddOnlineTask(const boost::shared_ptr<OnlineHighscoreTask>& task) { m_OnlineQueue.push_back(task); }
    void SetClock(const Clock& clock) { m_Clock = clock; }

private:
    ArchiveType GetArchiveType() const { return m_Scrambled ? ARCHIVE_ENCRYPTED : ARCHIVE_FILE; }

    std::string m_Version;
    std::string m_OnlineName;
    TableMap m_Tables;
    bool m_KeepLastScore = false;
    bool m_Scrambled = true;
    int32_t m_UID = 0;
    int32_t m_CoolDown = 0;
    KXVector<boost::shared_ptr<OnlineHighscoreTask>> m_OnlineQueue;
    Clock m_Clock;
};

}  // namespace KX2
