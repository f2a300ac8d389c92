// The film simulator model: stored strengths, the chain's skip rules and the beauty radius.

#include "../effects/effects_test_support.h"
#include "TestSupport.h"

#include "effects/SurfaceBlurFilter.h"
#include "platform/UserDefaults.h"
#include "simulation/FilmSimulatorModel.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kiplo {
namespace {

using testing::KernelCalls;
using testing::LogCapture;

// Gives the line equal to `first` and up to three lines after it, fewer if the log ends sooner.
// With a match at index 5 of 7 lines the result has two entries.
std::vector<std::string> linesFrom(const std::vector<std::string>& lines, const std::string& first)
{
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == first)
            return {lines.begin() + long(i), lines.begin() + long(std::min(lines.size(), i + 4))};
    // An empty result makes the caller's comparison fail when the heading was never logged.
    return {};
}

// Reads the blur radius from a recorded call. The parameter must be present, since at() throws for
// a missing key.
int32_t surfaceBlurRadiusOf(const KernelCallRecord& call)
{
    const auto& v = call.params.at("surfaceblur::surfaceBlurKernelRadius");
    if (auto i = std::get_if<int64_t>(&v))
        return int32_t(*i);
    // A parameter of another type gives -1, which matches none of the radii the tests expect.
    return -1;
}

TEST(FilmSimulatorModel, FirstStartUsesTheDefaultsAndAppliesGrainOnly)
{
    FilmSimulatorModel model;
    EXPECT_EQ(model.filmSimulator_GrainStrength.value(), 0.3);
    EXPECT_EQ(model.filmSimulator_Beauty.value(), 0.0);
    EXPECT_EQ(model.filmSimulator_Burn.value(), 0.0);

    KernelCalls calls;
    // The returned image is not needed, because the recorder sees the kernel calls made during the
    // apply.
    model.applyFilmEffects(testing::colourfulImage(24, 16));
    ASSERT_EQ(calls.count("VideoEditFilmGrain"), 1u);
    const auto grain = calls.of("VideoEditFilmGrain")[0];
    // The strength is a double in the model but reaches the kernel as a float, hence 0.3f.
    // std::get also checks the stored type and throws if it is another one.
    EXPECT_EQ(std::get<float>(grain.params.at("radius")), 0.3f);
    EXPECT_EQ(std::get<uint64_t>(grain.params.at("width")), 24u);
    EXPECT_EQ(std::get<uint64_t>(grain.params.at("height")), 16u);
    EXPECT_EQ(grain.format, gpu::PixelFormat::RGBA32F);
    EXPECT_EQ(calls.count("surfaceblur::surfaceBlur"), 0u);
    EXPECT_EQ(calls.count("Kiplo_FilmBurn"), 0u);
}

TEST(FilmSimulatorModel, StoredValuesLoadAndNonNumbersReadAsTheDefault)
{
    struct Case {
        const char* key;
        Value stored;
        double expected;
    };
    // Only numbers count. The text "0.8" falls back to the default although it could be parsed,
    // and so does a bool, while the integer 1 is accepted as 1.0.
    const Case cases[] = {
        {FilmSimulatorModel::kGrainKey, Value(std::string("0.8")), 0.3},
        {FilmSimulatorModel::kBeautyKey, Value(std::string("lots")), 0.0},
        {FilmSimulatorModel::kBurnKey, Value(true), 0.0},
        {FilmSimulatorModel::kGrainKey, Value(0.65), 0.65},
        {FilmSimulatorModel::kBeautyKey, Value(1), 1.0}, // an integer is a number
        {FilmSimulatorModel::kBurnKey, Value(0.25), 0.25},
    };
    for (const auto& c : cases) {
        auto& defaults = UserDefaults::standard();
        // All three keys are cleared in each round, otherwise a value stored by an earlier case
        // would show up in a strength that should read as its default.
        for (auto key : {FilmSimulatorModel::kGrainKey, FilmSimulatorModel::kBeautyKey, FilmSimulatorModel::kBurnKey})
            defaults.removeObject(key);
        // The value has to be stored before the model is built, because the constructor is what
        // reads it.
        defaults.set(c.key, c.stored);
        FilmSimulatorModel model;
        const double grain = model.filmSimulator_GrainStrength.value();
        const double beauty = model.filmSimulator_Beauty.value();
        const double burn = model.filmSimulator_Burn.value();
        // A std::string makes the comparisons below compare the key's text and not pointers. Only
        // the strength under test expects the case's value, the other two their defaults.
        const std::string key = c.key;
        EXPECT_EQ(grain, key == FilmSimulatorModel::kGrainKey ? c.expected : 0.3) << key << " " << c.stored.describe();
        EXPECT_EQ(beauty, key == FilmSimulatorModel::kBeautyKey ? c.expected : 0.0) << key << " " << c.stored.describe();
        EXPECT_EQ(burn, key == FilmSimulatorModel::kBurnKey ? c.expected : 0.0) << key << " " << c.stored.describe();
    }
}

