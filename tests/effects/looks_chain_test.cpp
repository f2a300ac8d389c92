// Every look's chain, composed here step by step from the primitive filters and kernels with the
// look's own constants, must render what the look renders (within one 8-bit level). A changed
// constant or two steps swapped in a look shows as a difference.

#include "looks_test_support.h"

#include "effects/looks/ClipLooks.h"
#include "effects/looks/StampOverlay.h"
#include "effects/looks/ToneLooks.h"
#include "gpu/CIFilter.h"
#include "gpu/Filters.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "media/vision/FaceDetector.h"
#include "platform/Bundle.h"
#include "platform/Color.h"
#include "resources/FilmNames.h"
#include "ScopedEnv.h"
#include "TestSupport.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

using namespace kiplo;
using namespace kiplo::testing;
using namespace kiplo::gpu;

namespace {

// 2023-11-14 22:13:20 UTC: second 20 of the minute, so the grain time is 20 % 24 + 1 = 21.
const auto kClock = [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000)); };
// This must follow kClock by hand. Only grain() reads it, as the time of the grain kernel.
constexpr int64_t kGrainTime = 21;

// Deep shadows, mid-tones, saturated colour, a bright lamp and fine detail; `mirrored` is the
// second frame.
Image scene(int w, int h, bool mirrored)
{
    // The sizes must be above 1, because u and v divide by w - 1 and h - 1. Mirroring replaces the
    // column before anything is computed, so for w = 240 column 0 of the second frame shows what
    // column 239 shows in the first.
    return makeImage(w, h, [=](int x0, int y) {
        const int x = mirrored ? w - 1 - x0 : x0;
        const float u = float(x) / float(w - 1), v = float(y) / float(h - 1);
        const float dx = (u - 0.7f) * 6, dy = (v - 0.3f) * 6;
        // A Gaussian spot centred at u = 0.7, v = 0.3 with peak 1. The factor 6 makes it fall to
        // about 0.37 at a sixth of the frame's width or height from the centre.
        const float lamp = std::exp(-(dx * dx + dy * dy));
        // A fine checker, so that even a blur of a pixel shows.
        const float base = (u < 0.3f ? 0.04f + 0.2f * v : 0.2f + 0.6f * v) + ((x + y) % 2 ? 0.04f : -0.04f);
        // Only the upper end needs a clamp: base is never below 0.04 - 0.04 = 0 and its factors
        // are all positive, while the lamp can push a channel past 1.
        return Rgba4{std::min(1.0f, base * (0.6f + 0.8f * u) + lamp), std::min(1.0f, base * (1.2f - 0.5f * u) + lamp),
                     std::min(1.0f, base * (0.4f + 0.6f * (1 - v)) + 0.9f * lamp), 1};
    }, true);
}

Rgba hex(const char* text) { return colorFromHex(text, HexMode::AlphaFromLongForm); }

// --- the shared passes, from their primitives ------------------------------------------------

Image hs(const Image& i, float shadow, float highlight)
{
    // The frame goes through the shared context before the filter sees it, and the result is
    // unpremultiplied afterwards. The Blossom chain does neither, so it builds the same filter
    // itself instead of calling this helper.
    const auto rendered = Kiplo_GpuContextHelper::shared().ciImage(i);
    ci::Filter f = ci::Filter::named("CIHighlightShadowAdjust");
    f.setValue("inputImage", *rendered);
    f.setValue("inputShadowAmount", double(shadow));
    f.setValue("inputHighlightAmount", double(highlight));
    return f.outputImage().unpremultiplied();
}

// Blends the frame with a blurred copy of itself around the middle of the frame. The four looks
// that use it pass a scale of 0.15 times the factor, for example 2 * e with 0.3 * e.
Image centreBlend(const Image& i, float factor, float scale)
{
    // The blur grows with the longer side. For Cinema at x = 0.7 the factor is 1.58, which gives a
    // radius of about 1.32 on a 1600-pixel frame but only 0.2 on a 240-pixel one.
    const float radius = factor * float(std::max(i.width(), i.height()) / 1920.0);
    Image b = gaussianBlur(i, radius);
    // A blur that comes back empty is replaced by the sharp frame, so the kernel still gets two
    // inputs. The aspect ratio is fixed at 16:9 whatever the frame's shape.
    return Kernel::named("Kiplo_Shader_BlendArea")
        .apply({i, b.isEmpty() ? i : b}, {{"centerX", 0.5}, {"centerY", 0.5}, {"scale", scale}, {"aspectRatio", 16.0 / 9.0}});
}

