/*
 * Work posted to the main queue waits for a manually advanced clock and then runs by due time, not
 * in the order it was posted.
 */
#include "TestSupport.h"

#include "platform/MainQueue.h"

#include <gtest/gtest.h>

using namespace kiplo;
namespace kt = kiplo::testing;

TEST(MainQueue, ManualSchedulerRunsDelayedWorkOnlyWhenTimeAdvances)
{
    auto sched = kt::useManualScheduler();
    std::vector<std::string> order;
    MainQueue::asyncAfter(1.0, [&] { order.push_back("1s"); });
    MainQueue::async([&] { order.push_back("now"); });
    MainQueue::asyncAfter(0.5, [&] { order.push_back("0.5s"); });
    EXPECT_TRUE(order.empty());
    kt::runMainQueue();
    EXPECT_EQ(order, (std::vector<std::string>{"now"}));
    kt::advance(0.6);
    EXPECT_EQ(order, (std::vector<std::string>{"now", "0.5s"}));
    // The clock now stands at 0.6 + 0.4 = 1.0, just enough for the task due at 1.0.
    kt::advance(0.4);
    EXPECT_EQ(order, (std::vector<std::string>{"now", "0.5s", "1s"}));
    EXPECT_DOUBLE_EQ(MainQueue::now(), 1.0);
}
