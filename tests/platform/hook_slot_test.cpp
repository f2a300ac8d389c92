// A hook slot: the entry a higher library sets is called with its arguments and its result; an
// empty slot answers an empty result and says so in the log once until an entry is set again.
#include "platform/HookSlot.h"

#include "TestSupport.h"
#include "platform/SharedInstance.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using namespace kiplo;
namespace kt = kiplo::testing;

namespace {

HookSlot<int(int, const std::string&)> sizeOf{"sizeOf"};
HookSlot<void()> openScreen{"openScreen"};
HookSlot<int()> orientation{"orientation", [] { return 1; }};

int lines(const kt::LogCapture& log, const std::string& line)
{
    int n = 0;
    for (const std::string& l : log.lines())
        n += l == line;
    return n;
}

} // namespace

TEST(HookSlot, AnEmptySlotAnswersEmptyAndLogsOnceUntilFilledAgain)
{
    kt::LogCapture log;
    const std::string empty = "⚠️ [HookSlot] sizeOf: called with nothing installed";
    EXPECT_FALSE(sizeOf.filled());
    EXPECT_EQ(sizeOf(2, "ab"), 0);
    EXPECT_EQ(sizeOf(3, "abc"), 0);
    openScreen();
    EXPECT_EQ(lines(log, empty), 1) << "once";
    EXPECT_EQ(lines(log, "⚠️ [HookSlot] openScreen: called with nothing installed"), 1) << "each slot its own line";

    sizeOf.set([](int n, const std::string& text) { return n * int(text.size()); });
    EXPECT_TRUE(sizeOf.filled());
    EXPECT_EQ(sizeOf(2, "abc"), 6);
    // Emptied: the next empty call is said again.
    sizeOf.set({});
    EXPECT_EQ(sizeOf(2, "abc"), 0);
    EXPECT_EQ(lines(log, empty), 2);
    openScreen.set({});

    // A slot with a fallback answers with it, after the same line.
    EXPECT_EQ(orientation(), 1);
    EXPECT_EQ(lines(log, "⚠️ [HookSlot] orientation: called with nothing installed"), 1);
    orientation.set([] { return 4; });
    EXPECT_EQ(orientation(), 4);
    orientation.set({});
}

TEST(HookSlot, AnEntryMaySetItsOwnSlotAndAResetOfSharedInstancesEmptiesIt)
{
    int calls = 0;
    openScreen.set([&] {
        ++calls;
        openScreen.set({}); // runs without the slot's lock held
    });
    openScreen();
    openScreen();
    EXPECT_EQ(calls, 1);

    openScreen.set([&] { ++calls; });
    std::thread([] { openScreen(); }).join();
    EXPECT_EQ(calls, 2) << "called on the caller's thread";
    resetSharedInstances();
    EXPECT_FALSE(openScreen.filled());
}
