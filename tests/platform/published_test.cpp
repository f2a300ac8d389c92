/*
 * Checks a value holder that tells its subscribers about each assignment. A subscriber is called
 * either directly within the assignment or later from the main queue, and may skip the value held
 * when it subscribes. The subscription handle ends delivery when cancelled or when it leaves its
 * scope.
 */
#include "TestSupport.h"

#include "platform/Published.h"

#include <gtest/gtest.h>
#include <string>

using namespace kiplo;
namespace kt = kiplo::testing;

TEST(Published, EveryAssignmentIsDeliveredEqualValuesToo)
{
    Published<float> strength(0.5f);
    std::vector<float> seen;
    auto sub = strength.subscribe([&](const float& v) { seen.push_back(v); });
    strength = 0.5f;
    strength = 0.5f;
    strength.set(0.7f);
    // Four entries for three assignments: the first 0.5 is the current value, delivered on
    // subscribing.
    EXPECT_EQ(seen, (std::vector<float>{0.5f, 0.5f, 0.5f, 0.7f}));
    EXPECT_EQ(strength.value(), 0.7f);
}

TEST(Published, DropFirstSkipsTheCurrentValue)
{
    Published<std::string> name("Kodak Gold 200");
    std::vector<std::string> seen;
    auto sub = name.subscribeDropFirst([&](const std::string& v) { seen.push_back(v); });
    EXPECT_TRUE(seen.empty());
    name = "Fuji C200";
    EXPECT_EQ(seen, (std::vector<std::string>{"Fuji C200"}));
}

TEST(Published, CancelledSubscriptionReceivesNothing)
{
    Published<int> n(0);
    int calls = 0;
    auto sub = n.subscribeDropFirst([&](const int&) { ++calls; });
    n = 1;
    sub.cancel();
    n = 2;
    {
        auto scoped = n.subscribeDropFirst([&](const int&) { ++calls; });
        n = 3;
    }
    n = 4;
    // Only n = 1 and n = 3 arrive while a subscription is live.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(n.subscriberCount(), 0u);
}

TEST(Published, ValueIsStoredBeforeSubscribersRun)
{
    Published<int> n(1);
    int readInside = 0;
    auto sub = n.subscribeDropFirst([&](const int&) { readInside = n.value(); });
    n = 5;
    EXPECT_EQ(readInside, 5);
}

TEST(Published, OnMainDeliversLaterOnTheMainQueueAndNotAfterCancel)
{
    kt::useManualScheduler();
    Published<int> n(1);
    std::vector<int> seen;
    auto sub = n.subscribeOnMain([&](const int& v) { seen.push_back(v); });
    n = 2;
    n = 2;
    EXPECT_TRUE(seen.empty());
    kt::runMainQueue();
    // Each queued delivery keeps its own value; reading the latest one when the queue runs would
    // give 2, 2, 2.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 2}));

    std::vector<int> dropped;
    auto sub2 = n.subscribeOnMain([&](const int& v) { dropped.push_back(v); }, /*dropFirst=*/true);
    n = 3;
    // The delivery of 3 is already queued here, so cancelling must also stop what is waiting.
    sub2.cancel();
    kt::runMainQueue();
    EXPECT_TRUE(dropped.empty());
}

TEST(Published, ModifyDeliversTheChangedValue)
{
    Published<std::vector<int>> list;
    std::vector<size_t> sizes;
    auto sub = list.subscribeDropFirst([&](const std::vector<int>& v) { sizes.push_back(v.size()); });
    list.modify([](std::vector<int>& v) { v.push_back(1); });
    list.modify([](std::vector<int>& v) { v.push_back(2); });
    EXPECT_EQ(sizes, (std::vector<size_t>{1, 2}));
}
