#pragma once
// OrderedStage: pieces of work run on a concurrent queue, at most `width` at once, whose endings
// run in the order the pieces were handed in. A player renders the pictures it has prepared this
// way: several in the making at once, shown in order.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>

namespace kiplo {
class DispatchQueue;
}

namespace kiplo::media {

class OrderedStage : public std::enable_shared_from_this<OrderedStage> {
public:
    // `pool` must outlive the stage's work (a process-wide queue does).
    static std::shared_ptr<OrderedStage> make(DispatchQueue& pool, int width);

    // `work` runs on the pool (none: nothing to run); `then` runs once `work` has ended and the
    // `then` of every piece handed in earlier has run, on the thread that ended the last of
    // them, never two at once. Any thread.
    void submit(std::function<void()> work, std::function<void()> then);

    int width() const { return width_; }

private:
    struct Piece {
        std::function<void()> work, then;
        bool done = false;
    };
    OrderedStage(DispatchQueue& pool, int width) : pool_(pool), width_(width) {}
    void startSome(std::unique_lock<std::mutex>& lock);
    void ended(const std::shared_ptr<Piece>& piece);

    DispatchQueue& pool_;
    const int width_;
    std::mutex mutex_;
    std::deque<std::shared_ptr<Piece>> order_;   // every piece whose `then` has not run, in order
    std::deque<std::shared_ptr<Piece>> waiting_; // pieces whose work has not started
    int running_ = 0;
    bool draining_ = false; // a thread is running `then`s
};

} // namespace kiplo::media
