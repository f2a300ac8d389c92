#pragma once
// The waits between a client's polls: cancellable by the call's stop token. Tests hand the
// clients a recording sleeper that returns at once.

#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <vector>

namespace kiplo::web {

class Sleeper {
public:
    virtual ~Sleeper() = default;
    // Waits `seconds`; false when the stop token ended the wait (or had already).
    virtual bool sleep(double seconds, std::stop_token stop) = 0;
};

// Waits on the clock, woken at once by a stop request.
std::shared_ptr<Sleeper> systemSleeper();

// Records each wait and returns at once; `onWait` (given the wait's number from 1) runs first,
// so a test can cancel the call there.
class RecordingSleeper : public Sleeper {
public:
    bool sleep(double seconds, std::stop_token stop) override;
    std::vector<double> waits() const;
    std::function<void(int)> onWait;

private:
    mutable std::mutex mutex_;
    std::vector<double> waits_;
};

} // namespace kiplo::web
