// The photo edit view model: settings, the render chain, the frame steps and the album save.

#include "engine_test_support.h"

#include "effects/Kiplo_MovieEffect_Common.h"
#include "effectview/controls/Kiplo_OverlaySelectView.h"
#include "engine/KiploPhotoEditViewModel.h"
#include "simulation/print/DatePrintFrames.h"
#include "effects/frame/FrameMaker.h"
#include "gpu/Filters.h"
#include "media/library/PhotoLibrary.h"
#include "platform/Permissions.h"

#include <QFile>

#include <limits>
#include <variant>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// A model holding a photo without rendering it (the way a test sets the stage).
void stage(KiploPhotoEditViewModel& m, const gpu::Image& photo)
{
    // Sets both copies directly, which leaves out the reduction, the reading of stored settings
    // and the render that load performs.
    m.originalImage = photo;
    m.resizedImage = photo;
}

gpu::Image framedLikeTheFrameModel(const gpu::Image& p)
{
    // The arguments repeat the frame model's starting values: the image's own ratio, no padding,
    // white and square corners. If those defaults change, this has to change with them.
    FrameMaker maker;
    return *maker.applyFrame(p, {1, 1, true}, FramePaddingLevel::PaddingLevel::none, QColor(255, 255, 255), {0});
}

} // namespace

// The first three blocks each save the assignment and each lack one condition for rendering: an
// original image, a working copy, or isInitializing being off. They share one model, so every
// block starts from the state the one before it left, and their order matters.
TEST(KiploPhotoEditViewModel, AssignmentsSaveAndRenderOnlyWhenTheyShould)
{
    useManualScheduler();
    KiploPhotoEditViewModel m;
    const gpu::Image photo = texturedPhoto();

    // No original image: the warning only.
    {
        LogCapture log;
        // The working copy alone is not enough; without the original the model stops at the
        // warning.
        m.resizedImage = photo;
        m.effectSettings.modify([](KiploEffectSettings& s) { s.effectSettings.grain = 0.2; });
        EXPECT_TRUE(log.contains("⚠️ No original image to apply effects to"));
        EXPECT_FALSE(m.currentImage.value());
        // A separate settings manager reads the record back, so the value really went through the
        // store.
        EXPECT_EQ(KiploSettingsManager().loadSettings()->effectSettings.grain, 0.2) << "saved all the same";
    }
    // No working copy: saved only.
    m.resizedImage = std::nullopt;
    m.originalImage = photo;
    {
        LogCapture log;
        m.effectSettings.modify([](KiploEffectSettings& s) { s.effectSettings.grain = 0.3; });
        EXPECT_FALSE(log.contains("🎛️ Applying all effects"));
        EXPECT_TRUE(log.contains("effectSettings: KiploEffectSettings:"));
        EXPECT_TRUE(log.contains("💾 Saved settings:"));
    }
    // Initialising: saved and logged, the image left alone.
    stage(m, photo);
    m.isInitializing = true;
    {
        LogCapture log;
        m.effectSettings.modify([](KiploEffectSettings& s) { s.effectSettings.grain = 0.4; });
        EXPECT_TRUE(log.contains("💾 Saved settings:"));
        EXPECT_FALSE(m.currentImage.value());
    }
    // Clearing the flag does not make up for the render left out above.
    m.isInitializing = false;

    // A new filter: its table now, the render after the pause.
    m.effectSettings.modify([](KiploEffectSettings& s) {
        s.effectSettings.grain = 0;
        s.filterSettings.preset = "KD Ektar 100.jpg";
        s.filterSettings.intensity = 0.8;
    });
    // A filter change has two speeds: the table is loaded during the assignment, while the render
    // waits for the pause. Until the clock is advanced there is no image, but the table's name is
    // already set.
    EXPECT_FALSE(m.currentImage.value());
    EXPECT_EQ(m.currentLookupName, "KD Ektar 100.jpg");
    LogCapture log;
    advance(0.1);
    ASSERT_TRUE(m.currentImage.value());
    EXPECT_TRUE(log.contains("🎨 Applying filter with intensity: 0.8, preset: KD Ektar 100.jpg"));
    EXPECT_TRUE(log.contains("✅ Filter applied successfully"));
    // Two quick filter changes render once, with the last table.
    log.clear();
    m.effectSettings.modify([](KiploEffectSettings& s) { s.filterSettings.preset = "KD Gold 200.jpg"; });
    m.effectSettings.modify([](KiploEffectSettings& s) { s.filterSettings.preset = "Nature.png"; });
    // "Nature.png" drops the table here, unlike in VRXFilterProcessor, which still holds one after
    // the same name.
    EXPECT_FALSE(m.lookupImage);
    advance(0.1);
    int renders = 0;
    // The whole line is compared and the result added as 0 or 1, which gives the number of
    // renders.
    for (const std::string& line : log.lines())
        renders += line == "🎛️ Applying all effects";
    // The second change replaces the render that the first had waiting. The last name has no
    // table, so the filter step is passed over.
    EXPECT_EQ(renders, 1);
    EXPECT_FALSE(log.contains("🎨 Applying filter"));
}

