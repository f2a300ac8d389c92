#include "core/location/LocationUpdateManager.h"

#include "platform/SharedInstance.h"

namespace kiplo {

void LocationManager::startUpdatingLocation()
{
    if (updates_.active())
        return;
    // The provider may deliver at once, so the lock is not held while starting.
    updates_ = LocationProvider::shared().startUpdatingLocation([this](const Location& fix) {
        std::lock_guard lock(mutex_);
        location_ = fix;
    });
}

void LocationManager::stopUpdatingLocation() { updates_.cancel(); }

bool LocationManager::isUpdating() const { return updates_.active(); }

std::optional<Location> LocationManager::location() const
{
    std::lock_guard lock(mutex_);
    return location_;
}

namespace {
SharedInstance<LocationUpdateManager>& instance()
{
    static SharedInstance<LocationUpdateManager> shared;
    return shared;
}
} // namespace

LocationUpdateManager& LocationUpdateManager::shared() { return instance().get(); }

bool LocationUpdateManager::sharedExists() { return instance().exists(); }

void LocationUpdateManager::resetShared() { instance().reset(); }

} // namespace kiplo
