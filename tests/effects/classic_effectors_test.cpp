// The classic effectors: stored strengths, the recipe chain, the film burn and the texture print.

#include "effects_test_support.h"

#include "TestSupport.h"
#include "core/film/EditorFilmChoices.h"
#include "core/settings/CameraSettings.h"
#include "effects/classic/Effector.h"
#include "effects/FilmProcessing.h"
#include "effects/Kiplo_MovieEffect_Common.h"
#include "effects/classic/FilmBurnType1.h"
#include "gpu/Filters.h"
#include "platform/MainQueue.h"
#include "platform/Paths.h"
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QFile>

#include <cmath>
#include <iterator>

#include <optional>
#include <variant>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Exercises the classic effectors together with the standard settings store: a strength is loaded
// when an effector is constructed, put to use by apply, and checked afterwards in the store, in
// the log, in the recorded kernel runs or in the rendered pixels. The first tests cover how
// strengths are loaded, rounded and defaulted, the next ones the recipe chain and single
// effectors, and the last one the texture print. The store is shared state, and several tests
// expect their keys to be absent when they begin. Values meant for an effector must therefore be
// stored before it is made, or set on its radius afterwards.
std::optional<double> stored(const std::string& key) { return UserDefaults::standard().optionalDouble(key); }

// Applies and returns the image the completion received (pumping the main queue when needed).
gpu::Image applied(Effector& effector, const gpu::Image& image)
{
    // Being optional, this tells "no answer yet" apart from an answer that is an empty image.
    std::optional<gpu::Image> out;
    effector.apply(image, [&out](const gpu::Image& i) { out = i; });
    // Some effectors answer inside apply, others through the main queue; pumping only in the
    // second case lets one helper serve both.
    if (!out)
        pumpUntil([&] { return out.has_value(); });
    // If no answer arrives in time the caller gets a default image, so it fails on its own
    // comparison instead of reading an empty optional.
    return out.value_or(gpu::Image());
}

// Saving cuts to hundredths instead of rounding, which is why 0.456 becomes 0.45. A bare cut would
// harm values that already are hundredths: 0.53f is really about 0.52999997, so times 100 and
// truncated it would give 52. The 0.53 and 0.59 cases hold the code to keeping such values.
TEST(ClassicStrengths, SaveRadiusKeepsHundredthsThatAreStoredAlready)
{
    struct Case {
        float radius;
        float saved;
    };
    for (const Case c : {Case{0.53f, 0.53f}, Case{0.59f, 0.59f}, Case{0.456f, 0.45f}, Case{0.3f, 0.3f}, Case{1.0f, 1.0f},
                         Case{0.0f, 0.0f}}) {
        Effector_Grain grain;
        grain.radius = c.radius;
        grain.saveRadius();
        ASSERT_TRUE(stored("key_filmgrain")) << c.radius;
        // The store gives back a double; narrowing it to float allows an exact comparison with the
        // float literal.
        EXPECT_EQ(float(*stored("key_filmgrain")), c.saved) << c.radius;
    }
}

// Each round loads the strength and stores it again, so losing even one hundredth per save would
// add up: 0.53 would turn into 0.52 and could keep creeping down over 50 rounds.
TEST(ClassicStrengths, AStoredStrengthSurvivesManyApplies)
{
    const auto photo = colourfulImage(16, 12);
    for (const float start : {0.53f, 0.59f, 0.07f}) {
        UserDefaults::standard().set("key_bloomEffect", Value(double(start)));
        for (int i = 0; i < 50; ++i) {
            Effector_Bloom bloom; // loads what the last apply stored
            applied(bloom, photo);
        }
        EXPECT_EQ(float(*stored("key_bloomEffect")), start);
    }
}

