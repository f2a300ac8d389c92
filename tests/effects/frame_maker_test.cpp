// Framing: the geometry table, the option lists, the corner kernel and the composite.

#include "effects_test_support.h"

#include "TestSupport.h"
#include "effects/frame/FrameMaker.h"

#include <gtest/gtest.h>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

using L = FramePaddingLevel::PaddingLevel;

// Checks the framing arithmetic and the rendered pixels against numbers worked out by hand.
// FrameMaker::geometry turns a photo size, a ratio, a padding level and a corner ratio into
// canvas, margin, placed size and radius; roundCorners cuts the photo through the corner kernel,
// and applyFrame sets the cut photo on a coloured canvas. The option lists supply those inputs, so
// their order and exact values are pinned as well. The pixel checks use small images, on which one
// can tell by hand which pixel lies on an edge.
TEST(FrameGeometry, WorkedExampleAndEdgeCases)
{
    struct Case {
        const char* what;
        gpu::Size photo;
        FrameSizeRatio ratio;
        L padding;
        double corner;
        // The smallest canvas of the asked ratio that holds the photo at full size: 9:16 on 4000 ×
        // 3000 keeps the width and grows the height to 7111.1, 16:9 on 3000 × 4000 keeps the
        // height and grows the width.
        gpu::Size canvas;
        double margin;
        // The photo fitted into the canvas less a margin on both sides. At 4:3 with margin 300 the
        // room is 3400 × 2400; the height allows a scale of 0.8, the width 0.85, and the smaller
        // one gives 3200 × 2400.
        gpu::Size placed;
        double radius;
    };
    const FrameSizeRatio origin{1, 1, true};
    // The margin is the padding's raw value times the photo's shorter side, 0.10 × 3000 = 300 in
    // the worked example. The radius is 1.5 times the corner ratio times the placed photo's
    // shorter side: 0.08 × 2550 × 1.5 = 306.
    const Case cases[] = {
        {"worked example", {4000, 3000}, {1, 1, false}, L::small, 0.08, {4000, 4000}, 300, {3400, 2550}, 306},
        {"origin, none, 0", {4000, 3000}, origin, L::none, 0, {4000, 3000}, 0, {4000, 3000}, 0},
        {"origin, extra large", {3000, 3000}, origin, L::extraLarge, 0, {3000, 3000}, 750, {1500, 1500}, 0},
        {"ratio equal to the photo's", {4000, 3000}, {4, 3, false}, L::small, 0, {4000, 3000}, 300, {3200, 2400}, 0},
        {"9:16 on landscape", {4000, 3000}, {9, 16, false}, L::none, 0, {4000, 4000 * 16.0 / 9}, 0, {4000, 3000}, 0},
        {"16:9 on portrait", {3000, 4000}, {16, 9, false}, L::none, 0, {4000 * 16.0 / 9, 4000}, 0, {3000, 4000}, 0},
        {"corner 0.2 on 1000 × 2000", {1000, 2000}, origin, L::none, 0.2, {1000, 2000}, 0, {1000, 2000}, 300},
        {"zero ratio keeps the photo's", {400, 300}, {0, 1, false}, L::none, 0, {400, 300}, 0, {400, 300}, 0},
    };
    for (const Case& c : cases) {
        const auto g = FrameMaker::geometry(c.photo, c.ratio, c.padding, {c.corner});
        ASSERT_TRUE(g) << c.what;
        EXPECT_NEAR(g->canvas.width, c.canvas.width, 1e-6) << c.what;
        EXPECT_NEAR(g->canvas.height, c.canvas.height, 1e-6) << c.what;
        EXPECT_NEAR(g->margin, c.margin, 1e-9) << c.what;
        EXPECT_NEAR(g->placed.width, c.placed.width, 1e-6) << c.what;
        EXPECT_NEAR(g->placed.height, c.placed.height, 1e-6) << c.what;
        EXPECT_NEAR(g->cornerRadius, c.radius, 1e-9) << c.what;
        EXPECT_NEAR(g->centre.x, c.canvas.width / 2, 1e-6) << c.what;
        EXPECT_NEAR(g->centre.y, c.canvas.height / 2, 1e-6) << c.what;
    }
    // A photo side of zero gives no geometry, so the result has to be tested before use; a zero in
    // the ratio merely falls back to the photo's own shape.
    EXPECT_FALSE(FrameMaker::geometry({0, 300}, origin, L::none, {0}));
}

