#include "platform/BackgroundWork.h"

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

} // namespace kiplo
