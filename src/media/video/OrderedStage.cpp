/*
 * Runs work in parallel but its endings in order. Each piece joins order_, and waiting_ too if it
 * has work; startSome moves waiting pieces to the pool while slots are free. A finished piece is
 * marked done, and one thread at a time drains the done pieces from the front of order_. If the
 * second piece ends first, its ending waits for the first piece.
 */
#include "media/video/OrderedStage.h"

#include "platform/Dispatch.h"

#include <algorithm>

namespace kiplo::media {

std::shared_ptr<OrderedStage> OrderedStage::make(DispatchQueue& pool, int width)
{
    return std::shared_ptr<OrderedStage>(new OrderedStage(pool, std::max(1, width)));
}

void OrderedStage::submit(std::function<void()> work, std::function<void()> then)
{
    auto piece = std::make_shared<Piece>();
    piece->work = std::move(work);
    piece->then = std::move(then);
    const bool nothingToRun = !piece->work;
    {
        std::unique_lock lock(mutex_);
        order_.push_back(piece);
        if (!nothingToRun) {
            waiting_.push_back(piece);
            startSome(lock);
            return;
        }
    }
    ended(piece);
}

// The caller must hold mutex_; the lock parameter only shows that.
void OrderedStage::startSome(std::unique_lock<std::mutex>&)
{
    while (running_ < width_ && !waiting_.empty()) {
        std::shared_ptr<Piece> piece = std::move(waiting_.front());
        waiting_.pop_front();
        ++running_;
        pool_.async([self = shared_from_this(), piece] {
            piece->work();
            // Frees what the work captured now, as the piece may wait long in order_ for earlier
            // ones.
            piece->work = nullptr;
            {
                std::unique_lock lock(self->mutex_);
                --self->running_;
                self->startSome(lock);
            }
            self->ended(piece);
        });
    }
}

void OrderedStage::ended(const std::shared_ptr<Piece>& piece)
{
    std::unique_lock lock(mutex_);
    piece->done = true;
    if (draining_)
        return; // the draining thread comes to it
    draining_ = true;
    while (!order_.empty() && order_.front()->done) {
        std::shared_ptr<Piece> next = std::move(order_.front());
        order_.pop_front();
        // Unlocked, so that an ending may submit more work without deadlock.
        lock.unlock();
        if (next->then)
            next->then();
        lock.lock();
    }
    draining_ = false;
}

} // namespace kiplo::media
