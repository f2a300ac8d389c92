#pragma once
// The shared location-update object. Its location manager starts and stops continuous location
// updates from the platform's location provider and keeps the latest fix.

#include "platform/Cancellable.h"
#include "platform/LocationProvider.h"

#include <mutex>
#include <optional>

namespace kiplo {

// Start and stop on the main thread; fixes may arrive on any thread.
class LocationManager {
public:
    // Starts continuous updates (no-op while already updating).
    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdating() const;
    // The latest fix delivered since the first start.
    std::optional<Location> location() const;

private:
    mutable std::mutex mutex_;
    Cancellable updates_;
    std::optional<Location> location_;
};

class LocationUpdateManager {
public:
    // Created on first use.
    static LocationUpdateManager& shared();
    // True once shared() has been called (since the last reset).
    static bool sharedExists();
    // Drops the shared instance, stopping its updates (tests).
    static void resetShared();

    LocationManager locationManager;
};

} // namespace kiplo
