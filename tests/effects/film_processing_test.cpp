// LUT film processing: the shared lookup filter, the per-film corrections and the final pass.

#include "effects_test_support.h"

#include "TestSupport.h"
#include "effects/FilmProcessing.h"
#include "effects/SurfaceBlurFilter.h"
#include "gpu/Filters.h"
#include "gpu/Kernel.h"
#include "platform/Log.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <set>
#include <thread>
#include <variant>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Runs FilmProcessing::applyFilm and compares the result with the same steps built by hand from
// the gpu functions, or with the kernel runs and log lines recorded meanwhile. A call looks the
// image up in the film's table, applies that film's correction and, if grain or bloom is asked
// for, ends with a final pass. The loader and the one cached table are static, so the fixture
// clears them around each test and puts a counting loader in between. Recorders must exist before
// the call they watch.
class FilmProcessingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Without this, a table cached by an earlier test would be found and the decode counts
        // would come out too low.
        FilmProcessing::reset();
        countDecodes();
    }
    // Loads from the bundle, counting the decodes per name.
    void countDecodes()
    {
        FilmProcessing::setTableLoader([this](const std::string& name) {
            // The concurrent test calls applyFilm from two threads, so the loader can run on
            // either while the map is changed.
            std::lock_guard lock(mutex);
            ++decodes[name];
            return FilmProcessing::loadBundleTable(name);
        });
    }
    void TearDown() override
    {
        // The loader holds this fixture's address, so it has to go before the fixture does.
        FilmProcessing::setTableLoader(nullptr);
        FilmProcessing::reset();
    }

    int decodesOf(const std::string& name)
    {
        std::lock_guard lock(mutex);
        // A name not loaded so far is inserted with 0, which is the right answer for it.
        return decodes[name];
    }

    // The bundle table looked up directly, for comparison.
    static gpu::Image lookedUp(const gpu::Image& img, const std::string& name, float opacity)
    {
        // Goes past the cache and the counting loader, so a comparison changes neither the cached
        // film nor the counts. The name must be one the bundle holds, as the table is used right
        // after.
        const auto table = FilmProcessing::loadBundleTable(name);
        EXPECT_TRUE(table.has_value()) << name;
        return gpu::colorLookup(img, gpu::ColorLookupTable::fromImage(*table), opacity);
    }

    std::mutex mutex;
    std::map<std::string, int> decodes;
    gpu::Image photo = colourfulImage(32, 24);
    // Half-transparent, stored premultiplied.
    gpu::Image premultiplied = makeImage(16, 12, [](int x, int y) {
        // Colours are multiplied by alpha before they are stored: a straight blue of 0.6 is held
        // as 0.3.
        const float a = 0.5f;
        return Rgba4{(0.2f + 0.04f * float(x)) * a, (0.3f + 0.03f * float(y)) * a, 0.6f * a, a};
    }, false, gpu::AlphaType::Premultiplied);
};

} // namespace

TEST_F(FilmProcessingTest, SameFilmDecodesItsTableOnce)
{
    FilmProcessing::applyFilm("FJ Provia 400.jpg", photo, 0, 0.8f, 0);
    // A different opacity on purpose: the table is kept by the film's name alone.
    FilmProcessing::applyFilm("FJ Provia 400.jpg", photo, 0, 0.5f, 0);
    EXPECT_EQ(decodesOf("FJ Provia 400.jpg"), 1);
    EXPECT_EQ(FilmProcessing::cachedLutName(), "FJ Provia 400.jpg");
    // Each switch decodes once.
    FilmProcessing::applyFilm("KD Gold 200.jpg", photo, 0, 0.8f, 0);
    FilmProcessing::applyFilm("FJ Provia 400.jpg", photo, 0, 0.8f, 0);
    EXPECT_EQ(decodesOf("KD Gold 200.jpg"), 1);
    // Only one table is held at a time, so returning to Provia after Gold loads it again.
    EXPECT_EQ(decodesOf("FJ Provia 400.jpg"), 2);
}

