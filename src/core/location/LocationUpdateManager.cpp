/*
 * Fetches a location fix on request and deals with a permission that is undecided or refused.
 * LocationUpdateManager checks the services and the permission, then starts LocationManager, which
 * holds the provider's subscription. A fix is stored there under a mutex before the delegate is
 * called; the delegate copies it into the public location field and stops the updates. While the
 * permission is lacking, a second subscription, decision_, leads each later answer back into
 * getLocationActive().
 */
#include "core/location/LocationUpdateManager.h"

#include "platform/Bundle.h"
#include "platform/Configuration.h"
#include "platform/Desktop.h"
#include "platform/LocationProvider.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "platform/SharedInstance.h"

#include <QUrl>

#include <cmath>
#include <functional>
#include <memory>

namespace kiplo {

namespace {

void openApplicationSettings()
{
    const auto configured = Configuration::value(LocationUpdateManager::settingsUrlKey);
    if (!configured)
        return;
    const QUrl url(QString::fromStdString(*configured));
    // A text without a scheme can still parse as a valid relative URL, so validity alone would let
    // it through to the desktop.
    if (url.isValid() && !url.scheme().isEmpty())
        Desktop::openUrl(url.toString());
}

} // namespace

// Location manager ---------------------------------------------------------------------------

void LocationManager::setDelegate(Delegate delegate)
{
    std::lock_guard lock(mutex_);
    // A new object is made rather than the old one changed, so a callback that already copied the
    // old pointer can finish with it.
    delegate_ = std::make_shared<Delegate>(std::move(delegate));
}

int LocationManager::authorizationStatus() const { return LocationProvider::shared().authorizationStatus(); }

void LocationManager::requestWhenInUseAuthorization() { LocationProvider::shared().requestWhenInUseAuthorization(); }

void LocationManager::startUpdatingLocation()
{
    if (updates_.active())
        return;
    // Copies the pointer under the lock and lets the callback run without it. The delegate calls
    // location(), which takes the same mutex and would deadlock otherwise.
    auto delegate = [this] {
        std::lock_guard lock(mutex_);
        return delegate_;
    };
    // The provider may deliver at once, so the lock is not held while starting.
    updates_ = LocationProvider::shared().startUpdatingLocation(
        [this, delegate](const Location& fix) {
            {
                std::lock_guard lock(mutex_);
                // A negative accuracy marks a fix whose position is invalid. Such a fix replaces
                // an earlier good one with none, and the delegate is still told.
                const bool usable = isUsable(fix.coordinate) && fix.horizontalAccuracy >= 0;
                location_ = usable ? std::optional<Location>(fix) : std::nullopt;
            }
            if (auto d = delegate(); d->didUpdateLocations)
                d->didUpdateLocations(*this);
        },
        [this, delegate](const std::string& error) {
            if (auto d = delegate(); d->didFailWithError)
                d->didFailWithError(*this, error);
        });
}

void LocationManager::stopUpdatingLocation() { updates_.cancel(); }

bool LocationManager::isUpdating() const { return updates_.active(); }

std::optional<Location> LocationManager::location() const
{
    std::lock_guard lock(mutex_);
    return location_;
}

// Location update manager ----------------------------------------------------------------------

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

LocationUpdateManager::LocationUpdateManager()
{
    // The delegate from the start: updates started straight on the location manager (the
    // foreground step) end at their first fix too.
    locationManager.setDelegate({[this](LocationManager&) { didUpdateLocations(); },
                                 [this](LocationManager&, const std::string& error) { didFailWithError(error); }});
}

void LocationUpdateManager::getLocationActive()
{
    log("--- getLocationActive");
    // Tested before the permission, so with the services off neither the prompt nor the denied
    // alert appears.
    if (!LocationProvider::shared().locationServicesEnabled()) {
        log("Please turn on location services or GPS");
        return;
    }
    switch (locationManager.authorizationStatus()) {
    case LocationProvider::notDetermined:
        // The answer comes later; the next call acts on it.
        locationManager.requestWhenInUseAuthorization();
        break;
    case LocationProvider::restricted:
    case LocationProvider::denied:
        if (alertPresenter)
            alertPresenter(deniedAlert());
        break;
    case LocationProvider::authorizedAlways:
    case LocationProvider::authorizedWhenInUse:
        locationManager.desiredAccuracy = LocationManager::kLocationAccuracyBest;
        locationManager.startUpdatingLocation();
        break;
    // The status is a plain int, so a value outside the named ones can arrive; it is logged and
    // starts nothing.
    default:
        log("Unknown authorization status");
        break;
    }
}

void LocationUpdateManager::getLocationActiveOnceDecided()
{
    // Drops the subscription of an earlier call, so repeated calls leave at most one decision
    // being followed.
    decision_.cancel();
    // Read before the call: asking for the permission may settle it at once.
    const int status = locationManager.authorizationStatus();
    getLocationActive();
    // Only a lacking permission is followed. With an authorized status nothing more is awaited,
    // even if getLocationActive() returned early because the services were off.
    if (status != LocationProvider::notDetermined && status != LocationProvider::restricted
        && status != LocationProvider::denied)
        return;
    // The person answers whenever they do (the request's prompt, the system settings later on).
    const OwnerGuard owner(lifetime_);
    // A call queued for the main thread can outlive both the subscription and the manager. The
    // shared pointer keeps the function alive for it, and the owner test comes before any use of
    // this.
    auto act = std::make_shared<std::function<void(int)>>([this, owner](int decided) {
        if (owner.alive())
            decisionChanged(decided);
    });
    decision_ = LocationProvider::shared().onAuthorizationChange([act](int decided) {
        // Decisions may arrive on another thread, while decision_ and location belong to the main
        // thread, hence the hop.
        if (MainQueue::isMainThread())
            (*act)(decided);
        else
            MainQueue::async([act, decided] { (*act)(decided); });
    });
}

void LocationUpdateManager::decisionChanged(int status)
{
    // An answer may already be queued when stopLocationUse() cancels decision_. Without the
    // active() test it would switch location use on again.
    if (status == LocationProvider::notDetermined || !decision_.active())
        return;
    // A refusal keeps the subscription. If the answer is denied and later authorizedWhenInUse, the
    // first call presents the alert and goes on following; the second cancels the subscription and
    // starts the updates.
    if (status == LocationProvider::authorizedAlways || status == LocationProvider::authorizedWhenInUse)
        decision_.cancel();
    getLocationActive();
}

void LocationUpdateManager::stopLocationUse()
{
    decision_.cancel();
    locationManager.stopUpdatingLocation();
    location.reset();
}

LocationAlert LocationUpdateManager::deniedAlert()
{
    LocationAlert alert;
    if (Locale::isKorean()) {
        alert.title = "위치정보 사용이 꺼져있습니다.";
        alert.message = "사진에 위치 정보를 입력하기 위해 필요합니다";
    } else {
        alert.title = "GPS Access is denied";
        // The capital L is how the text has always read.
        alert.message = "PLease turn on location services or GPS";
    }
    alert.actions.push_back({"Cancel", LocationAlert::Style::defaultStyle, {}});
    alert.actions.push_back({"Settings", LocationAlert::Style::cancel, openApplicationSettings});
    return alert;
}

// Ends the activation whatever the fix was worth: an unusable one leaves location empty and still
// stops the updates, so another attempt needs a new getLocationActive().
void LocationUpdateManager::didUpdateLocations()
{
    log("locationManager called");
    location = locationManager.location();
    // Only that a fix came: coordinates never reach the log.
    if (location)
        log("location received");
    locationManager.stopUpdatingLocation();
}

// Neither stops the updates nor clears location, so an earlier fix stays readable after a failure.
void LocationUpdateManager::didFailWithError(const std::string& error) { log(error); }

} // namespace kiplo
