// Work the process lets finish before it ends: tokens held while it runs, a wait with a limit.

#include "EndGate.h"
#include "Slowdown.h"
#include "TestSupport.h"

#include "platform/BackgroundWork.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/SharedInstance.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <thread>

namespace kiplo {
namespace {

// In a process of its own: the log's lines on stderr, where a death test reads them.
void logToStderr()
{
    setLogSink([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
}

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

TEST(BackgroundWork, NamedWorkIsListedOnceWhileAnyOfItIsUnderWay)
{
    std::optional<BackgroundWork::Token> take = BackgroundWork::begin("a recording on its way to the album");
    std::optional<BackgroundWork::Token> unnamed = BackgroundWork::begin();
    std::optional<BackgroundWork::Token> photo = BackgroundWork::begin("a long exposure");
    std::optional<BackgroundWork::Token> secondTake = BackgroundWork::begin("a recording on its way to the album");
    EXPECT_EQ(BackgroundWork::inProgress(), 4);
    EXPECT_EQ(BackgroundWork::namedInProgress(),
              (std::vector<std::string>{"a recording on its way to the album", "a long exposure"}));
    take.reset();
    EXPECT_EQ(BackgroundWork::namedInProgress(),
              (std::vector<std::string>{"a long exposure", "a recording on its way to the album"}))
        << "the second take still holds it";
    BackgroundWork::Token moved = std::move(*photo); // a moved token keeps its name, once
    photo.reset();
    secondTake.reset();
    EXPECT_EQ(BackgroundWork::namedInProgress(), (std::vector<std::string>{"a long exposure"}));
    moved = BackgroundWork::Token();
    unnamed.reset();
    EXPECT_TRUE(BackgroundWork::namedInProgress().empty());
    EXPECT_EQ(BackgroundWork::inProgress(), 0);
}

// Main-queue work that holds the process's end: it runs once, through the loop or through the
// end's own run when due, whichever comes first, and a drop of the loop's posted work keeps it.
TEST(BackgroundWork, MainQueueWorkThatHoldsTheEndRunsOnceWhenDueAndSurvivesTheDropOfPostedWork)
{
    testing::useManualScheduler();
    std::vector<std::string> ran;
    MainQueue::asyncAfterHoldingEnd(1.0, [&] { ran.push_back("late"); }, "late work");
    MainQueue::asyncHoldingEnd([&] {
        ran.push_back("now");
        // Handed over while the end runs held work: it runs in the same pass once due.
        MainQueue::asyncHoldingEnd([&] { ran.push_back("handed on"); });
    });
    MainQueue::async([&] { ran.push_back("plain"); });
    EXPECT_EQ(BackgroundWork::inProgress(), 2);
    EXPECT_EQ(BackgroundWork::namedInProgress(), (std::vector<std::string>{"late work"}));

    EXPECT_EQ(MainQueue::runHeldWork(), 2) << "only what is due";
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "handed on"}));
    EXPECT_EQ(BackgroundWork::inProgress(), 1);
    testing::advance(0.5);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "handed on", "plain"})) << "ran once each";
    EXPECT_EQ(MainQueue::runHeldWork(), 0);
    testing::advance(0.5);
    EXPECT_EQ(ran, (std::vector<std::string>{"now", "handed on", "plain", "late"}));
    EXPECT_EQ(MainQueue::runHeldWork(), 0);
    EXPECT_EQ(BackgroundWork::inProgress(), 0);

    // With the Qt loop's scheduler: the loop's posted work dropped (the end does so), the held
    // work is still there for the end to run, once.
    MainQueue::setScheduler(nullptr);
    int heldRuns = 0, plainRuns = 0;
    MainQueue::asyncHoldingEnd([&] { ++heldRuns; });
    MainQueue::async([&] { ++plainRuns; });
    MainQueue::scheduler().dropPending();
    EXPECT_EQ(MainQueue::runHeldWork(), 1);
    testing::pumpEvents();
    EXPECT_EQ(heldRuns, 1);
    EXPECT_EQ(plainRuns, 0);
    EXPECT_EQ(BackgroundWork::inProgress(), 0);
}

