#pragma once
// The device orientation read from the accelerometer: sampled five times a second, reported
// (asynchronously, on the main queue) only when it changes. The camera screen orients captures,
// frames and thumbnails by it; its interface itself stays in landscape.

#include "platform/Cancellable.h"
#include "platform/MotionProvider.h"

#include <functional>
#include <memory>
#include <optional>

namespace kiplo {

class DeviceOrientationHelper {
public:
    using Action = std::function<void(DeviceOrientation)>;
    static constexpr double accelerometerUpdateInterval = 0.2;

    DeviceOrientationHelper();
    // Ends the updates; reports still waiting on the main queue are dropped.
    ~DeviceOrientationHelper();
    DeviceOrientationHelper(const DeviceOrientationHelper&) = delete;
    DeviceOrientationHelper& operator=(const DeviceOrientationHelper&) = delete;

    // Keeps `action` (in place of an earlier one) and starts the accelerometer updates.
    void startUpdates(Action action);

    // Portrait until a sample decides otherwise.
    DeviceOrientation currentDeviceOrientation() const;
    // In units of gravity, along the device's x or y axis.
    double motionLimit() const { return motionLimit_; }

    // The orientation a sample decides: x beyond the limit is landscape (left for +x, right for
    // −x), then y (portrait for −y, upside down for +y); none between the limits or for a
    // sample that is not finite.
    static std::optional<DeviceOrientation> decide(const Vector3& acceleration, double limit);

private:
    struct State;
    std::shared_ptr<State> state_;
    const double motionLimit_ = 0.6;
    Cancellable updates_;
};

} // namespace kiplo
