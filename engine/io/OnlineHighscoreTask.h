#pragma once

#include <cstdint>

namespace KX2 {

// A request to an online score service. This program has no service and no
// implementation: only the high-score manager's queue drives the interface.
class OnlineHighscoreTask {
public:
    virtual ~OnlineHighscoreTask() = default;
    virtual void Start() = 0;
    virtual void Cancel() = 0;
    virtual bool IsRunning() const = 0;
    virtual bool IsFinished() const = 0;
    // Milliseconds of the monotonic clock when Start ran.
    virtual uint64_t GetStartTime() const = 0;
    virtual uint64_t GetTimeout() const = 0;
};

// A finished submission holds the queue still for a while.
class OnlineHighscoreSubmit : public OnlineHighscoreTask {};

}  // namespace KX2