// In a process of its own: the end's steps run as the end begins, once each, but for one taken
// back; one asked for once the end has begun runs at once. Held main-queue work handed over by a
// step, and falling due 0.1 s later, runs before the end returns; plain main-queue work does not.
[[noreturn]] void endWithStepsAndHeldMainWork()
{
    std::string seen;
    const Cancellable first = BackgroundWork::whenEnding([&] {
        seen += "first;";
        MainQueue::asyncAfterHoldingEnd(0.1, [&] { seen += "held;"; });
        MainQueue::async([&] { seen += "plain;"; });
    });
    Cancellable takenBack = BackgroundWork::whenEnding([&] { seen += "taken back;"; });
    const Cancellable second = BackgroundWork::whenEnding([&] {
        seen += "second;";
        const Cancellable late = BackgroundWork::whenEnding([&] { seen += "late;"; });
    });
    takenBack.cancel();
    const int status = BackgroundWork::finishProcess(6, 60);
    std::fprintf(stderr, "returned after %s\n", seen.c_str());
    std::fflush(stderr);
    std::_Exit(status);
}

// In a process of its own: a queue that lives as long as the process and holds its end is handed
// work that waits at a gate, which opens once the process end's wait has returned, or a moment
// later: the work must have run before that wait returned (EndGate: 9 when it had not).
[[noreturn]] void endWithHeldWork()
{
    auto* queue = new DispatchQueue("com.kiplo.test.held");
    queue->holdProcessEndForWork();
    const testing::EndGate gate;
    queue->async(gate.gatedWork());
    gate.end(4);
}

// In a process of its own: work that never ends, on such a queue. The process end's wait gives up
// at its limit and ends the process with the status it was given: the work is never joined while
// the static objects it may use are destroyed.
[[noreturn]] void endWithWorkThatNeverEnds()
{
    // Destroyed with the static objects, as a shared instance's queue is: it would join the work.
    logToStderr();
    // Should the end return instead, the exit would join the work for ever: the test fails here.
    new testing::HangGuard("The end of a process whose work never ends", std::chrono::seconds(10));
    static DispatchQueue queue("com.kiplo.test.stuck");
    queue.holdProcessEndForWork();
    auto* never = new DispatchSemaphore;
    queue.async([never] { never->wait(); });
    std::exit(BackgroundWork::finishProcess(3, 0.05));
}

TEST(BackgroundWorkDeathTest, TheProcessEndWaitsForTheWorkOfAQueueThatHoldsItAndEndsAtItsLimit)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endWithHeldWork(), ::testing::ExitedWithCode(4), "the end's wait returned");
    EXPECT_EXIT(endWithWorkThatNeverEnds(), ::testing::ExitedWithCode(3), "Work still under way after");
}

TEST(BackgroundWorkDeathTest, TheEndRunsItsStepsAndTheHeldMainQueueWorkButDropsThePlainWork)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endWithStepsAndHeldMainWork(), ::testing::ExitedWithCode(6),
                "returned after first;second;late;held;\n");
}

// In a process of its own: named work that never ends is named in the line the end says at its
// limit.
[[noreturn]] void endWithNamedWorkThatNeverEnds()
{
    logToStderr();
    static auto* never = new BackgroundWork::Token(BackgroundWork::begin("a recording on its way to the album"));
    (void)never;
    std::exit(BackgroundWork::finishProcess(5, 0.05));
}

TEST(BackgroundWorkDeathTest, TheLineAtTheLimitNamesTheWorkLeftUnfinished)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(endWithNamedWorkThatNeverEnds(), ::testing::ExitedWithCode(5),
                "Work still under way after 0 s: .*; not finished: a recording on its way to the album");
}

} // namespace
} // namespace kiplo
