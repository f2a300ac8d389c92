// Work the process lets finish before it ends: tokens held while it runs, a wait with a limit.

#include "platform/BackgroundWork.h"
#include "platform/Dispatch.h"
#include "platform/SharedInstance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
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

// In a process of its own: a queue that lives as long as the process and holds its end is handed
// work that waits for a gate. The gate opens once the process end's wait has returned, or a moment
// later: the work must have run before that wait returned. Ends with the wait's status, 9 when the
// work had not run by then.
[[noreturn]] void endWithHeldWork()
{
    auto* queue = new DispatchQueue("com.kiplo.test.held");
    queue->holdProcessEndForWork();
    std::atomic<bool> returned{false}, ranFirst{false};
    DispatchSemaphore gate, waitReturned;
    queue->async([&] {
        gate.wait();
        ranFirst = !returned;
    });
    std::thread opener([&] {
        waitReturned.wait(0.2);
        gate.signal();
    });
    opener.detach();
    const int status = BackgroundWork::finishProcess(4, 60);
    returned = true;
    waitReturned.signal();
    std::_Exit(ranFirst ? status : 9);
}

// In a process of its own: work that never ends, on such a queue. The process end's wait gives up
// at its limit and ends the process with the status it was given: the work is never joined while
// the static objects it may use are destroyed.
[[noreturn]] void endWithWorkThatNeverEnds()
{
    // Destroyed with the static objects, as a shared instance's queue is: it would join the work.
    static DispatchQueue queue("com.kiplo.test.stuck");
    queue.holdProcessEndForWork();
    auto* never = new DispatchSemaphore;
    queue.async([never] { never->wait(); });
    std::exit(BackgroundWork::finishProcess(3, 0.05));
}

TEST(BackgroundWorkDeathTest, TheProcessEndWaitsForTheWorkOfAQueueThatHoldsItAndEndsAtItsLimit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endWithHeldWork(), ::testing::ExitedWithCode(4), "");
    EXPECT_EXIT(endWithWorkThatNeverEnds(), ::testing::ExitedWithCode(3), "");
}

} // namespace
} // namespace kiplo
