#pragma once
// Device motion and orientation: the desktop device stands upright in portrait without tilt
// unless it is told to rest in another orientation (the main window does so for a root screen
// laid out in landscape) or a test or a demo injects values. Updates come on the main queue at
// the asked interval (scheduler-driven).

#include "platform/Cancellable.h"

#include <functional>
#include <memory>

namespace kiplo {

struct Vector3 {
    double x = 0, y = 0, z = 0;
    friend bool operator==(const Vector3&, const Vector3&) = default;
};

struct Attitude {
    double roll = 0, pitch = 0, yaw = 0;
    friend bool operator==(const Attitude&, const Attitude&) = default;
};

struct DeviceMotion {
    Attitude attitude{0, 1.5707963267948966, 0};
    Vector3 gravity{0, -1, 0};
    Vector3 userAcceleration{};
    Vector3 rotationRate{};
};

// The device's physical orientation, by the platform's raw numbers.
enum class DeviceOrientation : int {
    unknown = 0,
    portrait = 1,
    portraitUpsideDown = 2,
    landscapeLeft = 3,
    landscapeRight = 4,
    faceUp = 5,
    faceDown = 6,
};
// True for the two landscape orientations; portrait for portrait and upside down (face up, face
// down and unknown are neither).
bool isLandscape(DeviceOrientation o);
bool isPortrait(DeviceOrientation o);

class MotionProvider {
public:
    // Posted on the default notification center (on the setting thread) when the device
    // orientation changes.
    static constexpr const char* orientationDidChangeNotification = "UIDeviceOrientationDidChangeNotification";

    static MotionProvider& shared();

    // Available unless a test switches it off.
    bool isDeviceMotionAvailable() const;
    void setDeviceMotionAvailableForTesting(bool available);

    DeviceMotion current() const;
    Cancellable startDeviceMotionUpdates(double interval, std::function<void(const DeviceMotion&)> fn);
    // Accelerometer: gravity plus user acceleration, in g.
    Cancellable startAccelerometerUpdates(double interval, std::function<void(const Vector3&)> fn);

    void setMotionForTesting(const DeviceMotion& m);

    // Lets the device rest in `orientation`: the orientation as set by setDeviceOrientation and
    // gravity, without user acceleration, along the axis that points down in that pose
    // (device axes: x to the right of the portrait screen, y to its top, z out of it):
    //   portrait (0, -1, 0), upside down (0, 1, 0), face up (0, 0, -1), face down (0, 0, 1),
    //   landscape left (-1, 0, 0): turned so the home button is on the right,
    //   landscape right (1, 0, 0): the home button on the left,
    //   unknown as portrait.
    void setRestingOrientation(DeviceOrientation orientation);
    // The gravity of a resting pose.
    static Vector3 restingGravity(DeviceOrientation orientation);

    // The desktop reports portrait unless it rests otherwise or a test or a demo sets another
    // orientation.
    DeviceOrientation deviceOrientation() const;
    // Sets the orientation and posts orientationDidChangeNotification when it changed.
    void setDeviceOrientation(DeviceOrientation orientation);

    MotionProvider();
    ~MotionProvider();

private:
    struct Impl;
    std::shared_ptr<Impl> d_;
};

} // namespace kiplo
