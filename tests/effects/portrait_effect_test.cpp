// The portrait effect: its radii, its two paths by the mask, the portrait film and the stored
// film opacity.

#include "effects_test_support.h"

#include "TestSupport.h"
#include "core/film/EditorFilmChoices.h"
#include "effects/FilmProcessing.h"
#include "effects/portrait/PortaitEffect.h"
#include "gpu/Filters.h"
#include "core/film/FilterSettings.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Renders synthetic photos through the portrait effect and compares the person and background
// halves separately, using a mask whose left half is the person. The last three arguments of apply
// are the effect, beauty and blend amounts, and the photo's width divided by 4000 scales the
// radii. The film choice, the cached look and the grain time source are shared by the whole
// process, so the fixture resets them before each test. Some tests call the parameter functions
// directly, others read the chosen values from the log or judge the rendered pixels.
class PortraitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An earlier test may have chosen another film or filled the look cache. The first-render
        // test needs the neutral film, so both are cleared here.
        FilmProcessing::reset();
        PortaitEffect::clearLookCache();
        // Reproducible grain in the background's film pass.
        CommonProcessing::setGrainTimeSource([] { return int64_t(7); });
    }
    void TearDown() override
    {
        // The fixed grain time must not outlive the test, or later tests in the same process would
        // inherit it.
        CommonProcessing::setGrainTimeSource(nullptr);
        FilmProcessing::reset();
    }

    // Fine detail everywhere, so every smoothing step shows.
    static gpu::Image photo(int w = 64, int h = 48)
    {
        return makeImage(w, h, [](int x, int y) {
            // The pattern moves by 3 of 17 levels per column (37 % 17) and 6 per row (91 % 17), so
            // direct neighbours differ and smoothing becomes visible.
            const float n = float((x * 37 + y * 91) % 17) / 17.0f;
            return Rgba4{0.3f + 0.3f * n, 0.4f + 0.2f * float(x % 3) / 3.0f, 0.5f - 0.2f * n, 1};
        }, true);
    }
    // Red 1 (the person) on the left half, 0 on the right.
    static gpu::Image halfMask(int w = 64, int h = 48)
    {
        return makeImage(w, h, [w](int x, int) { return x < w / 2 ? Rgba4{1, 1, 1, 1} : Rgba4{0, 0, 0, 1}; }, true);
    }
    // Compares columns x0 up to but not including x1 over the full height. Alpha is ignored, and
    // both pictures need the same height and at least x1 columns.
    static float maxDifferenceIn(const Pixels& a, const Pixels& b, int x0, int x1)
    {
        float d = 0;
        for (int y = 0; y < a.height; ++y)
            for (int x = x0; x < x1; ++x)
                for (int c = 0; c < 3; ++c)
                    d = std::max(d, std::abs(a(x, y, c) - b(x, y, c)));
        return d;
    }
};

TEST_F(PortraitTest, SurfaceBlurRadiusScalesWithTheBeautyAndTheWidth)
{
    struct Case {
        float b, g;
        int32_t p;
    };
    // The two products are cut off separately before they are added: 0.5 and 0.3 give trunc(2.5) +
    // trunc(1.5) = 2 + 1 = 3, where truncating the sum would give 4. Results below 1 are raised to
    // 1, as for 0.1 and 0.25.
    for (const Case c : {Case{0.3f, 1.0f, 4}, Case{0.1f, 0.25f, 1}, Case{0, 0, 1}, Case{0, 1, 1}, Case{0.5f, 0.3f, 3},
                         Case{1.0f, 1.0f, 15}, Case{0.2f, 0.1f, 1}})
        EXPECT_EQ(PortaitEffect::surfaceBlurRadius(c.b, c.g), c.p) << c.b << " " << c.g;
}

