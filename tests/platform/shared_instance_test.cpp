// Shared instances: made once whoever asks first, dropped by a reset, and a constructor that
// asks for its own instance ends the process with its name instead of hanging. The live instance
// of a kind, kept in one.
#include "platform/SharedInstance.h"

#include "platform/LiveInstance.h"

#include <QObject>

#include <atomic>
#include <memory>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

std::atomic<int> made{0};

struct Counted {
    Counted()
    {
        ++made;
        std::this_thread::sleep_for(std::chrono::milliseconds(5)); // let the other threads pile up
    }
    int value = 7;
};

kiplo::SharedInstance<Counted> counted;

struct SelfReaching;
kiplo::SharedInstance<SelfReaching>& selfSlot();
struct SelfReaching {
    SelfReaching() { selfSlot().get(); }
};
kiplo::SharedInstance<SelfReaching>& selfSlot()
{
    static kiplo::SharedInstance<SelfReaching> slot;
    return slot;
}

// Two slots whose constructors reach each other's instance on one thread: a cycle.
struct Ping;
struct Pong;
kiplo::SharedInstance<Ping>& pingSlot();
kiplo::SharedInstance<Pong>& pongSlot();
struct Ping {
    Ping();
};
struct Pong {
    Pong() { pingSlot().get(); }
};
Ping::Ping() { pongSlot().get(); }
kiplo::SharedInstance<Ping>& pingSlot()
{
    static kiplo::SharedInstance<Ping> slot;
    return slot;
}
kiplo::SharedInstance<Pong>& pongSlot()
{
    static kiplo::SharedInstance<Pong> slot;
    return slot;
}

// A constructor that uses another shared instance (no cycle) is fine.
struct UsesCounted {
    UsesCounted() : value(counted.get().value) {}
    int value;
};
kiplo::SharedInstance<UsesCounted> usesCounted;

} // namespace

TEST(SharedInstance, ManyThreadsGetOneInstanceAndAResetMakesANewOne)
{
    counted.reset();
    made = 0;
    std::vector<std::thread> threads;
    std::vector<Counted*> seen(8);
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&, i] { seen[i] = &counted.get(); });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(made, 1);
    for (Counted* p : seen)
        EXPECT_EQ(p, seen[0]);
    EXPECT_TRUE(counted.exists());
    kiplo::resetSharedInstances();
    EXPECT_FALSE(counted.exists());
    EXPECT_EQ(usesCounted.get().value, 7) << "a constructor may use another shared instance";
    EXPECT_EQ(made, 2);
}

TEST(SharedInstanceDeathTest, AConstructorReachingItsOwnInstanceEndsTheProcessNamingIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(selfSlot().get(), "SharedInstance<.*SelfReaching.*>: its constructor asked for the instance it is making");
    EXPECT_DEATH(pingSlot().get(), "SharedInstance<.*Ping.*>: its constructor asked");
}

namespace {
std::atomic<int> alive{0};
struct Tracked {
    Tracked() { ++alive; }
    ~Tracked() { --alive; }
    int value = 11;
};
kiplo::SharedInstance<Tracked> tracked;
} // namespace

TEST(SharedInstance, APinnedInstanceOutlivesAResetAndTheNextGetMakesANewOne)
{
    tracked.reset();
    ASSERT_EQ(alive, 0);
    std::shared_ptr<Tracked> pin = tracked.pin();
    EXPECT_EQ(pin.get(), &tracked.get());
    kiplo::resetSharedInstances();
    EXPECT_FALSE(tracked.exists());
    EXPECT_EQ(alive, 1) << "the pinned instance is still in use";
    EXPECT_EQ(pin->value, 11);
    EXPECT_NE(&tracked.get(), pin.get());
    EXPECT_EQ(alive, 2);
    pin.reset();
    EXPECT_EQ(alive, 1) << "the old instance ends with its last pin";
    tracked.reset();
    EXPECT_EQ(alive, 0);
}

// The live instance of a kind: what published itself last, until it goes or clears itself; a
// newer one is not cleared by an older one, and a reset of the shared instances empties the slot.
TEST(LiveInstanceTest, TheLastPublishedObjectUntilItGoesOrClearsItself)
{
    using Live = kiplo::LiveInstance<QObject>;
    EXPECT_EQ(Live::get(), nullptr);
    auto first = std::make_unique<QObject>();
    auto second = std::make_unique<QObject>();
    Live::set(first.get());
    EXPECT_EQ(Live::get(), first.get());
    Live::set(second.get());
    Live::clear(first.get());
    EXPECT_EQ(Live::get(), second.get()) << "an older one leaves the newer one be";
    second.reset();
    EXPECT_EQ(Live::get(), nullptr) << "gone with the object";
    Live::set(first.get());
    Live::clear(first.get());
    EXPECT_EQ(Live::get(), nullptr);
    Live::set(first.get());
    kiplo::resetSharedInstances();
    EXPECT_EQ(Live::get(), nullptr) << "tests start without one";
}