// A stored value counts only if it is a number that fits a finite float. Anything else leaves the
// grain at its class default of 0.4 and logs nothing, so the log line also shows whether the value
// was taken.
TEST(ClassicStrengths, LoadRadiusTakesAFiniteNumberAndIgnoresEverythingElse)
{
    struct Case {
        std::optional<Value> value;
        float radius;
        bool logged;
    };
    // The integer 1 is accepted, while the string "0.9" and the boolean true are not converted.
    // 1e300 is finite as a double but far beyond the float range of about 3.4e38, so it has to be
    // refused as well.
    const Case cases[] = {
        {std::nullopt, 0.4f, false},
        {Value(0.3), 0.3f, true},
        {Value(1), 1.0f, true},
        {Value("0.9"), 0.4f, false},
        {Value(true), 0.4f, false},
        // Nothing that is not a finite float reaches a renderer.
        {Value(std::nan("")), 0.4f, false},
        {Value(HUGE_VAL), 0.4f, false},
        {Value(1e300), 0.4f, false},
    };
    for (const Case& c : cases) {
        // Clears what the previous row stored; without this the row with no value would not test
        // an absent key.
        UserDefaults::standard().removeObject("key_filmgrain");
        if (c.value)
            UserDefaults::standard().set("key_filmgrain", *c.value);
        // The capture has to exist before the effector, because loading, and its log line, happen
        // in the constructor.
        LogCapture logs;
        Effector_Grain grain;
        EXPECT_EQ(grain.radius, c.radius);
        EXPECT_EQ(logs.contains("loadRadius key_filmgrain : "), c.logged);
    }
}

// Intensities are rounded, unlike radii: 0.456 is 45.6 hundredths and 0.455 is 45.5, and both give
// 46, while 0.454 is 45.4 and gives 45. The same 0.456 saved as a radius would become 0.45.
TEST(ClassicStrengths, SaveIntensityRoundsHalvesAwayFromZero)
{
    const EffectRecipe recipe = EffectRecipe::makeDefault();
    const Effector& grain = *recipe.effectList[0];
    // The key joins the recipe's name and the effector's name, so renaming either one would lose
    // the intensities stored so far.
    EXPECT_EQ(EffectRecipe::intensityKey(recipe, grain), "Recipe_Film Grain_effectIntensity");
    for (const float x : {0.456f, 0.455f}) {
        EffectRecipe::saveIntensity(recipe, grain, x);
        EXPECT_EQ(float(*stored("Recipe_Film Grain_effectIntensity")), 0.46f) << x;
    }
    EffectRecipe::saveIntensity(recipe, grain, 0.454f);
    EXPECT_EQ(float(*stored("Recipe_Film Grain_effectIntensity")), 0.45f);
}

TEST(ClassicStrengths, FirstStartWithAndWithoutTheCameraScreensDefaults)
{
    // Builds a new recipe on every call, since effectors read their strength only when
    // constructed; reusing one recipe would hide the effect of registering.
    auto strengths = [] {
        const EffectRecipe r = EffectRecipe::makeDefault();
        // grain, bloom, beauty, glitter, burn
        return std::vector<float>{r.effectList[0]->radius, r.effectList[2]->radius, r.effectList[1]->radius,
                                  r.effectList[3]->radius, r.effectList[4]->radius};
    };
    // With nothing stored, the class defaults apply. Registering then changes two of them: beauty
    // goes from 0.2 to 0.3 and glitter from 0.3 to 0.0.
    EXPECT_EQ(strengths(), (std::vector<float>{0.4f, 0.3f, 0.2f, 0.3f, 0.0f}));
    registerClassicEffectDefaults();
    EXPECT_EQ(strengths(), (std::vector<float>{0.4f, 0.3f, 0.3f, 0.0f, 0.0f}));
}

