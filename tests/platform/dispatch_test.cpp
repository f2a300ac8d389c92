#include "TestSupport.h"

#include "platform/Dispatch.h"
#include "platform/MainQueue.h"

#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <latch>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace kiplo;
namespace kt = kiplo::testing;

TEST(DispatchQueue, SerialQueueRunsWorkInOrderOnOneThread)
{
    DispatchQueue q("com.kiplo.test.serial");
    std::vector<int> seen;
    std::set<std::thread::id> threads;
    for (int i = 0; i < 200; ++i)
        q.async([&, i] {
            seen.push_back(i);
            threads.insert(std::this_thread::get_id());
        });
    q.waitIdle();
    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(seen[size_t(i)], i);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(q.label(), "com.kiplo.test.serial");
}

TEST(DispatchQueue, SyncReturnsResultsAndRunsInlineFromItsOwnThread)
{
    DispatchQueue q("com.kiplo.test.sync");
    EXPECT_EQ(q.syncResult([] { return 41 + 1; }), 42);
    EXPECT_FALSE(q.isCurrent());
    bool nested = false;
    q.sync([&] {
        EXPECT_TRUE(q.isCurrent());
        q.sync([&] { nested = true; }); // would deadlock without the inline rule
    });
    EXPECT_TRUE(nested);
}

TEST(DispatchQueue, DestructionFinishesSubmittedWork)
{
    std::atomic<int> done{0};
    {
        DispatchQueue q("com.kiplo.test.drain");
        for (int i = 0; i < 50; ++i)
            q.async([&] { ++done; });
    }
    EXPECT_EQ(done, 50);
}

TEST(DispatchQueue, AQueueReleasedByItsOwnWorkFinishesItsQueue)
{
    // The owner of the queue is released by the queue's own running work, as an object whose
    // pending task holds its last reference.
    struct Owner {
        std::unique_ptr<DispatchQueue> queue = std::make_unique<DispatchQueue>("com.kiplo.test.self");
    };
    std::atomic<int> done{0};
    for (int round = 0; round < 10; ++round) {
        auto owner = std::make_shared<Owner>();
        std::atomic<bool> released{false};
        owner->queue->async([&done, &released, owner]() mutable {
            while (!released)
                std::this_thread::yield();
            owner.reset(); // the last reference: the queue goes while this work runs
            ++done;
        });
        owner->queue->async([&done] { ++done; });
        owner.reset();
        released = true;
        ASSERT_TRUE(kt::pumpUntil([&] { return done == 2 * (round + 1); })) << "round " << round;
    }
}

TEST(DispatchQueue, GlobalQueuesRunWorkConcurrently)
{
    // Two tasks that each wait for the other can only both finish when they run at once.
    auto& q = DispatchQueue::global(QoS::userInitiated);
    EXPECT_EQ(q.kind(), DispatchQueue::Kind::concurrent);
    DispatchSemaphore a, b;
    std::atomic<int> finished{0};
    q.async([&] {
        a.signal();
        if (b.wait(10.0))
            ++finished;
    });
    q.async([&] {
        b.signal();
        if (a.wait(10.0))
            ++finished;
    });
    EXPECT_TRUE(kt::pumpUntil([&] { return finished == 2; }));
    EXPECT_NE(&DispatchQueue::global(QoS::background), &q);
}

// The threads of this process named `name`.
int threadsNamed(const std::string& name)
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        count += comm == name;
    }
    return count;
}

TEST(DispatchQueue, WorkersStartAsWorkComesUpToTheQueuesWidth)
{
    for (const auto& [kind, width] : {std::pair{DispatchQueue::Kind::concurrent, 3}, {DispatchQueue::Kind::serial, 1}}) {
        const std::string label = kind == DispatchQueue::Kind::serial ? "test.serial" : "test.wide";
        auto q = std::make_unique<DispatchQueue>(label, kind, 3);
        EXPECT_EQ(threadsNamed(label), 0) << label; // no work yet: no thread
        // Five tasks that wait together: as many run at once as the queue is wide, each on a
        // worker started for it; the rest wait for one of them.
        std::atomic<int> started{0}, finished{0};
        DispatchSemaphore release;
        for (int i = 0; i < 5; ++i)
            q->async([&] {
                ++started;
                release.wait(10.0);
                ++finished;
            });
        EXPECT_TRUE(kt::pumpUntil([&] { return started == width; })) << label;
        EXPECT_EQ(threadsNamed(label), width) << label;
        EXPECT_EQ(started, width) << label;
        for (int i = 0; i < 5; ++i)
            release.signal();
        q->waitIdle();
        EXPECT_EQ(finished, 5) << label;
        EXPECT_EQ(threadsNamed(label), width) << label;
        q.reset();
        EXPECT_EQ(threadsNamed(label), 0) << label; // joined
    }
}

