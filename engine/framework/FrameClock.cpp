/*
 * Makes the clock the engine runs on: the system's monotonic milliseconds, and a sleep that skips
 * zero or negative waits.
 */
#include "engine/framework/FrameClock.h"

#include "platform/system/System.h"

namespace KX2 {

FrameClock FrameClock::System() {
    FrameClock clock;
    clock.m_Now = [] { return static_cast<int64_t>(kxsys::MonotonicMilliseconds()); };
    clock.m_Sleep = [](int64_t ms) {
        if (ms > 0) kxsys::SleepMilliseconds(static_cast<uint64_t>(ms));
    };
    return clock;
}

}  // namespace KX2