// Each effector declares its key, class default and registered default once; stored settings
// files hold exactly these keys and values, so the table pins them to the byte.
TEST(ClassicStrengths, EachEffectorDeclaresItsKeyAndDefaultsOnce)
{
    struct Row {
        std::shared_ptr<Effector> effector;
        EffectorStrength declared;
        const char* key;
        float classDefault;
        const char* storedLine; // the line registerClassicEffectDefaults leaves in the settings file
    };
    // The effectors are made here, before the defaults are registered below, so their radius still
    // shows the class default and not the registered one.
    const Row rows[] = {
        {std::make_shared<Effector_Grain>(), Effector_Grain::kStrength, "key_filmgrain", 0.4f, R"("key_filmgrain": 0.4)"},
        {std::make_shared<Effector_Bloom>(), Effector_Bloom::kStrength, "key_bloomEffect", 0.3f,
         R"("key_bloomEffect": 0.3)"},
        {std::make_shared<Effect_Glitter>(), Effect_Glitter::kStrength, "key_glitterEffect", 0.3f,
         R"("key_glitterEffect": 0.0)"},
        {std::make_shared<Effector_Beauty>(), Effector_Beauty::kStrength, "key_selfieBeauty", 0.2f,
         R"("key_selfieBeauty": 0.3)"},
        {std::make_shared<EffectOverlay_FilmBurn>(), EffectOverlay_FilmBurn::kStrength, "key_FilmBurn", 0.0f,
         R"("key_FilmBurn": 0.0)"},
    };
    // Guards the index into kClassicStrengths below, and fails when an effector is added there
    // without a row here.
    ASSERT_EQ(std::size(rows), kClassicStrengths.size());
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        SCOPED_TRACE(r.key);
        EXPECT_EQ(kClassicStrengths[i].key, r.declared.key) << "registration order";
        EXPECT_EQ(r.declared.key, r.key);
        EXPECT_EQ(r.effector->saveKey, r.key);
        EXPECT_EQ(r.effector->radius, r.classDefault);
        const EffectParameters params = r.effector->parameters();
        ASSERT_EQ(params.size(), 1u);
        EXPECT_EQ(params[0].name, "radius");
        EXPECT_EQ(params[0].defaultValue, r.classDefault);
    }
    registerClassicEffectDefaults();
    // Writes the settings out to disk, which must happen before the file is read back.
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    QFile file(Paths::preferences() + "/UserDefaults.json");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string text = file.readAll().toStdString();
    // The newline and two spaces tie the match to the start of an entry in the file. The text
    // "0.0" also requires a zero to be written as a decimal, not as an integer.
    for (const Row& r : rows)
        EXPECT_NE(text.find("\n  " + std::string(r.storedLine)), std::string::npos) << r.storedLine << " in\n" << text;
    // Collects what registering really put in the store and compares it with the table of
    // defaults. The dereference relies on the registration above having given every key a value.
    Dict expected;
    for (const Row& r : rows)
        expected.emplace(r.key, *UserDefaults::standard().object(r.key));
    EXPECT_EQ(classicEffectDefaults(), expected);
}

// The settings list in the core library holds the same camera-load defaults as data.
TEST(ClassicStrengths, RegisteredDefaultsAreTheSettingsListsDefaults)
{
    // The same defaults exist in two places, here and in the core library's list, so a change to
    // one must be made in the other too.
    for (const EffectorStrength& s : kClassicStrengths) {
        SCOPED_TRACE(std::string(s.key));
        const std::optional<Value> listed = settings_keys::cameraLoadDefault(s.key);
        ASSERT_TRUE(listed);
        EXPECT_EQ(*listed, Value(s.registeredDefault)) << "value and kind";
        EXPECT_EQ(camera_settings::strength(s.key), s.registeredDefault);
    }
}

// At the declared neutral strength every effector hands its input back unchanged.
TEST(ClassicStrengths, EveryEffectorIsNeutralAtItsDeclaredNeutralStrength)
{
    // Queued answers now wait for runMainQueue(), so the test decides when they arrive.
    useManualScheduler();
    // Dim colours with one white dot, for the glitter to find.
    const auto photo = makeImage(96, 64, [](int x, int y) {
        // Red climbs to at most 0.1 + 0.004 * 95 = 0.48 and blue to 0.1 + 0.005 * 63 = 0.415,
        // which leaves the dot as the only bright spot.
        return x == 40 && y == 30 ? Rgba4{1, 1, 1, 1} : Rgba4{0.1f + 0.004f * float(x), 0.15f, 0.1f + 0.005f * float(y), 1};
    }, true);
    const std::vector<std::shared_ptr<Effector>> effectors = EffectRecipe::makeDefault().effectList;
    for (const auto& effector : effectors) {
        SCOPED_TRACE(effector->name);
        const EffectParameter* radius = findParameter(effector->parameters(), "radius");
        ASSERT_NE(radius, nullptr);
        ASSERT_TRUE(radius->neutral);
        effector->radius = *radius->neutral;
        std::optional<gpu::Image> out;
        effector->apply(photo, [&out](const gpu::Image& i) { out = i; });
        runMainQueue();
        ASSERT_TRUE(out);
        EXPECT_LT(render(*out).maxDifference(render(photo)), 1e-6f);
        // The second pass, at the maximum, shows that the effector does change this photo, so the
        // neutral result above is not simply an effect that never runs.
        effector->radius = radius->maximum;
        // Without the reset, the check after the second apply would pass on the first answer.
        out.reset();
        effector->apply(photo, [&out](const gpu::Image& i) { out = i; });
        runMainQueue();
        ASSERT_TRUE(out);
        // The threshold lies just above one step of an 8-bit channel, 1/255 or about 0.0039.
        EXPECT_GT(render(*out).maxDifference(render(photo)), 0.004f) << "at full strength";
    }
}