TEST(DispatchQueue, TheWaitForGlobalWorkCoversWorkHandedOnAndLeavesTheQueuesOpen)
{
    // Work on the last queue the wait looks at hands work to the first one while the wait runs.
    DispatchSemaphore go;
    std::atomic<bool> handedOnRan{false};
    DispatchQueue::global(QoS::userInteractive).async([&] {
        go.wait();
        DispatchQueue::global(QoS::background).async([&] {
            go.wait();
            handedOnRan = true;
        });
    });
    EXPECT_FALSE(DispatchQueue::waitForGlobalWork(0.02)) << "work is held";
    std::thread release([&] {
        go.signal();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        go.signal();
    });
    EXPECT_TRUE(DispatchQueue::waitForGlobalWork(60));
    EXPECT_TRUE(handedOnRan);
    release.join();

    std::atomic<bool> later{false};
    DispatchQueue::global().async([&] { later = true; });
    EXPECT_TRUE(DispatchQueue::waitForGlobalWork(60));
    EXPECT_TRUE(later) << "the queues still take work";
}

TEST(DispatchQueue, WorkThatComesOneAtATimeStaysOnTheSameWorkers)
{
    // The worker that went idle last takes the next work: one task at a time never goes round
    // all the workers (each of which would keep its own warm caches and heap).
    DispatchQueue q("com.kiplo.test.lifo", DispatchQueue::Kind::concurrent, 4);
    std::set<std::thread::id> threads;
    std::mutex m;
    const auto oneAtATime = [&](int n) {
        for (int i = 0; i < n; ++i) {
            q.async([&] {
                std::lock_guard lock(m);
                threads.insert(std::this_thread::get_id());
            });
            q.waitIdle();
        }
    };
    // Every worker started and idle: four tasks that wait for each other.
    std::latch all(4);
    for (int i = 0; i < 4; ++i)
        q.async([&] { all.arrive_and_wait(); });
    q.waitIdle();
    oneAtATime(40);
    EXPECT_EQ(threads.size(), 1u) << "the worker that finished is the one idle last";
}

TEST(DispatchQueue, AsyncAfterFollowsTheMainQueueClock)
{
    kt::useManualScheduler();
    DispatchQueue q("com.kiplo.test.after");
    std::atomic<bool> ran{false};
    q.asyncAfter(2.0, [&] { ran = true; });
    kt::advance(1.9);
    q.waitIdle();
    EXPECT_FALSE(ran);
    kt::advance(0.1);
    q.waitIdle();
    EXPECT_TRUE(ran);
}

TEST(DispatchQueue, DelayedWorkForAQueueThatIsGoneIsDropped)
{
    kt::useManualScheduler();
    std::atomic<bool> ran{false};
    {
        DispatchQueue q("com.kiplo.test.gone");
        q.asyncAfter(1.0, [&] { ran = true; });
    }
    kt::advance(2.0);
    EXPECT_FALSE(ran);
}

TEST(DispatchSemaphore, WaitTimesOutWithoutSignalAndCountsSignals)
{
    DispatchSemaphore s(0);
    EXPECT_FALSE(s.wait(0.01));
    s.signal();
    s.signal();
    EXPECT_TRUE(s.wait(0.0));
    EXPECT_TRUE(s.wait(0.0));
    EXPECT_FALSE(s.wait(0.0));

    DispatchSemaphore initial(1);
    EXPECT_TRUE(initial.wait(0.0));

    DispatchSemaphore cross;
    std::thread t([&] { cross.signal(); });
    EXPECT_TRUE(cross.wait(10.0));
    t.join();
}

TEST(DispatchGroup, NotifiesOnceAllWorkLeft)
{
    DispatchQueue q("com.kiplo.test.group", DispatchQueue::Kind::concurrent, 4);
    DispatchGroup g;
    std::atomic<int> work{0};
    for (int i = 0; i < 20; ++i) {
        g.enter();
        q.async([&] {
            ++work;
            g.leave();
        });
    }
    std::atomic<int> notified{0};
    int workAtNotify = -1;
    g.notify([&] {
        workAtNotify = work;
        ++notified;
    });
    EXPECT_TRUE(g.wait(10.0));
    EXPECT_TRUE(kt::pumpUntil([&] { return notified == 1; }));
    EXPECT_EQ(workAtNotify, 20);

    // An empty group notifies at once; an extra leave is ignored.
    DispatchGroup empty;
    empty.leave();
    std::atomic<bool> emptyNotified{false};
    empty.notify(q, [&] { emptyNotified = true; });
    q.waitIdle();
    EXPECT_TRUE(emptyNotified);
    EXPECT_TRUE(empty.wait(0.0));
}

TEST(DispatchGroup, WaitTimesOutWhileWorkIsOutstanding)
{
    DispatchGroup g;
    g.enter();
    EXPECT_FALSE(g.wait(0.01));
    g.leave();
    EXPECT_TRUE(g.wait(0.01));
}
