// The video frame processor: its settings, lookup and single steps.

#include "effectview_test_support.h"

#include "TestSupport.h"
#include "effects/looks/ToneLooks.h"
#include "effectview/video/KiploRND_VideoProcessor.h"
#include "gpu/Filters.h"
#include "platform/UserDefaults.h"

#include <initializer_list>
#include <tuple>
#include <variant>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// Counts every change notice that comes while fn runs, whatever its key, so a result of 0 means
// that nothing at all was written.
int changesDuring(const std::function<void()>& fn)
{
    int changes = 0;
    Cancellable token = UserDefaults::standard().onChange([&](const std::string&) { ++changes; });
    fn();
    return changes;
}

} // namespace

TEST(KiploRND_VideoProcessor, FreshHomeWritesTheDefaultsOnceAndLoadsThem)
{
    LogCapture log;
    int changes = 0;
    std::unique_ptr<KiploRND_VideoProcessor> processor;
    changes = changesDuring([&] { processor = std::make_unique<KiploRND_VideoProcessor>(); });
    // One write for the filter name and one for each of the six numbers listed below. The count
    // needs a store without these keys at the start.
    EXPECT_EQ(changes, 7);
    const auto& defaults = UserDefaults::standard();
    EXPECT_EQ(defaults.string("VideoEditKey_FilterName"), "KD Ektar 100.jpg");
    for (const auto& [key, value] : std::initializer_list<std::pair<const char*, double>>{{"VideoEditKey_FilterRadius", 0.7}, {"VideoEditKey_Bloom", 0.5},
                                     {"VideoEditKey_Grain", 0.5}, {"VideoEditKey_Vintage", 0.5},
                                     {"VideoEditKey_Tone", 0.5}, {"VideoEditKey_Speed", 1.0}}) {
        const auto stored = defaults.object(key);
        ASSERT_TRUE(stored) << key;
        // The type matters as much as the value: loading takes text and booleans as 0, so a
        // default stored in such a form would be lost on the next read.
        EXPECT_TRUE(stored->isDouble()) << key;
        EXPECT_EQ(stored->toDouble(), value) << key;
    }
    EXPECT_EQ(processor->bloom, 0.5f);
    EXPECT_EQ(processor->grain, 0.5f);
    EXPECT_EQ(processor->vintage, 0.5f);
    EXPECT_EQ(processor->tone, 0.5f);
    EXPECT_EQ(processor->speed, 1.0f);
    EXPECT_TRUE(processor->lutFilter.hasTable());
    // The stored "VideoEditKey_FilterRadius" of 0.7 becomes the strength of the lookup.
    EXPECT_EQ(processor->lutFilter.intensity, 0.7f);
    EXPECT_TRUE(processor->useLut);
    EXPECT_TRUE(log.contains("changeLutFile fileName : KD Ektar 100.jpg"));
    EXPECT_FALSE(processor->blockEffect);
    EXPECT_FALSE(processor->isExportMode);
    EXPECT_EQ(processor->renderCount, 0.0);
    EXPECT_EQ(processor->currentRenderSize, (gpu::Size{1920, 1080}));
    EXPECT_FALSE(processor->effector);
    EXPECT_TRUE(processor->bignette_Filter.hasFilter());
    EXPECT_EQ(processor->noise_Filter.ciFilter.name(), "CINoiseReduction");

    // A changed value survives into the next processor; nothing is written again.
    UserDefaults::standard().set("VideoEditKey_Grain", 0.25);
    std::unique_ptr<KiploRND_VideoProcessor> second;
    // Defaults are written where a key is missing. All seven exist by now, so the second processor
    // writes nothing and the 0.25 set above stays.
    EXPECT_EQ(changesDuring([&] { second = std::make_unique<KiploRND_VideoProcessor>(); }), 0);
    EXPECT_EQ(second->grain, 0.25f);
}

TEST(KiploRND_VideoProcessor, OddStoredValuesReadAsZero)
{
    auto& defaults = UserDefaults::standard();
    // Text is not parsed, even if it spells a number, so this loads as 0 and not as 0.8. The
    // boolean on the next line is not taken for a 1 either.
    defaults.set("VideoEditKey_Grain", "0.8");
    defaults.set("VideoEditKey_Bloom", true);
    defaults.set("VideoEditKey_Vintage", 2); // an integer is a number
    KiploRND_VideoProcessor processor;
    EXPECT_EQ(processor.grain, 0.0f);
    EXPECT_EQ(processor.bloom, 0.0f);
    // The value is loaded as it stands, with no clamping to 1.
    EXPECT_EQ(processor.vintage, 2.0f);
    EXPECT_EQ(defaults.string("VideoEditKey_Grain"), "0.8") << "a stored value is never replaced by a default";
}

