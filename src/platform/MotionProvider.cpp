/*
 * Keeps one device pose, motion and orientation, behind a mutex and hands it out on request or
 * through repeating main-queue timers. A subscription polls: each tick copies the motion of that
 * moment and passes it on, so changes between ticks are merged and an unchanged value is sent
 * again. Orientation changes are announced through the notification center instead.
 */
#include "platform/MotionProvider.h"

#include "platform/MainQueue.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstance.h"

#include <mutex>

namespace kiplo {

// Held by a shared_ptr so that timers can refer to it weakly and notice when the provider is gone.
struct MotionProvider::Impl {
    mutable std::mutex mutex;
    DeviceMotion motion;
    DeviceOrientation orientation = DeviceOrientation::portrait;
    bool deviceMotionAvailable = true;
};

namespace {
SharedInstance<MotionProvider>& slot()
{
    static SharedInstance<MotionProvider> s;
    return s;
}

template <class T>
Cancellable startTimer(double interval, std::function<T()> read, std::function<void(const T&)> fn)
{
    // An interval of zero or less becomes 0.01 s. read() returns a copy and has released its lock
    // before fn runs, so fn may call back into the provider.
    auto timer = Timer::scheduled(interval > 0 ? interval : 0.01, true, [read = std::move(read), fn = std::move(fn)](Timer&) { fn(read()); });
    return Cancellable([timer] { timer->invalidate(); });
}
} // namespace

MotionProvider::MotionProvider() : d_(std::make_shared<Impl>()) {}
MotionProvider::~MotionProvider() = default;

bool isLandscape(DeviceOrientation o)
{
    return o == DeviceOrientation::landscapeLeft || o == DeviceOrientation::landscapeRight;
}

bool isPortrait(DeviceOrientation o)
{
    return o == DeviceOrientation::portrait || o == DeviceOrientation::portraitUpsideDown;
}

MotionProvider& MotionProvider::shared() { return slot().get(); }

DeviceOrientation MotionProvider::deviceOrientation() const
{
    std::lock_guard lock(d_->mutex);
    return d_->orientation;
}

void MotionProvider::setDeviceOrientation(DeviceOrientation orientation)
{
    {
        std::lock_guard lock(d_->mutex);
        if (d_->orientation == orientation)
            return;
        d_->orientation = orientation;
    }
    // Posted after the lock is released: an observer called on this thread may read
    // deviceOrientation(), which takes the same non-recursive mutex.
    NotificationCenter::defaultCenter().post(orientationDidChangeNotification);
}

DeviceMotion MotionProvider::current() const
{
    std::lock_guard lock(d_->mutex);
    return d_->motion;
}

Cancellable MotionProvider::startDeviceMotionUpdates(double interval, std::function<void(const DeviceMotion&)> fn)
{
    std::weak_ptr<Impl> weak = d_;
    return startTimer<DeviceMotion>(
        interval,
        [weak] {
            auto d = weak.lock();
            // A subscription that outlives the provider goes on with the default upright pose
            // until it is cancelled.
            if (!d)
                return DeviceMotion{};
            std::lock_guard lock(d->mutex);
            return d->motion;
        },
        std::move(fn));
}

Cancellable MotionProvider::startAccelerometerUpdates(double interval, std::function<void(const Vector3&)> fn)
{
    std::weak_ptr<Impl> weak = d_;
    return startTimer<Vector3>(
        interval,
        [weak] {
            auto d = weak.lock();
            if (!d)
                return Vector3{0, -1, 0};
            std::lock_guard lock(d->mutex);
            const auto& m = d->motion;
            // Upright at rest this gives (0, -1, 0); a user acceleration of (0, 0.5, 0) makes it
            // (0, -0.5, 0).
            return Vector3{m.gravity.x + m.userAcceleration.x, m.gravity.y + m.userAcceleration.y, m.gravity.z + m.userAcceleration.z};
        },
        std::move(fn));
}

bool MotionProvider::isDeviceMotionAvailable() const
{
    std::lock_guard lock(d_->mutex);
    return d_->deviceMotionAvailable;
}

void MotionProvider::setDeviceMotionAvailableForTesting(bool available)
{
    std::lock_guard lock(d_->mutex);
    d_->deviceMotionAvailable = available;
}

void MotionProvider::setMotionForTesting(const DeviceMotion& m)
{
    std::lock_guard lock(d_->mutex);
    d_->motion = m;
}

Vector3 MotionProvider::restingGravity(DeviceOrientation orientation)
{
    switch (orientation) {
    case DeviceOrientation::portraitUpsideDown: return {0, 1, 0};
    case DeviceOrientation::landscapeLeft: return {-1, 0, 0};
    case DeviceOrientation::landscapeRight: return {1, 0, 0};
    case DeviceOrientation::faceUp: return {0, 0, -1};
    case DeviceOrientation::faceDown: return {0, 0, 1};
    case DeviceOrientation::portrait:
    case DeviceOrientation::unknown: break;
    }
    return {0, -1, 0};
}

void MotionProvider::setRestingOrientation(DeviceOrientation orientation)
{
    {
        std::lock_guard lock(d_->mutex);
        // Attitude and rotation rate keep their earlier values.
        d_->motion.gravity = restingGravity(orientation);
        d_->motion.userAcceleration = {};
    }
    // Called unlocked because it takes the same mutex, and last, so that observers of the change
    // already find the new gravity.
    setDeviceOrientation(orientation);
}

} // namespace kiplo
