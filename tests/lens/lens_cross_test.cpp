// The star-cross lens: settings from the intensity, detection, merging and the stars.

#include "lens_test_support.h"
#include "TestSupport.h"

#include "gpu/Context.h"
#include "gpu/Device.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "lens/LensEffectModel_Cross.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kiplo {
namespace {

using testing::KernelCalls;
using testing::LogCapture;
using testing::Pixels;
using testing::render;

// Drives LensEffectModel_Cross stage by stage and then as a whole. Hand-made spots go straight
// into mergeNearbySpots, synthetic pictures go through detectBrightSpots on the shared GPU
// context, and the closing tests call apply, which detects, merges and passes the surviving spots
// to the Lens_Cross kernel. What happens inside is read from log lines and recorded kernel runs,
// so LogCapture and KernelCalls have to be constructed before the call they watch. Where no star
// can be drawn, apply is expected to return an image with the identity of its input.
LensSpot spot(float x, float y, float b)
{
    LensSpot s;
    s.position[0] = x;
    s.position[1] = y;
    s.brightness = b;
    return s;
}

// detectBrightSpots takes the context by reference and the tests dereference this pointer
// directly, so the detection tests need a shared helper that really has a context.
std::shared_ptr<gpu::Context> sharedContext() { return Kiplo_GpuContextHelper::shared().context(); }

// The expected values follow simple lines: capacity 1 + 200 × intensity, minimum brightness 0.3 +
// 0.2 × intensity, merge distance 0.05 × (1 − intensity / 2) and star size 1 + 10 × intensity. At
// 0.5 that gives 101, 0.4, 0.0375 and 6. Only the threshold is made of separate pieces.
TEST(LensCross, SettingsFollowTheIntensity)
{
    struct Case {
        float intensity;
        uint32_t capacity;
        float threshold, minimum, distance, star;
    };
    // The pairs 0.29/0.3 and 0.69/0.7 stand on either side of the threshold's two jumps. It is
    // 0.98 − 0.05 × intensity below 0.3, 0.95 − 0.15 × intensity from there, and 0.9 − 0.25 ×
    // intensity from 0.7 on, so it falls from 0.9655 to 0.905 at the first jump and from 0.8465 to
    // 0.725 at the second.
    const Case cases[] = {
        {0.0f, 1, 0.98f, 0.3f, 0.05f, 1.0f},
        {0.29f, 59, 0.98f - 0.05f * 0.29f, 0.358f, 0.05f * (1 - 0.145f), 3.9f},
        {0.3f, 61, 0.905f, 0.36f, 0.0425f, 4.0f},
        {0.5f, 101, 0.875f, 0.4f, 0.0375f, 6.0f},
        {0.69f, 139, 0.95f - 0.15f * 0.69f, 0.438f, 0.05f * (1 - 0.345f), 7.9f},
        {0.7f, 141, 0.725f, 0.44f, 0.0325f, 8.0f},
        {1.0f, 201, 0.65f, 0.5f, 0.025f, 11.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LensEffectModel_Cross::capacity(c.intensity), c.capacity) << c.intensity;
        EXPECT_NEAR(LensEffectModel_Cross::threshold(c.intensity), c.threshold, 1e-6f) << c.intensity;
        EXPECT_NEAR(LensEffectModel_Cross::minimumBrightness(c.intensity), c.minimum, 1e-6f) << c.intensity;
        EXPECT_NEAR(LensEffectModel_Cross::mergeDistance(c.intensity), c.distance, 1e-6f) << c.intensity;
        EXPECT_NEAR(LensEffectModel_Cross::starSize(c.intensity), c.star, 1e-6f) << c.intensity;
    }
    // Intensities outside 0…1 (assigned directly) never size a buffer below one spot.
    EXPECT_EQ(LensEffectModel_Cross::capacity(-3.0f), 1u);
    // NaN fails every ordered comparison, and converting it to an integer is undefined in C++, so
    // it has to be caught before the conversion.
    EXPECT_EQ(LensEffectModel_Cross::capacity(NAN), 1u);
    EXPECT_EQ(LensEffectModel_Cross::capacity(40.0f), 201u);
}

// mergeNearbySpots takes the brighter spot as the seed of a group, keeps the group's highest
// brightness and averages the positions by brightness. Spots below the minimum brightness cannot
// stand alone but still pull on a seed that absorbs them.
TEST(LensCross, MergingAbsorbsNearSpotsIntoTheBrighterSeed)
{
    struct Case {
        const char* what;
        float intensity;
        std::vector<LensSpot> in;
        std::vector<LensSpot> out;
    };
    // In "merge at 0" the position is (0.10 × 1 + 0.12 × 0.5) / 1.5 = 0.106667. At intensity 1 the
    // merge distance is 0.025, so a gap of 0.02 still merges and one of 0.03 does not. In "seed
    // distance" the third spot is 0.04 from the mean 0.12 but 0.06 from the seed, beyond the limit
    // of 0.05. In "max weighting" the mean 0.515 counts with weight 0.8, giving 0.5; with the
    // summed weight 1.6 it would be 0.506.
    const Case cases[] = {
        {"merge at 0", 0.0f, {spot(0.10f, 0.10f, 1.0f), spot(0.12f, 0.10f, 0.5f)}, {spot(0.106667f, 0.10f, 1.0f)}},
        {"merge at 1", 1.0f, {spot(0.10f, 0.10f, 1.0f), spot(0.12f, 0.10f, 0.5f)}, {spot(0.106667f, 0.10f, 1.0f)}},
        {"apart at 1", 1.0f, {spot(0.10f, 0.10f, 1.0f), spot(0.13f, 0.10f, 0.5f)},
         {spot(0.10f, 0.10f, 1.0f), spot(0.13f, 0.10f, 0.5f)}},
        {"dim alone", 0.0f, {spot(0.5f, 0.5f, 0.2f)}, {}},
        {"dim absorbed", 0.0f, {spot(0.5f, 0.5f, 0.9f), spot(0.52f, 0.5f, 0.2f)}, {spot(0.5f + 0.02f * 0.2f / 1.1f, 0.5f, 0.9f)}},
        // Distances count from the seed's own position, not from the running mean.
        {"seed distance", 0.0f,
         {spot(0.10f, 0.5f, 1.0f), spot(0.14f, 0.5f, 1.0f), spot(0.16f, 0.5f, 0.95f)},
         {spot(0.12f, 0.5f, 1.0f), spot(0.16f, 0.5f, 0.95f)}},
        // The running position is weighed by the running maximum brightness.
        {"max weighting", 0.0f,
         {spot(0.50f, 0.5f, 0.8f), spot(0.53f, 0.5f, 0.8f), spot(0.47f, 0.5f, 0.4f)},
         {spot(((0.50f * 0.8f + 0.53f * 0.8f) / 1.6f * 0.8f + 0.47f * 0.4f) / 1.2f, 0.5f, 0.8f)}},
        {"empty", 0.5f, {}, {}},
    };
    Kiplo_GpuContextHelper helper;
    for (const auto& c : cases) {
        LensEffectModel_Cross cross(helper);
        cross.intensity = c.intensity;
        LogCapture log;
        const auto out = cross.mergeNearbySpots(c.in);
        // The loop below indexes the expected list by the size of the result, so a wrong size has
        // to end the test here.
        ASSERT_EQ(out.size(), c.out.size()) << c.what;
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_NEAR(out[i].position[0], c.out[i].position[0], 1e-5f) << c.what;
            EXPECT_NEAR(out[i].position[1], c.out[i].position[1], 1e-5f) << c.what;
            // Brightness is compared exactly because a group takes it over unchanged from one of
            // its spots, while the position is calculated and needs a tolerance.
            EXPECT_EQ(out[i].brightness, c.out[i].brightness) << c.what;
        }
        // The count line is demanded only for non-empty input; an empty list may return without
        // logging it.
        if (!c.in.empty()) {
            EXPECT_TRUE(log.contains("병합 전 스팟 수: " + std::to_string(c.in.size()) +
                                     ", 병합 후 스팟 수: " + std::to_string(c.out.size())))
                << c.what;
        }
    }
}