TEST(FilmSimulatorModel, RegisteredDefaultsCountAsStoredValues)
{
    // Nothing is stored under the key, yet the registered 0.5 must win over the model's own
    // default of 0.3.
    UserDefaults::standard().registerDefaults({{FilmSimulatorModel::kGrainKey, Value(0.5)}});
    FilmSimulatorModel model;
    EXPECT_EQ(model.filmSimulator_GrainStrength.value(), 0.5);
}

TEST(FilmSimulatorModel, LoadSettingsNotifiesEveryValueAndLogsThem)
{
    // The model is built before 0.4 is stored, so it still holds the old beauty strength until
    // loadSettings reads the defaults again.
    FilmSimulatorModel model;
    auto& defaults = UserDefaults::standard();
    defaults.set(FilmSimulatorModel::kBeautyKey, Value(0.4));
    int grainEvents = 0, beautyEvents = 0, burnEvents = 0;
    // The handlers skip the value present at subscription, so the counts start at 0 and a count of
    // 1 comes from loadSettings alone.
    auto a = model.filmSimulator_GrainStrength.subscribeDropFirst([&](const double&) { ++grainEvents; });
    auto b = model.filmSimulator_Beauty.subscribeDropFirst([&](const double&) { ++beautyEvents; });
    auto c = model.filmSimulator_Burn.subscribeDropFirst([&](const double&) { ++burnEvents; });
    LogCapture logs;
    model.loadSettings();
    EXPECT_EQ(grainEvents, 1) << "an unchanged value is delivered too";
    EXPECT_EQ(beautyEvents, 1);
    EXPECT_EQ(burnEvents, 1);
    EXPECT_EQ(model.filmSimulator_Beauty.value(), 0.4);
    // The heading is followed by grain, beauty and burn in this order, and a whole number is
    // written with its decimal, as 0.0.
    EXPECT_EQ(linesFrom(logs.lines(), "loadSettings--------------------------------"),
              (std::vector<std::string>{"loadSettings--------------------------------", "filmSimulator_GrainStrength: 0.3",
                                        "filmSimulator_Beauty: 0.4", "filmSimulator_Burn: 0.0"}));
}

TEST(FilmSimulatorModel, EveryApplyStoresTheStrengthsEvenWhenUnchanged)
{
    FilmSimulatorModel model;
    auto& defaults = UserDefaults::standard();
    // The second round removes the keys again while the model's strengths stay the same. If an
    // apply stored only changed values, the keys would still be missing after it.
    for (int round = 0; round < 2; ++round) {
        for (auto key : {FilmSimulatorModel::kGrainKey, FilmSimulatorModel::kBeautyKey, FilmSimulatorModel::kBurnKey})
            defaults.removeObject(key);
        LogCapture logs;
        model.applyFilmEffects(testing::colourfulImage(8, 8));
        EXPECT_EQ(defaults.object(FilmSimulatorModel::kGrainKey), Value(0.3));
        EXPECT_EQ(defaults.object(FilmSimulatorModel::kBeautyKey), Value(0.0));
        EXPECT_EQ(defaults.object(FilmSimulatorModel::kBurnKey), Value(0.0));
        // Four lines are the heading and one line for each strength.
        EXPECT_EQ(linesFrom(logs.lines(), "saveSettings--------------------------------").size(), 4u);
    }
    // A new instance reads what the last one stored.
    model.filmSimulator_Burn = 0.35;
    // Setting the strength is followed by an apply because the apply does the storing, and the new
    // model below reads only what was stored.
    model.applyFilmEffects(testing::colourfulImage(8, 8));
    FilmSimulatorModel other;
    EXPECT_EQ(other.filmSimulator_Burn.value(), 0.35);
}