TEST(KiploRND_VideoProcessor, MissingLookupKeepsThePreviousTable)
{
    KiploRND_VideoProcessor processor;
    ASSERT_TRUE(processor.lutFilter.hasTable());
    // Kept to tell whether a failed load has touched the table.
    const auto before = processor.lutFilter.table().data();
    // The second name steps out of its folder with "..". It has to be reported as not found in the
    // same way as the first, which simply does not exist.
    for (const char* name : {"No Such Film.jpg", "../UserDefaults.json"}) {
        LogCapture log;
        UserDefaults::standard().set("VideoEditKey_FilterName", name);
        UserDefaults::standard().set("VideoEditKey_FilterRadius", 0.3);
        processor.changeLutFile();
        EXPECT_TRUE(log.contains(std::string("Error: LUT 파일 '") + name + "'을 찾을 수 없습니다.")) << name;
        EXPECT_TRUE(log.contains(std::string("changeLutFile fileName : ") + name));
        EXPECT_FALSE(processor.useLut);
        EXPECT_EQ(processor.lutFilter.table().data(), before);
        // The strength is taken over even though the table was not: 0.3 now goes with the old
        // table, and useLut being false marks the failed lookup.
        EXPECT_EQ(processor.lutFilter.intensity, 0.3f);
    }
    // A later good table loads but does not turn the lookup back on.
    UserDefaults::standard().set("VideoEditKey_FilterName", "Nature.png");
    processor.changeLutFile();
    EXPECT_NE(processor.lutFilter.table().data(), before);
    EXPECT_FALSE(processor.useLut);
    // No name stored: "Nature.png".
    LogCapture log;
    // The processor already exists, so nothing refills the key. changeLutFile then falls back on
    // "Nature.png", which differs from the "KD Ektar 100.jpg" that a new processor stores when the
    // key is missing.
    UserDefaults::standard().removeObject("VideoEditKey_FilterName");
    processor.changeLutFile();
    EXPECT_TRUE(log.contains("changeLutFile fileName : Nature.png"));
}

TEST(KiploRND_VideoProcessor, GrainScalesWithTheLongerSide)
{
    KiploRND_VideoProcessor processor;
    processor.grain = 0.5f;
    processor.renderCount = 7;
    struct Case {
        int w, h;
        float radius;
    };
    // At a grain of 0.5 the expected radius is the longer side divided by 3840: 1920 / 3840 = 0.5
    // and 960 / 3840 = 0.25. Landscape and portrait of the same size therefore get the same grain.
    for (const Case c : {Case{3840, 2160, 1.0f}, Case{1920, 1080, 0.5f}, Case{1080, 1920, 0.5f}, Case{960, 540, 0.25f}}) {
        KernelCalls calls;
        const gpu::Image out = processor.applyGrain(gpu::Image::solid({0.5f, 0.5f, 0.5f, 1}, {double(c.w), double(c.h)}));
        const auto runs = calls.of("VideoEditFilmGrain");
        ASSERT_EQ(runs.size(), 1u);
        const gpu::Params& p = runs[0].params;
        // std::get throws if the variant holds another type, so these lines also fix the types
        // handed to the kernel: float for the radius, double for the time and 64-bit unsigned for
        // the sides.
        EXPECT_EQ(std::get<float>(p.at("radius")), c.radius) << c.w << "x" << c.h;
        // The time is the processor's renderCount, set to 7 above.
        EXPECT_EQ(std::get<double>(p.at("time")), 7.0);
        EXPECT_EQ(std::get<uint64_t>(p.at("width")), uint64_t(c.w));
        EXPECT_EQ(std::get<uint64_t>(p.at("height")), uint64_t(c.h));
        EXPECT_EQ(runs[0].format, gpu::PixelFormat::RGBA32F);
        EXPECT_FALSE(out.isEmpty());
    }
    processor.grain = 0;
    const gpu::Image picture = colourfulImage(8, 8);
    // The same identity means the very image came back: with a grain of 0 no step is added, not
    // even one without effect.
    EXPECT_EQ(processor.applyGrain(picture).identity(), picture.identity());
}

