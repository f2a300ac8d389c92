#include "TestSupport.h"

#include "platform/MainThreadHop.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using namespace kiplo;
namespace kt = kiplo::testing;

namespace {

// An owner of either kind that the test can end at a chosen moment.
class TestOwner {
public:
    explicit TestOwner(bool qtObject)
    {
        if (qtObject)
            object_.emplace();
        else
            lifetime_.emplace();
    }
    OwnerGuard guard() const { return object_ ? OwnerGuard(&*object_) : OwnerGuard(*lifetime_); }
    void destroy()
    {
        object_.reset();
        lifetime_.reset();
    }

private:
    std::optional<QObject> object_;
    std::optional<Lifetime> lifetime_;
};

enum class Moment { beforeWorkStarts, whileWorking, afterWorkBeforeCompletion, afterCompletion };

struct HopCase {
    const char* name;
    Moment ownerEnds;
    int completions;
};

// Blocks until the worker reaches `flag`; the worker only ever sets it.
void waitFor(const std::atomic<bool>& flag)
{
    while (!flag.load())
        std::this_thread::yield();
}

} // namespace

TEST(MainThreadHop, CompletionRunsOnlyWhileTheOwnerLives)
{
    const HopCase cases[] = {
        {"owner gone before the work starts", Moment::beforeWorkStarts, 0},
        {"owner gone while the work runs", Moment::whileWorking, 0},
        {"owner gone between the work and its completion", Moment::afterWorkBeforeCompletion, 0},
        {"owner gone after the completion", Moment::afterCompletion, 1},
    };
    DispatchQueue worker("test.hop");
    for (const bool qtObject : {true, false}) {
        for (const HopCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (qtObject ? " (QObject)" : " (Lifetime)"));
            auto scheduler = kt::useManualScheduler();
            TestOwner owner(qtObject);
            std::atomic<bool> mayStart{false}, started{false}, mayFinish{false}, finished{false};
            int completions = 0;
            int delivered = 0;
            runOnWorker(worker, owner.guard(),
                [&] {
                    waitFor(mayStart);
                    started = true;
                    waitFor(mayFinish);
                    finished = true;
                    return 42;
                },
                [&](int value) {
                    ++completions;
                    delivered = value;
                });

            if (c.ownerEnds == Moment::beforeWorkStarts)
                owner.destroy();
            mayStart = true;
            waitFor(started);
            if (c.ownerEnds == Moment::whileWorking)
                owner.destroy();
            mayFinish = true;
            worker.waitIdle();
            EXPECT_TRUE(finished.load()) << "the work runs whatever becomes of its owner";
            EXPECT_EQ(completions, 0) << "the completion waits for the main queue";
            if (c.ownerEnds == Moment::afterWorkBeforeCompletion)
                owner.destroy();
            kt::runMainQueue();
            if (c.ownerEnds == Moment::afterCompletion)
                owner.destroy();
            kt::runMainQueue();
            EXPECT_EQ(completions, c.completions);
            EXPECT_EQ(delivered, c.completions ? 42 : 0);
            EXPECT_EQ(scheduler->pendingCount(), 0u);
        }
    }
}

TEST(MainThreadHop, MainQueueWorkAndGuardedCallbacksSkipAnEndedOwner)
{
    kt::useManualScheduler();
    for (const bool qtObject : {true, false}) {
        SCOPED_TRACE(qtObject ? "QObject" : "Lifetime");
        TestOwner kept(qtObject), ended(qtObject);
        std::string ran;
        runOnMain(kept.guard(), [&] { ran += "a"; });
        runOnMain(ended.guard(), [&] { ran += "b"; });
        runOnMainAfter(kept.guard(), 0.5, [&] { ran += "c"; });
        runOnMainAfter(ended.guard(), 0.5, [&] { ran += "d"; });
        auto keptCall = kept.guard().guard([&](int n, const QString& s) { ran += std::to_string(n) + s.toStdString(); });
        auto endedCall = ended.guard().guard([&](int, const QString&) { ran += "x"; });
        ended.destroy();
        keptCall(7, QStringLiteral("k"));
        endedCall(8, QStringLiteral("e"));
        kt::runMainQueue();
        EXPECT_EQ(ran, "7ka");
        kt::advance(0.49);
        EXPECT_EQ(ran, "7ka");
        kt::advance(0.01);
        EXPECT_EQ(ran, "7kac");
    }
    // Ending a Lifetime early counts as its owner's end; a copied Lifetime has a life of its own.
    Lifetime life;
    Lifetime copy = life;
    const OwnerGuard lifeGuard(life), copyGuard(copy);
    life.end();
    EXPECT_FALSE(lifeGuard.alive());
    EXPECT_TRUE(copyGuard.alive());
    EXPECT_FALSE(OwnerGuard(static_cast<const QObject*>(nullptr)).alive());
}