TEST(FilmSimulatorModel, ApplyingEveryFrameWritesTheSettingsFileOnceAfterTheDelay)
{
    // With the manual scheduler, time moves only when the test advances it, so the delayed write
    // cannot happen while the loop runs.
    testing::useManualScheduler();
    FilmSimulatorModel model;
    model.filmSimulator_Burn = 0.2;
    const QString file = UserDefaults::standard().filePath();
    const gpu::Image frame = testing::colourfulImage(8, 8);
    for (int i = 0; i < 60; ++i)
        model.applyFilmEffects(frame);
    // All 60 applies happen at one moment of the manual clock, and the file must not exist yet.
    EXPECT_FALSE(QFile::exists(file)) << "no write per apply";
    // One second is enough to pass the write delay, after which the file must hold the burn key.
    testing::advance(1.0);
    ASSERT_TRUE(QFile::exists(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("filmSimulator_Burn")) << text.toStdString();
}

TEST(FilmSimulatorModel, ChainRunsBeautyGrainBurnInOrderAndSkipsZeros)
{
    struct Case {
        double grain, beauty, burn;
        size_t blurs, grains, burns;
    };
    // The last three columns are the expected kernel runs. Beauty 0.5 gives radius trunc(7.5) = 7
    // and one blur, while 0.05 gives trunc(0.75) = 0 and none, although the strength is not zero.
    const Case cases[] = {
        {0.3, 0.0, 0.0, 0, 1, 0},
        {0.0, 0.0, 0.0, 0, 0, 0},
        {0.0, 0.5, 0.0, 1, 0, 0},
        {0.2, 0.5, 0.4, 1, 1, 1},
        {0.2, 0.05, 0.4, 0, 1, 1}, // beauty 0.05 is radius 0
    };
    for (const auto& c : cases) {
        FilmSimulatorModel model;
        model.filmSimulator_GrainStrength = c.grain;
        model.filmSimulator_Beauty = c.beauty;
        model.filmSimulator_Burn = c.burn;
        KernelCalls calls;
        const gpu::Image input = testing::colourfulImage(20, 14);
        const gpu::Image out = model.applyFilmEffects(input);
        EXPECT_EQ(calls.count("surfaceblur::surfaceBlur"), c.blurs) << c.grain << " " << c.beauty << " " << c.burn;
        EXPECT_EQ(calls.count("VideoEditFilmGrain"), c.grains) << c.grain << " " << c.beauty << " " << c.burn;
        EXPECT_EQ(calls.count("Kiplo_FilmBurn"), c.burns) << c.grain << " " << c.beauty << " " << c.burn;
        // With every pass skipped, the chain must hand back the input image itself.
        if (c.blurs + c.grains + c.burns == 0) {
            EXPECT_EQ(out.identity(), input.identity());
        }
        if (c.burns) {
            // The burn filter caches its strength as a float, so the double is narrowed before
            // comparing: 0.4 is not equal to 0.4f.
            EXPECT_EQ(model.burnFilter.cachedRadius, float(c.burn));
        }
    }
}

TEST(FilmSimulatorModel, ChainComposesBeautyThenGrainThenBurn)
{
    // The chain against its steps composed from the primitive passes: surface blur of radius
    // trunc(15 × beauty), grain of radius = grain strength, the burn of the drawn shape.
    FilmSimulatorModel model;
    // Three unequal strengths keep a mix-up between the passes visible. Beauty 0.3 gives
    // trunc(4.5) = 4, the radius used for the reference blur below.
    model.filmSimulator_GrainStrength = 0.45;
    model.filmSimulator_Beauty = 0.3;
    model.filmSimulator_Burn = 0.6;
    // Brightness jumps at x = 24 and rises gently elsewhere, so the blur meets both a hard edge
    // and smooth areas.
    const gpu::Image input = testing::makeImage(48, 32, [](int x, int y) {
        const float v = x < 24 ? 0.1f + 0.01f * float(y) : 0.6f + 0.01f * float(y);
        return testing::Rgba4{v, v * (0.7f + 0.01f * float(x)), 0.5f * v, 1};
    }, true);
    KernelCalls calls;
    const gpu::Image out = model.applyFilmEffects(input);
    ASSERT_EQ(calls.count("VideoEditFilmGrain"), 1u);
    ASSERT_EQ(calls.count("Kiplo_FilmBurn"), 1u);

    SurfaceBlurFilter beauty(4);
    beauty.inputImage = input;
    // The recorded parameters are reused because they hold the time value, which comes from the
    // clock. A freshly made set could give other grain and the images would not match.
    gpu::Params grain = calls.of("VideoEditFilmGrain")[0].params;
    EXPECT_EQ(std::get<float>(grain.at("radius")), 0.45f);
    // Each step takes the result of the one before, so a chain in another order would give other
    // pixels.
    gpu::Image expected = gpu::Kernel::named("VideoEditFilmGrain").apply(beauty.outputImage(), grain);
    // The cached block gives the reference the same random shape the model drew. The half-float
    // format matches the one the burn pass uses.
    expected = gpu::Kernel::named("Kiplo_FilmBurn")
                   .apply(expected, {{"uniforms", model.burnFilter.cachedUniforms->data()}}, gpu::PixelFormat::RGBA16F);
    // A difference of up to one 8-bit step is accepted.
    EXPECT_LE(testing::render(out).maxDifference(testing::render(expected)), 1.0f / 255);
}

TEST(FilmSimulatorModel, BurnShapeStaysWhileTheStrengthStays)
{
    FilmSimulatorModel model;
    model.filmSimulator_Burn = 0.5;
    const gpu::Image input = testing::colourfulImage(16, 16);
    model.applyFilmEffects(input);
    // This is a copy of the block, not a reference, so it can still be compared after a new
    // strength has replaced the cached one.
    const auto first = *model.burnFilter.cachedUniforms;
    model.applyFilmEffects(input);
    EXPECT_EQ(*model.burnFilter.cachedUniforms, first);
    model.filmSimulator_Burn = 0.55;
    model.applyFilmEffects(input);
    EXPECT_NE(*model.burnFilter.cachedUniforms, first);
}

TEST(FilmSimulatorModel, SharedInstanceIsOne)
{
    EXPECT_EQ(&FilmSimulatorModel::shared(), &FilmSimulatorModel::shared());
}

TEST(GrainPass, ZeroIntensityLogsAndRunsNoKernel)
{
    KernelCalls calls;
    LogCapture logs;
    const gpu::Image input = testing::colourfulImage(8, 8);
    // Zero grain skips the kernel and returns the input itself, but the intensity is logged all
    // the same.
    EXPECT_EQ(FilmSimulatorModel::applyGrain(input, 0).identity(), input.identity());
    EXPECT_EQ(calls.count("VideoEditFilmGrain"), 0u);
    EXPECT_TRUE(logs.contains("VRXEffectProcessor! applyGrain intensity: 0.0"));

    const gpu::Image grained = FilmSimulatorModel::applyGrain(input, 0.7);
    ASSERT_EQ(calls.count("VideoEditFilmGrain"), 1u);
    // The time parameter depends on when the test runs, so only its range can be checked here; the
    // exact mapping is tested on its own below.
    const int64_t time = std::get<int64_t>(calls.of("VideoEditFilmGrain")[0].params.at("time"));
    EXPECT_TRUE(time >= 0 && time <= 99);
    EXPECT_GT(testing::render(grained).maxDifference(testing::render(input)), 0.0f);
}

TEST(GrainPass, TimeIsTheMillisecondsModuloOneHundred)
{
    using namespace std::chrono;
    // The remainder is never negative, also before the epoch: -250 is -3 × 100 + 50 and gives 50,
    // where the C++ % operator would give -50.
    const std::pair<int64_t, int64_t> cases[] = {{0, 0}, {99, 99}, {100, 0}, {1734170000123, 23}, {-1, 99}, {-250, 50}};
    for (const auto& [ms, expected] : cases)
        EXPECT_EQ(FilmSimulatorModel::grainTime(system_clock::time_point(milliseconds(ms))), expected) << ms;
}

TEST(BeautyPass, RadiusIsFifteenTimesTheStrengthTruncated)
{
    // Truncation goes towards zero, so -0.1 gives -1.5 and then -1. NaN, infinity and 1e12 (15e12
    // after scaling) do not fit an int32, and converting them directly would be undefined, so they
    // must give 0.
    const std::pair<double, int32_t> cases[] = {
        {0.0, 0}, {0.05, 0}, {1.0 / 15.0 - 1e-9, 0}, {0.1, 1}, {0.4, 6}, {0.8, 12}, {1.0, 15}, {-0.1, -1},
        {std::nan(""), 0}, {std::numeric_limits<double>::infinity(), 0}, {1e12, 0},
    };
    for (const auto& [strength, radius] : cases)
        EXPECT_EQ(beautyRadius(strength), radius) << strength;
}

TEST(BeautyPass, BelowOneFifteenthDoesNoBlurAndEachCallUsesItsOwnRadius)
{
    const gpu::Image input = testing::colourfulImage(32, 24);
    {
        // This recorder ends with its block, so the three runs below are counted by a recorder of
        // their own.
        KernelCalls calls;
        EXPECT_EQ(beautySurfaceBlur(input, 0.05).identity(), input.identity());
        EXPECT_EQ(calls.count("surfaceblur::surfaceBlur"), 0u);
    }
    KernelCalls calls;
    beautySurfaceBlur(input, 0.4);
    beautySurfaceBlur(input, 0.8);
    beautySurfaceBlur(input, 1.0);
    // The runs come in call order. A radius kept from an earlier call would show here as a
    // repeated number instead of 6, 12 and 15.
    const auto runs = calls.of("surfaceblur::surfaceBlur");
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(surfaceBlurRadiusOf(runs[0]), 6);
    EXPECT_EQ(surfaceBlurRadiusOf(runs[1]), 12);
    EXPECT_EQ(surfaceBlurRadiusOf(runs[2]), 15);
}

} // namespace
} // namespace kiplo