// A detection pipeline that reports 5000 bright points and fills every slot it is given.
std::shared_ptr<const gpu::ComputePipeline> pipelineReporting5000()
{
    return std::make_shared<gpu::ComputePipeline>(
        [](gpu::RawBindings& b, int, int, int y0, int) {
            // The kernel body receives a range of rows. Only the call that starts at row 0 writes,
            // so a run split into bands does not fill the same buffers several times.
            if (y0 != 0)
                return;
            // The fake relies on the binding order of the detection kernel: buffer 3 carries the
            // capacity in, buffer 0 takes the spots and buffer 2 the total found.
            uint32_t capacity = 0;
            std::memcpy(&capacity, b.buffers[3].data(), 4);
            // Writing stops at the capacity because the spot buffer is sized for it, whatever
            // total is reported. With 101 slots the brightness runs from 1.0 down to 0.9, well
            // above the minimum of 0.4 at intensity 0.5.
            for (uint32_t i = 0; i < capacity; ++i) {
                // A grid of spots 0.08 apart, each brighter than the next.
                const LensSpot s = spot(0.04f + 0.08f * float(i % 11), 0.04f + 0.08f * float(i / 11), 1.0f - 0.001f * float(i));
                std::memcpy(b.buffers[0].data() + i * sizeof(LensSpot), &s, sizeof s);
            }
            const uint32_t total = 5000;
            std::memcpy(b.buffers[2].data(), &total, 4);
        },
        gpu::RawKernelCheck{});
}

