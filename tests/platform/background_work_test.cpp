// Work the process lets finish before it ends: tokens held while it runs, a wait with a limit.

#include "platform/BackgroundWork.h"
#include "platform/SharedInstance.h"

#include <gtest/gtest.h>

#include <optional>
#include <thread>

namespace kiplo {
namespace {

TEST(BackgroundWork, TheWaitEndsWhenTheLastTokenGoesOrAtItsLimit)
{
    EXPECT_EQ(BackgroundWork::inProgress(), 0);
    EXPECT_TRUE(BackgroundWork::waitUntilIdle(0));

    std::optional<BackgroundWork::Token> first = BackgroundWork::begin();
    BackgroundWork::Token second = BackgroundWork::begin();
    EXPECT_EQ(BackgroundWork::inProgress(), 2);
    BackgroundWork::Token moved = std::move(second); // a moved token counts once
    EXPECT_EQ(BackgroundWork::inProgress(), 2);
    EXPECT_FALSE(BackgroundWork::waitUntilIdle(0.02));

    first.reset();
    std::thread worker([token = std::move(moved)]() mutable {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        token = BackgroundWork::Token(); // released from another thread
    });
    EXPECT_TRUE(BackgroundWork::waitUntilIdle(10));
    EXPECT_EQ(BackgroundWork::inProgress(), 0);
    worker.join();
}

TEST(BackgroundWork, ATokenTakenBeforeAResetOfSharedInstancesStillHoldsTheProcessEnd)
{
    auto token = std::make_unique<BackgroundWork::Token>(BackgroundWork::begin());
    resetSharedInstances();
    EXPECT_EQ(BackgroundWork::inProgress(), 1) << "the work still runs after the reset";
    EXPECT_FALSE(BackgroundWork::waitUntilIdle(0.02));
    token.reset();
    EXPECT_EQ(BackgroundWork::inProgress(), 0);
    EXPECT_TRUE(BackgroundWork::waitUntilIdle(0));
}

} // namespace
} // namespace kiplo