TEST_F(FilmProcessingTest, NatureAtOpacityZeroReturnsTheInputUnpremultiplied)
{
    KernelCalls calls;
    // Nature's saturation is 1 + 0.1 × opacity, so it is exactly 1 here and leaves the colours
    // alone; only the change of alpha type remains.
    const gpu::Image out = FilmProcessing::applyFilm("Nature.png", premultiplied, 0, 0, 0);
    EXPECT_NE(out.alphaType(), gpu::AlphaType::Premultiplied);
    const Pixels expected = render(premultiplied.unpremultiplied());
    EXPECT_LT(render(out).maxDifference(expected), 1e-6f);
    // The stored blue is 0.3, so 0.6 shows that the division by alpha took place.
    EXPECT_NEAR(render(out)(3, 3, 2), 0.6f, 1e-5f); // straight colour
    EXPECT_EQ(calls.count("VideoEditFilmGrain"), 0u);
    EXPECT_EQ(calls.count("bloomeffect_composite"), 0u);
}

TEST_F(FilmProcessingTest, BlackAndWhiteFilmsAreGreyEvenWithoutTheLookup)
{
    for (const char* film : {"KD TMax 100.jpg", "Ilford 100.jpg"}) {
        const Pixels out = render(FilmProcessing::applyFilm(film, photo, 0, 0, 0));
        ASSERT_FALSE(out.empty()) << film;
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) {
                EXPECT_NEAR(out(x, y, 0), out(x, y, 1), 1e-5f) << film;
                EXPECT_NEAR(out(x, y, 1), out(x, y, 2), 1e-5f) << film;
            }
    }
    // TMax at opacity 0: only the saturation, no exposure or contrast change.
    const Pixels tmax = render(FilmProcessing::applyFilm("KD TMax 100.jpg", photo, 0, 0, 0));
    const Pixels in = render(photo);
    // Saturation 0 leaves each pixel's luma in its channels, so equality with the input's luma
    // rules out any other tone change.
    for (int x = 0; x < in.width; x += 7)
        EXPECT_NEAR(tmax(x, 5, 0), in.luma(x, 5), 1e-5f);
    // At full opacity the grey is darker and harder.
    const Pixels strong = render(FilmProcessing::applyFilm("KD TMax 100.jpg", gpu::saturation(photo, 0), 0, 1, 0));
    // The input is already grey and equals the picture at opacity 0, so a difference can only come
    // from the lookup, the exposure or the contrast.
    EXPECT_NE(strong.data, tmax.data);
}

TEST_F(FilmProcessingTest, FilmWithoutCorrectionReturnsTheLookupItself)
{
    // No table loaded yet and none in the bundle: the lookup yields nothing, the input comes back.
    const gpu::Image missing = FilmProcessing::applyFilm("No Such Film.jpg", premultiplied, 0, 0.7f, 0);
    // The very same image, still premultiplied: with radius and bloom at 0 the final pass is
    // skipped too.
    EXPECT_EQ(missing.identity(), premultiplied.identity());
    // With a table: exactly the lookup's result, not un-premultiplied again or grained.
    KernelCalls calls;
    const gpu::Image out = FilmProcessing::applyFilm("KD Gold 200.jpg", photo, 0, 0.7f, 0);
    // Compared bit for bit, without a tolerance, since no further step may touch the lookup's
    // result.
    EXPECT_EQ(render(out).data, render(lookedUp(photo, "KD Gold 200.jpg", 0.7f)).data);
    EXPECT_EQ(calls.count("VideoEditFilmGrain"), 0u);
    // Visibly a film.
    EXPECT_GT(render(out).maxDifference(render(photo)), 0.02f);
}