TEST(KiploPhotoEditViewModel, DefaultsGiveTheWorkingCopyThenItsFrame)
{
    useManualScheduler();
    KiploPhotoEditViewModel m;
    // A premultiplied photo goes in because the chain is expected to hand on the unpremultiplied
    // one, as the comparisons below show.
    const gpu::Image photo = texturedPhoto().premultiplied();
    stage(m, photo);
    LogCapture log;
    m.applyAllEffects(photo);
    // The effects are finished when applyAllEffects returns; only the frame is left to the main
    // queue. Until then the unframed image is the current one.
    ASSERT_TRUE(m.currentImage.value());
    EXPECT_LT(difference(*m.currentImage.value(), photo.unpremultiplied()), 1e-6f);
    EXPECT_TRUE(log.contains("effectSettings.printSettings.effectClassIndex: 0"));
    EXPECT_TRUE(log.contains("🎛️ Current filter settings - Intensity: 1.0, Preset: "));
    // Two runs are needed, because the frame step, itself queued, puts its result on the queue
    // again.
    runMainQueue(); // the frame step
    EXPECT_TRUE(log.contains("✅ Updated current image with frame effect"));
    runMainQueue(); // its result
    EXPECT_LT(difference(*m.currentImage.value(), framedLikeTheFrameModel(photo.unpremultiplied())), 1e-6f);
    EXPECT_EQ(m.currentImage.value()->size(), photo.size());
}

TEST(KiploPhotoEditViewModel, TwoRendersBeforeTheMainQueueRunsFrameOnlyTheNewer)
{
    useManualScheduler();
    KiploPhotoEditViewModel m;
    // The 1:1 ratio makes the frame show in the size: 40 × 30 becomes 40 × 40, so a frame step
    // that never ran cannot pass.
    KiploFrameViewModel::shared().settings.modify([](KiploFrameSettings& s) {
        s.ratio = {1, 1, false};
        s.padding = FramePaddingLevel::PaddingLevel::small;
    });
    const gpu::Image first = colourfulImage(40, 30);
    const gpu::Image second = flatImage(40, 30, {0.9f, 0.1f, 0.1f, 1});
    stage(m, first);
    m.applyAllEffects(first);
    m.applyAllEffects(second);
    int framed = 0;
    // Counting starts after both renders have set their images, and the value held now is skipped.
    // What is left is the frame results, and the one for the first picture must not arrive.
    Cancellable counting = m.currentImage.subscribeDropFirst([&](const std::optional<gpu::Image>&) { ++framed; });
    runMainQueue();
    runMainQueue();
    EXPECT_EQ(framed, 1);
    ASSERT_TRUE(m.currentImage.value());
    EXPECT_EQ(m.currentImage.value()->size(), (gpu::Size{40, 40}));
    FrameMaker maker;
    const gpu::Image expected = *maker.applyFrame(second, {1, 1, false}, FramePaddingLevel::PaddingLevel::small,
                                                  QColor(255, 255, 255), {0});
    EXPECT_LT(difference(*m.currentImage.value(), expected), 1e-6f);
}

