/*
 * Answers location requests from a coordinate injected by tests or from the configured text, and
 * only while services are on and the status grants access. The state lies in one block under a
 * mutex, and queued signal deliveries hold that block weakly, so they do nothing once the provider
 * is gone. Signals are fired with the mutex released, which lets an observer ask the provider for
 * its state.
 */
#include "platform/LocationProvider.h"

#include "platform/Configuration.h"
#include "platform/MainQueue.h"
#include "platform/SharedInstance.h"
#include "platform/Signal.h"

#include <QDateTime>
#include <charconv>
#include <cmath>
#include <mutex>
#include <vector>

namespace kiplo {

namespace {
// Metres: the accuracy of a configured position.
constexpr double kConfiguredAccuracy = 5;
} // namespace

bool isUsable(const Coordinate& c)
{
    return std::isfinite(c.latitude) && std::isfinite(c.longitude) && std::abs(c.latitude) <= 90.0
        && std::abs(c.longitude) <= 180.0;
}

// Cuts the text at its commas and converts each piece. An empty piece fails the whole text, so
// "1,2," is refused, while "1, 2" gives a position without an altitude.
std::optional<Position> parsePosition(const std::string& text)
{
    auto num = [](std::string s) -> std::optional<double> {
        const auto b = s.find_first_not_of(" \t");
        const auto e = s.find_last_not_of(" \t");
        if (b == std::string::npos)
            return std::nullopt;
        s = s.substr(b, e - b + 1);
        // std::from_chars does not accept a leading plus, so "+18.1" is read as "18.1".
        if (!s.empty() && s[0] == '+')
            s.erase(0, 1);
        double d = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), d);
        // The number must use up the whole piece: "12m" stops at the m and is refused. The finite
        // test is needed because from_chars also reads "inf" and "nan".
        if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(d))
            return std::nullopt;
        return d;
    };
    std::vector<double> values;
    std::size_t start = 0;
    while (values.size() < 3) {
        const auto comma = text.find(',', start);
        const auto value = num(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!value)
            return std::nullopt;
        values.push_back(*value);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
        if (values.size() == 3)
            return std::nullopt; // a fourth value
    }
    // The count is tested first, so that values[1] exists when the range is checked.
    if (values.size() < 2 || !isUsable(Coordinate{values[0], values[1]}))
        return std::nullopt;
    Position position{Coordinate{values[0], values[1]}, std::nullopt};
    if (values.size() == 3)
        position.altitude = values[2];
    return position;
}

struct LocationProvider::Impl {
    mutable std::mutex mutex;
    bool servicesEnabled = true;
    int status = LocationProvider::notDetermined;
    // Empty leaves a request unanswered: the status stays not determined and no observer is told.
    std::optional<int> requestAnswer = LocationProvider::authorizedWhenInUse;
    // Kept apart from `injected` so that an injected "no coordinate" means no fix, instead of
    // falling back to the configuration.
    bool coordinateInjected = false;
    std::optional<Coordinate> injected;
    Signal<int> authorizationChanged;
    Signal<const Location&> injectedUpdates;
    Signal<const std::string&> injectedFailures;

    // The caller holds the mutex. An injected coordinate wins over the configured text and never
    // has an altitude; the text is parsed again at each call.
    std::optional<Position> position() const
    {
        if (coordinateInjected)
            return injected ? std::optional<Position>(Position{*injected, std::nullopt}) : std::nullopt;
        if (auto v = Configuration::value("location"))
            return parsePosition(*v);
        return std::nullopt;
    }
};

namespace {
SharedInstance<LocationProvider>& slot()
{
    static SharedInstance<LocationProvider> s;
    return s;
}
} // namespace

LocationProvider::LocationProvider() : d_(std::make_shared<Impl>()) {}
LocationProvider::~LocationProvider() = default;

LocationProvider& LocationProvider::shared() { return slot().get(); }

bool LocationProvider::locationServicesEnabled() const
{
    std::lock_guard lock(d_->mutex);
    return d_->servicesEnabled;
}

int LocationProvider::authorizationStatus() const
{
    std::lock_guard lock(d_->mutex);
    return d_->status;
}

// A status that is already decided stays as it is, and nobody is notified. Otherwise the new
// status is in place when this returns, while observers hear of it later from the main queue.
void LocationProvider::requestWhenInUseAuthorization()
{
    int status;
    {
        std::lock_guard lock(d_->mutex);
        if (d_->status != notDetermined || !d_->requestAnswer)
            return;
        d_->status = status = *d_->requestAnswer;
    }
    std::weak_ptr<Impl> weak = d_;
    MainQueue::async([weak, status] {
        if (auto d = weak.lock())
            d->authorizationChanged.fire(status);
    });
}

