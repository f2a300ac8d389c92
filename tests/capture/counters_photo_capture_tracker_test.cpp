// The shutter-press counters in the cloud key-value store.
#include "capture/PhotoCaptureTracker.h"
#include "platform/NotificationCenter.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

using namespace kiplo;

namespace {

// A missing entry reads as an empty dictionary, so a comparison fails with a readable difference
// and not on an empty optional.
Dict storedCounts() { return CloudKeyValueStore::defaultStore().dictionary("recipeCaptureCounts").value_or(Dict{}); }

} // namespace

TEST(PhotoCaptureTrackerTest, PressesCountInTotalAndPerFilm)
{
    auto& tracker = PhotoCaptureTracker::shared();
    tracker.incrementTotalCaptureCount();
    tracker.recordCapture("Nature.png");
    EXPECT_EQ(CloudKeyValueStore::defaultStore().optionalInteger("totalCaptureCount"), 1);
    EXPECT_EQ(storedCounts(), (Dict{{"Nature.png", Value(1)}}));

    // Three presses of one film and two of the other, on top of the single press above: the total
    // goes from 1 to 6 and Nature.png from 1 to 3.
    const char* presses[] = {"KD Gold 200.jpg", "Nature.png", "KD Gold 200.jpg", "Nature.png", "KD Gold 200.jpg"};
    for (const char* film : presses) {
        tracker.incrementTotalCaptureCount();
        tracker.recordCapture(film);
    }
    EXPECT_EQ(tracker.totalCaptureCount(), 6);
    EXPECT_EQ(tracker.captureCount("Nature.png"), 3);
    EXPECT_EQ(tracker.captureCount("KD Gold 200.jpg"), 3);
    EXPECT_EQ(tracker.captureCount("Pelro.jpg"), 0);

    // Written through to the store's file at once.
    CloudKeyValueStore reread(CloudKeyValueStore::defaultStore().filePath());
    EXPECT_EQ(reread.optionalInteger("totalCaptureCount"), 6);
}

TEST(PhotoCaptureTrackerTest, AnEntryThatIsNotAnIntegerIsDroppedAloneOthersKeepTheirCounts)
{
    auto& store = CloudKeyValueStore::defaultStore();
    // One entry of each kind: text, an integer, a Boolean and a floating value that is whole. Only
    // the second and the last are counts.
    store.set("recipeCaptureCounts",
              Value(Dict{{"A.jpg", Value("x")}, {"B.jpg", Value(2)}, {"C.jpg", Value(true)}, {"D.jpg", Value(4.0)}}));
    auto& tracker = PhotoCaptureTracker::shared();
    EXPECT_EQ(tracker.captureCount("A.jpg"), 0);
    EXPECT_EQ(tracker.captureCount("B.jpg"), 2);
    EXPECT_EQ(tracker.captureCount("C.jpg"), 0) << "a Boolean is no count";
    EXPECT_EQ(tracker.captureCount("D.jpg"), 4);
    tracker.recordCapture("B.jpg");
    // Recording one film writes the whole dictionary back: B goes from 2 to 3, D comes through as
    // 4, and A and C are gone.
    EXPECT_EQ(storedCounts(), (Dict{{"B.jpg", Value(3)}, {"D.jpg", Value(4)}}));

    // With both entries of the wrong type, counting starts again from zero, so one press leaves 1
    // in each.
    store.set("recipeCaptureCounts", Value("not a dictionary"));
    store.set("totalCaptureCount", Value("many"));
    tracker.incrementTotalCaptureCount();
    tracker.recordCapture("B.jpg");
    EXPECT_EQ(store.optionalInteger("totalCaptureCount"), 1);
    EXPECT_EQ(storedCounts(), (Dict{{"B.jpg", Value(1)}}));
}

TEST(PhotoCaptureTrackerTest, AnExternalChangeIsOnlyLogged)
{
    auto& tracker = PhotoCaptureTracker::shared();
    tracker.recordCapture("Nature.png");
    // Taken after a press, so the comparison at the end is made on a dictionary that holds a
    // count.
    const Dict before = storedCounts();
    kiplo::testing::LogCapture logs;
    NotificationCenter::defaultCenter().post(CloudKeyValueStore::didChangeExternallyNotification);
    EXPECT_EQ(logs.lines(), std::vector<std::string>{"iCloud data updated."});
    EXPECT_EQ(storedCounts(), before);
}
