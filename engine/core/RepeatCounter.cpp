/*
 * Decides for each text whether it is new or a repeat, keeping one entry per text in a map with
 * the start of its counting window, its last sighting and its pending repeats. IsFirst creates and
 * updates entries and hands out a count once a window has lasted the interval; TakeCounts drains
 * whatever counts are still pending. Both read time only through m_Clock, which SetClock never
 * leaves empty.
 */
#include "engine/core/RepeatCounter.h"

#include <algorithm>

#include "platform/system/System.h"

namespace KX2 {

RepeatCounter::RepeatCounter(uint64_t intervalMs, Clock clock) : m_IntervalMs(intervalMs) {
    SetClock(std::move(clock));
}

void RepeatCounter::SetClock(Clock clock) {
    // An empty clock falls back to the system's monotonic milliseconds, so m_Clock can always be
    // called.
    m_Clock = clock ? std::move(clock) : Clock([] { return kxsys::MonotonicMilliseconds(); });
}

bool RepeatCounter::IsFirst(const std::string& text, int32_t& repeats) {
    repeats = 0;
    const uint64_t now = m_Clock();
    auto found = m_Entries.find(text);
    if (found == m_Entries.end()) {
        // At the cap, the entry seen least recently is erased before the new one goes in, so the
        // map never holds more than kMaxTexts texts.
        if (m_Entries.size() >= kMaxTexts) {
            m_Entries.erase(std::min_element(m_Entries.begin(), m_Entries.end(), [](const auto& a, const auto& b) {
                return a.second.lastSeen < b.second.lastSeen;
            }));
        }
        m_Entries[text] = Entry{now, now, 0};
        return true;
    }
    Entry& entry = found->second;
    entry.lastSeen = now;
    ++entry.repeats;
    // With interval 10000, a first sighting at 0 and repeats at 3000 and 11000: at 3000 the count
    // is 1 and stays pending; at 11000 `repeats` becomes 2 and the window restarts at 11000.
    if (now - entry.since >= m_IntervalMs) {
        repeats = entry.repeats;
        entry.repeats = 0;
        entry.since = now;
    }
    return false;
}

void RepeatCounter::TakeCounts(const std::function<void(const std::string&, int32_t)>& use) {
    for (auto& entry : m_Entries) {
        // Only texts with pending repeats reach `use`; their entries stay, so the same text still
        // counts as a repeat afterwards.
        if (entry.second.repeats == 0) continue;
        use(entry.first, entry.second.repeats);
        entry.second.repeats = 0;
    }
}

}  // namespace KX2
