// The device-orientation helper: the four rules in order, only changes reported, on the main
// queue, and nothing once the helper is gone.

#include "camera/preview/DeviceOrientationHelper.h"
#include "platform/MainQueue.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

#include <cmath>

namespace kiplo {
namespace {

using O = DeviceOrientation;

// Fixes z at 0 and the limit at 0.6, the value a new helper's motionLimit() is checked against
// below.
std::optional<O> decide(double x, double y) { return DeviceOrientationHelper::decide({x, y, 0}, 0.6); }

TEST(DeviceOrientationRules, TheFirstRuleThatHoldsDecides)
{
    struct Case {
        double x, y;
        std::optional<O> decided;
    };
    const double nan = std::nan("");
    // The limit itself counts: 0.6 decides, 0.59 does not. A non-finite axis voids the whole
    // sample, even when the other axis alone would decide: {0.9, nan} gives nothing, though x is
    // past the limit.
    const Case cases[] = {
        {0.6, 0, O::landscapeLeft},    {-0.6, 0, O::landscapeRight}, {0, -0.6, O::portrait},
        {0, 0.6, O::portraitUpsideDown}, {0.7, -0.9, O::landscapeLeft}, // x before y
        {-0.7, 0.9, O::landscapeRight}, {0.59, -0.59, std::nullopt},      {0, 0, std::nullopt}, // flat
        {nan, -0.9, std::nullopt},      {0.9, nan, std::nullopt},         {INFINITY, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        EXPECT_EQ(decide(c.x, c.y), c.decided);
    }
}

class DeviceOrientationHelperTest : public ::testing::Test {
protected:
    // Installed before a test builds its helper, so sampling runs on this scheduler and time moves
    // only through advance().
    void SetUp() override { scheduler_ = kiplo::testing::useManualScheduler(); }

    // One accelerometer sample of (x, y), then the main queue.
    void tilt(double x, double y)
    {
        // The reading must be in place before the clock moves, because the advance by one interval
        // is what makes the helper sample it.
        DeviceMotion motion;
        motion.gravity = {x, y, 0};
        MotionProvider::shared().setMotionForTesting(motion);
        scheduler_->advance(DeviceOrientationHelper::accelerometerUpdateInterval);
    }

    std::shared_ptr<ManualScheduler> scheduler_;
};

TEST_F(DeviceOrientationHelperTest, ReportsEachChangeOnceAndNothingBetweenTheLimits)
{
    DeviceOrientationHelper helper;
    std::vector<O> calls;
    // Can only fall to false, so a single call off the main thread is still seen at the end.
    bool onMainThread = true;
    helper.startUpdates([&](O o) {
        onMainThread = onMainThread && MainQueue::isMainThread();
        calls.push_back(o);
    });
    EXPECT_EQ(helper.currentDeviceOrientation(), O::portrait);
    EXPECT_DOUBLE_EQ(helper.motionLimit(), 0.6);

    struct Step {
        double x, y;
        std::vector<O> calls; // all calls so far
    };
    const double nan = std::nan("");
    // One helper lives through all steps, so their order matters. The last row reports portrait
    // only because portraitUpsideDown was the last orientation reported; the two undecided rows
    // before it leave that unchanged.
    const Step steps[] = {
        {0, -1, {}}, // held in portrait from the start: no call
        {0.59, -0.59, {}},
        {0.7, -0.9, {O::landscapeLeft}},
        {0.7, -0.9, {O::landscapeLeft}}, // the same decision again
        {-0.7, 0.2, {O::landscapeLeft, O::landscapeRight}},
        {0.1, 0.65, {O::landscapeLeft, O::landscapeRight, O::portraitUpsideDown}},
        {0.3, 0.3, {O::landscapeLeft, O::landscapeRight, O::portraitUpsideDown}}, // between: the last stays
        {nan, -0.9, {O::landscapeLeft, O::landscapeRight, O::portraitUpsideDown}},
        {0, -0.9, {O::landscapeLeft, O::landscapeRight, O::portraitUpsideDown, O::portrait}},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(std::to_string(s.x) + ", " + std::to_string(s.y));
        tilt(s.x, s.y);
        // Comparing the whole history makes a repeated or stray call fail at the step that caused
        // it.
        EXPECT_EQ(calls, s.calls);
    }
    EXPECT_EQ(helper.currentDeviceOrientation(), O::portrait);
    EXPECT_TRUE(onMainThread);
}

TEST_F(DeviceOrientationHelperTest, ANewStartReplacesTheActionAndTheEarlierSampling)
{
    DeviceOrientationHelper helper;
    std::vector<std::pair<int, O>> calls;
    // The number stored with each call tells which of the two actions received it.
    helper.startUpdates([&](O o) { calls.push_back({1, o}); });
    helper.startUpdates([&](O o) { calls.push_back({2, o}); });

    DeviceMotion motion;
    motion.gravity = {0.8, 0, 0};
    MotionProvider::shared().setMotionForTesting(motion);
    scheduler_->advance(0.2);
    EXPECT_EQ(calls, (std::vector<std::pair<int, O>>{{2, O::landscapeLeft}})) << "one sampling (the first was replaced), the newest action";
    // The tilt is unchanged, so further samples must add nothing.
    scheduler_->advance(1.0);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(DeviceOrientationHelperTest, UpdatesEndWithTheHelper)
{
    // Declared outside the helper's scope because the action holds a reference to it and it is
    // read after the helper is gone.
    std::vector<O> calls;
    {
        DeviceOrientationHelper helper;
        helper.startUpdates([&](O o) { calls.push_back(o); });
        tilt(-0.9, 0);
        ASSERT_EQ(calls, std::vector{O::landscapeRight});
    }
    // This would decide landscapeLeft, a change from landscapeRight, so sampling that outlived the
    // helper would add a second entry.
    tilt(0.9, 0);
    scheduler_->advance(1.0);
    EXPECT_EQ(calls, std::vector{O::landscapeRight});
    EXPECT_EQ(scheduler_->pendingCount(), 0u) << "no sampling left behind";
}

} // namespace
} // namespace kiplo
