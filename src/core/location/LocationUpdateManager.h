#pragma once
// The device's latest location for geotagging. getLocationActive() asks for permission when none
// has been decided, starts location updates when it is granted and the first fix stops them
// again, so every activation yields one fresh location; a denied or restricted permission shows
// an alert leading to the application's settings page. Main thread only.

#include "platform/Cancellable.h"
#include "platform/LocationProvider.h"
#include "platform/MainThreadHop.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace kiplo {

// The platform's location manager over LocationProvider. Its delegate hears every update and
// every failure of the updates on the main thread.
class LocationManager {
public:
    struct Delegate {
        std::function<void(LocationManager&)> didUpdateLocations;
        std::function<void(LocationManager&, const std::string& error)> didFailWithError;
    };
    // The platform's best accuracy (metres; a negative number, as the platform has it).
    static constexpr double kLocationAccuracyBest = -1;

    void setDelegate(Delegate delegate);
    double desiredAccuracy = 100;

    int authorizationStatus() const;
    void requestWhenInUseAuthorization();

    // Starts continuous updates (no-op while already updating).
    void startUpdatingLocation();
    void stopUpdatingLocation();
    bool isUpdating() const;
    // The latest update's location: none before the first, or when that update carried no
    // usable position.
    std::optional<Location> location() const;

private:
    mutable std::mutex mutex_;
    Cancellable updates_;
    std::optional<Location> location_;
    std::shared_ptr<Delegate> delegate_ = std::make_shared<Delegate>();
};

// The denied-location alert as data: the screens above present it (see alertPresenter).
struct LocationAlert {
    enum class Style { defaultStyle, cancel };
    struct Action {
        std::string title;
        Style style = Style::defaultStyle;
        std::function<void()> handler; // none: the alert only closes
    };
    std::string title;
    std::string message;
    std::vector<Action> actions;
};

class LocationUpdateManager {
public:
    // The configuration value naming the desktop's privacy-settings page (the same page the
    // permissions screen opens).
    static constexpr const char* settingsUrlKey = "permissions.settingsUrl";

    // Created on first use, on the main thread.
    static LocationUpdateManager& shared();
    // True once shared() has been called (since the last reset).
    static bool sharedExists();
    // Drops the shared instance, stopping its updates (tests).
    static void resetShared();

    LocationUpdateManager();
    LocationUpdateManager(const LocationUpdateManager&) = delete;
    LocationUpdateManager& operator=(const LocationUpdateManager&) = delete;

    LocationManager locationManager;
    // The last fix; readers may clear it (location tagging switched off).
    std::optional<Location> location;
    // Shows the denied alert over the top screen (installed by the camera library at launch);
    // without one the alert is dropped.
    std::function<void(const LocationAlert&)> alertPresenter;

    // Checks the location services and the permission and acts on them.
    void getLocationActive();
    // getLocationActive(), then, while that call started no updates for want of the permission
    // (undecided, denied or restricted), each later decision acted on as getLocationActive()
    // would: the updates start whenever the person grants it, however late (the start with
    // location tagging on, the lab). Until then, or until stopLocationUse().
    void getLocationActiveOnceDecided();
    // Location use switched off: the updates stopped, the last fix forgotten, a pending decision
    // no longer followed.
    void stopLocationUse();
    // Whether a later decision on the permission is still acted on.
    bool followsDecision() const { return decision_.active(); }
    // The alert for a denied or restricted permission, Korean when the first preferred language
    // is exactly "ko-KR" (its buttons stay English).
    static LocationAlert deniedAlert();

private:
    void didUpdateLocations();
    void didFailWithError(const std::string& error);
    void decisionChanged(int status);

    Lifetime lifetime_;
    Cancellable decision_;
};

} // namespace kiplo
