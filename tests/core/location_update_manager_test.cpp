// The location-update manager: permission and services checks, one fix per activation, the
// denied alert in English or Korean, failures, and no coordinate in the log.

#include "core/location/LocationUpdateManager.h"
#include "platform/Bundle.h"
#include "platform/Desktop.h"
#include "platform/LocationProvider.h"
#include "platform/MainQueue.h"

#include <gtest/gtest.h>

#include "ScreenTestSupport.h"
#include "TestSupport.h"

#include <cmath>

namespace kiplo {
namespace {

// Drives the shared location manager through permission answers, fixes, failures and alerts by way
// of the provider's test hooks. A manual scheduler holds queued work until runPending(), so a test
// sets the status, calls the manager, looks at the state in between and then lets the answers
// arrive. A permitted call starts the updates, and the first update to arrive stops them again,
// usable or not. getLocationActive() only asks when the permission is undecided, while
// getLocationActiveOnceDecided() goes on listening for the decision. Alerts and log lines are
// collected by the fixture.
const Coordinate kSeoul{37.5665, 126.978};

class LocationUpdateManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Installed before the manager is used, so no queued work runs before a test asks for it.
        scheduler_ = kiplo::testing::useManualScheduler();
        provider().setCoordinateForTesting(kSeoul);
        // Records the alerts instead of showing them; the tests count these and read their texts.
        manager().alertPresenter = [this](const LocationAlert& alert) { alerts_.push_back(alert); };
    }

    static LocationProvider& provider() { return LocationProvider::shared(); }
    static LocationUpdateManager& manager() { return LocationUpdateManager::shared(); }
    std::vector<std::string> lines() const { return log_.lines(); }

    std::shared_ptr<ManualScheduler> scheduler_;
    std::vector<LocationAlert> alerts_;
    kiplo::testing::LogCapture log_;
};

TEST_F(LocationUpdateManagerTest, AnUndecidedPermissionIsOnlyAskedForAndTheNextCallStartsOneFix)
{
    // With the permission undecided, the first call spends itself on the request. The answer comes
    // in runPending(), which is why the status reads as granted afterwards although no updates
    // run.
    provider().setAuthorizationStatusForTesting(LocationProvider::notDetermined);
    manager().getLocationActive();
    scheduler_->runPending();
    EXPECT_EQ(provider().authorizationStatus(), LocationProvider::authorizedWhenInUse) << "asked (granted on the desktop)";
    EXPECT_FALSE(manager().locationManager.isUpdating()) << "nothing reacts to the answer";
    EXPECT_FALSE(manager().location);

    manager().getLocationActive();
    // Checked before runPending(), while the fix is still queued; afterwards the first fix has
    // already ended the updates.
    EXPECT_TRUE(manager().locationManager.isUpdating());
    EXPECT_EQ(manager().locationManager.desiredAccuracy, LocationManager::kLocationAccuracyBest);
    scheduler_->runPending();
    ASSERT_TRUE(manager().location);
    EXPECT_EQ(manager().location->coordinate, kSeoul);
    EXPECT_FALSE(manager().locationManager.isUpdating()) << "the first fix stops the updates";
    // The first call leaves only its opening line. The two further lines belong to the second call
    // and its fix.
    EXPECT_EQ(lines(), (std::vector<std::string>{"--- getLocationActive", "--- getLocationActive", "locationManager called",
                                                 "location received"}));
    EXPECT_TRUE(alerts_.empty());
}

