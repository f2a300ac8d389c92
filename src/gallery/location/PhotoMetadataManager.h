#pragma once
// PhotoMetadataManager: the position written into a photo's metadata. It asks the location
// service for single fixes (never continuous updates), keeps the last fix that is fresh (under
// 5 s old) and accurate (under 50 m) as `currentLocation`, and publishes the authorisation
// status. Besides the single requests others make, it makes at most one request of its own per
// run, when the setting "includeLocationData" is on.
//
// Made and used on the main thread, where the location service reports. Positions are logged to
// 0.01° only.

#include "platform/AppStorage.h"
#include "platform/Cancellable.h"
#include "platform/LocationProvider.h"
#include "platform/MainThreadHop.h"
#include "platform/Published.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiplo {

namespace gallery {

// The location service as the manager uses it: authorisation, one-shot fixes, and the service's
// reports to its delegate (on the main thread).
class LocationService {
public:
    struct Delegate {
        std::function<void()> didChangeAuthorization;
        std::function<void(const std::vector<Location>&)> didUpdateLocations;
        std::function<void(const std::string& error)> didFailWithError;
    };
    // Desired accuracy: the best the service has.
    static constexpr double kAccuracyBest = -1;

    virtual ~LocationService() = default;
    virtual int authorizationStatus() const = 0;
    virtual void requestWhenInUseAuthorization() = 0;
    // One fix, reported through the delegate.
    virtual void requestLocation() = 0;
    virtual void setDesiredAccuracy(double metres) = 0;
    void setDelegate(Delegate delegate) { delegate_ = std::move(delegate); }

protected:
    Delegate delegate_;
};

// The service over the platform's LocationProvider (a fix is stamped with the time it was taken).
std::unique_ptr<LocationService> makeLocationService(LocationProvider& provider = LocationProvider::shared());

} // namespace gallery

class PhotoMetadataManager {
public:
    // Seconds since the Unix epoch.
    using Clock = std::function<double()>;

    static PhotoMetadataManager& shared();
    // Main thread. The authorisation handler runs once on the main queue after creation.
    explicit PhotoMetadataManager(std::unique_ptr<gallery::LocationService> locationManager = nullptr, Clock now = {});
    ~PhotoMetadataManager();
    PhotoMetadataManager(const PhotoMetadataManager&) = delete;
    PhotoMetadataManager& operator=(const PhotoMetadataManager&) = delete;

    AppStorage<bool> includeLocationData{"includeLocationData", false};
    Published<std::optional<Location>> currentLocation;
    Published<int> locationAuthorizationStatus{LocationProvider::notDetermined};
    bool hasRequestedLocationForSession() const { return hasRequestedLocationForSession_; }

    // Asks for one fix when access is granted, whatever the setting says.
    void requestSingleLocationUpdate();
    // The manager's own request, once per run, when the setting is on.
    void requestLocationForSession();
    // The will-enter-foreground notification's handler.
    void appWillEnterForeground();

    // The location service's reports.
    void locationManagerDidChangeAuthorization();
    void acceptLocation(const std::vector<Location>& locations);
    void locationManagerDidFailWithError(const std::string& error);

private:
    std::unique_ptr<gallery::LocationService> locationManager_;
    Clock now_;
    bool hasRequestedLocationForSession_ = false;
    Lifetime lifetime_;
    Cancellable foregroundObserver_;
};

} // namespace kiplo
