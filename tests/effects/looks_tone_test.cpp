// The tone looks, the look list, and what every look must keep.

#include "looks_test_support.h"

#include "effects/looks/ClipLooks.h"
#include "effects/looks/ToneLooks.h"
#include "effects/looks/VideoEffectorList.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace kiplo;
using namespace kiplo::testing;

TEST(VideoEffectorList, NineteenLooksInOrder)
{
    const auto list = makeVideoEffectorList();
    const std::vector<std::string> names = {
        "Kiplo_Effector_Day",     "Kiplo_Effector_Cinema",  "Kiplo_Effector_Nagative", "Kiplo_Effector_Dica",
        "Kiplo_Effector_Teal",    "Kiplo_Effector_Glow",    "Kiplo_Effector_Halo",     "Kiplo_Effector_Mini",
        "Kiplo_Effector_Ghibli",  "Kiplo_Effector_VHS",     "Kiplo_Effector_90cam",    "Kiplo_Effector_8mm",
        "Kiplo_Effector_16mm",    "Kiplo_Effector_BW",      "Kiplo_Effector_Sparkle",  "Kiplo_Effector_LALA",
        "Kiplo_Effector_Polaroid", "Kiplo_Effector_Blossom", "Kiplo_Effector_LongExposure",
    };
    // The sizes must agree before the loop, which indexes both lists by the same number.
    ASSERT_EQ(list.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(list[i]->typeName(), names[i]);
    // The Mini look gets its kernel from the list; made alone it has none and passes frames on.
    EXPECT_EQ(dynamic_cast<Kiplo_Effector_Mini&>(*list[7]).effect.name(), "VideoEffectShader_mini");
    Kiplo_Effector_Mini bare;
    const gpu::Image img = colourfulImage(8, 8);
    // Comparing identities asks for the very same image, not just equal pixels, so no pass may
    // have been applied at all.
    EXPECT_EQ(bare.apply(img, 1.0f).identity(), img.identity());
}

TEST(LookInvariants, EveryLookKeepsSizeAndLeavesMidGreyPlausible)
{
    // Three frames of a mid-grey clip and one photo, at several strengths, for every look.
    auto looks = makeVideoEffectorList();
    looks.push_back(std::make_unique<Kiplo_Effector_Camcorder>());
    const gpu::Image grey = flatImage(60, 34, {0.5f, 0.5f, 0.5f, 1});
    for (const float x : {0.0f, 0.5f, 1.0f}) {
        for (auto& look : looks) {
            SCOPED_TRACE(look->typeName() + " at " + std::to_string(x));
            // Strength and bloom are moved together, since a look may follow bloom alone, as
            // Blossom does.
            look->bloom = x;
            // The looks are reused for all three strengths, so trails, held frames and counters of
            // the previous round must be cleared first.
            look->resetClipState();
            for (int frame = 0; frame < 4; ++frame) {
                // Frames 0 to 2 count as video and frame 3 as a photo. The flag is assigned on
                // every pass, which also turns it off again for the next strength.
                look->_isPhoto = frame == 3;
                const Pixels p = render(look->apply(grey, x));
                ASSERT_EQ(p.width, 60);
                ASSERT_EQ(p.height, 34);
                ASSERT_TRUE(p.allFinite());
                double sum = 0;
                // The start values lie far outside any plausible luma, so the first pixel replaces
                // both.
                float lo = 1e9f, hi = -1e9f;
                for (int y = 0; y < p.height; ++y)
                    for (int xx = 0; xx < p.width; ++xx) {
                        const float l = p.luma(xx, y);
                        sum += l;
                        lo = std::min(lo, l);
                        hi = std::max(hi, l);
                    }
                const double mean = sum / (60.0 * 34.0);
                EXPECT_GT(mean, 0.15);
                EXPECT_LT(mean, 0.85);
                // Single pixels may overshoot the unit range a little, as grain and sharp edges do
                // in float images; the mean above is held more tightly.
                EXPECT_GT(lo, -0.1f);
                EXPECT_LT(hi, 1.25f);
            }
        }
    }
}

TEST(LookInvariants, EightBitOutputsClampToTheUnitRange)
{
    // The 8 mm grade writes 8-bit pixels: whatever comes in, 0..1 comes out.
    Kiplo_Effector_8mm look([](std::function<void()>) {});
    // Red lies above the range and green below it, so both ends of the clamp are exercised.
    const gpu::Image hot = flatImage(20, 10, {1.6f, -0.3f, 0.5f, 1});
    const Pixels p = render(look.apply(hot, 1.0f));
    // Without this an empty picture would pass, because the loop would check nothing.
    ASSERT_FALSE(p.empty());
    for (float v : p.data) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LE(v, 1.0f);
    }
}

