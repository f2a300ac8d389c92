#include "TestSupport.h"

#include "platform/Dispatch.h"
#include "platform/MainQueue.h"

#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace kiplo;
namespace kt = kiplo::testing;

TEST(MainQueue, ManualSchedulerRunsDelayedWorkOnlyWhenTimeAdvances)
{
    kt::useManualScheduler();
    std::vector<std::string> order;
    MainQueue::asyncAfter(1.0, [&] { order.push_back("1s"); });
    MainQueue::async([&] { order.push_back("now"); });
    MainQueue::asyncAfter(0.5, [&] { order.push_back("0.5s"); });
    EXPECT_TRUE(order.empty());
    kt::runMainQueue();
    EXPECT_EQ(order, (std::vector<std::string>{"now"}));
    kt::advance(0.6);
    EXPECT_EQ(order, (std::vector<std::string>{"now", "0.5s"}));
    kt::advance(0.4);
    EXPECT_EQ(order, (std::vector<std::string>{"now", "0.5s", "1s"}));
    EXPECT_DOUBLE_EQ(MainQueue::now(), 1.0);
}

TEST(MainQueue, WorkPostedWhileAdvancingRunsWhenItFallsInsideTheWindow)
{
    auto sched = kt::useManualScheduler();
    std::vector<double> ranAt;
    MainQueue::asyncAfter(1.0, [&] {
        ranAt.push_back(MainQueue::now());
        MainQueue::asyncAfter(1.0, [&] { ranAt.push_back(MainQueue::now()); });
        MainQueue::asyncAfter(5.0, [&] { ranAt.push_back(MainQueue::now()); });
    });
    kt::advance(3.0);
    EXPECT_EQ(ranAt, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(sched->pendingCount(), 1u);
    EXPECT_DOUBLE_EQ(MainQueue::now(), 3.0);
}

TEST(MainQueue, EqualDueTimesRunInPostingOrder)
{
    kt::useManualScheduler();
    std::string order;
    for (char c : std::string("abcde"))
        MainQueue::asyncAfter(0.25, [&order, c] { order += c; });
    kt::advance(0.25);
    EXPECT_EQ(order, "abcde");
}

TEST(MainQueue, CancelledWorkItemDoesNotRun)
{
    kt::useManualScheduler();
    int runs = 0;
    auto keep = std::make_shared<DispatchWorkItem>([&] { ++runs; });
    auto drop = std::make_shared<DispatchWorkItem>([&] { ++runs; });
    MainQueue::asyncAfter(1.0, keep);
    MainQueue::asyncAfter(1.0, drop);
    drop->cancel();
    kt::advance(2.0);
    EXPECT_EQ(runs, 1);
}

TEST(MainQueue, RepeatingTimerFiresEachIntervalUntilInvalidated)
{
    kt::useManualScheduler();
    int fires = 0;
    auto timer = Timer::scheduled(0.5, true, [&](Timer& t) {
        if (++fires == 3)
            t.invalidate();
    });
    kt::advance(0.49);
    EXPECT_EQ(fires, 0);
    kt::advance(10.0);
    EXPECT_EQ(fires, 3);
    EXPECT_FALSE(timer->isValid());

    int once = 0;
    auto single = Timer::scheduled(1.0, false, [&](Timer&) { ++once; });
    kt::advance(5.0);
    EXPECT_EQ(once, 1);
    EXPECT_FALSE(single->isValid());

    int never = 0;
    auto cancelled = Timer::scheduled(1.0, true, [&](Timer&) { ++never; });
    cancelled->invalidate();
    kt::advance(5.0);
    EXPECT_EQ(never, 0);
}

TEST(MainQueue, QtSchedulerRunsWorkOnTheMainThreadFromAnyThread)
{
    std::atomic<int> ran{0};
    std::atomic<bool> onMain{true};
    std::thread worker([&] {
        MainQueue::async([&] {
            onMain = onMain && MainQueue::isMainThread();
            ++ran;
        });
        MainQueue::asyncAfter(0.01, [&] {
            onMain = onMain && MainQueue::isMainThread();
            ++ran;
        });
    });
    worker.join();
    EXPECT_TRUE(kt::pumpUntil([&] { return ran == 2; }));
    EXPECT_TRUE(onMain);
}

TEST(MainQueue, SyncFromAWorkerWaitsForTheMainThreadAndRunsInlineOnIt)
{
    int inlineRuns = 0;
    MainQueue::sync([&] { ++inlineRuns; });
    EXPECT_EQ(inlineRuns, 1);

    std::atomic<bool> done{false};
    bool ranOnMain = false;
    std::thread worker([&] {
        MainQueue::sync([&] { ranOnMain = MainQueue::isMainThread(); });
        done = true;
    });
    EXPECT_TRUE(kt::pumpUntil([&] { return done.load(); }));
    worker.join();
    EXPECT_TRUE(ranOnMain);
}