// Registering fills in only absent keys. Even a string under the grain's key stays, although
// loading a radius would ignore it.
TEST(ClassicStrengths, DefaultsNeverReplaceAStoredValueOfAnyKind)
{
    UserDefaults::standard().set("key_selfieBeauty", Value(0.9));
    UserDefaults::standard().set("key_filmgrain", Value("odd"));
    registerClassicEffectDefaults();
    EXPECT_EQ(stored("key_selfieBeauty"), 0.9);
    EXPECT_EQ(UserDefaults::standard().string("key_filmgrain"), "odd");
    EXPECT_EQ(stored("key_glitterEffect"), 0.0);
}

TEST(ClassicEffectors, MembersAndTheDefaultRecipe)
{
    const EffectRecipe r = EffectRecipe::makeDefault();
    EXPECT_EQ(r.imageName, "RT_Leica.png");
    EXPECT_EQ(r.name, "Recipe");
    EXPECT_EQ(r.subname, "Effect / Bloom");
    // The recipe's own list is separate from the strengths the effectors load: grain is 0.3 here
    // but starts at 0.4 when nothing is stored.
    EXPECT_EQ(r.defaultRadius, (std::vector<float>{0.3f, 0.3f, 0.3f, 0.0f, 0.0f}));
    struct Row {
        int priority;
        const char *key, *name, *type, *icon;
    };
    // These rows follow the order of the list; the order of running comes from the priorities,
    // with the lowest first.
    const Row rows[] = {
        {100, "key_filmgrain", "Film Grain", "Color Grading", "effectTypeIcon_color"},
        {2, "key_selfieBeauty", "Beauty & median", "Overlay", "effectTypeIcon_beauty"},
        {1, "key_bloomEffect", "Lens Bloom", "Effect", "effectTypeIcon_effect"},
        {0, "key_glitterEffect", "Cross Filter", "Cross filter (Glitter)", "effectTypeIcon_glitter"},
        {100, "key_FilmBurn", "Film Burn (Random)", "FilmBurn", "effectTypeIcon_filmBurn"},
    };
    ASSERT_EQ(r.effectList.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        const Effector& e = *r.effectList[i];
        EXPECT_EQ(e.effectPriority, rows[i].priority);
        EXPECT_EQ(e.saveKey, rows[i].key);
        EXPECT_EQ(e.name, rows[i].name);
        EXPECT_EQ(e.type.name, rows[i].type);
        EXPECT_EQ(e.type.thumnail, rows[i].icon);
        EXPECT_EQ(e.thumnail, "");
    }
}

TEST(ClassicChain, RunsByPriorityAndLogsEachStepAsItAnswers)
{
    registerClassicEffectDefaults();
    // Glitter and burn are registered at 0, where they hand the image on untouched, so both are
    // raised. This must come before makeDefault(), which loads the strengths.
    UserDefaults::standard().set("key_glitterEffect", Value(0.5));
    UserDefaults::standard().set("key_FilmBurn", Value(0.4));
    const EffectRecipe recipe = EffectRecipe::makeDefault();
    LogCapture logs;
    std::optional<gpu::Image> result;
    recipe.apply(colourfulImage(48, 32), [&result](const gpu::Image& i) { result = i; });
    ASSERT_TRUE(pumpUntil([&] { return result.has_value(); }));
    std::vector<std::string> steps;
    // Keeps only the step lines and drops their nine-character prefix, leaving the effector's
    // name.
    for (const auto& line : logs.lines())
        if (line.rfind("------ > ", 0) == 0)
            steps.push_back(line.substr(9));
    // Priorities run 0, 1, 2, 100, 100. Grain and burn share 100 and keep their order in the list.
    EXPECT_EQ(steps, (std::vector<std::string>{"Cross Filter", "Lens Bloom", "Beauty & median", "Film Grain",
                                               "Film Burn (Random)"}));
    EXPECT_EQ(result->pixelWidth(), 48);
    EXPECT_FALSE(render(*result).empty());
}

TEST(ClassicChain, BloomLiftsTheExposureByAFifthOfItsStrengthBeforeTheComposite)
{
    const auto photo = colourfulImage(32, 24);
    Effector_Bloom bloom;
    bloom.radius = 0.6f;
    const Pixels out = render(applied(bloom, photo));
    // A fifth of 0.6 is 0.12, the exposure applied before the composite, which itself receives the
    // full 0.6.
    const Pixels expected = render(CommonProcessing::common().bloomComposite(gpu::exposure(photo, 0.12f), 0.6f));
    EXPECT_LT(out.maxDifference(expected), 1e-3f);
    bloom.radius = 0;
    EXPECT_LT(render(applied(bloom, photo)).maxDifference(render(photo)), 1e-6f);
}

