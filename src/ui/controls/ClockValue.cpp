/*
 * Computes a moving number from the main queue's clock each time it is read, so late or lost
 * frames do not alter its course. One timer repeats to ask the owner for redraws, the other fires
 * once to end the motion. Stopping or replacing a motion drops its completion uncalled.
 */
#include "ui/controls/ClockValue.h"

#include "platform/MainQueue.h"

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {
constexpr double kFrameInterval = 1.0 / 60;
}

ClockValue::ClockValue(double initial, std::function<void()> frame)
    : from_(initial), to_(initial), frame_(std::move(frame))
{
}

ClockValue::~ClockValue() { stop(); }

double ClockValue::value() const
{
    if (!timer_)
        return to_;
    // From 0 to 10 over 0.3 s, a read after 0.075 s has t = 0.25, which OutCubic turns into about
    // 5.8.
    const double t = std::clamp((MainQueue::now() - start_) / duration_, 0.0, 1.0);
    return t >= 1 ? to_ : from_ + (to_ - from_) * curve_.valueForProgress(t);
}

void ClockValue::stop()
{
    for (auto* timer : {&timer_, &end_}) {
        if (*timer)
            (*timer)->invalidate();
        timer->reset();
    }
    done_ = nullptr;
}

void ClockValue::set(double value)
{
    stop();
    from_ = to_ = value;
    if (frame_)
        frame_();
}

void ClockValue::animateTo(double target, const AnimationCurve& curve, std::function<void()> done)
{
    const double duration = curve.playTime();
    if (!(duration > 0) || !std::isfinite(duration)) {
        set(target);
        if (done)
            done();
        return;
    }
    // Read before stop(), after which value() would give the old target.
    const double current = value();
    stop();
    from_ = current;
    to_ = target;
    start_ = MainQueue::now();
    duration_ = duration;
    curve_ = curve.curve();
    done_ = std::move(done);
    // The timers are invalidated whenever this value stops or goes, so their steps never outlive it.
    timer_ = Timer::scheduled(kFrameInterval, true, [this](Timer&) { tick(); });
    end_ = Timer::scheduled(duration, false, [this](Timer&) { finish(); });
}

void ClockValue::tick()
{
    if (frame_ && MainQueue::now() - start_ < duration_)
        frame_();
}

void ClockValue::finish()
{
    // Taken out first, because stop() clears done_.
    auto done = std::move(done_);
    stop();
    from_ = to_;
    if (frame_)
        frame_();
    if (done)
        done(); // last: it may destroy this value's owner
}

} // namespace kiplo
