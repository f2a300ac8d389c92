/*
 * Gives each stop a ticket and, under one mutex, either calls it off or counts it from begin() to
 * end(), so that follow-up work runs only while no stop is under way.
 */
#include "camera/session/PendingStops.h"

#include "platform/MainQueue.h"

namespace kiplo {

std::uint64_t PendingStops::queue()
{
    std::lock_guard lock(mutex_);
    return next_++;
}

bool PendingStops::begin(std::uint64_t ticket)
{
    std::lock_guard lock(mutex_);
    // Example: with tickets 0 and 1 queued, settle() sets calledOff_ to 2; both are refused, and
    // the next ticket, 2, passes.
    if (ticket < calledOff_)
        return false;
    ++running_;
    return true;
}

void PendingStops::end()
{
    std::vector<std::function<void()>> ready;
    {
        std::lock_guard lock(mutex_);
        if (running_ > 0 && --running_ == 0)
            ready.swap(waiting_);
    }
    for (auto& fn : ready)
        MainQueue::async(std::move(fn));
}

void PendingStops::settle(std::function<void()> then)
{
    {
        std::lock_guard lock(mutex_);
        calledOff_ = next_;
        if (running_ > 0) {
            if (then)
                waiting_.push_back(std::move(then));
            return;
        }
    }
    if (then)
        then();
}

int PendingStops::running() const
{
    std::lock_guard lock(mutex_);
    return running_;
}

} // namespace kiplo
