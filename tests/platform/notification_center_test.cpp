/*
 * Checks which observers a post reaches, on which thread, and when adding or removing one takes
 * effect. Most tests build their own center, so observers of one test never see posts of another.
 * Registering returns a token that owns the observation, so each test keeps it in a local for as
 * long as calls are expected. Observers added without a queue have run by the time post returns,
 * which lets the checks follow directly.
 */
#include "TestSupport.h"

#include "platform/Dispatch.h"
#include "platform/NotificationCenter.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace kiplo;
namespace kt = kiplo::testing;

TEST(NotificationCenter, DeliversNameObjectAndUserInfoToMatchingObservers)
{
    NotificationCenter center;
    std::vector<Notification> got;
    int others = 0;
    auto a = center.addObserver("ProcessingStateChanged", [&](const Notification& n) { got.push_back(n); });
    auto b = center.addObserver("SwitchToFilmTab", [&](const Notification&) { ++others; });
    int sender = 7;
    center.post("ProcessingStateChanged", &sender, Dict{{"isProcessing", true}, {"source", "style"}});
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].name, "ProcessingStateChanged");
    // The object is held as a std::any, so the cast must name the exact pointer type posted, int*;
    // another type would throw std::bad_any_cast.
    EXPECT_EQ(std::any_cast<int*>(got[0].object), &sender);
    EXPECT_EQ(*find(got[0].userInfo, "isProcessing")->asBool(), true);
    EXPECT_EQ(*find(got[0].userInfo, "source")->asString(), "style");
    EXPECT_EQ(others, 0);
}

TEST(NotificationCenter, RemovedObserverIsNotCalledAgain)
{
    NotificationCenter center;
    int calls = 0;
    {
        // The token's scope ends before the second post, and its destruction alone removes the
        // observer: calls stays at 1 and the count drops from 1 to 0.
        auto token = center.addObserver("StartViewDidComplete", [&](const Notification&) { ++calls; });
        center.post("StartViewDidComplete");
        EXPECT_EQ(center.observerCount("StartViewDidComplete"), 1u);
    }
    center.post("StartViewDidComplete");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(center.observerCount("StartViewDidComplete"), 0u);

    auto explicitToken = center.addObserver("X", [&](const Notification&) { ++calls; });
    explicitToken.cancel();
    center.post("X");
    EXPECT_EQ(calls, 1);
}

TEST(NotificationCenter, ObserverRemovedByAnotherDuringDeliveryIsSkipped)
{
    NotificationCenter center;
    // Declared ahead of both observers so the first callback can capture it by reference; it gets
    // its registration only afterwards, before the post.
    Cancellable second;
    int firstCalls = 0, secondCalls = 0;
    // The outcome relies on delivery in order of registration: were the second observer called
    // first, secondCalls would be 1.
    auto first = center.addObserver("N", [&](const Notification&) {
        ++firstCalls;
        second.cancel();
    });
    second = center.addObserver("N", [&](const Notification&) { ++secondCalls; });
    center.post("N");
    EXPECT_EQ(firstCalls, 1);
    EXPECT_EQ(secondCalls, 0);
}

TEST(NotificationCenter, ObserverCanRemoveItselfAndAddOthersWhileBeingCalled)
{
    NotificationCenter center;
    Cancellable self, added;
    int selfCalls = 0, addedCalls = 0;
    self = center.addObserver("N", [&](const Notification&) {
        ++selfCalls;
        // The callback goes on using its captures after cancelling itself, so the center has to
        // keep the running callable alive until it returns.
        self.cancel();
        // Stored in the outer local, because a token local to the callback would end the new
        // observation on return.
        added = center.addObserver("N", [&](const Notification&) { ++addedCalls; });
    });
    center.post("N");
    EXPECT_EQ(addedCalls, 0); // added during this post: from the next one on
    center.post("N");
    EXPECT_EQ(selfCalls, 1);
    EXPECT_EQ(addedCalls, 1);
}

TEST(NotificationCenter, EmptyNameObservesEverything)
{
    NotificationCenter center;
    std::vector<std::string> names;
    auto all = center.addObserver("", [&](const Notification& n) { names.push_back(n.name); });
    center.post("A");
    center.post("KiploEditView_Photo_DidDisappear");
    EXPECT_EQ(names, (std::vector<std::string>{"A", "KiploEditView_Photo_DidDisappear"}));
}

TEST(NotificationCenter, DeliversOnTheMainQueueOrAGivenQueue)
{
    // Main-queue work now waits for runMainQueue, so onMain can be checked both before and after
    // delivery.
    kt::useManualScheduler();
    NotificationCenter center;
    bool onMain = false;
    auto m = center.addObserverOnMain("N", [&](const Notification&) { onMain = true; });
    DispatchQueue q("com.kiplo.test.observers");
    std::atomic<bool> onQueue{false};
    std::atomic<bool> wasQueueThread{false};
    auto t = center.addObserver("N", q, [&](const Notification&) {
        wasQueueThread = q.isCurrent();
        onQueue = true;
    });
    std::thread poster([&] { center.post("N"); });
    poster.join();
    // Joining the poster only proves the post was made; the delivery on q may still be pending
    // until the queue is idle.
    q.waitIdle();
    EXPECT_TRUE(onQueue);
    EXPECT_TRUE(wasQueueThread);
    EXPECT_FALSE(onMain);
    kt::runMainQueue();
    EXPECT_TRUE(onMain);

    // Removal between post and main-queue delivery drops the pending delivery.
    onMain = false;
    center.post("N");
    m.cancel();
    kt::runMainQueue();
    EXPECT_FALSE(onMain);
}

TEST(NotificationCenter, DefaultCenterIsOneInstance)
{
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}
