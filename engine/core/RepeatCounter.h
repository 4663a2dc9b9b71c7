#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace KX2 {

// Tells the first of equal texts from their repeats and counts the repeats,
// so that an error made every frame is written once and then summed up now
// and then, instead of flooding the terminal and the log.
class RepeatCounter {
public:
    using Clock = std::function<uint64_t()>;
    // Distinct texts kept at most; past it the oldest are forgotten.
    static constexpr std::size_t kMaxTexts = 64;

    explicit RepeatCounter(uint64_t intervalMs = 10000, Clock clock = Clock());

    // True the first time a text comes. A repeat gives false and is counted;
    // once `intervalMs` has passed since the text came first or was last
    // summed up, `repeats` is set to the count since then (otherwise 0).
    bool IsFirst(const std::string& text, int32_t& repeats);
    // Calls `use` with every text whose repeats were not summed up yet, and
    // their count; they count from 0 again.
    void TakeCounts(const std::function<void(const std::string&, int32_t)>& use);
    uint64_t GetIntervalMs() const { return m_IntervalMs; }
    void SetClock(Clock clock);

private:
    struct Entry {
        uint64_t since = 0;
        uint64_t lastSeen = 0;
        int32_t repeats = 0;
    };

    uint64_t m_IntervalMs;
    Clock m_Clock;
    std::map<std::string, Entry> m_Entries;
};

}  // namespace KX2