Cancellable LocationProvider::onAuthorizationChange(std::function<void(int)> fn) { return d_->authorizationChanged.connect(std::move(fn)); }

std::optional<Location> LocationProvider::currentLocation() const
{
    std::lock_guard lock(d_->mutex);
    if (!d_->servicesEnabled || (d_->status != authorizedAlways && d_->status != authorizedWhenInUse))
        return std::nullopt;
    const auto position = d_->position();
    if (!position)
        return std::nullopt;
    Location l;
    l.coordinate = position->coordinate;
    l.horizontalAccuracy = kConfiguredAccuracy;
    // Without an altitude the fix has no vertical reading.
    l.altitude = position->altitude.value_or(0);
    l.verticalAccuracy = position->altitude ? kConfiguredAccuracy : -1;
    // Milliseconds to seconds: 1500 becomes 1.5. The time is that of the call, so a position that
    // does not move still gets a new timestamp each time.
    l.timestamp = double(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
    return l;
}

// The fix is taken now and only delivered later, so a status change in between does not alter the
// answer. Reasons are tried in the order services, permission, position: with services off and
// access denied, the text names the services. The checks go through the public getters, each of
// which takes the mutex for itself.
void LocationProvider::requestLocation(std::function<void(std::optional<Location>, std::string)> completion)
{
    auto loc = currentLocation();
    std::string error;
    if (!loc) {
        if (!locationServicesEnabled())
            error = "Location services are disabled";
        else if (int s = authorizationStatus(); s != authorizedAlways && s != authorizedWhenInUse)
            error = "Location access is not authorised";
        else
            error = "No location is available";
    }
    MainQueue::async([completion = std::move(completion), loc, error] { completion(loc, error); });
}

Cancellable LocationProvider::startUpdatingLocation(std::function<void(const Location&)> fn,
                                                    std::function<void(const std::string&)> failed)
{
    // One flag shared by the first delivery and both subscriptions. Cancelling the token therefore
    // also stops a first fix that is already queued.
    auto alive = std::make_shared<std::atomic<bool>>(true);
    if (auto loc = currentLocation())
        MainQueue::async([alive, fn, l = *loc] {
            if (*alive)
                fn(l);
        });
    // Connected whether or not there was a fix at the start, so a later injected update still
    // arrives.
    auto updates = std::make_shared<Cancellable>(d_->injectedUpdates.connect([alive, fn](const Location& l) {
        if (*alive)
            fn(l);
    }));
    auto failures = std::make_shared<Cancellable>(d_->injectedFailures.connect([alive, failed](const std::string& e) {
        if (*alive && failed)
            failed(e);
    }));
    // The closure owns both subscriptions. The flag falls before they are cancelled, so a delivery
    // that comes later finds it false and skips the callback.
    return Cancellable([alive, updates, failures] {
        *alive = false;
        updates->cancel();
        failures->cancel();
    });
}

void LocationProvider::reverseGeocode(const Coordinate&, std::function<void(std::optional<std::string>)> completion)
{
    MainQueue::async([completion = std::move(completion)] { completion(std::nullopt); });
}

void LocationProvider::setServicesEnabledForTesting(bool enabled)
{
    std::lock_guard lock(d_->mutex);
    d_->servicesEnabled = enabled;
}

void LocationProvider::setAuthorizationStatusForTesting(int status)
{
    {
        std::lock_guard lock(d_->mutex);
        d_->status = status;
    }
    // Fired on the caller's thread, even when the status is the same as before. The inner block
    // has released the mutex by now; an observer that calls authorizationStatus() would otherwise
    // lock it a second time.
    d_->authorizationChanged.fire(status);
}

void LocationProvider::setRequestAnswerForTesting(std::optional<int> answer)
{
    std::lock_guard lock(d_->mutex);
    d_->requestAnswer = answer;
}

// From here on this provider ignores the configured position, also when `c` is empty, which then
// means no fix.
void LocationProvider::setCoordinateForTesting(std::optional<Coordinate> c)
{
    std::lock_guard lock(d_->mutex);
    d_->coordinateInjected = true;
    d_->injected = c;
}

// Goes straight to the running updates without asking for services or permission, and leaves what
// currentLocation() reports unchanged.
void LocationProvider::deliverUpdateForTesting(const Location& location)
{
    std::weak_ptr<Impl> weak = d_;
    MainQueue::async([weak, location] {
        if (auto d = weak.lock())
            d->injectedUpdates.fire(location);
    });
}

// Reports the failure without ending the subscriptions, so later updates still reach the same
// observers.
void LocationProvider::failUpdatesForTesting(const std::string& error)
{
    std::weak_ptr<Impl> weak = d_;
    MainQueue::async([weak, error] {
        if (auto d = weak.lock())
            d->injectedFailures.fire(error);
    });
}

} // namespace kiplo