TEST(FrameOptions, ListsLevelsAndLabels)
{
    const auto ratios = frameRatioOptions();
    ASSERT_EQ(ratios.size(), 9u);
    EXPECT_EQ(ratios[0], (FrameSizeRatio{9, 16, false}));
    EXPECT_EQ(ratios[7], (FrameSizeRatio{2, 3, false}));
    EXPECT_EQ(ratios[8], (FrameSizeRatio{1, 1, true}));
    EXPECT_EQ(framePaddingOptions(),
              (std::vector<L>{L::extraLarge, L::large, L::medium, L::small, L::extraSmall, L::none}));
    const double raw[] = {0.25, 0.20, 0.15, 0.10, 0.04, 0};
    const double inner[] = {0.35, 0.45, 0.6, 0.75, 0.8, 1.0};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(FramePaddingLevel::rawValue(framePaddingOptions()[i]), raw[i]);
        EXPECT_EQ(FramePaddingLevel::innerSquareScale(framePaddingOptions()[i]), inner[i]);
    }
    const auto corners = frameCornerOptions();
    const char* labels[] = {"5", "4", "3", "2", "1", "0"};
    ASSERT_EQ(corners.size(), 6u);
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ(FrameCorner::label(corners[i].cornerRadiusRatio), labels[i]);
    EXPECT_EQ(FrameCorner::label(0.1), "");
    // Labels need an exact match with a listed ratio: 0.2 is "5", but a value this close to it
    // already has none.
    EXPECT_EQ(FrameCorner::label(0.2000001), "");
}

TEST(FrameKernel, CutsRoundedCornersWithASmoothEdge)
{
    const auto photo = flatImage(40, 30, {0.5f, 0.6f, 0.7f, 1});
    FrameMaker maker;
    ASSERT_TRUE(maker.effect);
    ASSERT_TRUE(maker.effect_antialias);
    // Has to exist before roundCorners is called, as it records the kernel's name, parameters and
    // format.
    KernelCalls calls;
    const Pixels rounded = render(maker.roundCorners(photo, 40, 30, 0.2)); // radius 9
    ASSERT_EQ(calls.count("FrameMaker_Shader_RoundCorner"), 1u);
    EXPECT_EQ(std::get<float>(calls.of("FrameMaker_Shader_RoundCorner")[0].params.at("cornerRadius")), 9.0f);
    EXPECT_EQ(calls.of("FrameMaker_Shader_RoundCorner")[0].format, gpu::PixelFormat::RGBA32F);
    // The pixel's centre (0.5, 0.5) is 12.0 from the circle's centre (9, 9), so 9 − 12.0 + 0.5 is
    // negative and clamps to 0.
    EXPECT_EQ(rounded(0, 0, 3), 0.0f);
    EXPECT_EQ(rounded(39, 29, 3), 0.0f);
    EXPECT_EQ(rounded(20, 15, 3), 1.0f);
    EXPECT_EQ(rounded(20, 0, 3), 1.0f); // straight edges stay
    EXPECT_EQ(rounded(0, 15, 3), 1.0f);
    // The cut edge is smooth: some pixels partly covered.
    bool partial = false;
    for (int x = 0; x < 9; ++x)
        for (int y = 0; y < 9; ++y)
            partial = partial || (rounded(x, y, 3) > 0.05f && rounded(x, y, 3) < 0.95f);
    EXPECT_TRUE(partial);
    EXPECT_NEAR(rounded(20, 15, 1), 0.6f, 1e-6f); // colour kept

    const Pixels square = render(maker.roundCorners(photo, 40, 30, 0));
    EXPECT_LT(square.maxDifference(render(photo)), 1e-6f);
}

TEST(FrameKernel, CoverageIsRadiusMinusDistancePlusAHalf)
{
    // Radius r in pixels: a pixel whose centre lies d from the nearest corner circle's centre
    // keeps r − d + 0.5 of its alpha (clamped to 0…1). The radius is held to half the shorter
    // side, so on 40 × 30 a radius of 100 acts as 15.
    const auto photo = flatImage(40, 30, {0.5f, 0.5f, 0.5f, 0.8f});
    const auto kernel = gpu::Kernel::named("FrameMaker_Shader_RoundCorner");
    // For pixel (2, 2) and radius 9 the distance is 9.19, which keeps 0.31 of the alpha. Pixel (1,
    // 5) is 8.28 away; its 1.22 clamps to 1.
    auto coverage = [](float r, float px, float py, float cx, float cy) {
        const float d = std::hypot(px - cx, py - cy);
        return std::clamp(r - d + 0.5f, 0.0f, 1.0f);
    };
    struct Case {
        float radius;
        int x, y;
        float alpha;
    };
    // The photo's alpha is 0.8, so the kernel has to scale the alpha and not replace it. At the
    // far corner the circle's centre is the size less the radius: (31, 21) for 9, and (25, 15)
    // once 100 is held to 15.
    const Case cases[] = {
        {9, 2, 2, 0.8f * coverage(9, 2.5f, 2.5f, 9, 9)},
        {9, 3, 1, 0.8f * coverage(9, 3.5f, 1.5f, 9, 9)},
        {9, 1, 5, 0.8f * coverage(9, 1.5f, 5.5f, 9, 9)},
        {9, 37, 27, 0.8f * coverage(9, 37.5f, 27.5f, 31, 21)},
        {9, 0, 9, 0.8f},  // on the straight edge below the corner
        {100, 20, 0, 0.8f},
        {100, 0, 15, 0.8f * coverage(15, 0.5f, 15.5f, 15, 15)}, // a stadium: no straight side edge
        {100, 5, 3, 0.8f * coverage(15, 5.5f, 3.5f, 15, 15)},
        {100, 34, 26, 0.8f * coverage(15, 34.5f, 26.5f, 25, 15)},
    };
    for (const Case& c : cases) {
        const Pixels out = render(kernel.apply(photo, {{"cornerRadius", c.radius}}));
        EXPECT_NEAR(out(c.x, c.y, 3), c.alpha, 1e-5f) << c.radius << " at " << c.x << "," << c.y;
        // The colour stays put where the alpha drops: coverage goes into the alpha alone.
        EXPECT_NEAR(out(c.x, c.y, 0), 0.5f, 1e-6f);
    }
    // Partly covered pixels exist on the cut edge.
    EXPECT_GT(coverage(9, 2.5f, 2.5f, 9, 9), 0.0f);
    EXPECT_LT(coverage(9, 2.5f, 2.5f, 9, 9), 1.0f);
}