// Asked with the permission not granted, the manager follows the person's decision however late
// it comes: the updates start once they allow it, a "no" shows the alert and keeps listening, and
// location use switched off meanwhile listens no more.
TEST_F(LocationUpdateManagerTest, AskedOnceTheUpdatesStartWheneverThePersonAllowsThem)
{
    using P = LocationProvider;
    struct Case {
        const char* name;
        int before;                     // the status when asked
        std::optional<int> answer;      // the prompt's answer; none: not yet decided
        std::vector<int> laterDecisions; // made after the manager has asked
        bool switchedOff;               // location use switched off before the later decisions
        bool fix;
        std::size_t alerts;
    };
    // In "no, then yes" the prompt's denial shows one alert and the manager keeps listening, so
    // the later permission brings the fix without a second alert. In "switched off before
    // deciding" the same kind of permission arrives after listening has ended and brings neither a
    // fix nor an alert.
    const Case cases[] = {
        {"answered at once", P::notDetermined, P::authorizedWhenInUse, {}, false, true, 0},
        {"answered late", P::notDetermined, std::nullopt, {P::authorizedWhenInUse}, false, true, 0},
        {"no, then yes", P::notDetermined, P::denied, {P::authorizedAlways}, false, true, 1},
        {"denied before, allowed later", P::denied, std::nullopt, {P::authorizedWhenInUse}, false, true, 1},
        {"still no", P::notDetermined, std::nullopt, {P::denied}, false, false, 1},
        {"switched off before deciding", P::notDetermined, std::nullopt, {P::authorizedWhenInUse}, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The manager is shared, and a case such as "still no" leaves it listening. It has to stop
        // before the status is set, or it could act on the next case's starting status.
        manager().stopLocationUse();
        alerts_.clear();
        provider().setAuthorizationStatusForTesting(c.before);
        // An empty answer leaves the prompt open, so the decision can be made later by setting the
        // status.
        provider().setRequestAnswerForTesting(c.answer);
        manager().getLocationActiveOnceDecided();
        scheduler_->runPending();
        // The case "answered at once" has no later decision and already holds its fix here, so
        // these checks do not apply to it.
        if (!c.laterDecisions.empty()) {
            EXPECT_FALSE(manager().location) << "no fix before the decision";
            EXPECT_TRUE(manager().followsDecision());
        }
        if (c.switchedOff)
            manager().stopLocationUse();
        for (int decision : c.laterDecisions) {
            provider().setAuthorizationStatusForTesting(decision);
            // Run after each decision, so that the manager reacts to one before the next is made.
            scheduler_->runPending();
        }
        EXPECT_EQ(manager().location.has_value(), c.fix);
        if (c.fix) {
            EXPECT_EQ(manager().location->coordinate, kSeoul);
        }
        EXPECT_FALSE(manager().locationManager.isUpdating()) << "the first fix ends the updates";
        EXPECT_EQ(alerts_.size(), c.alerts);
        // Listening ends in two ways, with a fix or by switching off. "Still no" has neither, so
        // there the manager has to be listening still.
        EXPECT_EQ(manager().followsDecision(), !c.fix && !c.switchedOff) << "listening until allowed";
    }
}

TEST_F(LocationUpdateManagerTest, EachActivationYieldsOneFreshFixAndReadersMayClearIt)
{
    for (int status : {LocationProvider::authorizedAlways, LocationProvider::authorizedWhenInUse}) {
        SCOPED_TRACE(status);
        provider().setAuthorizationStatusForTesting(status);
        // Empties the kept fix as a reader may, so that the one found below must come from this
        // activation and not from the previous status.
        manager().location.reset();
        manager().getLocationActive();
        scheduler_->runPending();
        ASSERT_TRUE(manager().location);
        EXPECT_FALSE(manager().locationManager.isUpdating());
        // An update at another place: if the updates were still on, it would replace the kept
        // Seoul position.
        provider().deliverUpdateForTesting(Location{{1, 2}});
        scheduler_->runPending();
        EXPECT_EQ(manager().location->coordinate, kSeoul) << "updates are off after the first fix";
    }
}

TEST_F(LocationUpdateManagerTest, UpdatesStartedStraightOnTheLocationManagerAlsoEndAtTheFirstFix)
{
    provider().setAuthorizationStatusForTesting(LocationProvider::authorizedWhenInUse);
    // Goes past getLocationActive(), so the stop at the first fix has to come from handling the
    // update and not from the call that started it.
    manager().locationManager.startUpdatingLocation();
    scheduler_->runPending();
    ASSERT_TRUE(manager().location);
    EXPECT_FALSE(manager().locationManager.isUpdating());
}

TEST_F(LocationUpdateManagerTest, AnUpdateWithoutAUsablePositionEmptiesTheKeptLocation)
{
    provider().setAuthorizationStatusForTesting(LocationProvider::authorizedWhenInUse);
    provider().setCoordinateForTesting(std::nullopt); // no fix of its own: the updates stay on
    struct Case {
        const char* name;
        Location update;
    };
    Location inaccurate{kSeoul};
    inaccurate.horizontalAccuracy = -1;
    // Each row breaks one condition for a usable position: both coordinates finite, the latitude
    // within 90 degrees, and an accuracy that is not negative. The last row has a valid coordinate
    // and fails by its accuracy of -1 alone.
    const Case cases[] = {
        {"no latitude", Location{{std::nan(""), 126.978}}},
        {"infinite longitude", Location{{37.5, INFINITY}}},
        {"out of range", Location{{95, 10}}},
        {"invalid accuracy", inaccurate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A good fix is put in place first, since an empty location would otherwise prove nothing
        // about the update.
        manager().location = Location{kSeoul};
        manager().getLocationActive();
        // The updates have to be on, or the delivered update would not reach the manager and the
        // checks below would not test it.
        ASSERT_TRUE(manager().locationManager.isUpdating());
        provider().deliverUpdateForTesting(c.update);
        scheduler_->runPending();
        EXPECT_FALSE(manager().location);
        EXPECT_FALSE(manager().locationManager.isUpdating()) << "an update ends the updates all the same";
    }
}

TEST_F(LocationUpdateManagerTest, AFailureIsLoggedAndLeavesTheFixAndTheUpdates)
{
    provider().setAuthorizationStatusForTesting(LocationProvider::authorizedWhenInUse);
    provider().setCoordinateForTesting(std::nullopt);
    // Set by hand because the provider has no coordinate to deliver; the failure must leave
    // exactly this value.
    manager().location = Location{kSeoul};
    manager().getLocationActive();
    provider().failUpdatesForTesting("The operation couldn’t be completed.");
    scheduler_->runPending();
    EXPECT_EQ(lines().back(), "The operation couldn’t be completed.");
    ASSERT_TRUE(manager().location);
    EXPECT_EQ(manager().location->coordinate, kSeoul);
    // A failure is not an update, so it does not end the updates as even an unusable position
    // does.
    EXPECT_TRUE(manager().locationManager.isUpdating());
}

TEST_F(LocationUpdateManagerTest, ServicesOffOrAnUnknownStatusOnlyLog)
{
    struct Case {
        bool services;
        int status;
        const char* line;
    };
    // The services check comes before the permission: a denied status with services off logs the
    // services line and shows no alert. The status 7 stands for a value the manager does not know.
    const Case cases[] = {
        {false, LocationProvider::denied, "Please turn on location services or GPS"},
        {false, LocationProvider::authorizedWhenInUse, "Please turn on location services or GPS"},
        {true, 7, "Unknown authorization status"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        log_.clear();
        provider().setServicesEnabledForTesting(c.services);
        provider().setAuthorizationStatusForTesting(c.status);
        manager().getLocationActive();
        scheduler_->runPending();
        // The whole log is compared, so a further line would fail the test; that is why it is
        // cleared for each row.
        EXPECT_EQ(lines(), (std::vector<std::string>{"--- getLocationActive", c.line}));
        EXPECT_TRUE(alerts_.empty()) << "no alert";
        EXPECT_FALSE(manager().locationManager.isUpdating());
        EXPECT_FALSE(manager().location);
    }
}

TEST_F(LocationUpdateManagerTest, ADeniedOrRestrictedPermissionShowsTheAlertKoreanOnlyForKoKR)
{
    struct Case {
        QStringList languages;
        int status;
        const char* title;
        const char* message;
    };
    const char* enTitle = "GPS Access is denied";
    const char* enMessage = "PLease turn on location services or GPS";
    // Only the first preferred language decides, and it has to be exactly "ko-KR". Plain "ko" gets
    // the English text, and so does "ko-KR" in second place. Denied and restricted lead to the
    // same alert.
    const Case cases[] = {
        {{"ko-KR"}, LocationProvider::denied, "위치정보 사용이 꺼져있습니다.", "사진에 위치 정보를 입력하기 위해 필요합니다"},
        {{"ko-KR", "en-US"}, LocationProvider::restricted, "위치정보 사용이 꺼져있습니다.", "사진에 위치 정보를 입력하기 위해 필요합니다"},
        {{"ko"}, LocationProvider::denied, enTitle, enMessage},
        {{"en-US", "ko-KR"}, LocationProvider::denied, enTitle, enMessage},
        {{"en-US"}, LocationProvider::restricted, enTitle, enMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.languages.join(",").toStdString());
        alerts_.clear();
        // Set before the call, because the alert's texts are chosen when the manager meets the
        // refusal.
        Locale::setPreferredLanguagesForTesting(c.languages);
        provider().setAuthorizationStatusForTesting(c.status);
        manager().getLocationActive();
        scheduler_->runPending();
        ASSERT_EQ(alerts_.size(), 1u);
        const auto& alert = alerts_.front();
        EXPECT_EQ(alert.title, c.title);
        EXPECT_EQ(alert.message, c.message);
        // Stops here if an action is missing, before the two are read by index.
        ASSERT_EQ(alert.actions.size(), 2u);
        EXPECT_EQ(alert.actions[0].title, "Cancel");
        EXPECT_EQ(alert.actions[0].style, LocationAlert::Style::defaultStyle);
        EXPECT_FALSE(alert.actions[0].handler);
        EXPECT_EQ(alert.actions[1].title, "Settings");
        EXPECT_EQ(alert.actions[1].style, LocationAlert::Style::cancel);
        EXPECT_FALSE(manager().locationManager.isUpdating());
    }
}

TEST_F(LocationUpdateManagerTest, SettingsOpensTheConfiguredPageOrNothing)
{
    struct Case {
        const char* configuration;
        std::vector<QString> opened;
    };
    // The page comes from the configuration. A value that is not a usable address and a missing
    // entry both open nothing.
    const Case cases[] = {
        {R"({"permissions.settingsUrl": "settings://privacy/location"})", {"settings://privacy/location"}},
        {R"({"permissions.settingsUrl": "not a url"})", {}},
        {"{}", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configuration);
        Desktop::clearOpenedUrls();
        kiplo::testing::writeConfiguration(c.configuration);
        // Calls the second action, "Settings", on an alert built directly, so no refusal has to be
        // played through first.
        LocationUpdateManager::deniedAlert().actions[1].handler();
        scheduler_->runPending();
        EXPECT_EQ(Desktop::openedUrls(), c.opened);
    }
}

TEST_F(LocationUpdateManagerTest, WithoutAPresenterTheAlertIsDropped)
{
    // Takes away the presenter that the fixture has set, then meets a refusal that would otherwise
    // show the alert.
    manager().alertPresenter = nullptr;
    provider().setAuthorizationStatusForTesting(LocationProvider::denied);
    manager().getLocationActive();
    scheduler_->runPending();
    // Only the opening line is left, so the dropped alert is not logged either.
    EXPECT_EQ(lines(), std::vector<std::string>{"--- getLocationActive"});
}

TEST_F(LocationUpdateManagerTest, NoLineHoldsACoordinate)
{
    provider().setAuthorizationStatusForTesting(LocationProvider::authorizedWhenInUse);
    manager().getLocationActive();
    scheduler_->runPending();
    ASSERT_TRUE(manager().location);
    // Without any line the loop below would pass and prove nothing.
    ASSERT_FALSE(lines().empty());
    for (const auto& line : lines())
        for (const char* digits : {"37.5", "126.9", "37,5", "126,9"})
            EXPECT_EQ(line.find(digits), std::string::npos) << line;
}

} // namespace
} // namespace kiplo
