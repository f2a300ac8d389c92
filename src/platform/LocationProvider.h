#pragma once
// Location: a fixed position from the configuration value "location" (environment
// KIPLO_LOCATION="lat,lon" or "lat,lon,altitude"), else no fix. Without an altitude the fix has
// no vertical accuracy (-1), as a fix without a vertical reading has. No geocoding service:
// place names are absent. Exact coordinates are never logged.

#include "platform/Cancellable.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kiplo {

struct Coordinate {
    double latitude = 0;
    double longitude = 0;
    friend bool operator==(const Coordinate&, const Coordinate&) = default;
};

struct Location {
    Coordinate coordinate;
    double altitude = 0;
    double horizontalAccuracy = 5;
    double verticalAccuracy = 5;
    double course = -1;
    double speed = -1;
    double timestamp = 0; // seconds since the Unix epoch
};

// Both numbers finite, the latitude within ±90 and the longitude within ±180.
bool isUsable(const Coordinate& c);

// A configured position: "lat,lon", or "lat,lon,altitude" with the altitude in metres above
// sea level (a finite number); empty for malformed or out-of-range text.
struct Position {
    Coordinate coordinate;
    std::optional<double> altitude;
};
std::optional<Position> parsePosition(const std::string& text);

class LocationProvider {
public:
    // Raw authorisation numbers: 0 not determined, 1 restricted, 2 denied, 3 always,
    // 4 when in use.
    static constexpr int notDetermined = 0;
    static constexpr int restricted = 1;
    static constexpr int denied = 2;
    static constexpr int authorizedAlways = 3;
    static constexpr int authorizedWhenInUse = 4;

    static LocationProvider& shared();

    bool locationServicesEnabled() const;
    int authorizationStatus() const;
    // Desktop: a not-determined status becomes "when in use"; observers are told on the main queue.
    void requestWhenInUseAuthorization();
    // Every change of the status, on the thread that made it (a request's answer: the main queue).
    Cancellable onAuthorizationChange(std::function<void(int status)> fn);

    // The configured position (empty when none, services off or not authorised).
    std::optional<Location> currentLocation() const;
    // One-shot fix delivered on the main queue: the location, or an error text.
    void requestLocation(std::function<void(std::optional<Location>, std::string error)> completion);
    // Continuous updates (one delivery per start on the desktop: the position does not move),
    // on the main queue; `failed` (optional) hears the failures of the updates.
    Cancellable startUpdatingLocation(std::function<void(const Location&)> fn,
                                      std::function<void(const std::string& error)> failed = {});
    // Reverse geocoding: always answers "no place" on the main queue.
    void reverseGeocode(const Coordinate& c, std::function<void(std::optional<std::string> placeName)> completion);

    // Test hooks.
    void setServicesEnabledForTesting(bool enabled);
    void setAuthorizationStatusForTesting(int status);
    // What a request for the permission answers ("when in use" unless set); none leaves it
    // unanswered, as a person who has not yet decided, until setAuthorizationStatusForTesting.
    void setRequestAnswerForTesting(std::optional<int> answer);
    void setCoordinateForTesting(std::optional<Coordinate> c);
    // One more update, or one failure, for every running continuous update (on the main queue).
    void deliverUpdateForTesting(const Location& location);
    void failUpdatesForTesting(const std::string& error);

    LocationProvider();
    ~LocationProvider();

private:
    struct Impl;
    std::shared_ptr<Impl> d_;
};

} // namespace kiplo