// Builds a coloured glow from the bright parts of a resized grey copy and screens it over the
// untouched frame. The order is fixed: grade the copy, pick the bright parts, streak, blur,
// colour, blend, then a final grade of the whole picture.
Image halation(const Image& i, Rgba c, float x)
{
    // Zero has to leave early, because the formulas below do not fade out: the glow would still be
    // blended in at 0.2.
    if (x == 0)
        return i;
    // The glow is worked out on this copy, so the later blur radius of 10 * x counts the copy's
    // pixels and not the frame's.
    Image small = resizeRenderImage(i, 600);
    // The calls run from the inside out: saturation, brightness, exposure, then vibrance.
    small = vibrance(exposure(brightness(saturation(small, 0), -0.1f), -0.1f), 4.0f);
    Image glow = Kernel::named("Kiplo_Shader_DetectBright").apply(small, {{"ratio", 0.1}});
    glow = Kernel::named("VideoEditorShader_StarGlow").apply(glow, {{"radius", x}});
    glow = gaussianBlur(glow, 10 * x);
    // The copy lost its colour at the start, so this matrix is the step that brings c in. The
    // saturation boost has to follow it to act on that colour.
    glow = saturation(colorMatrix(glow, ColorMatrix::diagonal(float(c.r), float(c.g), float(c.b))), 1 + 0.5f * x);
    // The glow is the first operand and the full-size frame the second. For Teal at strength 0.7,
    // x is 0.35 here, so the blend is 0.41, the exposure -0.035 and the contrast 1.035.
    return contrast(exposure(blend(glow, i, BlendMode::Screen, 0.2f + 0.6f * x), -0.1f * x), 1 + 0.1f * x);
}

Image tint(const Image& i, Rgba c, float intensity)
{
    // Overlay is not symmetric: with the two operands swapped the result would be that of hard
    // light. The flat colour therefore stays first and the frame second.
    return blend(Image::solid({float(c.r), float(c.g), float(c.b), 1}, {10, 10}), i, BlendMode::Overlay, intensity);
}

Image grain(const Image& i, float x)
{
    // Grain size follows the longer side. A 240-pixel frame gives m = 0.125, so the radius at x =
    // 0.7 is 0.125 * 0.55, about 0.069.
    const float m = float(std::max(i.width(), i.height()) / 1920.0);
    return Kernel::named("Kiplo_ColorGrain")
        .apply(i, {{"time", kGrainTime},
                   {"radius", 0.2f * m + 0.5f * x * m},
                   {"width", uint64_t(i.pixelWidth())},
                   {"height", uint64_t(i.pixelHeight())}});
}

Image bloom(const Image& i, float s)
{
    // The kernel takes its four settings as one block of raw floats, so their order matters.
    // Ghibli at strength 0.7 passes s = 0.28, which packs 0.872, 0.56, 1 and 0.28. The half-float
    // target keeps finer steps than 8 bits for the halation that follows.
    const std::vector<float> u = {0.9f - 0.1f * s, 2 * s, 1.0f, s};
    return Kernel::named("bloomeffect_composite").apply(i, {{"uniforms", Bytes::of(u)}}, PixelFormat::RGBA16F);
}

Image kernel(const char* name, const Image& i, const Params& p) { return Kernel::named(name).apply(i, p); }

Image lookup(const Image& i, std::string_view table, float intensity)
{
    // The table name is a string_view, which need not end in a zero byte, so its length is passed
    // along.
    const auto path = Bundle::path(QString::fromUtf8(table.data(), qsizetype(table.size())));
    return colorLookup(i, ColorLookupTable::fromImage(makeRenderImage(PlatformImage::fromFile(*path))), intensity);
}

