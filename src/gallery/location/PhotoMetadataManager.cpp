/*
 * Adapts the platform's location provider to a delegate-based service and runs the manager that
 * decides when to ask it for a fix. Requests start at construction, on return to the foreground,
 * after an authorisation report or from a direct call. Fixes come back through the delegate to
 * acceptLocation(), which publishes those that pass the age and accuracy limits. The session flag
 * and the stored setting gate the manager's own requests, and losing access clears the published
 * position.
 */
#include "gallery/location/PhotoMetadataManager.h"

#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/NotificationCenter.h"
#include "platform/SharedInstance.h"
#include "platform/ui/ApplicationLifecycle.h"

#include <QDateTime>

#include <cmath>

namespace kiplo {

namespace gallery {

namespace {

// Turns the provider's status callback and its one-shot completion into delegate calls. Each
// delegate function is checked first, because calling an empty std::function throws.
class ProviderLocationService : public LocationService {
public:
    explicit ProviderLocationService(LocationProvider& provider) : provider_(provider)
    {
        // The status passed along is ignored: the delegate's handler takes no argument and reads
        // authorizationStatus() itself.
        authorization_ = provider_.onAuthorizationChange([this](int) {
            if (delegate_.didChangeAuthorization)
                delegate_.didChangeAuthorization();
        });
    }

    int authorizationStatus() const override { return provider_.authorizationStatus(); }
    void requestWhenInUseAuthorization() override { provider_.requestWhenInUseAuthorization(); }
    void setDesiredAccuracy(double metres) override { desiredAccuracy_ = metres; }

