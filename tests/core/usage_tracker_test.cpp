// The usage facts kept in both stores and read from the cloud store first.
#include "core/usage/UserUsageInfoTracker.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace kiplo;

namespace {

// The accessors ask for the shared stores on each call instead of keeping references, so they
// still reach the current instance after a test has reset the stores. The log capture is a member
// and therefore listens from before the test body starts.
class UsageTrackerTest : public ::testing::Test {
protected:
    CloudKeyValueStore& cloud() { return CloudKeyValueStore::defaultStore(); }
    UserDefaults& local() { return UserDefaults::standard(); }
    bool logged(const std::string& line) const
    {
        // Matches a whole line exactly; part of a line is not enough.
        const auto lines = log_.lines();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    kiplo::testing::LogCapture log_;
};

} // namespace

TEST_F(UsageTrackerTest, CountReadsTheCloudFirstAndSkipsValuesOfOtherKinds)
{
    struct Case {
        const char* name;
        std::optional<Value> cloud;
        std::optional<Value> local;
        std::int64_t expected;
    };
    // A number counts only if it is whole: 4.0 reads as 4, while 4.5 is passed over for the local
    // 2. A Bool is not taken as 1 either, and when neither store holds a usable number the count
    // is 0.
    const Case cases[] = {
        {"both empty", std::nullopt, std::nullopt, 0},
        {"only local", std::nullopt, Value(7), 7},
        {"cloud wins when they disagree", Value(5), Value(9), 5},
        {"text in the cloud", Value("many"), Value(3), 3},
        {"whole double in the cloud", Value(4.0), Value(1), 4},
        {"fraction in the cloud", Value(4.5), Value(2), 2},
        {"Bool in the cloud", Value(true), Value(6), 6},
        {"text in both", Value("x"), Value("y"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both keys are set in every row, with nullopt standing for no value, so a row does not
        // depend on what the one before it left.
        cloud().set("captureCount", c.cloud);
        local().set("captureCount", c.local);
        EXPECT_EQ(UserUsageInfoTracker::shared().captureCount(), c.expected);
    }
}

TEST_F(UsageTrackerTest, IncrementContinuesFromTheCloudAndWritesBothStores)
{
    // The cloud holds nothing yet, so the count goes on from the local 7 and both stores end at 8.
    local().set("captureCount", Value(7));
    auto& tracker = UserUsageInfoTracker::shared();
    tracker.incrementCaptureCount();
    EXPECT_EQ(cloud().object("captureCount"), Value(8));
    EXPECT_EQ(local().object("captureCount"), Value(8));
    EXPECT_TRUE(logged("촬영 횟수 증가: 8"));

    // Another device moved the cloud count on: the next photo continues from there.
    cloud().set("captureCount", Value(20));
    // The cloud says 20 and the local store 8: the result is 21, and the local count jumps along
    // to match.
    tracker.incrementCaptureCount();
    EXPECT_EQ(cloud().object("captureCount"), Value(21));
    EXPECT_EQ(local().object("captureCount"), Value(21));
}

TEST_F(UsageTrackerTest, CountSurvivesANewProcess)
{
    UserUsageInfoTracker::shared().incrementCaptureCount();
    UserUsageInfoTracker::shared().incrementCaptureCount();
    // With the tracker and both stores dropped, the 2 can only come from what was saved.
    UserUsageInfoTracker::resetShared();
    UserDefaults::resetStandard();
    CloudKeyValueStore::resetDefaultStore();
    EXPECT_EQ(UserUsageInfoTracker::shared().captureCount(), 2);
}

TEST_F(UsageTrackerTest, FirstInstallDateIsRecordedOnce)
{
    auto& tracker = UserUsageInfoTracker::shared();
    EXPECT_FALSE(tracker.firstInstallDate());
    // The second of margin allows for rounding when the date passes through a stored number.
    const auto before = QDateTime::currentDateTimeUtc().addSecs(-1);
    tracker.recordFirstInstallDateIfNeeded();
    const auto first = tracker.firstInstallDate();
    ASSERT_TRUE(first);
    EXPECT_GE(*first, before);
    const auto stored = cloud().object("firstInstallDate");
    // The date is kept as a Double of seconds since 1970, the same value in both stores.
    ASSERT_TRUE(stored && stored->isDouble());
    EXPECT_EQ(local().object("firstInstallDate"), stored);

    cloud().set("firstInstallDate", Value(1000.0));
    tracker.recordFirstInstallDateIfNeeded();
    EXPECT_EQ(cloud().object("firstInstallDate"), Value(1000.0)) << "an existing date is never overwritten";
    EXPECT_EQ(tracker.firstInstallDate()->toSecsSinceEpoch(), 1000);
}

TEST_F(UsageTrackerTest, FirstInstallDateFallsBackToTheLocalStore)
{
    // Text is no date, so reading moves on to the local store. Its half second survives:
    // 1700000000.5 seconds become 1700000000500 milliseconds.
    cloud().set("firstInstallDate", Value("yesterday"));
    local().set("firstInstallDate", Value(1700000000.5));
    auto& tracker = UserUsageInfoTracker::shared();
    ASSERT_TRUE(tracker.firstInstallDate());
    EXPECT_EQ(tracker.firstInstallDate()->toMSecsSinceEpoch(), 1700000000500);
    tracker.recordFirstInstallDateIfNeeded();
    EXPECT_EQ(cloud().object("firstInstallDate"), Value("yesterday")) << "the local date counts as present";
}

TEST_F(UsageTrackerTest, LogUsageInfoRecordsAndPrintsBothFacts)
{
    // Zero is a valid date, the start of 1970, and must not be taken for a missing one.
    cloud().set("firstInstallDate", Value(0.0));
    local().set("captureCount", Value(3));
    UserUsageInfoTracker::shared().logUsageInfo();
    EXPECT_TRUE(logged("첫 설치 : 1970-01-01 00:00:00 +0000"));
    EXPECT_TRUE(logged("총 촬영 횟수 : 3"));
}

TEST_F(UsageTrackerTest, ExternalCloudChangeIsReported)
{
    // Creating the tracker is what sets up the listener, so this call has to come before the post.
    UserUsageInfoTracker::shared();
    NotificationCenter::defaultCenter().post(CloudKeyValueStore::didChangeExternallyNotification);
    EXPECT_TRUE(logged("iCloud data updated."));
}
