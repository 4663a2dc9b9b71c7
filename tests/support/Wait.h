#pragma once

#include <chrono>
#include <thread>

namespace KX2Test {

// How long a test waits for something that must come. A sanitizer build on a
// loaded two-core machine is slow; only a broken run waits this out.
inline constexpr std::chrono::milliseconds kPatience{std::chrono::seconds(60)};

// A point in time after which a test stops waiting.
class Deadline {
public:
    explicit Deadline(std::chrono::steady_clock::duration limit = kPatience)
        : m_End(std::chrono::steady_clock::now() + limit) {}
    bool Passed() const { return std::chrono::steady_clock::now() >= m_End; }

private:
    std::chrono::steady_clock::time_point m_End;
};

// Polls `done` until it holds, at most for `limit`; true when it held.
template <class Condition>
bool WaitUntil(Condition done, std::chrono::steady_clock::duration limit = kPatience,
               std::chrono::steady_clock::duration step = std::chrono::milliseconds(1)) {
    const Deadline deadline(limit);
    while (!done()) {
        if (deadline.Passed()) return done();
        std::this_thread::sleep_for(step);
    }
    return true;
}

}  // namespace KX2Test
