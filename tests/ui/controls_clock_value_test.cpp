// A number gliding on the main-queue clock: where it is along its curve, its end told once and
// on time, a jump or a new target calling the glide off, and its owner free to go in the end.
#include "ui/controls/ClockValue.h"

#include "platform/MainQueue.h"

#include <gtest/gtest.h>

#include <memory>

#include "TestSupport.h"

namespace kiplo {
namespace {

using namespace testing;

TEST(ClockValue, GlidesAlongItsCurveAndTellsItsEndOnceOnTime)
{
    auto scheduler = useManualScheduler();
    int frames = 0, ends = 0;
    ClockValue v(10, [&] { ++frames; });
    const AnimationCurve curve = AnimationCurve::easeInOut(2.0);
    v.animateTo(20, curve, [&] { ++ends; });
    EXPECT_TRUE(v.isAnimating());
    EXPECT_DOUBLE_EQ(v.value(), 10) << "it starts where it was";
    EXPECT_EQ(v.target(), 20);
    advance(0.5);
    EXPECT_NEAR(v.value(), 10 + 10 * curve.curve().valueForProgress(0.25), 1e-9);
    EXPECT_GT(frames, 20) << "frames while it moves";
    advance(0.5);
    EXPECT_NEAR(v.value(), 15, 1e-9);
    advance(0.999);
    EXPECT_EQ(ends, 0);
    advance(0.002);
    EXPECT_EQ(ends, 1) << "at the end, not at the next frame";
    EXPECT_FALSE(v.isAnimating());
    EXPECT_EQ(v.value(), 20);
    advance(5);
    EXPECT_EQ(ends, 1);
}

TEST(ClockValue, AJumpOrANewTargetCallsTheGlideOff)
{
    auto scheduler = useManualScheduler();
    int ends = 0;
    ClockValue v(0);
    v.animateTo(1, AnimationCurve::easeInOut(1.0), [&] { ++ends; });
    advance(0.5);
    v.set(0.25);
    EXPECT_FALSE(v.isAnimating());
    EXPECT_EQ(v.value(), 0.25);
    advance(2);
    EXPECT_EQ(ends, 0) << "a jump tells the old glide nothing";

    // A new target starts from where the value is.
    v.animateTo(1, AnimationCurve::easeInOut(1.0), [&] { ++ends; });
    advance(0.5);
    const double midway = v.value();
    v.animateTo(0, AnimationCurve::easeInOut(1.0), [&] { ends += 10; });
    EXPECT_DOUBLE_EQ(v.value(), midway);
    advance(1.0);
    EXPECT_EQ(ends, 10);
    EXPECT_EQ(v.value(), 0);

    // No duration: a jump, told at once.
    v.animateTo(3, AnimationCurve::easeInOut(0), [&] { ends += 100; });
    EXPECT_EQ(ends, 110);
    EXPECT_EQ(v.value(), 3);
}

TEST(ClockValue, ItsOwnerMayGoAtTheEndOrBefore)
{
    auto scheduler = useManualScheduler();
    auto v = std::make_unique<ClockValue>(0);
    v->animateTo(1, AnimationCurve::easeInOut(0.3), [&] { v.reset(); });
    advance(0.3);
    EXPECT_FALSE(v);
    auto gone = std::make_unique<ClockValue>(0, [] {});
    gone->animateTo(1, AnimationCurve::easeInOut(0.3), [] { FAIL() << "told after it went"; });
    advance(0.1);
    gone.reset();
    advance(1);
}

} // namespace
} // namespace kiplo