TEST(ClassicChain, AnEmptyListAnswersAtOnceWithTheStartingImage)
{
    const auto photo = colourfulImage(8, 8);
    std::optional<gpu::Image> result;
    EffectRecipe::applyEffect(0, {}, std::make_shared<gpu::Image>(photo), [&result](const gpu::Image& i) { result = i; });
    // Nothing pumps the queue before this check, so the answer must come inside the call. The
    // identity check then shows it is the starting image itself.
    ASSERT_TRUE(result);
    EXPECT_EQ(result->identity(), photo.identity());
}

TEST(ClassicChain, BeautyAnswersAtOnceOnlyWhenItsBlurRadiusIsZero)
{
    useManualScheduler();
    struct Case {
        float radius;
        int32_t blur;
        bool synchronous;
    };
    // The strength is turned into a whole blur radius, and 0.06 still ends at 0 while 0.07 reaches
    // 1. So a small strength above zero can still mean no blur and an immediate answer.
    for (const Case c : {Case{0.06f, 0, true}, Case{0.07f, 1, false}, Case{0.3f, 4, false}}) {
        Effector_Beauty beauty;
        beauty.radius = c.radius;
        EXPECT_EQ(Effector_Beauty::blurRadius(c.radius), c.blur);
        LogCapture logs;
        bool answered = false;
        beauty.apply(colourfulImage(8, 8), [&answered](const gpu::Image&) { answered = true; });
        // Has to be read before runMainQueue(), since afterwards both kinds have answered.
        EXPECT_EQ(answered, c.synchronous) << c.radius;
        EXPECT_TRUE(logs.contains("Effector_Beauty : " + std::to_string(c.blur)));
        runMainQueue();
        EXPECT_TRUE(answered) << c.radius;
        // The blur object is created only when there is something to blur.
        EXPECT_EQ(beauty.surfaceBlur.has_value(), !c.synchronous);
    }
}

TEST(ClassicChain, GlitterAtZeroStoresNothingAndHandsTheImageOn)
{
    Effect_Glitter glitter;
    glitter.radius = 0;
    const auto photo = colourfulImage(8, 8);
    EXPECT_EQ(applied(glitter, photo).identity(), photo.identity());
    // Film burn differs here: switched off, it stores 0.0, while glitter leaves its key absent.
    EXPECT_FALSE(UserDefaults::standard().contains("key_glitterEffect"));
}

TEST(ClassicChain, GlitterDrawsAtTheBrightSpotsWithItsStrengthInBothParameters)
{
    // Dark grey with three white dots.
    const auto photo = makeImage(300, 200, [](int x, int y) {
        const bool dot = (x == 60 && y == 60) || (x == 210 && y == 45) || (x == 135 && y == 150);
        return dot ? Rgba4{1, 1, 1, 1} : Rgba4{0.1f, 0.1f, 0.1f, 1};
    }, true);
    Effect_Glitter glitter;
    glitter.radius = 0.5f;
    KernelCalls calls;
    const gpu::Image out = applied(glitter, photo);
    const auto runs = calls.of("MetalGlitter");
    ASSERT_EQ(runs.size(), 1u);
    const auto& params = std::get<gpu::Bytes>(runs[0].params.at("params"));
    // A strength of 0.5 reaches the kernel as 1.0 in one parameter and 0.75 in the other.
    EXPECT_EQ(params.floatAt(0), 1.0f);
    EXPECT_EQ(params.floatAt(4), 0.75f);
    // One point for each dot in the photo; the grey background at 0.1 adds none.
    EXPECT_EQ(std::get<int64_t>(runs[0].params.at("pointCount")), 3);
    EXPECT_EQ(float(*stored("key_glitterEffect")), 0.5f);
    const Pixels before = render(photo), after = render(out);
    // A glint lights the dark pixels around a dot.
    EXPECT_GT(after.luma(64, 60), before.luma(64, 60) + 0.05f);
}