Image overlaid(const Image& background, const Image& overlay, double yFactor)
{
    Layer layer;
    layer.content = overlay;
    layer.size = overlay.size();
    // The position is the layer's centre, and both margins are 7% of the background's width, the
    // vertical one too. A full-frame caption on 1920 x 1080 with yFactor 0.45 lands at (902.4 +
    // 134.4, 486 + 134.4) = (1036.8, 620.4).
    layer.position = {0.47 * overlay.width() + 0.07 * background.width(), yFactor * overlay.height() + 0.07 * background.width()};
    return multilayerComposite(background, {layer});
}

// --- the looks -------------------------------------------------------------------------------

// The overlay frame of the 8 mm look: a gradient, so that its orientation shows.
Image overlayFrame()
{
    // Red grows along x and green along y, so a flip along either axis or a quarter turn changes
    // the picture. The largest values are 0.78 and 0.69, so neither channel clips within the
    // overlay itself.
    return makeImage(40, 24, [](int x, int y) { return Rgba4{0.02f * float(x), 0.03f * float(y), 0.1f, 1}; }, true);
}

// The face the long-exposure look finds, off centre.
const media::vision::NormalizedRect kFace{0.15, 0.55, 0.2, 0.3};

// Pairs a look with the steps expected of it. The look is built by a function because it gathers
// state from frame to frame and each chain must start from a fresh one.
struct Chain {
    const char* look;
    std::function<std::unique_ptr<Kiplo_Effector>()> make;
    // The second frame's output, from the two frames' inputs at strength x.
    std::function<Image(const Image& first, const Image& second, float x)> reference;
    // Frames large enough that the blurs scaled to the frame (a pixel or so per 1920) show.
    int width = 240;
    int height = 160;
};

// The longer side gives a blur scale of 1600 / 1920 = 0.83, against 0.125 for the default 240.
constexpr int kWide = 1600, kTall = 900;

