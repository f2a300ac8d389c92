// One-shot location: which fixes are taken, and the manager's requests by setting and access.
#include "gallery/location/PhotoMetadataManager.h"

#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"
#include "platform/ui/ApplicationLifecycle.h"

#include <gtest/gtest.h>

#include <cmath>

#include "TestSupport.h"

using namespace kiplo;
using kiplo::testing::LogCapture;

namespace {

// The location service, scripted: its status, and what was asked of it.
class FakeLocationService : public gallery::LocationService {
public:
    // Held by both the fixture and the fake, so a test can still read the counters and change the
    // status after the manager has taken ownership of the service. The counters only go up; a test
    // that builds several managers sees their sum.
    struct State {
        int status = LocationProvider::notDetermined;
        int locationRequests = 0;
        int authorizationRequests = 0;
        Delegate* delegate = nullptr;
    };
    // The body uses the member because the parameter has already been moved from. It publishes the
    // address of the base's delegate rather than a copy, so handlers the manager installs later
    // are reached through it too.
    explicit FakeLocationService(std::shared_ptr<State> state) : state_(std::move(state)) { state_->delegate = &delegate_; }
    // The state outlives the service, so the pointer is cleared here to keep it from dangling. If
    // two fakes shared one state, destroying the older would also cut off the newer, so one
    // manager has to go before the next is made.
    ~FakeLocationService() override { state_->delegate = nullptr; }
    // Read from the state on each call, so a status set by a test takes effect at once, with or
    // without a report to the delegate.
    int authorizationStatus() const override { return state_->status; }
    void requestWhenInUseAuthorization() override { ++state_->authorizationRequests; }
    void requestLocation() override { ++state_->locationRequests; }
    void setDesiredAccuracy(double) override {}

private:
    std::shared_ptr<State> state_;
};

// The manager's clock is pinned to this value, which makes the age of a fix exact and lets the
// tests probe the limits without sleeping.
constexpr double kNow = 1'700'000'000.0;

// Builds a fix by its age rather than its timestamp. An age of 4.9 is stamped 4.9 seconds before
// the pinned clock, and an age of -4.9 the same distance after it. The default coordinate is the
// one the log shows rounded as (37.57, 126.98).
Location fix(double ageSeconds, double accuracy, double latitude = 37.5665, double longitude = 126.978)
{
    Location l;
    l.coordinate = {latitude, longitude};
    l.horizontalAccuracy = accuracy;
    l.timestamp = kNow - ageSeconds;
    return l;
}

class PhotoMetadataManagerTest : public ::testing::Test {
protected:
    // The setting and the status must both be in place before construction, because the
    // constructor already acts on them: it may log, ask for permission or request a location
    // before this returns.
    std::unique_ptr<PhotoMetadataManager> make(int status, bool setting)
    {
        UserDefaults::standard().set("includeLocationData", Value(setting));
        state->status = status;
        return std::make_unique<PhotoMetadataManager>(std::make_unique<FakeLocationService>(state), [] { return kNow; });
    }

    // The service reports an authorisation change.
    void changeAuthorization(int status)
    {
        // The report carries no status of its own, so the new value has to be readable from the
        // service before the delegate is called. The call is synchronous, so its effects can be
        // checked right after it. A manager must be alive, or the delegate pointer is null.
        state->status = status;
        state->delegate->didChangeAuthorization();
    }

    std::shared_ptr<FakeLocationService::State> state = std::make_shared<FakeLocationService::State>();
};

} // namespace

TEST_F(PhotoMetadataManagerTest, AcceptsOnlyFreshAccurateFixes)
{
    struct Case {
        double age; // seconds; negative: in the future
        double accuracy;
        bool accepted;
    };
    // Both limits are exclusive, and age counts by its magnitude: 4.9 s at 49 m passes, while
    // exactly 5 s or exactly 50 m does not, and a fix 4.9 s in the future is as good as one 4.9 s
    // old. NaN must be refused too, so the check has to be written so that a failed comparison
    // rejects.
    const Case cases[] = {
        {4.9, 49, true},   {5, 10, false},       {1, 50, false},      {-4.9, 10, true},
        {-5, 10, false},   {1, std::nan(""), false}, {std::nan(""), 10, false}, {INFINITY, 10, false},
    };
    auto manager = make(LocationProvider::authorizedWhenInUse, false);
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.age << "s " << c.accuracy << "m");
        // Cleared for each case, since a refused fix leaves the earlier position in place and the
        // previous accepted case would otherwise show through.
        manager->currentLocation = std::nullopt;
        LogCapture log;
        manager->acceptLocation({fix(c.age, c.accuracy)});
        EXPECT_EQ(manager->currentLocation.value().has_value(), c.accepted);
        ASSERT_EQ(log.lines().size(), 1u);
        if (c.accepted)
            EXPECT_EQ(log.lines()[0], "📍 [LocationManager] Location updated: (37.57, 126.98)");
        else
            EXPECT_EQ(log.lines()[0].rfind("⚠️ [LocationManager] Location too old or inaccurate: age=", 0), 0u);
    }
    LogCapture log;
    // Pins the full refusal text, with age and accuracy to one decimal; the loop above compares
    // only its beginning, as the figures differ from case to case.
    manager->acceptLocation({fix(6, 10)});
    EXPECT_EQ(log.lines(), std::vector<std::string>{"⚠️ [LocationManager] Location too old or inaccurate: age=6.0s, accuracy=10.0m"});
}