TEST_F(FilmProcessingTest, FinalPassGrainRadiusPerFilm)
{
    const struct {
        const char* film;
        float radius;
        // The kernel gets 0.7 × the film's grain radius + 0.3. At radius 1 Ektar scales its own by
        // 1.1, giving 1.07, and Nature by 0.7, giving 0.79; the others pass theirs on, so 0.5
        // gives 0.65.
        float kernelRadius;
    } cases[] = {
        {"KD Ektar 100.jpg", 1.0f, 0.7f * (1.0f * 1.1f) + 0.3f},
        {"Nature.png", 1.0f, 0.7f * (1.0f * 0.7f) + 0.3f},
        {"FJ Provia 400.jpg", 0.5f, 0.7f * 0.5f + 0.3f},
        {"BB White.jpg", 0.5f, 0.7f * 0.5f + 0.3f},
        {"KD Gold 200.jpg", 0.5f, 0.7f * 0.5f + 0.3f},
        {"KD Gold 200.jpg", 0.05f, 0.7f * 0.05f + 0.3f},
    };
    for (const auto& c : cases) {
        // A new recorder for each case, so that exactly one grain run is expected and entry 0
        // belongs to this film.
        KernelCalls calls;
        LogCapture log;
        FilmProcessing::applyFilm(c.film, photo, c.radius, 0.7f, 0);
        const auto grain = calls.of("VideoEditFilmGrain");
        ASSERT_EQ(grain.size(), 1u) << c.film;
        EXPECT_FLOAT_EQ(std::get<float>(grain[0].params.at("radius")), c.kernelRadius) << c.film;
        // The size travels as unsigned 64-bit values; std::get throws if a parameter holds another
        // type.
        EXPECT_EQ(std::get<uint64_t>(grain[0].params.at("width")), 32u);
        EXPECT_EQ(std::get<uint64_t>(grain[0].params.at("height")), 24u);
        EXPECT_TRUE(log.contains("CommonProcessing grainRadius : " + toText(c.kernelRadius))) << c.film;
    }
    EXPECT_NEAR(0.7f * (1.0f * 1.1f) + 0.3f, 1.07f, 1e-6f);
}

TEST_F(FilmProcessingTest, FilmWithoutCorrectionLogsGrainAndSizeRatio)
{
    LogCapture log;
    FilmProcessing::applyFilm("KD Gold 200.jpg", photo, 0.5f, 0.7f, 0);
    EXPECT_TRUE(log.contains("grain radius : 0.5"));
    EXPECT_TRUE(log.contains("sizeRatio : 0.01"));
}

TEST_F(FilmProcessingTest, GrainTimeIsDrawnFrom0To999OnEveryCall)
{
    KernelCalls calls;
    for (int i = 0; i < 200; ++i)
        FilmProcessing::applyFilm("KD Gold 200.jpg", photo, 0.5f, 0.7f, 0);
    std::set<int64_t> times;
    for (const auto& c : calls.of("VideoEditFilmGrain")) {
        const int64_t t = std::get<int64_t>(c.params.at("time"));
        EXPECT_GE(t, 0);
        EXPECT_LE(t, 999);
        times.insert(t);
    }
    // 200 draws from 1000 values give about 181 different ones on average, so 100 leaves ample
    // room for chance and still catches a fixed or barely changing time.
    EXPECT_GT(times.size(), 100u);
}

TEST_F(FilmProcessingTest, BloomRunsOnlyForPositiveStrength)
{
    // Zero itself is a case: the strength must be above 0, not merely not negative.
    const struct {
        float bloom;
        size_t runs;
    } cases[] = {{-0.5f, 0}, {0.0f, 0}, {0.05f, 1}, {0.3f, 1}};
    for (const auto& c : cases) {
        KernelCalls calls;
        const gpu::Image out = FilmProcessing::applyFilm("FJ Provia 400.jpg", photo, 0, 0.7f, c.bloom);
        EXPECT_EQ(calls.count("bloomeffect_composite"), c.runs) << c.bloom;
        if (c.runs) {
            const auto u = std::get<gpu::Bytes>(calls.of("bloomeffect_composite")[0].params.at("uniforms"));
            // The offset is in bytes, so 4 is the second float of the uniforms, twice the
            // strength: 0.6 for a bloom of 0.3.
            EXPECT_FLOAT_EQ(*u.floatAt(4), 2 * c.bloom);
            EXPECT_EQ(calls.of("bloomeffect_composite")[0].format, gpu::PixelFormat::RGBA16F);
        }
        EXPECT_FALSE(render(out).empty());
    }
}

