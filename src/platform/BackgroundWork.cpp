#include "platform/BackgroundWork.h"

#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace kiplo {

struct BackgroundWork::Token::State {
    std::mutex mutex;
    std::condition_variable idle;
    int held = 0;
};

namespace {

// Set once the process's last step begins (trivially destroyed: readable to the end).
std::atomic<bool> g_ending{false};

// One counter for the process, never reset or destroyed: work begun before a reset of shared
// instances (between tests) still holds the process's end, and a token released while the
// process exits still finds its counter.
std::shared_ptr<BackgroundWork::Token::State> current()
{
    static const auto* state = new std::shared_ptr<BackgroundWork::Token::State>(
        std::make_shared<BackgroundWork::Token::State>());
    return *state;
}

} // namespace

BackgroundWork::Token& BackgroundWork::Token::operator=(Token&& other) noexcept
{
    if (this != &other) {
        release();
        state_ = std::move(other.state_);
    }
    return *this;
}

BackgroundWork::Token::~Token() { release(); }

void BackgroundWork::Token::release()
{
    if (!state_)
        return;
    {
        std::lock_guard lock(state_->mutex);
        --state_->held;
    }
    state_->idle.notify_all();
    state_.reset();
}

BackgroundWork::Token BackgroundWork::begin()
{
    auto state = current();
    {
        std::lock_guard lock(state->mutex);
        ++state->held;
    }
    return Token(std::move(state));
}

int BackgroundWork::inProgress()
{
    auto state = current();
    std::lock_guard lock(state->mutex);
    return state->held;
}

bool BackgroundWork::waitUntilIdle(double seconds)
{
    auto state = current();
    std::unique_lock lock(state->mutex);
    return state->idle.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return state->held == 0; });
}

bool BackgroundWork::ending() { return g_ending; }

int BackgroundWork::finishProcess(int status, double seconds)
{
    g_ending = true;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    const auto left = [&] { return std::max(0.0, std::chrono::duration<double>(deadline - Clock::now()).count()); };
    // The event loop has ended: work handed to the main queue never runs, and what it holds (a
    // photo's token on its way to the screen's road, which its pressed shot keeps on disk) is let
    // go as it comes. Until one look finds nothing under way: a token's work may hand work to the
    // global queues and theirs may take a token.
    constexpr double kLook = 0.02;
    bool ended = false;
    for (;;) {
        if (MainQueue::isMainThread())
            MainQueue::scheduler().dropPending();
        if (inProgress() == 0 && DispatchQueue::waitForGlobalWork(0) && inProgress() == 0) {
            ended = true;
            break;
        }
        if (left() <= 0)
            break;
        if (waitUntilIdle(std::min(left(), kLook)))
            DispatchQueue::waitForGlobalWork(std::min(left(), kLook));
    }
    ended = DispatchQueue::finishGlobalWork(0) && ended && inProgress() == 0;
    if (!ended) {
        log("⚠️ [Kiplo] Work still under way after " + std::to_string(int(seconds))
            + " s: the process ends without tearing its shared state down under it");
        std::fflush(nullptr);
        std::_Exit(status);
    }
    return status;
}

} // namespace kiplo