TEST(KiploRND_VideoProcessor, VintageRunsTheCinemaKernelThenContrast)
{
    KiploRND_VideoProcessor processor;
    const gpu::Image picture = colourfulImage(24, 16);
    const gpu::Kernel cinema = gpu::Kernel::named("VideoEditorShader_Cinema");
    // Both rows fit a radius of 0.85 times the vintage value and a contrast of 1 plus a tenth of
    // it: 1 gives 0.85 and 1.1, and -1 gives -0.85 and 0.9. A negative value thus lowers the
    // contrast.
    for (const auto& [vintage, radius, contrast] :
         std::initializer_list<std::tuple<float, float, float>>{{1.0f, 0.85f, 1.1f}, {-1.0f, -0.85f, 0.9f}}) {
        processor.vintage = vintage;
        KernelCalls calls;
        const gpu::Image out = processor.applyVintage(picture);
        // Counted before the expected picture is built, because building it applies the same
        // kernel while calls is still in scope.
        ASSERT_EQ(calls.count("VideoEditorShader_Cinema"), 1u);
        EXPECT_FLOAT_EQ(std::get<float>(calls.of("VideoEditorShader_Cinema")[0].params.at("radius")), radius);
        // Built by hand in the order the processor must keep, kernel first and contrast second.
        // The comparison allows a tiny difference for float arithmetic.
        const gpu::Image expected = gpu::contrast(cinema.apply(picture, {{"radius", radius}}), contrast);
        EXPECT_LT(difference(out, expected), 1e-6f) << vintage;
    }
    processor.vintage = 0;
    EXPECT_EQ(processor.applyVintage(picture).identity(), picture.identity());

    // Halation: bloom as the kernel's radius; 0 hands the image on.
    processor.bloom = 0.6f;
    KernelCalls calls;
    EXPECT_FALSE(processor.applyHalation(picture).isEmpty());
    ASSERT_EQ(calls.count("VideoEditorShader_Halation"), 1u);
    EXPECT_EQ(std::get<float>(calls.of("VideoEditorShader_Halation")[0].params.at("radius")), 0.6f);
    processor.bloom = 0;
    EXPECT_EQ(processor.applyHalation(picture).identity(), picture.identity());
}

TEST(KiploRND_VideoProcessor, ChangedSpeedAsksTheCurrentEditorOnce)
{
    int reloads = 0;
    KiploRND_VideoEditor_Current::setUpdateSpeed([&] { ++reloads; });
    // A new processor starts at speed 1 and the stored default is 1 as well, so loading it is no
    // change and the hook stays quiet.
    KiploRND_VideoProcessor first; // defaults: speed 1, unchanged
    EXPECT_EQ(reloads, 0);
    UserDefaults::standard().set("VideoEditKey_Speed", 2.0);
    // The constructor loads the settings itself. Going from 1 to the stored 2 is a change, so the
    // hook is called once before this line is done.
    KiploRND_VideoProcessor second;
    EXPECT_EQ(reloads, 1);
    EXPECT_EQ(second.speed, 2.0f);
    second.loadSettings();
    EXPECT_EQ(reloads, 1) << "the same speed again";
    // Each processor compares with its own last speed. The first one still holds 1, so the same
    // stored 2 is news to it and the hook is called again.
    first.loadSettings();
    EXPECT_EQ(reloads, 2);

    // Without a current editor nothing is asked.
    KiploRND_VideoEditor_Current::setUpdateSpeed(nullptr);
    UserDefaults::standard().set("VideoEditKey_Speed", 0.5);
    second.loadSettings();
    EXPECT_EQ(second.speed, 0.5f);
    EXPECT_EQ(reloads, 2);
}

TEST(KiploRND_VideoProcessor, LoadSettingsTakesANewLookAndKeepsTheOldOne)
{
    KiploRND_VideoProcessor processor;
    auto look = std::make_shared<Kiplo_Effector_Day>();
    // A count left from earlier use; taking the look over has to put it back to 0.
    look->effectCount = 12;
    processor.loadSettings(look);
    EXPECT_EQ(processor.effector, look);
    EXPECT_EQ(look->effectCount, 0);
    UserDefaults::standard().set("VideoEditKey_Tone", -0.3);
    // Called without a look, this reloads the numbers and leaves the current look in place.
    processor.loadSettings();
    EXPECT_EQ(processor.effector, look);
    EXPECT_FLOAT_EQ(processor.tone, -0.3f);

    // Both flags are raised first, so that reset() has something to clear.
    processor.isExportMode = true;
    processor.blockEffect = true;
    processor.reset();
    EXPECT_FALSE(processor.lutFilter.hasTable());
    EXPECT_EQ(processor.lutFilter.intensity, 0.0f);
    EXPECT_FALSE(processor.useLut);
    // 0 and not the stored -0.3: reset() puts fixed values in place and does not read the settings
    // again. Speed is the exception among the numbers checked here, going back to 1, its neutral
    // value, and not to 0.
    EXPECT_EQ(processor.tone, 0.0f);
    EXPECT_EQ(processor.grain, 0.0f);
    EXPECT_EQ(processor.speed, 1.0f);
    EXPECT_FALSE(processor.effector);
    EXPECT_FALSE(processor.bloom_Filter.hasFilter());
    EXPECT_FALSE(processor.isExportMode);
    EXPECT_FALSE(processor.blockEffect);
}
