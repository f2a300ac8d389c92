#pragma once
// Occupies every worker of the user-initiated global queue until release() (or the end of the
// scope): work posted there meanwhile waits behind it.

#include <condition_variable>
#include <memory>
#include <mutex>

namespace kiplo::testing {

class GlobalQueueHold {
public:
    GlobalQueueHold();
    ~GlobalQueueHold();
    GlobalQueueHold(const GlobalQueueHold&) = delete;
    GlobalQueueHold& operator=(const GlobalQueueHold&) = delete;
    void release();

private:
    struct Gate {
        std::mutex mutex;
        std::condition_variable cv;
        bool open = false;
        int waiting = 0;
    };
    std::shared_ptr<Gate> gate_ = std::make_shared<Gate>();
};

} // namespace kiplo::testing
