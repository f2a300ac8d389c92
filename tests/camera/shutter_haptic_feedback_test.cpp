// The camera screen's haptics: three prepared generators and the double impact.

#include "camera/shutter/HapticFeedbackManager.h"
#include "platform/MainQueue.h"
#include "platform/SharedInstance.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace kiplo {
namespace {

TEST(HapticFeedbackManager, GeneratorsArePreparedFromTheStart)
{
    auto& manager = HapticFeedbackManager::shared();
    // Repeated calls must give the same object, as the tests reach the generators and doubleImpact
    // through shared() each time.
    EXPECT_EQ(&manager, &HapticFeedbackManager::shared());
    EXPECT_EQ(manager.lightImpactGenerator.style(), ImpactStyle::light);
    EXPECT_EQ(manager.mediumImpactGenerator.style(), ImpactStyle::medium);
    EXPECT_EQ(manager.heavyImpactGenerator.style(), ImpactStyle::heavy);
    for (auto* g : {&manager.lightImpactGenerator, &manager.mediumImpactGenerator, &manager.heavyImpactGenerator})
        EXPECT_TRUE(g->isPrepared());
}

TEST(HapticFeedbackManager, DoubleImpactPlaysTwiceTheDelayApartOnTheStylesGenerator)
{
    // style is what is asked for, played the generator expected to sound. Soft and rigid have no
    // generator of their own and fall to the heavy one.
    struct Case {
        ImpactStyle style;
        ImpactStyle played;
        double delay;
    };
    const Case cases[] = {
        {ImpactStyle::light, ImpactStyle::light, 0.1},
        {ImpactStyle::medium, ImpactStyle::medium, 0.3},
        {ImpactStyle::heavy, ImpactStyle::heavy, 0.2},
        {ImpactStyle::soft, ImpactStyle::heavy, 0.3},
        {ImpactStyle::rigid, ImpactStyle::heavy, 0.3}, // style 4
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.style));
        // A fresh clock and recorder for each row, so the counts start at 0.
        auto scheduler = kiplo::testing::useManualScheduler();
        auto haptics = kiplo::testing::recordHaptics();
        HapticFeedbackManager::shared().doubleImpact(c.style, c.delay);
        EXPECT_EQ(haptics->impacts(c.played), 1) << "the first at once";
        // With a delay of 0.3 the count is still 1 at 0.29 s and becomes 2 at 0.30 s.
        scheduler->advance(c.delay - 0.01);
        EXPECT_EQ(haptics->count(), 1);
        scheduler->advance(0.01);
        EXPECT_EQ(haptics->impacts(c.played), 2);
        // The total equals the count for the expected style, so no other generator played.
        EXPECT_EQ(haptics->count(), 2);
    }
}

TEST(HapticFeedbackManager, ASecondImpactStillWaitingWhenTheManagerGoesIsDropped)
{
    auto scheduler = kiplo::testing::useManualScheduler();
    auto haptics = kiplo::testing::recordHaptics();
    HapticFeedbackManager::shared().doubleImpact(ImpactStyle::medium, 0.3);
    // Drops the manager while its second impact is still 0.3 s away. Advancing a full second
    // passes that time, and the count stays at the first impact.
    resetSharedInstances();
    scheduler->advance(1.0);
    EXPECT_EQ(haptics->count(), 1);
}

} // namespace
} // namespace kiplo