    void requestLocation() override
    {
        // A completion without a location counts as a failure and carries the error text; one with
        // a location is delivered as a list of one.
        provider_.requestLocation(OwnerGuard(lifetime_).guard([this](std::optional<Location> location, std::string error) {
            if (location) {
                if (delegate_.didUpdateLocations)
                    delegate_.didUpdateLocations({*location});
            } else if (delegate_.didFailWithError) {
                delegate_.didFailWithError(error);
            }
        }));
    }

private:
    LocationProvider& provider_;
    double desiredAccuracy_ = kAccuracyBest;
    Lifetime lifetime_;
    Cancellable authorization_;
};

} // namespace

std::unique_ptr<LocationService> makeLocationService(LocationProvider& provider)
{
    return std::make_unique<ProviderLocationService>(provider);
}

} // namespace gallery

namespace {

// Both grants count, always and while in use; other statuses do not.
bool isAuthorized(int status)
{
    return status == LocationProvider::authorizedAlways || status == LocationProvider::authorizedWhenInUse;
}

// A coordinate for the log, to 0.01° (about a kilometre).
std::string rough(double degrees) { return toText(std::round(degrees * 100) / 100); }

constexpr double kLongestAge = 5;       // seconds
constexpr double kWorstAccuracy = 50;   // metres
constexpr int kRestricted = 1;

} // namespace

PhotoMetadataManager& PhotoMetadataManager::shared()
{
    static SharedInstance<PhotoMetadataManager> instance;
    return instance.get();
}

// Either argument may be empty: the platform's service and the system clock then step in. The
// clock keeps fractions of a second, and acceptLocation() compares it with the fix's own
// timestamp, so a replacement must count from the same epoch.
PhotoMetadataManager::PhotoMetadataManager(std::unique_ptr<gallery::LocationService> locationManager, Clock now)
    : locationManager_(locationManager ? std::move(locationManager) : gallery::makeLocationService()),
      now_(now ? std::move(now) : Clock([] { return double(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }))
{
    // Set before the first request below, so that its report finds a receiver.
    locationManager_->setDelegate({
        [this] { locationManagerDidChangeAuthorization(); },
        [this](const std::vector<Location>& locations) { acceptLocation(locations); },
        [this](const std::string& error) { locationManagerDidFailWithError(error); },
    });
    locationManager_->setDesiredAccuracy(gallery::LocationService::kAccuracyBest);
    locationAuthorizationStatus = locationManager_->authorizationStatus();
    foregroundObserver_ = NotificationCenter::defaultCenter().addObserver(
        kWillEnterForegroundNotification, [this](const Notification&) { appWillEnterForeground(); });
    // With access already granted and the setting on, the first fix is requested right at
    // creation.
    requestLocationForSession();
    // The location service reports the authorisation once after its manager is made.
    runOnMain(lifetime_, [this] { locationManagerDidChangeAuthorization(); });
}

PhotoMetadataManager::~PhotoMetadataManager() = default;

// Does not prompt for permission and leaves the session flag alone, so a call here does not use up
// the manager's own request.
void PhotoMetadataManager::requestSingleLocationUpdate()
{
    log("📍 [requestSingleLocationUpdate] Requesting location update");
    const int status = locationManager_->authorizationStatus();
    if (isAuthorized(status)) {
        locationManager_->requestLocation();
        log("📍 Location update requested");
    } else {
        log("📍 Location not authorized, current status: " + std::to_string(status));
    }
}

// The flag is set only when a fix is really requested. With the setting off, or while permission
// is still open, it stays false, so a later foreground entry or a grant can still lead to the
// request.
void PhotoMetadataManager::requestLocationForSession()
{
    if (!includeLocationData.value()) {
        log("📍 [PhotoMetadataManager] Location data disabled");
        return;
    }
    if (hasRequestedLocationForSession_) {
        log("📍 [PhotoMetadataManager] Location already requested for this session");
        return;
    }
    const int status = locationManager_->authorizationStatus();
    if (isAuthorized(status)) {
        log("📍 [PhotoMetadataManager] Requesting single location update");
        hasRequestedLocationForSession_ = true;
        locationManager_->requestLocation();
    } else if (status == LocationProvider::notDetermined) {
        log("📍 [PhotoMetadataManager] Requesting location permission");
        // No fix is requested yet; the user's answer arrives as an authorisation report, whose
        // handler calls this method again.
        locationManager_->requestWhenInUseAuthorization();
    } else {
        log("📍 [PhotoMetadataManager] Location not authorized: " + std::to_string(status));
    }
}

// Catches a setting or permission that changed since the last attempt; once the session's request
// has been made, this does nothing more than log.
void PhotoMetadataManager::appWillEnterForeground()
{
    log("📍 [PhotoMetadataManager] App entering foreground");
    requestLocationForSession();
}

// Reads the status afresh and publishes it before acting on it. An undetermined status is only
// logged and leaves position and flag as they were.
void PhotoMetadataManager::locationManagerDidChangeAuthorization()
{
    const int status = locationManager_->authorizationStatus();
    locationAuthorizationStatus = status;
    log("📍 [LocationManager] Authorization status changed: " + std::to_string(status));
    if (status == LocationProvider::notDetermined) {
        log("⚠️ [LocationManager] Location permission not determined");
    } else if (status == kRestricted || status == LocationProvider::denied) {
        if (status == kRestricted)
            log("❌ [LocationManager] Location permission restricted");
        // Without access the last known position must not go into further photos. Clearing the
        // flag lets a later grant request a fix again.
        currentLocation = std::nullopt;
        hasRequestedLocationForSession_ = false;
    } else if (isAuthorized(status)) {
        // Cleared first, or requestLocationForSession() would return early when a request had
        // already been made.
        hasRequestedLocationForSession_ = false;
        requestLocationForSession();
        if (includeLocationData.value())
            requestSingleLocationUpdate();
    }
}

void PhotoMetadataManager::acceptLocation(const std::vector<Location>& locations)
{
    // back() on an empty list would be undefined behaviour.
    if (locations.empty())
        return;
    // Only the last entry is judged; earlier ones are not tried if it fails.
    const Location& location = locations.back();
    // The absolute value also turns away a fix stamped too far ahead of the clock: 6 seconds in
    // the future is refused just like 6 seconds in the past.
    const double age = std::abs(location.timestamp - now_());
    const double accuracy = location.horizontalAccuracy;
    // NaN compares false, so a fix without a usable time or accuracy is never taken.
    if (age < kLongestAge && accuracy < kWorstAccuracy) {
        // Both limits are strict: a fix 4 seconds old and accurate to 30 metres is taken, one at
        // exactly 5 seconds or 50 metres is not. A refused fix leaves the previous position in
        // place.
        currentLocation = location;
        log("📍 [LocationManager] Location updated: (" + rough(location.coordinate.latitude) + ", "
            + rough(location.coordinate.longitude) + ")");
    } else {
        log("⚠️ [LocationManager] Location too old or inaccurate: age=" + toText(age) + "s, accuracy=" + toText(accuracy)
            + "m");
    }
}

// Keeps the last accepted position and starts no new attempt.
void PhotoMetadataManager::locationManagerDidFailWithError(const std::string& error)
{
    log("❌ [LocationManager] Failed to get location: " + error);
}

} // namespace kiplo
