#pragma once
// A number that glides to its targets on the main-queue clock (MainQueue::now()), so a manual
// clock moves it as it moves every other timed step. The value is worked out from the clock
// whenever it is read; while it moves, `frame` is told about 60 times a second (and once at the
// end) so its owner can repaint. GUI thread only.

#include "ui/controls/Animation.h"

#include <QEasingCurve>

#include <functional>
#include <memory>

namespace kiplo {

class Timer;

class ClockValue {
public:
    explicit ClockValue(double initial = 0, std::function<void()> frame = {});
    ~ClockValue();
    ClockValue(const ClockValue&) = delete;
    ClockValue& operator=(const ClockValue&) = delete;

    // The value at the clock's current time.
    double value() const;
    // Where it is going (the value itself when it rests).
    double target() const { return to_; }
    bool isAnimating() const { return static_cast<bool>(timer_); }
    void setFrame(std::function<void()> frame) { frame_ = std::move(frame); }

    // Jumps to `value`; a running glide stops without telling its completion.
    void set(double value);
    // Glides from the current value to `target` along `curve` (a duration of 0 or less jumps and
    // tells `done` at once). A running glide is replaced; its completion is not told. `done` runs
    // last, on the main queue exactly when the glide ends, and may destroy the owner.
    void animateTo(double target, const AnimationCurve& curve, std::function<void()> done = {});

private:
    void tick();
    void finish();
    void stop();

    double from_;
    double to_;
    double start_ = 0;
    double duration_ = 0;
    QEasingCurve curve_;
    std::function<void()> frame_;
    std::function<void()> done_;
    std::shared_ptr<Timer> timer_; // the frames
    std::shared_ptr<Timer> end_;   // the end, on time
};

} // namespace kiplo
