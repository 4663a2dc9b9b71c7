#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>

#include "engine/core/KXVector.h"
#include "engine/io/AbstractProperty.h"
#include "engine/io/PropertyNode.h"

namespace KX2 {

class PropertyStore;

// One play session's record in the metrics file.
struct PlayingSession {
    int32_t StartTime = 0;
    int32_t EndTime = 0;
    int32_t GameMode = 0;
    int32_t NumOfPlayers = 0;
    bool Fullscreen = false;
    int32_t BitDepth = 0;
    int32_t ScreenWidth = 0;
    int32_t ScreenHeight = 0;
    KXVector<AbstractPropertyPtr> BetaData;
};

// Facts for beta tests, kept on this machine only: the total playing time
// and the metrics file's path in the beta key of the registry, and a
// description of the machine plus session records in "rm_beta.xml" of the
// saved-data temp folder. Nothing is sent anywhere.
class BetaMetrics {
public:
    // Monotonic milliseconds.
    typedef std::function<uint64_t()> Clock;

    BetaMetrics(const std::string& betaKey, const std::string& gameId, int32_t wrapperId, bool useAttributes,
                const Clock& clock = Clock());
    // Adds this run's whole seconds to the total and appends the sessions,
    // while the application still exists.
    virtual ~BetaMetrics();
    BetaMetrics(const BetaMetrics&) = delete;
    BetaMetrics& operator=(const BetaMetrics&) = delete;

    void WriteSystemInfo(const std::string& gameId, int32_t wrapperId);
    void WriteSessions();
    // Loads the metrics file into the store and gives its "BetaMetrics"
    // node; a file without one is kept as ".bak" and started afresh.
    PropertyNodePtr GetMetricsNode(PropertyStore& store);
    void SaveMetrics(PropertyStore& store);

    const std::string& GetMetricsFileName() const { return m_MetricsFile; }
    void AddSession(std::unique_ptr<PlayingSession> session) { m_Sessions.push_back(std::move(session)); }
    void SetBetaSessionData(const AbstractPropertyPtr& data) { m_BetaSessionData = data; }

private:
    std::string m_MetricsFile;
    std::string m_BetaKey;
    uint32_t m_TotalPlayingTime = 0;
    // 64 bits: a 32-bit millisecond count wraps after 49 days.
    uint64_t m_StartTime = 0;
    bool m_UseAttributes = false;
    std::vector<std::unique_ptr<PlayingSession>> m_Sessions;
    AbstractPropertyPtr m_BetaSessionData;
    Clock m_Clock;
};

}  // namespace KX2