TEST_F(PhotoMetadataManagerTest, OnlyTheLastOfSeveralFixesCounts)
{
    auto manager = make(LocationProvider::authorizedWhenInUse, false);
    // The two fresh fixes in front do not help: the last one is 60 seconds old, so the whole batch
    // yields nothing. The manager does not search backwards for a usable fix.
    manager->acceptLocation({fix(1, 5, 10, 20), fix(2, 5, 30, 40), fix(60, 5, 50, 60)});
    EXPECT_FALSE(manager->currentLocation.value());
    manager->acceptLocation({fix(60, 5, 50, 60), fix(1, 5, 30, 40)});
    ASSERT_TRUE(manager->currentLocation.value());
    EXPECT_EQ(manager->currentLocation.value()->coordinate, (Coordinate{30, 40}));
    LogCapture log;
    // An empty batch is ignored before any check, without even a refusal line.
    manager->acceptLocation({});
    EXPECT_TRUE(log.lines().empty());
    // A later stale fix leaves the last good one; nothing ages it out.
    manager->acceptLocation({fix(100, 5)});
    EXPECT_EQ(manager->currentLocation.value()->coordinate, (Coordinate{30, 40}));
}

TEST_F(PhotoMetadataManagerTest, WithTheSettingOffTheManagerAsksForNothingOfItsOwn)
{
    LogCapture log;
    // Access is granted here, so the setting alone is what holds back the request at creation.
    auto manager = make(LocationProvider::authorizedWhenInUse, false);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"📍 [PhotoMetadataManager] Location data disabled"});
    EXPECT_EQ(state->locationRequests, 0);
    // Single requests go out whatever the setting says.
    log.clear();
    manager->requestSingleLocationUpdate();
    EXPECT_EQ(state->locationRequests, 1);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"📍 [requestSingleLocationUpdate] Requesting location update",
                                                     "📍 Location update requested"}));
    // The log is cleared only after this change, because the report writes lines of its own that
    // are not under test.
    changeAuthorization(LocationProvider::denied);
    log.clear();
    manager->requestSingleLocationUpdate();
    EXPECT_EQ(state->locationRequests, 1);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"📍 [requestSingleLocationUpdate] Requesting location update",
                                                     "📍 Location not authorized, current status: 2"}));
    // A single request never prompts the user: with access refused it logs the status and stops.
    EXPECT_EQ(state->authorizationRequests, 0);
}

TEST_F(PhotoMetadataManagerTest, WithTheSettingOnTheRequestIsMadeOncePerRun)
{
    LogCapture log;
    auto manager = make(LocationProvider::authorizedAlways, true);
    // The request comes from the constructor. Its log is one line, without the two lines of
    // requestSingleLocationUpdate, so the session request reaches the service by a separate path.
    EXPECT_EQ(state->locationRequests, 1);
    EXPECT_TRUE(manager->hasRequestedLocationForSession());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"📍 [PhotoMetadataManager] Requesting single location update"});
    log.clear();
    // Back in the foreground (the notification of the life cycle).
    NotificationCenter::defaultCenter().post(kWillEnterForegroundNotification);
    EXPECT_EQ(state->locationRequests, 1);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"📍 [PhotoMetadataManager] App entering foreground",
                                                     "📍 [PhotoMetadataManager] Location already requested for this session"}));
}