TEST(ToneLooks, StrengthZeroCases)
{
    const gpu::Image img = colourfulImage(48, 27);
    // Dica at 0 is the input itself.
    Kiplo_Effector_Dica dica;
    // At 0 the look must return early with the same image, while at 1 it must visibly change the
    // picture.
    EXPECT_EQ(dica.apply(img, 0.0f).identity(), img.identity());
    EXPECT_GT(render(dica.apply(img, 1.0f)).maxDifference(render(img)), 0.01f);

    // Cinema at 0 still grades: exposure −0.05, contrast 1.02, centre blend with e = 0.3.
    KernelCalls calls;
    Kiplo_Effector_Cinema cinema;
    const Pixels c = render(cinema.apply(img, 0.0f));
    EXPECT_GT(c.maxDifference(render(img)), 0.005f);
    ASSERT_EQ(calls.count("Kiplo_Shader_BlendArea"), 1u);
    // 0.09 is 0.3 squared, and it must arrive as a float, since param() accepts no other type.
    EXPECT_FLOAT_EQ(param<float>(calls.of("Kiplo_Shader_BlendArea")[0], "scale"), 0.09f);
    EXPECT_EQ(cinema.effectCount, 1);

    // Mini at 0 passes radius 1 and limit 1; at 1, 2.2 and 1.4.
    Kiplo_Effector_Mini mini;
    // Made outside the list, the look has no kernel, so it is set by hand; otherwise both frames
    // would pass through and no run would be recorded.
    mini.effect = gpu::Kernel::named("VideoEffectShader_mini");
    mini.apply(img, 0.0f);
    mini.apply(img, 1.0f);
    const auto minis = calls.of("VideoEffectShader_mini");
    ASSERT_EQ(minis.size(), 2u);
    EXPECT_FLOAT_EQ(param<float>(minis[0], "radius"), 1.0f);
    EXPECT_FLOAT_EQ(param<float>(minis[0], "limit"), 1.0f);
    EXPECT_FLOAT_EQ(param<float>(minis[1], "radius"), 2.2f);
    EXPECT_FLOAT_EQ(param<float>(minis[1], "limit"), 1.4f);
    // Two frames were applied and the counter is still 0: this look does not count, unlike Cinema
    // above, which reached 1 after one frame.
    EXPECT_EQ(mini.effectCount, 0);

    // Day at 0 changes nothing.
    Kiplo_Effector_Day day;
    // Compares pixels within a tiny tolerance rather than identities, so Day may still run its
    // chain at 0.
    EXPECT_LT(render(day.apply(img, 0.0f)).maxDifference(render(img)), 1e-6f);
}

TEST(ToneLooks, BlossomFollowsOnlyBloom)
{
    const gpu::Image img = colourfulImage(40, 30);
    Kiplo_Effector_Blossom look;
    look.bloom = 0.5f;
    const Pixels a = render(look.apply(img, 0.0f));
    const Pixels b = render(look.apply(img, 1.0f));
    // With bloom fixed, strengths 0 and 1 must give exactly the same picture.
    EXPECT_EQ(a.maxDifference(b), 0.0f);
    look.bloom = -0.5f;
    // The sign of bloom is ignored: -0.5 matches the picture made with 0.5, even though the
    // strength differs as well.
    EXPECT_EQ(render(look.apply(img, 0.3f)).maxDifference(a), 0.0f);
    look.bloom = 1.0f;
    EXPECT_GT(render(look.apply(img, 0.0f)).maxDifference(a), 0.01f);
}