// In each reference i is the second frame, so the frame counts appear as the constant 2 (2.0 /
// 60.0 for the VHS tape time). A test that renders another number of frames first must change
// them.
std::vector<Chain> chains()
{
    // Captured by value below, because the lambdas run after this function has returned.
    const Rgba grey = hex("666666");
    return {
        {"Day", [] { return std::make_unique<Kiplo_Effector_Day>(); },
         [](auto&, auto& i, float x) { return vibrance(i, 0.5f * x); }},
        {"Cinema", [] { return std::make_unique<Kiplo_Effector_Cinema>(); },
         [](auto&, auto& i, float x) {
             Image o = contrast(exposure(vibrance(i, 0.1f * x), -0.05f), 1.02f + 0.08f * x);
             o = colorMatrix(o, ColorMatrix::diagonal(1 + 0.05f * x, 1 + 0.1f * x, 1 - 0.1f * x));
             o = tint(o, hex("254141"), 0.2f * x);
             // Maps strengths 0 to 1 onto 0.3 to 1, so the blur towards the edges remains even at
             // zero strength. At x = 0.7, e is 0.79.
             const float e = 0.7f * x + 0.3f;
             return centreBlend(o, 2 * e, 0.3f * e);
         }, kWide, kTall},
        {"Nagative", [] { return std::make_unique<Kiplo_Effector_Nagative>(); },
         [](auto&, auto& i, float x) {
             const Image b = brightness(centreBlend(hs(i, -0.35f * x, 1 - 0.7f * x), x, 0.15f * x), -0.05f * x);
             // The graded frame is blended with a blur of itself. At x = 0.7 the radius is 2.55 at
             // an intensity of 0.52, and unlike the radius in centreBlend it does not depend on
             // the frame size.
             return blend(gaussianBlur(b, 1.5f + 1.5f * x), b, BlendMode::HardLight, 0.1f + 0.6f * x);
         }, kWide, kTall},
        {"Dica", [] { return std::make_unique<Kiplo_Effector_Dica>(); },
         [](auto&, auto& i, float x) {
             const float e = 0.7f * x + 0.3f;
             const Image o = saturation(centreBlend(i, 2 * e, 0.3f * e), 0.8f - 0.2f * x);
             // The table is mixed in only partly, at 0.34 for x = 0.7, and the contrast comes
             // after it so that it also acts on the table's colours.
             return contrast(lookup(o, resources::kDicaLookTable, 0.2f + 0.2f * x), 1 + 0.2f * x);
         }, kWide, kTall},
        {"Teal", [] { return std::make_unique<Kiplo_Effector_Teal>(); },
         [](auto&, auto& i, float x) {
             return halation(lookup(i, resources::kEmeraldLookTable, 0.1f + 0.4f * x), hex("EB2B11"), 0.5f * x);
         }},
        {"Glow", [] { return std::make_unique<Kiplo_Effector_Glow>(); },
         [](auto&, auto& i, float x) {
             // The blur runs on a copy resized to 200, so its radius of 28 at x = 0.7 spreads far
             // wider than it would on a large frame. White in the halation below leaves the glow
             // uncoloured.
             const Image blur = gaussianBlur(resizeRenderImage(i, 200), 40 * x);
             return halation(blend(blur, i, BlendMode::Screen, 0.2f * x), {1, 1, 1, 1}, 0.5f * x);
         }},
        {"Halo", [] { return std::make_unique<Kiplo_Effector_Halo>(); },
         [](auto&, auto& i, float x) { return halation(hs(i, -0.5f * x, 1 - 0.7f * x), hex("EB5F11"), 0.75f * x + 0.1f); }},
        {"Mini",
         [] {
             auto look = std::make_unique<Kiplo_Effector_Mini>();
             // The look runs the kernel it holds in this field, so the test sets it to the one the
             // reference names.
             look->effect = Kernel::named("VideoEffectShader_mini");
             return look;
         },
         [](auto&, auto& i, float x) { return kernel("VideoEffectShader_mini", i, {{"radius", 1 + 1.2f * x}, {"limit", 1 + 0.4f * x}}); }},
        {"Ghibli", [] { return std::make_unique<Kiplo_Effector_Ghibli>(); },
         [](auto&, auto& i, float x) {
             // The contrast cut to 0.85 does not depend on the strength, and the tint never drops
             // below 0.3, so this look changes the frame even at x = 0.
             const Image o = tint(vibrance(contrast(i, 0.85f), 0.7f * x), hex("008383"), 0.3f * x + 0.3f);
             return halation(bloom(o, 0.4f * x), hex("DF9983"), 1.2f * x);
         }},
        {"BW", [] { return std::make_unique<Kiplo_Effector_BW>(); },
         [grey](auto&, auto& i, float x) {
             Image o = kernel("VideoEditorShader_BW", hs(i, -0.5f * x, 1 - 0.3f * x), {{"time", int64_t(2)}, {"radius", 0.5}});
             // Removing the colour before the halation leaves the bright-part detection a grey
             // frame to work on.
             return halation(saturation(contrast(o, 1.3f + 0.5f * x), 0), grey, 0.9f * x);
         }},
        {"LALA", [] { return std::make_unique<Kiplo_Effector_LALA>(); },
         [](auto&, auto& i, float x) {
             const Image o = kernel("Kiplo_Shader_Filmic", hs(i, -0.5f * x, 1 - 0.7f * x), {{"radius", x}});
             return saturation(contrast(o, 1 + 0.2f * x), 1 + 0.4f * x);
         }},
        {"Polaroid", [] { return std::make_unique<Kiplo_Effector_Polaroid>(); },
         [](auto&, auto& i, float x) {
             // Shadows are lifted here by a positive amount, while Nagative, Halo, BW and LALA
             // pass a negative one.
             Image o = colorMatrix(hs(i, 0.5f * x, 1 - 0.7f * x), ColorMatrix::diagonal(0.9f, 0.9f, 0.9f));
             o = contrast(exposure(saturation(o, 0.5f), 0.3f), 1.3f);
             o = kernel("Kiplo_Shader_Filmic", o, {{"radius", 0.1f + 0.4f * x}});
             return centreBlend(contrast(exposure(o, -0.1f * x), 1.2f + 0.3f * x), 1.6f * x, 0.24f * x);
         }, kWide, kTall},
        {"Blossom",
         [] {
             auto look = std::make_unique<Kiplo_Effector_Blossom>();
             // A negative amount selects the branch that the reference below spells out with the
             // magnitude 0.6. The strength plays no part in that reference.
             look->bloom = -0.6f;
             return look;
         },
         [](auto&, auto& i, float) {
             const float b = 0.6f;
             ci::Filter f = ci::Filter::named("CIHighlightShadowAdjust");
             f.setValue("inputImage", i);
             f.setValue("inputHighlightAmount", 10.0);
             f.setValue("inputShadowAmount", 0.0);
             const Image h = f.outputImage();
             // The screen blend uses the highlight-adjusted image on both sides, not the input:
             // its blur at radius 4.8 is laid over it at 0.18.
             const Image o = blend(gaussianBlur(h, 8 * b), h, BlendMode::Screen, 0.3f * b);
             return contrast(saturation(o, 0.95f - 0.1f * b), 1 + 0.2f * b);
         }},
        {"VHS",
         [] {
             auto look = std::make_unique<Kiplo_Effector_VHS>();
             // This clock feeds the date stamp. The grain reads a separate one in commonFilter,
             // which the test body sets for every look.
             look->clock = kClock;
             return look;
         },
         [grey](auto&, auto& i, float x) {
             const Image stamp = looks::makeStampOverlay(looks::stampText(kClock()), i.size());
             // The caption goes on after the halation, so it does not glow itself, but it is
             // faded, distorted by the tape lines and grained together with the picture.
             Image o = saturation(overlaid(halation(i, grey, 0.7f * x), stamp, 0.5), 1 - 0.4f * x);
             o = kernel("Kiplo_Shader_VhsLine", o, {{"timePointer", 2.0 / 60.0}});
             return grain(o, x);
         }},
        {"90cam", [] { return std::make_unique<Kiplo_Effector_90cam>(); },
         [](auto&, auto& i, float x) {
             const Image k = kernel("Kiplo_Shader_CRT_Sulvane", i,
                                    {{"timePointer", int64_t(2)}, {"radius", 0.4f * x + 0.1f}, {"isPhoto", false}});
             // The caption is laid over the finished screen effect and so stays undistorted. Grain
             // comes last, at half strength (0.35 for x = 0.7), and covers both.
             return grain(overlaid(k, looks::makePlayOverlay(i.size()), 0.45), 0.5f * x);
         }},
        {"16mm", [] { return std::make_unique<Kiplo_Effector_16mm>(); },
         [grey](auto&, auto& i, float x) {
             // The ratio is constant here, while Camcorder scales the same 0.004 by the strength.
             Image o = kernel("VideoEffectShader_Glitch", i, {{"ratio", 0.004}});
             o = kernel("VideoEditorShader_16mm", o, {{"time", int64_t(2)}, {"radius", 0.4f * x + 0.2f}, {"isPhoto", false}});
             o = contrast(saturation(o, 1 + 0.3f * x), 1.1f + 0.2f * x);
             // Sharpening comes last and therefore also sharpens the grain, which was added before
             // the halation.
             return unsharpMask(halation(grain(o, x), grey, 0.7f * x), 1.0f, 1.2f + 0.3f * x);
         }},
        {"Camcorder", [] { return std::make_unique<Kiplo_Effector_Camcorder>(); },
         [grey](auto&, auto& i, float x) {
             // Frame 2 is even: it holds itself.
             Image o = kernel("VideoEffectShader_Glitch", i, {{"ratio", 0.004f * x}});
             o = kernel("VideoEditorShader_oldFilm", o, {{"time", int64_t(2)}, {"radius", 0.7f * x + 0.1f}, {"isPhoto", false}});
             o = contrast(saturation(halation(o, grey, 0.7f * x), 1 - 0.5f * x), 1 + 0.3f * x);
             return gaussianBlur(o, 0.7f * x + 0.5f);
         }},
        {"Sparkle", [] { return std::make_unique<Kiplo_Effector_Sparkle>(); },
         [](auto&, auto& i, float) { return kernel("VideoEditorShader_Sparkle", i, {{"time", int64_t(2)}}); }},
        {"LongExposure",
         [] {
             return std::make_unique<Kiplo_Effector_LongExposure>(
                 [](const QImage&, std::vector<media::vision::FaceObservation>& faces, QString*) {
                     faces = {{kFace, std::nullopt}};
                     return true;
                 });
         },
         [](auto& first, auto& i, float) {
             // The look returns its first frame unchanged and keeps it as a bitmap for the trail.
             // The reference sends the frame through the same conversion, so that any rounding on
             // the way is in both results.
             const auto trail = Kiplo_GpuContextHelper::shared().uiImage(first);
             const Image prev = Image::fromQImage(trail->uprightBitmap()).unpremultiplied();
             // The face box counts y from the bottom and the kernel from the top, hence the flip.
             // The centre is (0.15 + 0.1, 1 - (0.55 + 0.15)) = (0.25, 0.3).
             return Kernel::named("LongExposure_Circle_Reverse")
                 .apply({i, prev}, {{"centerX", kFace.x + kFace.width / 2},
                                    {"centerY", 1 - (kFace.y + kFace.height / 2)},
                                    {"scale", 0.5},
                                    {"aspectRatio", i.height() / i.width()}});
         }},
    };
}

