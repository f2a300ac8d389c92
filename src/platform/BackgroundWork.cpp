#include "platform/BackgroundWork.h"

#include "platform/SharedInstance.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace kiplo {

struct BackgroundWork::Token::State {
    std::mutex mutex;
    std::condition_variable idle;
    int held = 0;
};

namespace {

// The counter is shared with its tokens, so a token outliving a reset of shared instances
// (between tests) still has its counter to release.
struct Counter {
    std::shared_ptr<BackgroundWork::Token::State> state = std::make_shared<BackgroundWork::Token::State>();
};

std::shared_ptr<BackgroundWork::Token::State> current()
{
    static SharedInstance<Counter> instance;
    return instance.get().state;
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

} // namespace kiplo