TEST(FrameMakerApply, OriginWithoutPaddingShowsThePhotoUnchanged)
{
    const auto photo = colourfulImage(40, 30);
    FrameMaker maker;
    const auto framed = maker.applyFrame(photo, {1, 1, true}, L::none, Qt::white, {0});
    ASSERT_TRUE(framed);
    ASSERT_TRUE(maker.originalImage);
    EXPECT_EQ(maker.originalImage->identity(), photo.identity());
    const Pixels out = render(*framed);
    EXPECT_EQ(out.width, 40);
    EXPECT_EQ(out.height, 30);
    EXPECT_LT(out.maxDifference(render(photo)), 2e-3f);
}

TEST(FrameMakerApply, PlacesTheRoundedPhotoInTheMiddleOfTheCanvas)
{
    const auto photo = flatImage(40, 30, {0.2f, 0.4f, 0.6f, 1});
    FrameMaker maker;
    // 1:1, small (margin 3), corner 0.2: canvas 40 × 40, photo 34 × 25.5 centred.
    const auto framed = maker.applyFrame(photo, {1, 1, false}, L::small, QColor(255, 0, 0), {0.2});
    ASSERT_TRUE(framed);
    const Pixels out = render(*framed);
    ASSERT_EQ(out.width, 40);
    ASSERT_EQ(out.height, 40);
    // Canvas and photo differ in red and blue, so a half-blended edge pixel passes neither test.
    auto isBackground = [&](int x, int y) { return out(x, y, 0) > 0.99f && out(x, y, 1) < 0.01f; };
    auto isPhoto = [&](int x, int y) { return std::abs(out(x, y, 2) - 0.6f) < 0.01f && out(x, y, 0) < 0.21f; };
    EXPECT_TRUE(isBackground(1, 20));  // margin
    EXPECT_TRUE(isBackground(20, 5));  // above the placed photo (top at 7.25)
    EXPECT_TRUE(isPhoto(20, 20));
    EXPECT_TRUE(isPhoto(5, 20));       // a straight edge, inside
    // The centre (3.5, 7.5) is inside the placed rectangle but 10.3 from the circle's centre
    // (10.65, 14.9), beyond the radius 0.2 × 25.5 × 1.5 = 7.65.
    EXPECT_TRUE(isBackground(3, 7));   // the cut corner shows the canvas
    EXPECT_EQ(out(20, 20, 3), 1.0f);
}

TEST(FrameMakerApply, FractionalCanvasesAreRoundedByTheImageLayer)
{
    FrameMaker maker;
    const auto framed = maker.applyFrame(colourfulImage(400, 300), {9, 16, false}, L::none, Qt::white, {0});
    ASSERT_TRUE(framed);
    EXPECT_NEAR(framed->height(), 400 * 16.0 / 9, 1e-9); // 711.1
    EXPECT_EQ(framed->pixelHeight(), 711);
    EXPECT_EQ(render(*framed).height, 711);
}

TEST(FrameMakerApply, APhotoWithoutExtentFramesToNothing)
{
    FrameMaker maker;
    LogCapture logs;
    EXPECT_FALSE(maker.applyFrame(gpu::Image(), {1, 1, false}, L::small, Qt::white, {0.1}));
    EXPECT_FALSE(logs.lines().empty());
    // An invalid colour becomes fully transparent, not opaque black.
    EXPECT_EQ(FrameMaker::colorComponents(QColor()), (std::array<float, 4>{0, 0, 0, 0}));
    EXPECT_EQ(FrameMaker::colorComponents(QColor(255, 0, 0, 255)), (std::array<float, 4>{1, 0, 0, 1}));
}

} // namespace