TEST(KiploPhotoEditViewModel, TheFrameStepsAskedDirectlyFrameTheirPictureWithTheFrameModelsSettings)
{
    useManualScheduler();
    KiploPhotoEditViewModel m;
    KiploFrameViewModel::shared().settings.modify([](KiploFrameSettings& s) {
        s.ratio = {1, 1, false};
        s.padding = FramePaddingLevel::PaddingLevel::small;
    });
    const auto framed = [](const gpu::Image& p) {
        FrameMaker maker;
        return *maker.applyFrame(p, {1, 1, false}, FramePaddingLevel::PaddingLevel::small, QColor(255, 255, 255), {0});
    };
    LogCapture log;
    // Without a current image the step ends quietly: no message and no result.
    m.applyFrameToCurrentImage();
    runMainQueue();
    EXPECT_FALSE(m.currentImage.value()) << "nothing to frame";
    EXPECT_FALSE(log.contains("Updated current image"));

    const gpu::Image current = colourfulImage(40, 30);
    m.currentImage = current;
    m.applyFrameToCurrentImage();
    // Asked directly, the step does its work and logs before returning. Only the result waits for
    // the main queue, so one run is enough here instead of two.
    EXPECT_TRUE(log.contains("✅ Updated current image with frame effect"));
    runMainQueue();
    ASSERT_TRUE(m.currentImage.value());
    EXPECT_EQ(m.currentImage.value()->size(), (gpu::Size{40, 40}));
    EXPECT_LT(difference(*m.currentImage.value(), framed(current)), 1e-6f);

    const gpu::Image printed = flatImage(40, 30, {0.9f, 0.1f, 0.1f, 1});
    // The current image is by now the framed one from above. composeFrame must work on its
    // argument, or the picture would be framed twice.
    m.composeFrame(printed);
    EXPECT_TRUE(log.contains("✅ Updated current image with print and frame effects"));
    runMainQueue();
    EXPECT_LT(difference(*m.currentImage.value(), framed(printed)), 1e-6f) << "the given picture, not the current one";
}

TEST(KiploPhotoEditViewModel, StepsPassTheirAmounts)
{
    useManualScheduler();
    KiploPhotoEditViewModel m;
    const gpu::Image uhd = gpu::Image::solid({0.4f, 0.5f, 0.6f, 1}, {3840, 2160});
    const gpu::Image hd = gpu::Image::solid({0.4f, 0.5f, 0.6f, 1}, {1920, 1080});
    // With the flag set, the assignments below only change the settings, and each step is then
    // called by itself.
    m.isInitializing = true;
    m.effectSettings.modify([](KiploEffectSettings& s) {
        s.effectSettings.grain = 0.5;
        s.effectSettings.vignette = 0.5;
    });
    // The grain radius follows the image size: 3840 × 2160 gives 1, and half of that in each
    // direction gives 0.5. Both are exact as floats, so they are compared without a tolerance.
    for (const auto& [image, radius] : {std::pair{uhd, 1.0f}, std::pair{hd, 0.5f}}) {
        // A new recorder for each image, so that the count starts at zero.
        KernelCalls calls;
        m.applyGrain(image);
        ASSERT_EQ(calls.count("VideoEditFilmGrain"), 1u);
        EXPECT_EQ(std::get<float>(calls.of("VideoEditFilmGrain")[0].params.at("radius")), radius);
    }
    KernelCalls calls;
    m.applyVignette(hd);
    ASSERT_EQ(calls.count("VideoEditorShader_Cinema"), 1u);
    EXPECT_FLOAT_EQ(std::get<float>(calls.of("VideoEditorShader_Cinema")[0].params.at("radius")), 0.2125f);

    // Temperature ±1 through the Core Image temperature filter.
    const gpu::Image photo = texturedPhoto();
    // The two ends are not equally far from the 6500 that the tint case further down uses as its
    // neutral: −1 goes up by 11500 and 1 goes down by 4500.
    for (const auto& [t, x] : {std::pair{-1.0, 18000.0}, std::pair{1.0, 2000.0}}) {
        // The init-capture is needed because C++17 does not let a lambda capture a structured
        // binding by name.
        m.effectSettings.modify([t = t](KiploEffectSettings& s) { s.editSettings.temperature = t; });
        const gpu::Image expected =
            viaCoreImage(photo, ciStep("CITemperatureAndTint", {{"inputTargetNeutral", ci::Vector{{x, 0.0}}}}));
        EXPECT_LT(difference(m.applyEditAdjustments(photo), expected), 1e-6f) << t;
    }
    // The Core Image vignette of the edit settings.
    m.effectSettings.modify([](KiploEffectSettings& s) {
        // The temperature goes back to 0, otherwise its filter would run along with the vignette.
        // A setting of 0.5 reaches CIVignette as 1.5.
        s.editSettings.temperature = 0;
        s.editSettings.vignette = 0.5;
    });
    EXPECT_LT(difference(m.applyEditAdjustments(photo), viaCoreImage(photo, ciStep("CIVignette", {{"inputIntensity", 1.5}}))),
              1e-6f);
}

