// The ordered render stage: pieces run side by side, at most its width at once, and end in the
// order they were handed in, whichever finishes first.
#include "media/video/OrderedStage.h"
#include "platform/Dispatch.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace kiplo::media::testing {
namespace {

using kiplo::testing::pumpUntil;

// Work that waits until the test lets it go, counting how many wait at once.
struct Gates {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<bool> open, started;
    int running = 0, mostAtOnce = 0;
    std::vector<int> ended; // the `then`s, in the order they ran

    explicit Gates(int count) : open(size_t(count), false), started(size_t(count), false) {}

    std::function<void()> work(int i)
    {
        return [this, i] {
            std::unique_lock lock(mutex);
            ++running;
            started[size_t(i)] = true;
            mostAtOnce = std::max(mostAtOnce, running);
            changed.notify_all();
            changed.wait(lock, [&] { return bool(open[size_t(i)]); });
            --running;
        };
    }
    std::function<void()> then(int i)
    {
        return [this, i] {
            std::lock_guard lock(mutex);
            ended.push_back(i);
        };
    }
    void release(int i)
    {
        std::lock_guard lock(mutex);
        open[size_t(i)] = true;
        changed.notify_all();
    }
    bool hasStarted(int i)
    {
        std::lock_guard lock(mutex);
        return started[size_t(i)];
    }
    int runningNow()
    {
        std::lock_guard lock(mutex);
        return running;
    }
    std::vector<int> endedNow()
    {
        std::lock_guard lock(mutex);
        return ended;
    }
};

TEST(OrderedStage, PiecesRunSideBySideUpToItsWidthAndEndInTheirOrder)
{
    DispatchQueue pool("test.stage", DispatchQueue::Kind::concurrent, 4);
    auto stage = OrderedStage::make(pool, 2);
    Gates gates(4);
    for (int i = 0; i < 4; ++i) {
        if (i == 2)
            stage->submit({}, gates.then(i)); // nothing to run: it ends in its turn all the same
        else
            stage->submit(gates.work(i), gates.then(i));
    }
    ASSERT_TRUE(pumpUntil([&] { return gates.runningNow() == 2; }));
    EXPECT_FALSE(gates.hasStarted(3)) << "two at once";
    // The second piece finishes first: it waits for the first.
    gates.release(1);
    ASSERT_TRUE(pumpUntil([&] { return gates.hasStarted(3); })) << "the fourth took its place";
    EXPECT_TRUE(gates.endedNow().empty());
    gates.release(3);
    ASSERT_TRUE(pumpUntil([&] { return gates.runningNow() == 1; }));
    EXPECT_TRUE(gates.endedNow().empty()) << "all wait for the first";
    gates.release(0);
    ASSERT_TRUE(pumpUntil([&] { return gates.endedNow().size() == 4; }));
    EXPECT_EQ(gates.endedNow(), (std::vector<int>{0, 1, 2, 3}));
    std::lock_guard lock(gates.mutex);
    EXPECT_EQ(gates.mostAtOnce, 2) << "never more than the width at once";
}

TEST(OrderedStage, AWidthOfOneRunsOnePieceAtATime)
{
    DispatchQueue pool("test.stage", DispatchQueue::Kind::concurrent, 4);
    auto stage = OrderedStage::make(pool, 0); // at least one
    EXPECT_EQ(stage->width(), 1);
    Gates gates(3);
    for (int i = 0; i < 3; ++i)
        stage->submit(gates.work(i), gates.then(i));
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(pumpUntil([&] { return gates.runningNow() == 1; }));
        gates.release(i);
        ASSERT_TRUE(pumpUntil([&] { return int(gates.endedNow().size()) == i + 1; }));
    }
    EXPECT_EQ(gates.endedNow(), (std::vector<int>{0, 1, 2}));
    std::lock_guard lock(gates.mutex);
    EXPECT_EQ(gates.mostAtOnce, 1);
}

} // namespace
} // namespace kiplo::media::testing
