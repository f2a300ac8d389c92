/*
 * Provides the two waits a client can be given, one on the clock and one that merely records. Both
 * report through the stop token, so a caller can leave its loop when sleep returns false.
 */
#include "ai/clients/web/Sleeper.h"

#include <chrono>
#include <condition_variable>

namespace kiplo::web {

namespace {

class SystemSleeper : public Sleeper {
public:
    bool sleep(double seconds, std::stop_token stop) override
    {
        std::mutex mutex;
        std::condition_variable_any cv;
        std::unique_lock lock(mutex);
        // The predicate is constantly false, so a spurious wake-up goes back to waiting; the time
        // limit or a stop request ends it.
        cv.wait_for(lock, stop, std::chrono::duration<double>(seconds), [] { return false; });
        return !stop.stop_requested();
    }
};

} // namespace

std::shared_ptr<Sleeper> systemSleeper() { return std::make_shared<SystemSleeper>(); }

bool RecordingSleeper::sleep(double seconds, std::stop_token stop)
{
    int number = 0;
    {
        std::lock_guard lock(mutex_);
        waits_.push_back(seconds);
        number = int(waits_.size());
    }
    // Called after the lock is released, so the callback may call waits(), and before the token is
    // read, so a cancellation made in it counts for this wait.
    if (onWait)
        onWait(number);
    return !stop.stop_requested();
}

std::vector<double> RecordingSleeper::waits() const
{
    std::lock_guard lock(mutex_);
    return waits_;
}

} // namespace kiplo::web