TEST(KiploPhotoEditViewModel, LoadTakesAWorkingCopyAndTheStoredRecord)
{
    useManualScheduler();
    KiploEffectSettings stored;
    stored.filterSettings = {0.6, "KD Ektar 100.jpg"};
    stored.cinemaSettings = {0.0, "Original"};
    // The record must be in the store before load runs, since load is what reads it.
    KiploSettingsManager().saveSettings(stored);
    KiploPhotoEditViewModel m;
    LogCapture log;
    m.load(gpu::Image::solid({0.5f, 0.4f, 0.3f, 1}, {4000, 3000}));
    // The longer side is brought to 1920, a factor of 0.48, so 3000 becomes 1440. The original
    // keeps its full size next to the working copy.
    EXPECT_EQ(m.resizedImage.value()->size(), (gpu::Size{1920, 1440}));
    EXPECT_EQ(m.originalImage.value()->size(), (gpu::Size{4000, 3000}));
    EXPECT_EQ(m.effectSettings.value(), stored);
    EXPECT_EQ(m.currentLookupName, "KD Ektar 100.jpg");
    EXPECT_FALSE(m.isInitializing);
    int renders = 0;
    for (const std::string& line : log.lines())
        renders += line == "🎛️ Applying all effects";
    // Taking over the stored record is itself an assignment with a new filter name, yet load
    // renders just once. The count covers what runs inside load, as the manual clock is not
    // advanced here.
    EXPECT_EQ(renders, 1);
    EXPECT_TRUE(log.contains("🎨 Applying filter with intensity: 0.6"));
}

TEST(KiploPhotoEditViewModel, SavesToTheProductAlbum)
{
    KiploPhotoEditViewModel m;
    {
        LogCapture log;
        m.saveToAlbum();
        // The whole log is compared: with no image the save ends here, before any word about
        // access to the library.
        EXPECT_EQ(log.lines(), (std::vector<std::string>{"No current image available to save."}));
    }
    m.currentImage = colourfulImage(32, 24);
    Permissions::shared().setRequestAnswerForTesting(PermissionKind::photoLibrary, 2);
    {
        LogCapture log;
        m.saveToAlbum();
        // The outcome arrives later through the event loop, so the test pumps it until the message
        // is there.
        ASSERT_TRUE(pumpUntil([&] { return log.contains("Error saving image: "); }));
        EXPECT_TRUE(log.contains("Error saving image: Photo library access not authorized"));
    }
    Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, 3);
    {
        LogCapture log;
        m.saveToAlbum();
        ASSERT_TRUE(pumpUntil([&] { return log.contains("Image successfully saved to album 'Kiplo'."); }));
        // The album is looked up as "KIPLO" while the message writes 'Kiplo'; the two spellings
        // are separate.
        const auto album = media::PhotoLibrary::shared().fetchAlbum("KIPLO");
        ASSERT_TRUE(album);
        // One asset: the two attempts before this one added nothing.
        EXPECT_EQ(media::PhotoLibrary::shared().fetchAssets(album->localIdentifier).size(), 1u);
    }
}

TEST(KiploPhotoEditViewModel, AlbumThatCannotBeMadeIsReported)
{
    // Pictures is a file: no album folder can be made in it.
    const QString file = homeDir() + "/Pictures-file";
    // Opening for writing creates the empty file, and the temporary QFile closes it at the end of
    // the statement.
    QFile(file).open(QIODevice::WriteOnly);
    qputenv("KIPLO_PICTURES", file.toUtf8());
    // Access is granted, so the failure can only come from making the album.
    Permissions::shared().setStatusForTesting(PermissionKind::photoLibrary, 3);
    KiploPhotoEditViewModel m;
    m.currentImage = colourfulImage(32, 24);
    LogCapture log;
    m.saveToAlbum();
    ASSERT_TRUE(pumpUntil([&] { return log.contains("Error saving image: "); }));
    EXPECT_TRUE(log.contains("Error saving image: Unable to get or create album"));
}