// The 8 mm grade with the overlay added, turned to the frame's orientation.
Image eightMm(const Image& i)
{
    const Image r = Kernel::named("VRX_8mm").apply(i, {}, PixelFormat::BGRA8);
    // Orientation 8 is a quarter turn and 2 a horizontal mirror; a square frame takes the mirror.
    // The turn comes before the resize: on a 120 x 200 frame the 40 x 24 overlay becomes 24 x 40
    // and then scales by 5 both ways.
    const Image turned = overlayFrame().oriented(r.width() < r.height() ? 8 : 2).resized(r.size());
    return blend(turned, r, BlendMode::Add);
}

// The emptiness checks come first because two blank renders would otherwise agree. A failed ASSERT
// leaves only this helper, so the caller's loop still tests the remaining looks.
void expectWithinALevel(const Image& out, const Image& expected, const std::string& what)
{
    const Pixels a = render(out), b = render(expected);
    ASSERT_FALSE(a.empty()) << what;
    ASSERT_FALSE(b.empty()) << what;
    // The look and its steps run the same code: far within a level.
    EXPECT_LE(a.maxDifference(b), 1e-4f) << what;
}

} // namespace

TEST(LookChains, EveryLookRendersItsChain)
{
    // The VHS stamp prints local time, so the zone is fixed for the look and the reference alike.
    const kiplo::testing::ScopedTimeZone utc("UTC");
    // A strength between the ends keeps the formulas apart: at 1, for instance, 0.7 * x + 0.3
    // equals x and a mix-up of the two would not show.
    const float x = 0.7f;
    for (const Chain& c : chains()) {
        auto look = c.make();
        look->commonFilter.clock = kClock;
        const Image first = scene(c.width, c.height, false), second = scene(c.width, c.height, true);
        // The result is not needed but the call is: it brings the frame counters to 1 and leaves
        // the trail that LongExposure blends into the second frame.
        look->apply(first, x);
        const Image out = look->apply(second, x);
        expectWithinALevel(out, c.reference(first, second, x), c.look);
    }
}

TEST(LookChains, EightMmAddsTheOverlayTurnedToTheFrame)
{
    OverlayBundle bundle(true);
    auto state = std::make_shared<FakeOverlaySource::State>();
    state->frame = overlayFrame();
    // The factory must be in place before the look renders, since the look gets its overlay source
    // during the first frame.
    FactoryScope factory(fakeFactory(state));
    // Landscape frames mirror the overlay, portrait frames turn it.
    for (const auto& [w, h] : {std::pair{240, 160}, std::pair{120, 200}}) {
        ManualExecutor queue;
        Kiplo_Effector_8mm look(queue.executor());
        // The first frame only queues the overlay load. Running the queue stores the fetched
        // frame, and the second render is the first that can add it.
        look.apply(scene(w, h, false), 0.7f);
        queue.runAll();
        const Image second = scene(w, h, true);
        expectWithinALevel(look.apply(second, 0.7f), eightMm(second), std::to_string(w) + "x" + std::to_string(h));
    }
}