TEST_F(FilmProcessingTest, MissingTableKeepsThePreviousOne)
{
    const Pixels provia = render(FilmProcessing::applyFilm("FJ Provia 400.jpg", photo, 0, 0.7f, 0));
    // The failed load leaves both the cached table and its name as they were.
    const gpu::Image out = FilmProcessing::applyFilm("Missing Film.jpg", photo, 0, 0.7f, 0);
    EXPECT_EQ(FilmProcessing::cachedLutName(), "FJ Provia 400.jpg");
    // Still the Provia table, without Provia's own correction.
    EXPECT_EQ(render(out).data, render(lookedUp(photo, "FJ Provia 400.jpg", 0.7f)).data);
    // The first picture had Provia's saturation on top of the same lookup; this one must not,
    // because the correction follows the requested name.
    EXPECT_NE(render(out).data, provia.data);
    // The requested name's correction still applies: "Nature.png" missing here saturates the
    // Provia lookup.
    FilmProcessing::setTableLoader([](const std::string&) { return std::nullopt; });
    const gpu::Image nature = FilmProcessing::applyFilm("Nature.png", photo, 0, 0.7f, 0);
    // 1.07 is Nature's 1 + 0.1 × opacity at 0.7.
    EXPECT_LT(render(nature).maxDifference(render(gpu::saturation(lookedUp(photo, "FJ Provia 400.jpg", 0.7f), 1.07f))),
              1e-5f);
    // Asking again tries to load again.
    countDecodes();
    // The counts are not cleared when the loader is put back, so the earlier attempt is still in
    // them and only the increase is checked.
    const int before = decodesOf("Missing Film.jpg");
    FilmProcessing::applyFilm("Missing Film.jpg", photo, 0, 0.7f, 0);
    FilmProcessing::applyFilm("Missing Film.jpg", photo, 0, 0.7f, 0);
    // A failure is not remembered: two calls make two attempts, where a film found the first time
    // would load once.
    EXPECT_EQ(decodesOf("Missing Film.jpg"), before + 2);
}

TEST_F(FilmProcessingTest, ToneChainsFollowTheRadius)
{
    for (const char* film : {"BB White.jpg", "BB Wedding.jpg", "KD Ektar 100.jpg"}) {
        // Radius 0: the chain is neutral, only the final un-premultiplying pass remains.
        const Pixels plain = render(FilmProcessing::applyFilm(film, photo, 0, 0.7f, 0));
        // These films scale each step of their chain with the radius, so at 0 the plain lookup
        // must come out.
        EXPECT_LT(plain.maxDifference(render(lookedUp(photo, film, 0.7f))), 1e-6f) << film;
        // With a radius the tone chain runs and changes the picture.
        KernelCalls calls;
        const Pixels toned = render(FilmProcessing::applyFilm(film, photo, 1.0f, 0.7f, 0));
        // The kernel run proves that the highlight and shadow step took part, not just some later
        // colour step.
        EXPECT_EQ(calls.count("shadowhighlight::shadowHighlightAdjust"), 1u) << film;
        EXPECT_GT(toned.maxDifference(plain), 0.01f) << film;
    }
}

TEST_F(FilmProcessingTest, ImagesKeepTheirFilmAcrossSwitches)
{
    const gpu::Image provia = FilmProcessing::applyFilm("FJ Provia 400.jpg", photo, 0, 1, 0);
    FilmProcessing::applyFilm("KD Gold 200.jpg", photo, 0, 1, 0);
    const Pixels expected = render(gpu::saturation(lookedUp(photo, "FJ Provia 400.jpg", 1), 1.05f));
    // The first image is rendered only after the switch to Gold, so it must hold its own table and
    // not read the cached one at that moment.
    EXPECT_LT(render(provia).maxDifference(expected), 1e-6f);
}