TEST(KiploPhotoEditViewModel, EditAdjustmentsAndBloomMatchTheirFilters)
{
    KiploPhotoEditViewModel m;
    m.isInitializing = true;
    const gpu::Image photo = texturedPhoto();
    using Field = double KiploEffectSettings::EditSettings::*;
    // A pointer to member lets one loop set a different field in each row. The expected step is
    // the only filter that may run for it.
    struct Case {
        Field field;
        double value;
        ImageStep expected;
    };
    // The scales differ from field to field. Highlight works downwards, so 1 becomes an amount of
    // 0, while the shadow row keeps the highlight amount at 1. Sharpness is uneven, with −1 giving
    // −2 and 1 giving 5. The noise level passes through a float before it is multiplied by 5, so
    // the expected value starts from 0.002f to carry the same rounding.
    const Case cases[] = {
        {&KiploEffectSettings::EditSettings::highlight, 1,
         ciStep("CIHighlightShadowAdjust", {{"inputHighlightAmount", 0.0}, {"inputShadowAmount", 0.0}})},
        {&KiploEffectSettings::EditSettings::shadow, -1,
         ciStep("CIHighlightShadowAdjust", {{"inputHighlightAmount", 1.0}, {"inputShadowAmount", -0.5}})},
        {&KiploEffectSettings::EditSettings::sharpness, -1, ciStep("CISharpenLuminance", {{"inputSharpness", -2.0}})},
        {&KiploEffectSettings::EditSettings::sharpness, 1, ciStep("CISharpenLuminance", {{"inputSharpness", 5.0}})},
        {&KiploEffectSettings::EditSettings::noise, 0.002,
         ciStep("CINoiseReduction", {{"inputNoiseLevel", double(0.002f) * 5.0}})},
        {&KiploEffectSettings::EditSettings::tint, 1,
         ciStep("CITemperatureAndTint", {{"inputTargetNeutral", ci::Vector{{6500.0, -150.0}}}})},
    };
    for (const Case& c : cases) {
        // Back to the defaults first, or the field of the previous row would still add its filter.
        m.effectSettings = KiploEffectSettings{};
        m.effectSettings.modify([&](KiploEffectSettings& s) { s.editSettings.*c.field = c.value; });
        EXPECT_LT(difference(m.applyEditAdjustments(photo), viaCoreImage(photo, c.expected)), 1e-6f) << c.value;
    }
    // A value that is not finite is left out; noiseReduction is only carried.
    m.effectSettings = KiploEffectSettings{};
    m.effectSettings.modify([](KiploEffectSettings& s) {
        s.editSettings.brightness = std::numeric_limits<double>::quiet_NaN();
        s.editSettings.noiseReduction = 1;
    });
    // Getting the input itself back shows that no filter was built at all, neither for the NaN
    // brightness nor for noiseReduction.
    EXPECT_EQ(m.applyEditAdjustments(photo).identity(), photo.identity());

    m.effectSettings.modify([](KiploEffectSettings& s) { s.effectSettings.bloom = 0.3; });
    EXPECT_LT(difference(m.applyBloom(photo), Kiplo_MovieEffect_Common().applyHalation(photo, Rgba{1, 1, 1, 1}, 0.3f)), 1e-6f);
}