TEST_F(PortraitTest, ParametersOfOneRender)
{
    using P = PortaitEffect::Parameters;
    struct Case {
        float a, b, c, g;
        P p;
    };
    // Each row holds effect, beauty, blend and scale, then the expected values. In the second row
    // the bokeh radius is 60 × 0.5 × 0.3 = 9 and the background blur 0.2 × 0.5 × 0.3 = 0.03. In
    // the rows with scale 1 the unsharp amount is 2.2 × effect: the last one gives 0.44. The film
    // pass is on in the rows where blend is above 0.
    const Case cases[] = {
        {0, 0, 0, 1, {0, 0.55f, 0, 0, 0, 1, 0, false, 0}},
        {0.5f, 0.5f, 0.5f, 0.3f, {9, 0.7f, 0.3f, 0.025f, 0.27f, 3, 0.12f, true, 0.03f}},
        {1, 1, 1, 1, {60, 0.85f, 0.6f, 0.05f, 1.1f, 15, 2.2f, true, 0.2f}},
        {0.2f, 0.3f, 0, 1, {12, 0.61f, 0, 0.01f, 0.33f, 4, 0.44f, false, 0}},
    };
    for (const Case& c : cases) {
        const P p = PortaitEffect::parameters(c.a, c.b, c.c, c.g);
        EXPECT_NEAR(p.bokehRadius, c.p.bokehRadius, 1e-5f);
        EXPECT_NEAR(p.bokehBrightness, c.p.bokehBrightness, 1e-6f);
        EXPECT_NEAR(p.glowIntensity, c.p.glowIntensity, 1e-6f);
        EXPECT_NEAR(p.personBrightness, c.p.personBrightness, 1e-7f);
        EXPECT_NEAR(p.skinAmount, c.p.skinAmount, 1e-6f);
        EXPECT_EQ(p.surfaceRadius, c.p.surfaceRadius);
        EXPECT_NEAR(p.unsharpAmount, c.p.unsharpAmount, 1e-6f);
        EXPECT_EQ(p.filmPass, c.p.filmPass);
        EXPECT_NEAR(p.backgroundBlur, c.p.backgroundBlur, 1e-7f);
    }
}

TEST_F(PortraitTest, FirstRenderUsesTheNeutralFilmAndLogsItsSteps)
{
    LogCapture logs;
    // The photo is 80 pixels wide, which makes the scale tiny, so the second term of the surface
    // radius vanishes.
    const auto out = PortaitEffect::apply(photo(4000 / 50, 60), halfMask(80, 60), 0.3f, 0.3f, 0);
    EXPECT_FALSE(render(out).empty());
    EXPECT_TRUE(logs.contains("### filterName : Nature.png"));
    // g = 80 / 4000 = 0.02: P = trunc(1.5) + trunc(0.06) = 1.
    EXPECT_TRUE(logs.contains("surfaceBlurRadius : 1 : 0.3"));
    EXPECT_TRUE(logs.contains("bgImage cache : 0"));
}

TEST_F(PortraitTest, RadiiScaleWithTheWidthOverFourThousand)
{
    struct Case {
        int width;
        float b;
        const char* line;
    };
    // P = trunc(5 b) + trunc(10 b g), g = width / 4000.
    for (const Case c : {Case{2000, 0.6f, "surfaceBlurRadius : 6 : 0.6"}, Case{4000, 0.3f, "surfaceBlurRadius : 4 : 0.3"},
                         Case{8000, 0.25f, "surfaceBlurRadius : 6 : 0.25"}}) {
        LogCapture logs;
        // A height of 2 keeps these wide pictures cheap, which works because the logged radius
        // depends on the width alone.
        PortaitEffect::apply(flatImage(c.width, 2, {0.5f, 0.5f, 0.5f, 1}), flatImage(c.width, 2, {1, 1, 1, 1}), 0, c.b, 0);
        EXPECT_TRUE(logs.contains(c.line)) << c.width;
    }
}

TEST_F(PortraitTest, AllZeroShowsTheLookOnBothSides)
{
    // No bokeh, no glow, no film pass, no blur, no sharpening: only the look (a missing one is
    // skipped) and the radius-1 surface blur, which leaves pixels as they are.
    FilterViewControllerPortrait::setFilterName("NoSuchLook.png");
    const auto image = photo();
    const Pixels out = render(PortaitEffect::apply(image, halfMask(), 0, 0, 0));
    EXPECT_LT(out.maxDifference(render(image)), 2e-3f);

    FilterViewControllerPortrait::setFilterName("KD Portra 400.jpg");
    const auto table = FilmProcessing::loadBundleTable("KD Portra 400.jpg");
    ASSERT_TRUE(table);
    // The reference applies the table to the whole photo at full strength. Matching it across the
    // frame shows that person and background receive the same look.
    const Pixels looked = render(gpu::colorLookup(image, gpu::ColorLookupTable::fromImage(*table), 1.0f));
    const Pixels withLook = render(PortaitEffect::apply(image, halfMask(), 0, 0, 0));
    EXPECT_GT(withLook.maxDifference(render(image)), 0.02f);
    EXPECT_LT(withLook.maxDifference(looked), 2e-3f);
}