TEST(ClassicChain, FilmBurnDrawsANewShapeEveryTimeWithinItsRanges)
{
    auto random = std::make_shared<ClosedRangeRandom>(11);
    EffectOverlay_FilmBurn burn(random);
    const float r = 0.6f;
    const FilmBurnUniforms a = burn.drawUniforms(r), b = burn.drawUniforms(r);
    EXPECT_NE(a, b);
    // Most ranges scale with the strength: at 0.6 the width lies between 6 and 18, the intensity
    // between 54 and 60 and the distortion between 30 and 48. Rotation and pattern type are not
    // scaled.
    for (const FilmBurnUniforms& u : {a, b}) {
        EXPECT_GE(u.width, 10 * r);
        EXPECT_LE(u.width, 30 * r);
        EXPECT_GE(u.intensity, 90 * r);
        EXPECT_LE(u.intensity, 100 * r);
        EXPECT_GE(u.position, 0);
        EXPECT_LE(u.position, 100 * r);
        EXPECT_GE(u.distortion, 50 * r);
        EXPECT_LE(u.distortion, 80 * r);
        EXPECT_GE(u.rotation, 0);
        EXPECT_LE(u.rotation, 360);
        EXPECT_GE(u.patternType, 0);
        EXPECT_LE(u.patternType, 3);
    }
    // Both ends of the range, 0 and 3, must turn up. With 200 draws over four patterns, missing
    // one by chance is practically impossible.
    std::set<int32_t> patterns;
    for (int i = 0; i < 200; ++i)
        patterns.insert(burn.drawUniforms(r).patternType);
    EXPECT_EQ(patterns, (std::set<int32_t>{0, 1, 2, 3}));
}

TEST(ClassicChain, FilmBurnRunsItsKernelAndStoresZeroWhenOff)
{
    const auto photo = colourfulImage(32, 24);
    KernelCalls calls;
    EffectOverlay_FilmBurn burn(std::make_shared<ClosedRangeRandom>(5));
    burn.radius = 0;
    EXPECT_EQ(applied(burn, photo).identity(), photo.identity());
    EXPECT_EQ(stored("key_FilmBurn"), 0.0);
    EXPECT_EQ(calls.count("FilmRoll_FilmBurn"), 0u);

    burn.radius = 0.8f;
    LogCapture logs;
    // The same effector runs twice on the same photo, so the differing uniforms checked below can
    // only come from a new draw on each apply.
    const gpu::Image first = applied(burn, photo), second = applied(burn, photo);
    const auto runs = calls.of("FilmRoll_FilmBurn");
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].format, gpu::PixelFormat::RGBA16F);
    EXPECT_NE(runs[0].params.at("uniforms"), runs[1].params.at("uniforms"));
    EXPECT_TRUE(logs.contains("applyFilmBurnEffect > "));
    EXPECT_GT(render(first).maxDifference(render(photo)), 0.01f);
}

TEST(FilmBurnTexturePrint, ScreensTheTextureOverThePhotoAtTheSharedOpacity)
{
    // No channel goes above 0.2 + 59/200 = 0.495, which leaves room for the screen blend to
    // lighten the photo visibly.
    const auto photo = makeImage(60, 40, [](int x, int y) { return Rgba4{0.2f + x / 200.0f, 0.3f, 0.1f + y / 100.0f, 1}; }, true);
    FilmBurnType1 print;
    print.textureName = "8mmOverlay.jpg";
    EXPECT_EQ(print.customText(), "Nature");
    // One time is used for every call, so results differ only through the opacity and the texture
    // name.
    const QDateTime now = QDateTime::currentDateTime();

    const gpu::Image out = print.apply(photo, now);
    EXPECT_EQ(out.pixelWidth(), 60);
    EXPECT_EQ(out.pixelHeight(), 40);
    const Pixels before = render(photo), after = render(out);
    EXPECT_GT(after.maxDifference(before), 0.05f);
    // Screen only lightens.
    for (int y = 0; y < 40; y += 3)
        for (int x = 0; x < 60; x += 3)
            EXPECT_GE(after.luma(x, y), before.luma(x, y) - 1e-3f);

    // The opacity is shared state outside the print, so the existing object picks up the change on
    // its next apply. At 0 the texture leaves the photo as it was.
    setFilmBurnOpacity(0);
    EXPECT_LT(render(print.apply(photo, now)).maxDifference(before), 1e-5f);

    // An unknown name, a path leading out of the texture folder and an empty name are all treated
    // alike: the input image itself comes back.
    for (const char* missing : {"noSuchTexture.jpg", "../8mmOverlay.jpg", ""}) {
        print.textureName = missing;
        EXPECT_EQ(print.apply(photo, now).identity(), photo.identity()) << missing;
    }
}

} // namespace
