#include "engine/framework/FrameClock.h"

#include <chrono>
#include <thread>

namespace KX2 {

FrameClock FrameClock::System() {
    FrameClock clock;
    clock.m_Now = [] {
        return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                        std::chrono::steady_clock::now().time_since_epoch())
                                        .count());
    };
    clock.m_Sleep = [](int64_t ms) {
        if (ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    };
    return clock;
}

}  // namespace KX2
