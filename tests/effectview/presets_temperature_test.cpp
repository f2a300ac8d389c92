// The tone palette and its overlay.

#include "effectview_test_support.h"

#include "effectview/presets/VideoEditor_Filter_Temperature.h"
#include "gpu/Filters.h"

#include <cmath>
#include <limits>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Checks the tone palette and the overlay built from it. paletteColor turns a position into a
// colour, overlayIntensity turns a strength into a blend amount, and blendOverlay joins the two on
// a picture; the tests check the first two alone and then use them to predict the third. The
// helpers here let expected colours be written in 0–255 steps and return them opaque, as fractions
// from 0 to 1.
Rgba rgb255(double r, double g, double b)
{
    return {r / 255.0, g / 255.0, b / 255.0, 1};
}

// Red is in the top byte of the three: 0x410083 gives (65, 0, 131).
Rgba hex(unsigned v)
{
    return rgb255((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff);
}

} // namespace

TEST(VideoEditor_Filter_Temperature, PaletteColourByPosition)
{
    struct Case {
        double position;
        Rgba expected;
    };
    // Positions outside -1 to 1 take the end colours, and NaN takes the grey of 0. Between the
    // palette's stops the colour is mixed linearly: -0.1 lies midway between -0.2 and 0, so its
    // green is (83.6 + 134) / 2 = 108.8.
    const Case cases[] = {
        {-3, hex(0x000D83)},
        {-1, hex(0x000D83)},
        {-1.1, hex(0x000D83)},
        {-0.75, hex(0x410083)},
        {-0.5, hex(0x83006E)},
        {-0.4, rgb255(131.0, 28.4, 66.0)},
        {-0.2, rgb255(131.6, 83.6, 26.8)},
        {-0.1, rgb255(132.8, 108.8, 80.4)},
        {0, hex(0x868686)},
        {0.2, rgb255(130.8, 122.8, 78.0)},
        {0.5, hex(0x658240)},
        {0.75, hex(0x007B83)},
        {1, hex(0x510083)},
        {2, hex(0x510083)},
        {std::numeric_limits<double>::quiet_NaN(), hex(0x868686)},
        {std::numeric_limits<double>::infinity(), hex(0x510083)},
        {-std::numeric_limits<double>::infinity(), hex(0x000D83)},
    };
    for (const Case& c : cases) {
        const Rgba got = VideoEditor_Filter_Temperature::paletteColor(c.position);
        EXPECT_NEAR(got.r, c.expected.r, 1e-9) << c.position;
        EXPECT_NEAR(got.g, c.expected.g, 1e-9) << c.position;
        EXPECT_NEAR(got.b, c.expected.b, 1e-9) << c.position;
        EXPECT_EQ(got.a, 1.0) << c.position;
    }
    EXPECT_EQ(VideoEditor_Filter_Temperature::palette().size(), 9u);
    // The same address twice: the palette is one table handed out by reference, not built anew for
    // each call.
    EXPECT_EQ(&VideoEditor_Filter_Temperature::palette(), &VideoEditor_Filter_Temperature::palette());
}

TEST(VideoEditor_Filter_Temperature, OverlayIntensityIsSquaredAndUnclamped)
{
    // These fit 0.2 + 1.2 s²: 0.35 gives 0.2 + 1.2 × 0.1225 = 0.347. The square drops the sign,
    // strength 0 still leaves 0.2, and strength 1 goes past full to 1.4.
    const std::pair<float, float> cases[] = {{0, 0.2f},    {0.2f, 0.248f}, {0.35f, 0.347f}, {-0.35f, 0.347f},
                                             {0.5f, 0.5f}, {1, 1.4f},      {-1, 1.4f}};
    for (const auto& [strength, intensity] : cases)
        EXPECT_NEAR(VideoEditor_Filter_Temperature::overlayIntensity(strength), intensity, 1e-6f) << strength;
}

TEST(VideoEditor_Filter_Temperature, OverlayLaysThePaletteColourOverThePicture)
{
    // On mid grey the overlay of colour C is C itself, so the blend shows the intensity:
    // 0.5 + k (C − 0.5), extrapolated past C at strength 1.
    const gpu::Image grey = midGrey();
    struct Case {
        float position, strength;
    };
    // The first case goes past its colour: red is 101 / 255 ≈ 0.396, and intensity 1.4 gives 0.5 +
    // 1.4 × (0.396 − 0.5) ≈ 0.354.
    for (const Case c : {Case{0.5f, 1.0f}, Case{-0.75f, 0.35f}, Case{0.2f, 0.0f}, Case{-0.1f, -0.5f}}) {
        const Rgba colour = VideoEditor_Filter_Temperature::paletteColor(c.position);
        const float k = VideoEditor_Filter_Temperature::overlayIntensity(c.strength);
        const Pixels out = render(VideoEditor_Filter_Temperature::blendOverlay(grey, c.position, c.strength));
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.width, 8);
        const double expected[3] = {colour.r, colour.g, colour.b};
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(out(3, 4, ch), 0.5 + k * (expected[ch] - 0.5), 1e-5) << c.position << " " << ch;
        EXPECT_NEAR(out(3, 4, 3), 1.0f, 1e-6f);
    }

    // The same as the general blend with a 10 × 10 colour image, on a varied picture.
    const gpu::Image picture = colourfulImage(24, 16);
    const Rgba colour = VideoEditor_Filter_Temperature::paletteColor(-0.2);
    const gpu::Image solid = gpu::Image::solid({float(colour.r), float(colour.g), float(colour.b), 1}, {10, 10});
    // Strength 0.45 gives 0.2 + 1.2 × 0.2025 = 0.443, the amount passed to the general blend.
    EXPECT_LT(difference(VideoEditor_Filter_Temperature::blendOverlay(picture, -0.2f, 0.45f),
                         gpu::blend(solid, picture, gpu::BlendMode::Overlay, 0.443f)),
              2e-6f);
    EXPECT_TRUE(VideoEditor_Filter_Temperature::blendOverlay(gpu::Image(), 0.5f, 1).isEmpty());
}

TEST(VideoEditor_Filter_Temperature, HoldsTheTemperatureFilter)
{
    VideoEditor_Filter_Temperature filter;
    EXPECT_EQ(filter.ciFilter.name(), "CITemperatureAndTint");
    EXPECT_FALSE(filter.gpuFilter.hasFilter());
}