// The flat picture has no highlight of its own, so every spot comes from the fake pipeline. The
// 5000 it reports must be cut to 101 before the buffer is read, or the read would run past its
// end.
TEST(LensCross, ACounterAboveTheCapacityReadsOnlyTheCapacity)
{
    LensEffectModel_Cross cross;
    cross.intensity = 0.5f;
    cross.computePipelineState = pipelineReporting5000();
    LogCapture log;
    const auto spots = cross.detectBrightSpots(testing::flatImage(20, 20, {0.1f, 0.1f, 0.1f, 1}), *sharedContext());
    EXPECT_TRUE(log.contains("전체 검출된 스팟 수: 5000"));
    EXPECT_TRUE(log.contains("제한된 스팟 수: 101"));
    // The grid step of 0.08 is wider than the merge distance of 0.0375 at this intensity, so the
    // count before and after merging is the same and shows the limit alone.
    EXPECT_TRUE(log.contains("병합 전 스팟 수: 101, 병합 후 스팟 수: 101"));
    ASSERT_EQ(spots.size(), 101u);
    EXPECT_EQ(spots.front().brightness, 1.0f);
    EXPECT_EQ(cross.previousSpots.size(), 101u);
}

TEST(LensCross, DetectionFindsOneSpotPerHighlightInReadingOrderAndRepeatsItself)
{
    // Three lamps and a flat-topped (clipped) one; at full intensity every one is a star.
    const std::vector<std::pair<float, float>> lamps = {{20.5f, 10.5f}, {70.5f, 12.5f}, {40.5f, 50.5f}};
    gpu::Image picture = testing::pictureWithLights(96, 64, lamps, 3.0f, 0.15f);
    LensEffectModel_Cross cross;
    cross.intensity = 1.0f;
    const auto first = cross.detectBrightSpots(picture, *sharedContext());
    ASSERT_EQ(first.size(), 3u);
    for (const auto& s : first) {
        bool near = false;
        // Positions are fractions of the width and height, so they are scaled back to pixels
        // before the comparison: 20.5 of 96 is stored as about 0.2135.
        for (const auto& [x, y] : lamps)
            near = near || (std::abs(s.position[0] * 96 - x) < 1 && std::abs(s.position[1] * 64 - y) < 1);
        EXPECT_TRUE(near) << s.position[0] << "," << s.position[1];
        EXPECT_GT(s.brightness, 0.9f);
    }
    // The same lens is used again, so the spots it remembers from the previous run must not
    // influence the next. The comparison is byte for byte, which also catches a change in the
    // order of the spots.
    for (int run = 0; run < 3; ++run) {
        const auto again = cross.detectBrightSpots(picture, *sharedContext());
        ASSERT_EQ(again.size(), first.size());
        EXPECT_EQ(std::memcmp(again.data(), first.data(), first.size() * sizeof(LensSpot)), 0);
    }

    // A plateau of clipped white gives one spot, not one per pixel.
    const gpu::Image plateau = testing::makeImage(
        40, 40, [](int x, int y) {
            // The plateau is 12 × 8 pixels of equal value. A test for "brighter than all
            // neighbours" would find nothing here and one for "at least as bright" would find all
            // 96, so ties need a rule of their own.
            const float v = (x >= 10 && x < 22 && y >= 12 && y < 20) ? 1.0f : 0.1f;
            return testing::Rgba4{v, v, v, 1};
        },
        true);
    LogCapture log;
    const auto one = cross.detectBrightSpots(plateau, *sharedContext());
    EXPECT_EQ(one.size(), 1u);
    // The total is logged before merging, so it shows that detection itself found a single point
    // and merging did not hide the others.
    EXPECT_TRUE(log.contains("전체 검출된 스팟 수: 1"));
}