TEST_F(PortraitTest, TheLookIntensityComesFromThePortraitPanel)
{
    FilterViewControllerPortrait::setFilterName("KD Portra 400.jpg");
    const auto image = photo();
    const Pixels full = render(PortaitEffect::apply(image, halfMask(), 0, 0, 0));
    // The opacity changes after a render with the same film, so it has to be read per render and
    // must not be frozen with a cached look.
    FilterViewControllerPortrait::setFilterOpacity(0);
    const Pixels none = render(PortaitEffect::apply(image, halfMask(), 0, 0, 0));
    EXPECT_LT(none.maxDifference(render(image)), 2e-3f);
    EXPECT_GT(full.maxDifference(none), 0.02f);
}

TEST_F(PortraitTest, AHalfMaskTakesThePersonPathLeftAndTheBackgroundPathRight)
{
    FilterViewControllerPortrait::setFilterName("NoSuchLook.png");
    const auto image = photo(), mask = halfMask();
    const Pixels plain = render(image);
    // Blend only: the background is filmed and blurred; the person only gets the glow.
    const Pixels blend = render(PortaitEffect::apply(image, mask, 0, 0, 0.8f));
    // The glow is the photo blended onto itself in soft light, at 0.6 × blend = 0.48.
    const Pixels glow = render(gpu::blend(image, image, gpu::BlendMode::SoftLight, 0.8f * 0.6f));
    // The mask edge lies at column 32. Stopping at 28 and starting again at 36 keeps the
    // transition between both paths out of the comparison.
    EXPECT_LT(maxDifferenceIn(blend, glow, 0, 28), 2e-3f);
    EXPECT_GT(maxDifferenceIn(blend, glow, 36, 64), 0.02f);

    // Beauty only: the person is smoothed, the background keeps its detail.
    const Pixels beauty = render(PortaitEffect::apply(image, mask, 0, 1.0f, 0));
    EXPECT_GT(maxDifferenceIn(beauty, plain, 0, 28), 0.02f);
    EXPECT_LT(maxDifferenceIn(beauty, plain, 36, 64), 2e-3f);

    // Effect only: the background is blurred by the bokeh, the person stays sharp but brighter.
    const Pixels effect = render(PortaitEffect::apply(photo(400, 48), halfMask(400, 48), 1.0f, 0, 0));
    const Pixels plainWide = render(photo(400, 48));
    EXPECT_GT(maxDifferenceIn(effect, plainWide, 250, 400), 0.05f);
    float lift = 0;
    for (int y = 0; y < 48; ++y)
        for (int x = 20; x < 180; ++x)
            lift += effect.luma(x, y) - plainWide.luma(x, y);
    // The signed mean over 48 rows and 160 columns measures brightening of the person as a whole;
    // single-pixel changes up and down would cancel out.
    EXPECT_GT(lift / (48 * 160), 0.02f);
}

TEST_F(PortraitTest, TheBackgroundFilmUsesTheStoredFilmOpacity)
{
    FilterViewControllerPortrait::setFilterName("KD Portra 400.jpg");
    const auto image = photo(), mask = halfMask();
    UserDefaults::standard().set("key_filterOpacity", Value(0.0));
    const Pixels off = render(PortaitEffect::apply(image, mask, 0, 0, 0.5f));
    UserDefaults::standard().set("key_filterOpacity", Value(1.0));
    const Pixels on = render(PortaitEffect::apply(image, mask, 0, 0, 0.5f));
    // Blend is above 0, so the film pass runs, and only on the background. The stored opacity must
    // therefore change the right side and leave the person alone.
    EXPECT_GT(maxDifferenceIn(on, off, 36, 64), 0.01f);
    EXPECT_LT(maxDifferenceIn(on, off, 0, 28), 2e-3f);
    // Nothing stored reads as 0.7.
    UserDefaults::standard().set("key_filterOpacity", Value(0.7));
    const Pixels seven = render(PortaitEffect::apply(image, mask, 0, 0, 0.5f));
    UserDefaults::standard().removeObject("key_filterOpacity");
    // The tight tolerance is possible because the fixture pins the grain time; otherwise the grain
    // could differ between two renders.
    EXPECT_LT(render(PortaitEffect::apply(image, mask, 0, 0, 0.5f)).maxDifference(seven), 1e-5f);
    // A stored value of the wrong type must fall back to the same 0.7 as a missing one.
    UserDefaults::standard().set("key_filterOpacity", Value("strong"));
    EXPECT_LT(render(PortaitEffect::apply(image, mask, 0, 0, 0.5f)).maxDifference(seven), 1e-5f);
}

TEST_F(PortraitTest, AnEmptyPhotoComesBackAsItIs)
{
    // The mask and the amounts are usable here, so the empty photo alone has to cause the early
    // return.
    EXPECT_TRUE(PortaitEffect::apply(gpu::Image(), halfMask(), 0.5f, 0.5f, 0.5f).isEmpty());
}

} // namespace
