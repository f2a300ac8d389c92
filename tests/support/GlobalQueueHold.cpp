/*
 * Parks one blocking task per worker on the global queue, returning once all of them wait or after
 * 10 seconds at most; release() wakes them together.
 */
#include "GlobalQueueHold.h"

#include "platform/Dispatch.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace kiplo::testing {

GlobalQueueHold::GlobalQueueHold()
{
    // One blocker per worker of the pool (as many as cores, at least two).
    const int workers = std::max(2, int(std::thread::hardware_concurrency()));
    for (int i = 0; i < workers; ++i)
        DispatchQueue::global(QoS::userInitiated).async([gate = gate_] {
            // The task holds its own reference to the gate, so it can still wake and finish after
            // the hold is destroyed.
            std::unique_lock lock(gate->mutex);
            ++gate->waiting;
            gate->cv.notify_all();
            gate->cv.wait(lock, [&] { return gate->open; });
        });
    std::unique_lock lock(gate_->mutex);
    gate_->cv.wait_for(lock, std::chrono::seconds(10), [&] { return gate_->waiting == workers; });
}

GlobalQueueHold::~GlobalQueueHold() { release(); }

void GlobalQueueHold::release()
{
    {
        std::lock_guard lock(gate_->mutex);
        gate_->open = true;
    }
    gate_->cv.notify_all();
}

} // namespace kiplo::testing