TEST(KiploPhotoEditViewModel, PrintIndexPicksFromNineteenPrintsAndTheFrameStepFollows)
{
    // The position in this list is the stored effectClassIndex, so inserting or moving a print
    // would change what saved settings select.
    const auto prints = KiploPhotoEditViewModel::allPrintEffects();
    const std::vector<std::string> types = {
        "BasicEffectClass",      "DatePrintFrame",        "DatePrintFrame_film",   "DatePrintFrame_Mono",
        "DatePrintFrame_nn",     "DatePrintFrame_white",  "DatePrintFrame_dots",   "DatePrintFrame_dot2",
        "FilmOverFrame_01",      "FilmOverFrame_02",      "FilmOverFrame_03",      "FilmOverFrame_04",
        "DatePrintFrame_hand01", "DatePrintFrame_hand02", "DatePrintFrame_hand03", "PolaroidFrame_Type3",
        "PolaroidFrame_Type8",   "PolaroidFrame_Type9",   "PolaroidFrame_Type11"};
    // An assertion rather than an expectation, since the loop below indexes both lists with the
    // same counter.
    ASSERT_EQ(prints.size(), types.size());
    for (size_t i = 0; i < prints.size(); ++i) {
        EXPECT_EQ(prints[i]->typeName(), types[i]) << i;
        EXPECT_EQ(prints[i]->customText(), "Nature") << i;
    }
    EXPECT_EQ(prints[1]->name(), "Date 01");

    useManualScheduler();
    const gpu::Image photo = colourfulImage(480, 320);
    struct Case {
        int64_t index;
        std::optional<gpu::Image> printed; // none: no print
        const char* frameLine;
    };
    // Valid indices run from 0 to 18. Index 19 takes the print path and logs its line, but nothing
    // is printed; 0 and negative indices go straight to the frame step.
    const Case cases[] = {
        {5, DatePrintFrame_white().apply(photo.unpremultiplied(), QDateTime::currentDateTime()),
         "✅ Updated current image with print and frame effects"},
        {1, DatePrintFrame().apply(photo.unpremultiplied(), QDateTime::currentDateTime()),
         "✅ Updated current image with print and frame effects"},
        {19, std::nullopt, "✅ Updated current image with print and frame effects"},
        {-3, std::nullopt, "✅ Updated current image with frame effect"},
        {0, std::nullopt, "✅ Updated current image with frame effect"},
    };
    for (const Case& c : cases) {
        KiploPhotoEditViewModel m;
        stage(m, photo);
        // The flag is up only while the index is assigned, so the call to applyAllEffects below is
        // the only render of the case.
        m.isInitializing = true;
        m.effectSettings.modify([&](KiploEffectSettings& s) { s.printSettings.effectClassIndex = c.index; });
        m.isInitializing = false;
        LogCapture log;
        m.applyAllEffects(photo);
        EXPECT_TRUE(log.contains("effectSettings.printSettings.effectClassIndex: " + std::to_string(c.index)));
        EXPECT_LT(difference(*m.currentImage.value(), photo.unpremultiplied()), 1e-6f)
            << c.index << ": the print waits for the frame step";
        runMainQueue();
        EXPECT_TRUE(log.contains(c.frameLine)) << c.index;
        runMainQueue();
        const gpu::Image expected = framedLikeTheFrameModel(c.printed ? *c.printed : photo.unpremultiplied());
        EXPECT_LT(difference(*m.currentImage.value(), expected), 1e-6f) << c.index;
        // Without this check a print that leaves the photo almost unchanged could pass, as the
        // expected picture comes from the same print class.
        if (c.printed) {
            EXPECT_GT(difference(*m.currentImage.value(), framedLikeTheFrameModel(photo.unpremultiplied())), 0.1f)
                << c.index;
        }
    }
}

TEST(KiploPhotoEditViewModel, OverlayIndicesOutsideTheTextureListLeaveTheImage)
{
    KiploPhotoEditViewModel m;
    m.isInitializing = true;
    const gpu::Image photo = colourfulImage(64, 48);
    const int64_t past = int64_t(Kiplo_OverlaySelectView::allTextureNames().size());
    for (int64_t index : {int64_t(-1), past, past + 5}) {
        // The intensity stays at 0.7, so it is the index alone that keeps the image unchanged.
        m.effectSettings.modify([&](KiploEffectSettings& s) { s.overlaySettings = {0.7, index}; });
        EXPECT_EQ(m.applyOverlay(photo).identity(), photo.identity()) << index;
    }
    // The counterpart with a valid index: it shows that the results above came from the indices
    // and not from textures that could not be loaded.
    m.effectSettings.modify([](KiploEffectSettings& s) { s.overlaySettings = {0.7, 0}; });
    const gpu::Image screened = m.applyOverlay(photo);
    EXPECT_GT(difference(screened, photo), 0.01f) << "the first texture is screened over the photo";
}