TEST(ToneLooks, BWPassesTheRunningCountEvenForPhotos)
{
    KernelCalls calls;
    Kiplo_Effector_BW look;
    look._isPhoto = true;
    const gpu::Image img = colourfulImage(16, 12);
    for (int i = 0; i < 3; ++i)
        look.apply(img, 0.5f);
    auto runs = calls.of("VideoEditorShader_BW");
    ASSERT_EQ(runs.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        // The count is raised before the kernel runs, so the first frame gets 1 and the third 3,
        // although the look is marked as a photo.
        EXPECT_EQ(param<int64_t>(runs[size_t(i)], "time"), i + 1);
        // The strength comes in as a float but must be passed on as a double. 0.5 has an exact
        // form in both, so no rounding enters.
        EXPECT_DOUBLE_EQ(param<double>(runs[size_t(i)], "radius"), 0.5);
    }
    look.resetClipState();
    look.apply(img, 0.5f);
    runs = calls.of("VideoEditorShader_BW");
    // This is the fourth recorded run; it carries 1 instead of 4 because the reset started the
    // count again. The records are fetched anew above to include it.
    EXPECT_EQ(param<int64_t>(runs.back(), "time"), 1);
    // Black and white.
    const Pixels p = render(look.apply(img, 0.5f));
    EXPECT_NEAR(p(5, 5, 0), p(5, 5, 2), 1e-4f);
}

TEST(ToneLooks, GlowBlursASmallCopyAndTealNeedsItsTable)
{
    const gpu::Image big = flatImage(4000, 3000, {0.5f, 0.5f, 0.5f, 1});
    const gpu::Image small = Kiplo_Effector_Glow::glowSource(big);
    // Both sides shrink by 20: 4000 / 20 = 200 and 3000 / 20 = 150, so the aspect ratio is kept.
    EXPECT_EQ(small.pixelWidth(), 200);
    EXPECT_EQ(small.pixelHeight(), 150);

    // Without the emerald table in the bundle the lookup is left out and the chain goes on.
    std::optional<kiplo::testing::ScopedEnv> bundle(std::in_place, "KIPLO_BUNDLE", "/nonexistent-kiplo-bundle");
    const gpu::Image img = colourfulImage(24, 16);
    Kiplo_Effector_Teal teal;
    // Rendered while the variable still points to the missing folder, so any loading that waits
    // until the pixels are needed also finds no table. The optional then allows the setting to be
    // dropped before the test ends.
    const Pixels without = render(teal.apply(img, 0.0f));
    bundle.reset();
    // Strength 0 and no table: only the (skipped) halation, so the input comes back.
    EXPECT_LT(without.maxDifference(render(img)), 1e-6f);
}

TEST(ToneLooks, CountingLooks)
{
    // Which looks advance the frame counter.
    struct Case {
        std::function<std::unique_ptr<Kiplo_Effector>()> make;
        bool counts;
    };
    const Case cases[] = {
        {[] { return std::make_unique<Kiplo_Effector_Day>(); }, false},
        {[] { return std::make_unique<Kiplo_Effector_Cinema>(); }, true},
        {[] { return std::make_unique<Kiplo_Effector_Nagative>(); }, true},
        {[] { return std::make_unique<Kiplo_Effector_Dica>(); }, false},
        {[] { return std::make_unique<Kiplo_Effector_Teal>(); }, false},
        {[] { return std::make_unique<Kiplo_Effector_Glow>(); }, true},
        {[] { return std::make_unique<Kiplo_Effector_Halo>(); }, true},
        {[] { return std::make_unique<Kiplo_Effector_Ghibli>(); }, false},
        {[] { return std::make_unique<Kiplo_Effector_BW>(); }, true},
        {[] { return std::make_unique<Kiplo_Effector_LALA>(); }, true},
        {[] { return std::make_unique<Kiplo_Effector_Polaroid>(); }, true},
        {[] { return std::make_unique<Kiplo_Effector_Blossom>(); }, false},
    };
    const gpu::Image img = colourfulImage(16, 9);
    for (const auto& c : cases) {
        auto look = c.make();
        look->apply(img, 0.5f);
        look->apply(img, 0.5f);
        EXPECT_EQ(look->effectCount, c.counts ? 2 : 0) << look->typeName();
    }
}