// Owners ending at arbitrary moments while many hops pass through the Qt event loop: no
// completion ever sees its owner gone. Run under ThreadSanitizer this also checks the hand-over
// from the worker to the main thread.
TEST(MainThreadHop, RacingOwnersNeverSeeACompletionAfterTheirEnd)
{
    constexpr int kHops = 64;
    DispatchQueue worker("test.hop.race", DispatchQueue::Kind::concurrent, 4);
    std::vector<std::unique_ptr<QObject>> objects;
    std::vector<std::unique_ptr<Lifetime>> lifetimes;
    std::vector<int> endedAt(kHops, -1), ranAt(kHops, -1);
    std::atomic<int> workDone{0};
    int clock = 0;
    int completions = 0;
    for (int i = 0; i < kHops; ++i) {
        objects.push_back(std::make_unique<QObject>());
        lifetimes.push_back(std::make_unique<Lifetime>());
        const OwnerGuard owner = i % 2 ? OwnerGuard(objects.back().get()) : OwnerGuard(*lifetimes.back());
        runOnWorker(worker, owner,
            [i, &workDone] {
                std::this_thread::sleep_for(std::chrono::microseconds(50 * (i % 5)));
                ++workDone;
                return i;
            },
            [&, i](int value) {
                EXPECT_EQ(value, i);
                ranAt[i] = ++clock;
                ++completions;
            });
    }
    // Ends every third owner at once and the others while the work and completions come in.
    for (int i = 0; i < kHops; i += 3) {
        objects[i].reset();
        lifetimes[i].reset();
        endedAt[i] = ++clock;
    }
    for (int i = 1; i < kHops; i += 3) {
        kt::pumpEvents();
        objects[i].reset();
        lifetimes[i].reset();
        endedAt[i] = ++clock;
    }
    ASSERT_TRUE(kt::pumpUntil([&] { return workDone.load() == kHops; }));
    worker.waitIdle();
    kt::pumpEvents();
    for (int i = 0; i < kHops; ++i) {
        SCOPED_TRACE(i);
        if (i % 3 == 0) {
            EXPECT_EQ(ranAt[i], -1);
        } else if (i % 3 == 2) {
            EXPECT_GT(ranAt[i], 0) << "an owner that lives sees its completion";
        }
        if (endedAt[i] > 0 && ranAt[i] > 0) {
            EXPECT_LT(ranAt[i], endedAt[i]);
        }
    }
    EXPECT_GE(completions, kHops / 3);
}

// A worker takes guards of a Lifetime (a camera frame asking for its screen's guard) while the
// owner ends it on the main thread: every guard is either alive or gone, never half of each.
// Under ThreadSanitizer this also checks that taking a guard and ending the life do not race.
TEST(MainThreadHop, GuardsTakenOnAWorkerWhileTheLifeEnds)
{
    for (int round = 0; round < 200; ++round) {
        Lifetime lifetime;
        std::atomic<bool> started{false}, stop{false};
        int seenAlive = 0, seenGone = 0;
        std::thread worker([&] {
            do {
                const OwnerGuard guard(lifetime);
                (guard.alive() ? seenAlive : seenGone)++;
                started = true;
            } while (!stop.load());
        });
        waitFor(started);
        lifetime.end();
        const OwnerGuard after(lifetime);
        EXPECT_FALSE(after.alive());
        stop = true;
        worker.join();
        EXPECT_GT(seenAlive, 0);
    }
}
