/*
 * Keeps the score tables in memory and round-trips them through a property store written as the
 * scores file, which is scrambled by default. Load reads the file, replaces the random uid with
 * the saved one, counts entries lost in loading and writes the file straight back. OnUpdate, run
 * as a task, works through the online queue from the front. It starts a task, waits until it
 * finishes or times out, and pauses after each finished submission.
 */
#include "engine/io/HighScoreManager.h"

#include <random>

#include "engine/core/StringHelpers.h"
#include "engine/framework/FrameClock.h"
#include "engine/io/FileSystem.h"
#include "engine/io/PropertyStore.h"
#include "engine/io/PropertyValue.h"
#include "engine/io/PropertyVector.h"
#include "engine/io/SavedDataFile.h"
#include "engine/math/Random.h"

namespace KX2 {

namespace {

const char* const kTablesNode = "highscoretables";
const char* const kVersion = "version";
const char* const kUID = "uid";
const char* const kScoreTables = "scoretables";
// A finished submission keeps the queue still this long.
constexpr int32_t kSubmitCoolDownMs = 8000;

int32_t NewUID() {
    // Both sources draw from ranges that start at 0, so the uid is never negative.
    if (Random::s_Instance) return Random::s_Instance->GetInt(0, 2147483647);
    std::random_device device;
    return std::uniform_int_distribution<int32_t>(0, 2147483646)(device);
}

}  // namespace

HighScoreManager::HighScoreManager(const std::string& onlineName, const std::string& version)
    : m_Version(version), m_OnlineName(onlineName), m_UID(NewUID()) {
    FrameClock clock = FrameClock::System();
    // OnUpdate measures timeouts with this copy of the system clock's now function; SetClock can
    // replace it.
    m_Clock = [clock]() { return static_cast<uint64_t>(clock.m_Now()); };
}

HighScoreManager::~HighScoreManager() = default;

std::string HighScoreManager::GetScoresFileName() const {
    const std::string saved = GetSavedDataDirectory();
    // Without a saved-data folder, "players" is relative to the working directory.
    const std::string folder = saved.empty() ? std::string("players") : saved + "/players";
    CreateDirectoryPath(folder);
    return folder + "/scores.xml";
}

void HighScoreManager::Load() {
    PropertyStore store;
    const SavedFileContents saved =
        LoadSavedFile(store, GetScoresFileName(), GetArchiveType(), kTablesNode, m_Version, SavedVersionPlace::InNode);
    // The end of the run writes a fresh file over an unreadable one.
    if (saved.m_State == SavedFileState::Unreadable) return;
    // Only a file of the current version is loaded; any other readable state falls through to
    // Save, which writes the current, possibly empty, tables.
    if (saved.m_State == SavedFileState::Current) {
        LoadTables(saved.m_Node);
        int32_t dropped = 0;
        const PropertyVectorPtr tables = saved.m_Node->GetVector(kScoreTables);
        for (int32_t i = 0; tables && i < tables->GetSize(); ++i) {
            const auto found = tables->GetNode(i) ? m_Tables.find(tables->GetNode(i)->GetId()) : m_Tables.end();
            // A table in the file that is missing from m_Tables counts as one dropped entry, and a
            // loaded table adds its own m_DroppedEntries: two loaded tables that dropped 0 and 2,
            // plus one missing table, give 3.
            dropped += found == m_Tables.end() ? 1 : found->second->m_DroppedEntries;
        }
        KeepSavedFileOfDroppedEntries(GetScoresFileName(), GetArchiveType(), dropped);
    }
    // Every state except Unreadable rewrites the file.
    Save();
}

void HighScoreManager::Save() {
    PropertyStore store;
    // The store is new on each call, so the file holds exactly the version, the uid and m_Tables.
    store.SetArchiveType(GetArchiveType());
    SaveTables(store.AddNode(kTablesNode, "HighScoreTables"));
    store.SetFileName(GetScoresFileName());
    store.Save();
}

void HighScoreManager::LoadTables(const PropertyNodePtr& node) {
    // The saved uid replaces the one made in the constructor, which keeps it the same across runs.
    if (node->HasProperty(kUID)) m_UID = node->GetProperty(kUID)->AsInt();
    const PropertyVectorPtr tables = node->GetVector(kScoreTables);
    if (!tables) return;
    for (int32_t i = 0; i < tables->GetSize(); ++i) {
        const PropertyNodePtr tableNode = tables->GetNode(i);
        if (!tableNode) continue;
        boost::shared_ptr<HighScoreTable> table(new HighScoreTable(tableNode));
        // Unless m_KeepLastScore is set, each loaded table's last score is reset to -1.
        if (!m_KeepLastScore) table->m_LastScore = -1;
        // A later node with the same id replaces an earlier one.
        m_Tables[tableNode->GetId()] = table;
    }
}

void HighScoreManager::SaveTables(const PropertyNodePtr& node) {
    node->AddPropertyValue(new PropertyValue(kVersion, m_Version, true));
    node->AddPropertyValue(new PropertyValue(kUID, m_UID));
    const PropertyVectorPtr tables = node->AddVector(kScoreTables);
    // Each table is saved with its map key as the node id, which LoadTables reads back as the key.
    for (const auto& named : m_Tables) named.second->Save(tables->AddNode(named.first, "ScoreTable"));
}

void HighScoreManager::OnUpdate(int elapsedMs) {
    // During the cool-down nothing in the queue is touched, not even tasks that have finished.
    if (m_CoolDown > 0) {
        m_CoolDown -= elapsedMs;
        return;
    }
    while (!m_OnlineQueue.empty()) {
        const boost::shared_ptr<OnlineHighscoreTask> task = m_OnlineQueue.front();
        // A finished task is removed. After a submission the queue pauses for kSubmitCoolDownMs;
        // after any other task the loop goes on to the next one.
        if (task->IsFinished()) {
            m_OnlineQueue.erase(m_OnlineQueue.begin(), m_OnlineQueue.begin() + 1);
            if (boost::dynamic_pointer_cast<OnlineHighscoreSubmit>(task)) {
                m_CoolDown = kSubmitCoolDownMs;
                return;
            }
            continue;
        }
        if (!task->IsRunning()) {
            // Starting a task ends this step, so at most one task starts per update.
            task->Start();
            return;
        }
        // A running task within its timeout keeps the queue waiting. Once clock time since its
        // start reaches the timeout, it is cancelled and removed, and the loop goes on.
        if (m_Clock() - task->GetStartTime() < task->GetTimeout()) return;
        task->Cancel();
        m_OnlineQueue.erase(m_OnlineQueue.begin(), m_OnlineQueue.begin() + 1);
    }
}

}  // namespace KX2
