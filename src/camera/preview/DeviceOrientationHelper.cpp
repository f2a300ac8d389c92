/*
 * Turns accelerometer samples into orientation changes and reports them on the main queue. The
 * sample callback and the queued report hold the shared state only weakly, so neither keeps it
 * alive after the helper is gone. The mutex guards the action and the last decision.
 */
#include "camera/preview/DeviceOrientationHelper.h"

#include "platform/MainQueue.h"

#include <cmath>
#include <mutex>

namespace kiplo {

struct DeviceOrientationHelper::State {
    std::mutex mutex;
    Action action;
    DeviceOrientation current = DeviceOrientation::portrait;
};

DeviceOrientationHelper::DeviceOrientationHelper() : state_(std::make_shared<State>()) {}

DeviceOrientationHelper::~DeviceOrientationHelper() = default;

std::optional<DeviceOrientation> DeviceOrientationHelper::decide(const Vector3& a, double limit)
{
    // NaN would fail the comparisons below anyway, but an infinite value would pass one and decide
    // an orientation.
    if (!std::isfinite(a.x) || !std::isfinite(a.y))
        return std::nullopt;
    // The x axis is tested first and wins a tie: with a limit of 0.6, (0.7, −0.7) gives
    // landscapeLeft, while (0.4, −0.9) gives portrait.
    if (a.x >= limit)
        return DeviceOrientation::landscapeLeft;
    if (a.x <= -limit)
        return DeviceOrientation::landscapeRight;
    if (a.y <= -limit)
        return DeviceOrientation::portrait;
    if (a.y >= limit)
        return DeviceOrientation::portraitUpsideDown;
    return std::nullopt; // flat, or between two positions: the last decision stays
}

void DeviceOrientationHelper::startUpdates(Action action)
{
    {
        std::lock_guard lock(state_->mutex);
        // The last decision is not reset, so a new action hears nothing until the orientation next
        // changes; the initial portrait is not reported.
        state_->action = std::move(action);
    }
    std::weak_ptr<State> weak = state_;
    const double limit = motionLimit_;
    updates_ = MotionProvider::shared().startAccelerometerUpdates(accelerometerUpdateInterval, [weak, limit](const Vector3& sample) {
        auto state = weak.lock();
        if (!state)
            return;
        const auto decided = decide(sample, limit);
        Action report;
        {
            std::lock_guard lock(state->mutex);
            if (!decided || *decided == state->current)
                return;
            state->current = *decided;
            // Copied under the lock and run outside it, so the action may call
            // currentDeviceOrientation without deadlock.
            report = state->action;
        }
        if (!report)
            return;
        MainQueue::async([weak, report = std::move(report), orientation = *decided] {
            if (weak.lock())
                report(orientation);
        });
    });
}

// May be ahead of the last report, since the state changes before the main queue runs the action.
DeviceOrientation DeviceOrientationHelper::currentDeviceOrientation() const
{
    std::lock_guard lock(state_->mutex);
    return state_->current;
}

} // namespace kiplo
