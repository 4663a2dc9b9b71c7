/*
 * Keeps beta-test metrics on this machine. Construction reads the running playing total from the
 * registry, stores the metrics file's path there, and rewrites the machine description in the
 * file; destruction adds the elapsed seconds to the total and appends the queued sessions. Every
 * write goes through GetMetricsNode, which loads the file into a fresh PropertyStore or starts an
 * empty "BetaMetrics" node, and then SaveMetrics, which writes that store back, so each write is a
 * full read-modify-save of the file. Times come from m_Clock in milliseconds.
 */
#include "engine/io/BetaMetrics.h"

#include <limits>

#include "engine/core/StringHelpers.h"
#include "engine/core/SystemInfo.h"
#include "engine/framework/Application.h"
#include "engine/framework/FrameClock.h"
#include "engine/io/BackupFile.h"
#include "engine/io/FileSystem.h"
#include "engine/io/PropertyStore.h"
#include "engine/io/PropertyValue.h"
#include "engine/io/PropertyVector.h"
#include "engine/io/Registry.h"

namespace KX2 {

namespace {

const char* const kMetricsNode = "BetaMetrics";
const char* const kSystemInfo = "SystemInfo";
const char* const kPlayingSessions = "PlayingSessions";
const char* const kBetaSession = "BetaSession";

void AddText(const PropertyNodePtr& node, const std::string& id, const std::string& text) {
    node->AddPropertyValue(new PropertyValue(id, text, true));
}

// Numbers go in as their decimal text, so 1920 becomes "1920".
void AddInt(const PropertyNodePtr& node, const std::string& id, int64_t value) {
    AddText(node, id, std::to_string(value));
}

}  // namespace

BetaMetrics::BetaMetrics(const std::string& betaKey, const std::string& gameId, int32_t wrapperId,
                         bool useAttributes, const Clock& clock)
    : m_BetaKey(betaKey), m_UseAttributes(useAttributes), m_Clock(clock) {
    // Without a supplied clock the system frame clock is used, captured by value so the lambda
    // does not refer to a local.
    if (!m_Clock) {
        FrameClock system = FrameClock::System();
        m_Clock = [system]() { return static_cast<uint64_t>(system.m_Now()); };
    }
    m_TotalPlayingTime = ReadRegistryInt(m_BetaKey + "\\totalplayingtime", kxreg::HKEY_CURRENT_USER);
    m_StartTime = m_Clock();
    m_MetricsFile = GetTempDirectory() + "/rm_beta.xml";
    WriteRegistryString(m_BetaKey + "\\mrfilename", kxreg::HKEY_CURRENT_USER, m_MetricsFile);
    WriteSystemInfo(gameId, wrapperId);
}

BetaMetrics::~BetaMetrics() {
    if (Application::Instance() == nullptr) return;
    // Milliseconds become whole seconds by truncation: a stored 100 plus a 2,500 ms run gives 102.
    const uint64_t total = m_TotalPlayingTime + (m_Clock() - m_StartTime) / 1000;
    // The registry keeps a DWORD: saturate rather than wrap to a small total.
    const uint32_t stored = static_cast<uint32_t>(std::min<uint64_t>(total, std::numeric_limits<uint32_t>::max()));
    WriteRegistryInt(m_BetaKey + "\\totalplayingtime", kxreg::HKEY_CURRENT_USER, stored);
    WriteSessions();
}

PropertyNodePtr BetaMetrics::GetMetricsNode(PropertyStore& store) {
    // The metrics file is read as a plain file on disk, not as an archive entry.
    store.SetArchiveType(ARCHIVE_FILE);
    store.SetUseAttributes(m_UseAttributes);
    if (FileExists(m_MetricsFile)) {
        store.AddFile(m_MetricsFile);
        store.LoadFiles();
        // A loaded file with no top-level "BetaMetrics" node is kept aside and the store is
        // emptied, so the fresh node below is all that gets saved.
        if (PropertyNodePtr node = store.GetNode(kMetricsNode)) return node;
        KeepBackupCopy(m_MetricsFile, "it holds no metrics");
        store.Clear();
    }
    return store.AddNode(kMetricsNode, kMetricsNode);
}

void BetaMetrics::SaveMetrics(PropertyStore& store) {
    store.SetFileName(m_MetricsFile);
    store.Save();
}

void BetaMetrics::WriteSystemInfo(const std::string& gameId, int32_t wrapperId) {
    PropertyStore store;
    const PropertyNodePtr metrics = GetMetricsNode(store);
    if (PropertyNodePtr old = metrics->GetNode(kSystemInfo)) old->Clear();

    const SystemInfo info;
    const PropertyNodePtr node = boost::make_shared<PropertyNode>(kSystemInfo, kSystemInfo);
    AddInt(node, "GameId", wrapperId);
    AddText(node, "GameIdentifier", gameId);
    AddText(node, "CompName", info.m_ComputerName);
    AddInt(node, "CPUSpeed", info.m_ProcessorSpeed);
    AddInt(node, "CPUType", info.m_ProcessorType);
    AddInt(node, "NumberOfCPUs", info.m_NumberOfProcessors);
    AddInt(node, "CPUCaps", 0);
    AddText(node, "OSName", info.m_OSName);
    AddInt(node, "WinBuild", info.m_OSBuild);
    AddText(node, "SysMem", std::to_string(info.m_TotalMemory / 1000 / 1024));
    // The version is written as '#' and four hex digits, so 0x0900 gives "#0900".
    AddText(node, "DirectX", FormatString("#%04x", static_cast<unsigned>(info.m_DirectXVersion)));
    AddInt(node, "ScreenWidth", info.m_ScreenWidth);
    AddInt(node, "ScreenHeight", info.m_ScreenHeight);
    AddInt(node, "BitDepth", info.m_BitsPerPixel);
    metrics->InsertProperty(node);
    SaveMetrics(store);
}

void BetaMetrics::WriteSessions() {
    PropertyStore store;
    const PropertyNodePtr metrics = GetMetricsNode(store);
    // Sessions accumulate across runs: the vector loaded from the file is reused and this run's
    // records are appended to it.
    PropertyVectorPtr sessions = metrics->GetVector(kPlayingSessions);
    if (!sessions) sessions = metrics->AddVector(kPlayingSessions);
    for (const std::unique_ptr<PlayingSession>& session : m_Sessions) {
        // Each record is an unnamed node tagged "PlayingSession"; records are told apart only by
        // their order.
        const PropertyNodePtr node = sessions->AddNode(std::string(), "PlayingSession");
        AddInt(node, "StartTime", session->StartTime);
        AddInt(node, "EndTime", session->EndTime);
        AddInt(node, "GameMode", session->GameMode);
        AddInt(node, "NumOfPlayers", session->NumOfPlayers);
        // Fullscreen alone is written as a typed "Boolean" value holding "true" or "false", not
        // through AddText.
        node->AddPropertyValue(new PropertyValue("Fullscreen", "Boolean", session->Fullscreen ? "true" : "false"));
        AddInt(node, "BitDepth", session->BitDepth);
        AddInt(node, "ScreenWidth", session->ScreenWidth);
        AddInt(node, "ScreenHeight", session->ScreenHeight);
        const PropertyVectorPtr extra = node->AddVector("BetaData");
        for (const AbstractPropertyPtr& property : session->BetaData) extra->InsertProperty(property);
    }
    // Added only when SetBetaSessionData gave data; each write appends it to the "BetaSession"
    // vector again.
    if (m_BetaSessionData) {
        PropertyVectorPtr betaSession = metrics->GetVector(kBetaSession);
        if (!betaSession) betaSession = metrics->AddVector(kBetaSession);
        betaSession->InsertProperty(m_BetaSessionData);
    }
    SaveMetrics(store);
}

}  // namespace KX2