TEST_F(PhotoMetadataManagerTest, AnUndecidedUserIsAskedAndTheGrantStartsTwoRequests)
{
    LogCapture log;
    // The session flag stays false while the user is undecided, because only a permission prompt
    // has gone out and no location request. That leaves the session request free to run once
    // access is granted.
    auto manager = make(LocationProvider::notDetermined, true);
    EXPECT_EQ(state->authorizationRequests, 1);
    EXPECT_FALSE(manager->hasRequestedLocationForSession());
    EXPECT_EQ(log.lines(), std::vector<std::string>{"📍 [PhotoMetadataManager] Requesting location permission"});
    // The service's report right after creation.
    kiplo::testing::pumpEvents();
    EXPECT_TRUE(log.contains("📍 [LocationManager] Authorization status changed: 0"));
    EXPECT_TRUE(log.contains("⚠️ [LocationManager] Location permission not determined"));
    log.clear();
    changeAuthorization(LocationProvider::authorizedWhenInUse);
    EXPECT_EQ(manager->locationAuthorizationStatus.value(), LocationProvider::authorizedWhenInUse);
    // One request is the session's, the other comes from requestSingleLocationUpdate, as the four
    // log lines show in order. A change that merges them has to change this count.
    EXPECT_EQ(state->locationRequests, 2);
    EXPECT_TRUE(manager->hasRequestedLocationForSession());
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"📍 [LocationManager] Authorization status changed: 4",
                                                     "📍 [PhotoMetadataManager] Requesting single location update",
                                                     "📍 [requestSingleLocationUpdate] Requesting location update",
                                                     "📍 Location update requested"}));
}

TEST_F(PhotoMetadataManagerTest, RefusedAccessClearsThePositionAndTheFlag)
{
    // Status 1 is the restricted case, which has its own log line; both refusals must otherwise
    // behave alike. Each pass builds a new manager, and the old one is destroyed at the end of the
    // pass, before the next registers its delegate.
    for (int status : {LocationProvider::denied, 1}) {
        SCOPED_TRACE(status);
        auto manager = make(LocationProvider::authorizedWhenInUse, true);
        manager->acceptLocation({fix(1, 5)});
        ASSERT_TRUE(manager->currentLocation.value());
        LogCapture log;
        changeAuthorization(status);
        EXPECT_FALSE(manager->currentLocation.value());
        EXPECT_FALSE(manager->hasRequestedLocationForSession());
        EXPECT_EQ(log.contains("❌ [LocationManager] Location permission restricted"), status == 1);
        log.clear();
        // With the session flag cleared, a new attempt gets as far as the authorization check and
        // reports the status, rather than stopping at the already-requested line.
        manager->requestLocationForSession();
        EXPECT_EQ(log.lines(), std::vector<std::string>{"📍 [PhotoMetadataManager] Location not authorized: "
                                                        + std::to_string(status)});
    }
}

TEST_F(PhotoMetadataManagerTest, AFailedFixIsLoggedAndChangesNothing)
{
    auto manager = make(LocationProvider::authorizedWhenInUse, false);
    manager->acceptLocation({fix(1, 5)});
    LogCapture log;
    // A failure neither drops the position already held nor triggers a retry, so the request count
    // stays at 0.
    state->delegate->didFailWithError("Location services are disabled");
    EXPECT_EQ(log.lines(), std::vector<std::string>{"❌ [LocationManager] Failed to get location: Location services are disabled"});
    EXPECT_TRUE(manager->currentLocation.value());
    EXPECT_EQ(state->locationRequests, 0);
}

TEST_F(PhotoMetadataManagerTest, ThePlatformProviderDeliversStampedFixes)
{
    // Runs against the shared platform provider instead of the fake. Coordinate, status and
    // setting come first because the manager requests a location as soon as it is constructed. The
    // fix arrives through the event loop, and it is accepted only if the provider stamps it close
    // to the manager's own clock.
    auto& provider = LocationProvider::shared();
    provider.setCoordinateForTesting(Coordinate{48.8566, 2.3522});
    provider.setAuthorizationStatusForTesting(LocationProvider::authorizedWhenInUse);
    UserDefaults::standard().set("includeLocationData", Value(true));
    PhotoMetadataManager manager;
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return manager.currentLocation.value().has_value(); }));
    EXPECT_EQ(manager.currentLocation.value()->coordinate, (Coordinate{48.8566, 2.3522}));

    // Location services off: the failure line, the last position kept.
    provider.setServicesEnabledForTesting(false);
    LogCapture log;
    manager.requestSingleLocationUpdate();
    ASSERT_TRUE(kiplo::testing::pumpUntil([&] { return log.contains("❌ [LocationManager] Failed to get location: "); }));
    EXPECT_TRUE(manager.currentLocation.value());
}