TEST(LensCross, TheCapacityKeepsTheFirstPointsInReadingOrder)
{
    // Twelve lamps of equal brightness; at intensity 0.05 the capacity is 11.
    std::vector<std::pair<float, float>> lamps;
    // Four columns and three rows, filled in reading order: i = 11 gives column 3 and row 2, which
    // is the lamp at (56.5, 48.5). Neighbours are at least 16 / 64 = 0.25 apart, too far to merge.
    for (int i = 0; i < 12; ++i)
        lamps.push_back({8.5f + 16.0f * float(i % 4), 8.5f + 20.0f * float(i / 4)});
    const gpu::Image picture = testing::pictureWithLights(64, 64, lamps, 3.0f, 0.1f);
    LensEffectModel_Cross cross;
    cross.intensity = 0.05f;
    LogCapture log;
    const auto spots = cross.detectBrightSpots(picture, *sharedContext());
    EXPECT_TRUE(log.contains("전체 검출된 스팟 수: 12"));
    EXPECT_TRUE(log.contains("제한된 스팟 수: 11"));
    // The last lamp in reading order is the one left out.
    for (const auto& s : spots)
        EXPECT_FALSE(std::abs(s.position[0] * 64 - 56.5f) < 1 && std::abs(s.position[1] * 64 - 48.5f) < 1);
}

TEST(LensCross, ADarkPhotoComesBackAsTheVeryInput)
{
    LensEffectModel_Cross cross;
    cross.intensity = 1.0f;
    const gpu::Image dark = testing::flatImage(32, 24, {0.3f, 0.3f, 0.3f, 1});
    LogCapture log;
    KernelCalls calls;
    EXPECT_EQ(cross.apply(dark).identity(), dark.identity());
    EXPECT_TRUE(log.contains("검출된 밝은 지점 목록: 0"));
    EXPECT_EQ(calls.count("Lens_Cross"), 0u);
}

