#pragma once
// The session stops a pause has queued on a worker and not waited for. A resume settles them
// before it looks at the session: a stop still waiting is called off (the session never stops),
// and a stop under way is waited for (the resume's check runs once it has ended), so a screen
// closed quickly never finds the session running only to have the late stop leave it dark.
//
//   main thread:  ticket = stops->queue();  worker: if (stops->begin(ticket)) { stop(); stops->end(); }
//   main thread:  stops->settle([] { resetWhenStopped(); });

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace kiplo {

class PendingStops {
public:
    // Main thread: a ticket for a stop about to be queued.
    std::uint64_t queue();
    // Worker: whether the stop of `ticket` may run (not called off by a settle since it was
    // queued); when it may, it counts as under way until end().
    bool begin(std::uint64_t ticket);
    // Worker: the stop begun has ended; what a settle left waiting runs on the main queue once
    // no stop is under way.
    void end();

    // Main thread: calls off every stop queued so far that has not begun; `then` runs at once
    // when none is under way, otherwise on the main queue after the last one has ended.
    void settle(std::function<void()> then);

    // Stops under way now.
    int running() const;

private:
    mutable std::mutex mutex_;
    std::uint64_t next_ = 0;
    // Tickets below this one are called off.
    std::uint64_t calledOff_ = 0;
    int running_ = 0;
    std::vector<std::function<void()>> waiting_;
};

} // namespace kiplo
