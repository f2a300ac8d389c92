// The tap focus manager: the aspect-fit frame, taps, edges, sampling and labels.

#include "depth_test_support.h"

#include "depth/FocusAdjustmentManager.h"

#include <gtest/gtest.h>

using namespace kiplo;
using namespace kiplo::testing;

// Checks how a tap in a view becomes a depth: the photo is fitted into the view, the tap is
// normalised inside that frame and the depth map is read at the same relative position. The
// manager remembers the last tap that hit the photo until it is reset, so the steps of the first
// test depend on their order. Sampling around a point and the wording of depths are checked
// separately.
TEST(FocusManager, FramesAndTaps)
{
    FocusAdjustmentManager m;
    // Width limits the scale to 0.1, giving 400 × 300 and (800 − 300) / 2 = 250 above and below.
    EXPECT_EQ(m.calculateImageFrame({4000, 3000}, {400, 800}).frame, QRectF(0, 250, 400, 300));
    EXPECT_EQ(m.calculateImageFrame({3000, 4000}, {800, 400}).frame, QRectF(250, 0, 300, 400));
    EXPECT_EQ(m.calculateImageFrame({400, 800}, {200, 400}).frame, QRectF(0, 0, 200, 400)); // equal aspects

    const gpu::PlatformImage photo(solid(4000, 3000, Qt::gray));
    const gpu::PlatformImage depth(depthMap(40, 30, [](int x, int) { return x * 6; }));
    // (400 − 250) / 300 = 0.5 down the frame; column 20 of 40 holds 20 × 6 = 120.
    auto tap = m.handleTap({200, 400}, {400, 800}, photo, depth);
    ASSERT_TRUE(tap);
    EXPECT_EQ(tap->normalizedLocation, QPointF(0.5, 0.5));
    EXPECT_FLOAT_EQ(tap->depthValue, 120.0f / 255.0f);
    EXPECT_FALSE(m.handleTap({200, 100}, {400, 800}, photo, depth));
    ASSERT_TRUE(m.getLastFocusPoint());
    EXPECT_EQ(m.getLastFocusPoint()->normalizedLocation, QPointF(0.5, 0.5)); // a miss keeps the last
    m.resetFocus();
    EXPECT_FALSE(m.getLastFocusPoint());

    const auto frame = m.calculateImageFrame({4000, 3000}, {400, 800});
    EXPECT_EQ(m.normalizedPoint({0, 400}, frame), QPointF(0, 0.5));      // left edge inside
    EXPECT_FALSE(m.normalizedPoint({400, 400}, frame));                  // right edge outside
    EXPECT_EQ(m.isPointInImage({10, 260}, {400, 800}, {4000, 3000}), QPointF(10, 260));
    EXPECT_FALSE(m.isPointInImage({10, 240}, {400, 800}, {4000, 3000}));
}

TEST(FocusManager, SamplesAndLabels)
{
    FocusAdjustmentManager m;
    const gpu::PlatformImage depth(depthMap(10, 10, [](int x, int y) { return x == 9 && y == 9 ? 200 : 10; }));
    // 1.0 × 10 would be index 10, so it is clamped to 9.
    EXPECT_FLOAT_EQ(m.depthValue({1.0, 1.0}, depth), 200.0f / 255.0f); // last column and row
    EXPECT_FLOAT_EQ(m.depthValue({0.5, 0.5}, gpu::PlatformImage()), 0.5f);
    EXPECT_FLOAT_EQ(m.averageDepth({0.5, 0.5}, 0.1, gpu::PlatformImage()), 0.5f);
    EXPECT_FLOAT_EQ(m.averageDepth({0.5, 0.5}, 0.1, depth), 10.0f / 255.0f);

    const auto points = FocusAdjustmentManager::samplePoints({0.95, 0.5}, 0.1, 8);
    // The centre comes first, then eight points on the circle.
    ASSERT_EQ(points.size(), 9u);
    EXPECT_EQ(points[0], QPointF(0.95, 0.5));
    // 0.95 + 0.1 = 1.05 is clamped to the photo's edge.
    EXPECT_EQ(points[1], QPointF(1.0, 0.5));
    EXPECT_NEAR(points[3].x(), 0.95, 1e-12); // a quarter turn: straight down
    EXPECT_NEAR(points[3].y(), 0.6, 1e-12);

    struct Case {
        float v;
        const char* depth;
        const char* range;
    };
    // The limits 0.33 and 0.66 belong to the upper band.
    for (const Case& c : {Case{0.329f, "Far", "Thin"}, Case{0.33f, "Mid", "Mid"}, Case{0.659f, "Mid", "Mid"},
                          Case{0.66f, "Near", "Wide"}}) {
        EXPECT_EQ(m.depthDescription(c.v), c.depth) << c.v;
        EXPECT_EQ(m.rangeDescription(c.v), c.range) << c.v;
    }
}