TEST(LensCross, WithoutAContextTheInputComesBack)
{
    // The factory yields a null context, so no pipeline can be built either; the constructor has
    // to cope with that, and apply has to stop before it uses the context.
    Kiplo_GpuContextHelper noContext([] { return std::shared_ptr<gpu::Context>(); });
    LogCapture log;
    LensEffectModel_Cross cross(noContext);
    EXPECT_EQ(cross.computePipelineState, nullptr);
    const gpu::Image input = testing::pictureWithLights(16, 16, {{8, 8}});
    EXPECT_EQ(cross.apply(input).identity(), input.identity());
    EXPECT_TRUE(log.contains("컨텍스트를 찾을 수 없음"));
}

// The default lens does have a context, so clearing the pipeline isolates this failure. It logs
// another message than a missing context, which tells the two early returns apart.
TEST(LensCross, WithoutAPipelineNoStarsAreDrawn)
{
    LensEffectModel_Cross cross;
    cross.computePipelineState = nullptr;
    LogCapture log;
    const gpu::Image input = testing::pictureWithLights(16, 16, {{8, 8}});
    EXPECT_EQ(cross.apply(input).identity(), input.identity());
    EXPECT_TRUE(log.contains("Metal 리소스 초기화 실패"));
}

TEST(LensCross, StarsLightTheArmsOfEachSpotAndLogEverySpot)
{
    const gpu::Image picture = testing::pictureWithLights(160, 120, {{60.5f, 50.5f}}, 2.5f, 0.1f);
    LensEffectModel_Cross cross;
    cross.intensity = 1.0f;
    KernelCalls calls;
    LogCapture log;
    const gpu::Image out = cross.apply(picture);
    ASSERT_EQ(calls.count("Lens_Cross"), 1u);
    const auto call = calls.of("Lens_Cross")[0];
    EXPECT_EQ(call.format, gpu::PixelFormat::BGRA8);
    EXPECT_FLOAT_EQ(std::get<float>(call.params.at("starSize")), 11.0f);
    EXPECT_EQ(std::get<int64_t>(call.params.at("brightSpotsCount")), 1);
    // One spot takes 16 bytes, so the kernel receives a buffer of exactly the detected count and
    // not one of the full capacity of 201.
    EXPECT_EQ(std::get<gpu::Bytes>(call.params.at("brightSpots")).data.size(), 16u);
    EXPECT_TRUE(log.contains("검출된 밝은 지점 목록: 1"));
    // 60.5 / 160 = 0.378125 and 50.5 / 120 = 0.42083333…; the fragment stops inside the second
    // number so that the count of printed digits does not matter.
    EXPECT_TRUE(log.contains("1. 위치: (0.378125, 0.4208333"));

    const Pixels in = render(picture), lit = render(out);
    ASSERT_EQ(lit.width, 160);
    // Along the arms it is brighter; off the arms, away from the spot, nothing changes.
    EXPECT_GT(lit.luma(60 + 5, 50), in.luma(60 + 5, 50) + 0.1f);
    EXPECT_GT(lit.luma(60, 50 - 5), in.luma(60, 50 - 5) + 0.1f);
    // The point five pixels along both axes lies between the arms, so it separates a cross from a
    // round glow. The tolerance is one step of an 8-bit channel.
    EXPECT_NEAR(lit.luma(60 + 5, 50 + 5), in.luma(60 + 5, 50 + 5), 1.0f / 255);
    EXPECT_NEAR(lit.luma(150, 110), in.luma(150, 110), 1.0f / 255);
    // Longer arms at a larger star size.
    const gpu::Image small = gpu::Kernel::named("Lens_Cross").apply(
        picture, {{"brightSpots", call.params.at("brightSpots")}, {"starSize", 1.0f}, {"brightSpotsCount", int64_t(1)}});
    // The same captured spot bytes are drawn at star size 1 instead of 11, so only the size
    // differs; five pixels from the centre the arm no longer reaches.
    EXPECT_NEAR(render(small).luma(60 + 5, 50), in.luma(60 + 5, 50), 1.0f / 255);
}

} // namespace
} // namespace kiplo
