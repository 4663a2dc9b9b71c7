#pragma once

#include <cstdint>
#include <functional>

namespace KX2 {

// The task manager's time source: a monotonic millisecond clock and a sleep.
// Tests put a fake clock in its place.
struct FrameClock {
    std::function<int64_t()> m_Now;
    std::function<void(int64_t)> m_Sleep;

    // CLOCK_MONOTONIC in milliseconds and a real sleep.
    static FrameClock System();
};

}  // namespace KX2