TEST_F(FilmProcessingTest, ConcurrentCallersEachGetTheirOwnFilm)
{
    // Both references are made before the threads start and bypass the shared cache. Provia's
    // saturation is 1 + 0.05 × 0.8 = 1.04.
    const Pixels provia = render(gpu::saturation(lookedUp(photo, "FJ Provia 400.jpg", 0.8f), 1.04f));
    const Pixels gold = render(lookedUp(photo, "KD Gold 200.jpg", 0.8f));
    // If the two films looked alike, a mix-up between the threads would go unnoticed.
    ASSERT_GT(provia.maxDifference(gold), 0.02f);
    std::atomic<int> wrong{0};
    // Each thread only counts its wrong pictures, in an atomic because both write to it; the check
    // follows once they have joined.
    auto film = [&](const char* name, const Pixels& expected) {
        for (int i = 0; i < 40; ++i)
            if (render(FilmProcessing::applyFilm(name, photo, 0, 0.8f, 0)).maxDifference(expected) > 1e-6f)
                ++wrong;
    };
    // std::thread copies its arguments unless told otherwise; the reference stays valid because
    // both threads are joined before the pictures go away.
    std::thread a(film, "FJ Provia 400.jpg", std::cref(provia));
    std::thread b(film, "KD Gold 200.jpg", std::cref(gold));
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

namespace {

// The highlight/shadow step of the corrections: on the image un-premultiplied, output taken
// un-premultiplied, radius left at its default.
gpu::Image shadowHighlightStep(const gpu::Image& image, float highlight, float shadow)
{
    HighlightShadowFilter f;
    // The filter is given straight colours, so a half-transparent pixel is judged by its real
    // brightness and not by one darkened by alpha.
    f.inputImage = image.unpremultiplied();
    f.highlight = highlight;
    f.shadow = shadow;
    return f.outputImage().unpremultiplied();
}

} // namespace

TEST_F(FilmProcessingTest, CorrectionsRunTheirStepsInOrderWithTheirValues)
{
    using gpu::Image;
    const struct {
        const char* film;
        float radius, opacity;
        // Takes the looked-up image and returns what the film makes of it before the final pass.
        std::function<Image(const Image&)> correction;
        float bloom = 0;
    } cases[] = {
        {"BB White.jpg", 1.0f, 0.7f,
         [](const Image& i) {
             // Read from the inside out: highlights and shadows, brightness, exposure, saturation,
             // contrast. The order matters, since the steps do not give the same picture when
             // swapped.
             return gpu::contrast(gpu::saturation(gpu::exposure(gpu::brightness(shadowHighlightStep(i, 0.5f, 0.7f), 0.02f),
                                                                0.02f),
                                                  0.8f),
                                  0.8f);
         }},
        {"BB Wedding.jpg", 0.5f, 0.7f,
         [](const Image& i) {
             // The same chain as BB White at half the radius: each offset is halved, and
             // saturation and contrast go half as far from 1, 0.9 instead of 0.8.
             return gpu::contrast(
                 gpu::saturation(gpu::exposure(gpu::brightness(shadowHighlightStep(i, 0.25f, 0.35f), 0.01f), 0.01f), 0.9f),
                 0.9f);
         }},
        {"KD Ektar 100.jpg", 1.0f, 0.7f,
         [](const Image& i) {
             return gpu::contrast(
                 gpu::saturation(gpu::exposure(gpu::brightness(shadowHighlightStep(i, 0.5f, -0.9f), -0.01f), 0.02f), 0.8f),
                 1.1f);
         }},
        {"KD TMax 100.jpg", 0.0f, 1.0f,
         [](const Image& i) { return gpu::contrast(gpu::saturation(gpu::exposure(i, -0.3f), 0.0f), 1.5f); }},
        {"Ilford 100.jpg", 0.0f, 0.8f,
         [](const Image& i) {
             // The radius is 0, so these strengths come from the opacity of 0.8: -0.07, -0.4,
             // -0.15 and -0.05 times 0.8, and a contrast of 1 + 0.2 × 0.8 = 1.16. Saturation is 0
             // whatever the opacity.
             return gpu::contrast(
                 gpu::saturation(gpu::exposure(gpu::brightness(shadowHighlightStep(i, -0.056f, -0.32f), -0.12f), -0.04f),
                                 0.0f),
                 1.16f);
         }},
        {"Nature.png", 0.0f, 0.6f, [](const Image& i) { return gpu::saturation(i, 1.06f); }},
        {"FJ Provia 400.jpg", 0.0f, 0.6f, [](const Image& i) { return gpu::saturation(i, 1.03f); }},
        // A faint film still looks up.
        {"FJ Provia 400.jpg", 0.0f, 0.1f, [](const Image& i) { return gpu::saturation(i, 1.005f); }},
        // Bloom first, then the grain (Ektar's grain radius is 1.1 × its radius).
        {"KD Ektar 100.jpg", 0.5f, 0.8f,
         [](const Image& i) {
             // Half of Ektar's values at radius 1: 0.5 and -0.9 become 0.25 and -0.45, and a
             // contrast of 1.1 becomes 1.05.
             return gpu::contrast(
                 gpu::saturation(gpu::exposure(gpu::brightness(shadowHighlightStep(i, 0.25f, -0.45f), -0.005f), 0.01f), 0.9f),
                 1.05f);
         },
         0.45f},
        {"KD Gold 200.jpg", 0.4f, 0.8f, [](const Image& i) { return i; }, 0.3f},
    };
    // Deep shadows and bright highlights, so every step of a chain shows.
    const gpu::Image scene = makeImage(48, 32, [](int x, int y) {
        // The left half runs from 0.05 to about 0.17, the right half from 0.8 to about 0.96.
        const float v = x < 24 ? 0.05f + 0.004f * float(y) : 0.8f + 0.005f * float(y);
        return Rgba4{v, v * (0.6f + 0.01f * float(x % 24)), v * 0.5f, 1};
    }, true);
    for (const auto& c : cases) {
        KernelCalls calls;
        const gpu::Image out = FilmProcessing::applyFilm(c.film, scene, c.radius, c.opacity, c.bloom);
        // The un-premultiplying belongs to the end of the correction, before bloom and grain, so
        // the replay does it here too.
        gpu::Image expected = c.correction(lookedUp(scene, c.film, c.opacity)).unpremultiplied();
        if (c.bloom > 0) {
            // For a bloom of 0.3 this is 0.87, 0.6, 1 and 0.3. The order is the layout the kernel
            // reads.
            const std::vector<float> u = {0.9f - 0.1f * c.bloom, 2 * c.bloom, 1.0f, c.bloom};
            expected = gpu::Kernel::named("bloomeffect_composite")
                           .apply(expected, {{"uniforms", gpu::Bytes::of(u)}}, gpu::PixelFormat::RGBA16F);
        }
        // The grain of the final pass, with the time this call drew.
        const auto grains = calls.of("VideoEditFilmGrain");
        EXPECT_EQ(grains.size(), c.radius > 0 ? 1u : 0u) << c.film;
        // The list is a copy taken before the replay, so running the grain again cannot lengthen
        // it. Its recorded parameters carry the random time, without which the two pictures could
        // not match.
        for (const auto& grain : grains)
            expected = gpu::Kernel::named("VideoEditFilmGrain").apply(expected, grain.params);
        EXPECT_LT(render(out).maxDifference(render(expected)), 2e-5f) << c.film;
    }
}

TEST_F(FilmProcessingTest, FilmWithoutCorrectionLogsOnlyWhenTheFinalPassRuns)
{
    const struct {
        const char* film;
        float radius, bloom;
        // The complete log of the call, in order; an empty list means that nothing at all may be
        // logged.
        std::vector<std::string> lines;
    } cases[] = {
        {"KD Gold 200.jpg", 0, 0, {}},
        {"KD Gold 200.jpg", 0, -0.5f, {"grain radius : 0.0", "sizeRatio : 0.005"}},
        {"KD Gold 200.jpg", 0.25f, 0,
         {"grain radius : 0.25", "sizeRatio : 0.005", "CommonProcessing grainRadius : 0.47500002"}},
        // A film missing from the bundle is not reported.
        {"Missing Film.jpg", 0, 0, {}},
    };
    for (const auto& c : cases) {
        LogCapture log;
        KernelCalls calls;
        const gpu::Image out = FilmProcessing::applyFilm(c.film, premultiplied, c.radius, 0.7f, c.bloom);
        // A bloom of -0.5 still starts the final pass and its two lines, though neither kernel has
        // work, so the grainRadius line is absent. At radius 0.25 it appears with 0.7 × 0.25 +
        // 0.3, which prints as 0.47500002 in float. The size ratio is 0.005 at both 0 and 0.25.
        EXPECT_EQ(log.lines(), c.lines) << c.film << " " << c.radius << "/" << c.bloom;
        EXPECT_EQ(calls.count("bloomeffect_composite"), 0u);
        if (!c.lines.empty()) { // the final pass ran
            // The input is premultiplied, so a changed alpha type is the visible trace of the
            // final pass even when bloom and grain do nothing.
            EXPECT_NE(out.alphaType(), gpu::AlphaType::Premultiplied);
        }
    }
}
