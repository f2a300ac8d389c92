// The photo editor's model: the preview copy, the runs that follow the engine's changes, their
// coalescing and generations, the tab dots, and where the chain runs.

#include "editor/photo/VRXViewModel.h"
#include "editor_test_support.h"
#include "engine/VRXEffectManager.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// The render worker run inline, on the calling thread.
VRXViewModel::Worker inlineWorker()
{
    // The job is finished when the worker call returns, which removes thread timing from the
    // tests. Its result still lands through the main queue, so a test can act between a run and
    // its landing.
    return [](std::function<void()> job) { job(); };
}

gpu::Image photo(QSize size, QColor colour = QColor(200, 120, 60))
{
    return gpu::Image::fromQImage(solidPicture(size, colour), false);
}

QSize sizeOf(const gpu::Image& image) { return {image.pixelWidth(), image.pixelHeight()}; }

// Every later assignment of the model's current image.
struct Shown {
    // Declared before the subscription, so it is destroyed after it and no callback can reach a
    // dead vector. The callback holds `this`, so a Shown has to stay where it was built.
    std::vector<gpu::Image> images;
    Cancellable subscription;
    explicit Shown(VRXViewModel& model)
        : subscription(model.currentImage.subscribeDropFirst([this](const std::optional<gpu::Image>& image) {
              // An assignment of no image is kept as an empty one, so that it still counts.
              images.push_back(image.value_or(gpu::Image()));
          }))
    {
    }
    std::vector<QSize> sizes() const
    {
        std::vector<QSize> out;
        for (const gpu::Image& image : images)
            out.push_back(sizeOf(image));
        return out;
    }
};

// The grain strengths the chain's runs applied, from the effect step's log line.
std::vector<std::string> grainRuns(const LogCapture& log)
{
    std::vector<std::string> out;
    // This has to match the processor's log text exactly; if the wording changes, the list comes
    // back empty and the run checks fail.
    const std::string prefix = "VRXEffectProcessor! applyGrain intensity: ";
    for (const std::string& line : log.lines())
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line.substr(prefix.size()));
    return out;
}

} // namespace

TEST(PhotoEditorModel, ThePreviewCopyHasALongSideOf1280)
{
    // With the manual scheduler, main queue work waits for runMainQueue(). That is what lets the
    // test see the untouched photo before the copy lands.
    useManualScheduler();
    const struct {
        // Both sides are scaled by 1280 / long side: 3000 x 4000 by 0.32 gives 960 x 1280. A
        // smaller photo is enlarged, so 640 x 480 doubles, and one already at 1280 still gets a
        // new image.
        QSize photo, copy;
    } cases[] = {{{640, 480}, {1280, 960}}, {{3000, 4000}, {960, 1280}}, {{1280, 1280}, {1280, 1280}}, {{4032, 3024}, {1280, 960}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.photo.width());
        const gpu::Image original = photo(c.photo);
        VRXViewModel model(original, inlineWorker());
        Shown shown(model);
        // At once: the photo itself, untouched.
        ASSERT_TRUE(model.currentImage.value());
        EXPECT_EQ(model.currentImage.value()->identity(), original.identity());
        EXPECT_FALSE(model.resizedImage.value());
        runMainQueue();
        ASSERT_TRUE(model.resizedImage.value());
        EXPECT_EQ(sizeOf(*model.resizedImage.value()), c.copy);
        EXPECT_TRUE(model.resizedImage.value()->isBitmap()) << "the copy is pixels, made once";
        // Then the processed copy.
        EXPECT_EQ(shown.sizes(), std::vector<QSize>{c.copy});
        EXPECT_NE(shown.images.back().identity(), original.identity());
        // Making the copy and processing it belong to the same run.
        EXPECT_EQ(model.previewRuns(), 1);
    }
}

TEST(PhotoEditorModel, ANewPhotoShowsItselfThenItsProcessedCopy)
{
    useManualScheduler();
    VRXViewModel model(std::nullopt, inlineWorker());
    Shown shown(model);
    runMainQueue();
    EXPECT_TRUE(shown.images.empty()) << "nothing to process without a photo";
    EXPECT_EQ(model.previewRuns(), 0);

    const gpu::Image original = photo({800, 600});
    model.originalImage = original;
    runMainQueue();
    ASSERT_EQ(shown.images.size(), 2u);
    EXPECT_EQ(shown.images[0].identity(), original.identity());
    EXPECT_EQ(sizeOf(shown.images[1]), QSize(1280, 960));
    // Kept to compare identities after the next change: an equal size alone would not show that
    // the copy was reused.
    const gpu::Image copy = *model.resizedImage.value();

    // A change runs once, from the copy made before.
    model.effectManager.effectProcessor.grainIntensity = 0.3;
    runMainQueue();
    EXPECT_EQ(model.previewRuns(), 2);
    EXPECT_EQ(model.resizedImage.value()->identity(), copy.identity());
    EXPECT_EQ(shown.images.size(), 3u);
}

TEST(PhotoEditorModel, QuickChangesCoalesceIntoTwoRunsTheLastWithTheLastValues)
{
    useManualScheduler();
    VRXViewModel model(photo({640, 480}), inlineWorker());
    runMainQueue();
    ASSERT_EQ(model.previewRuns(), 1);

    // Capturing starts after the opening run has landed, so its grain line is not counted.
    LogCapture log;
    VRXEffectProcessor& effect = model.effectManager.effectProcessor;
    effect.grainIntensity = 0.5;
    runMainQueue();
    EXPECT_EQ(model.previewRuns(), 2) << "one change, one run";
    EXPECT_EQ(grainRuns(log), std::vector<std::string>{"0.5"});

    // Twenty changes before the main queue turns: the first mark starts a run, the other nineteen
    // leave one pending run, started when the first has landed.
    log.clear();
    // The last value is 20 / 100, logged as "0.2". Only this one is checked, because the final
    // picture depends on the pending run reading the values at its start, not those at the time of
    // the mark.
    for (int i = 1; i <= 20; ++i)
        effect.grainIntensity = i / 100.0;
    runMainQueue();
    // Two runs from before plus two for the twenty changes.
    EXPECT_EQ(model.previewRuns(), 4);
    const std::vector<std::string> applied = grainRuns(log);
    ASSERT_EQ(applied.size(), 2u);
    EXPECT_EQ(applied.back(), "0.2");
    EXPECT_FALSE(model.isRendering());
}

TEST(PhotoEditorModel, AnOlderPhotosResultIsDropped)
{
    useManualScheduler();
    VRXViewModel model(photo({640, 480}), inlineWorker()); // A: its run has not landed yet
    Shown shown(model);
    const gpu::Image b = photo({480, 640}, Qt::blue);
    // Replaced before the main queue turns, while A's finished result is still waiting to land. B
    // is upright and A is wide, so A's copy would show up as 1280 x 960 in the sizes. Both runs
    // are counted, though only B's is shown.
    model.originalImage = b;
    runMainQueue();
    // B untouched, then B processed: A's result never shows.
    EXPECT_EQ(shown.sizes(), (std::vector<QSize>{{480, 640}, {960, 1280}}));
    EXPECT_EQ(sizeOf(*model.resizedImage.value()), QSize(960, 1280));
    EXPECT_EQ(model.previewRuns(), 2);
}

TEST(PhotoEditorModel, TheDotsFollowTheProcessors)
{
    VRXViewModel model(std::nullopt, inlineWorker());
    VRXEffectManager_Photo& m = model.effectManager;
    const struct {
        int64_t print;
        bool dot;
    } prints[] = {{0, false}, {1, true}, {25, true}}; // 25 is past the list: nothing printed, yet a dot
    for (const auto& c : prints) {
        // The dot is read straight after the assignment, without running the event loop, so it has
        // to come from the processor's current value.
        m.printProcessor.selectedEffectIndex = c.print;
        EXPECT_EQ(model.hasEffect(VRXEffectCategory::print), c.dot) << c.print;
    }
    // All five start without a dot, so the dots checked further down can only come from the
    // assignments in between.
    for (VRXEffectCategory tab : {VRXEffectCategory::filter, VRXEffectCategory::effect, VRXEffectCategory::edit,
                                  VRXEffectCategory::frame, VRXEffectCategory::overlay})
        EXPECT_FALSE(model.hasEffect(tab)) << rawValue(tab);
    // One field per processor is enough for a dot, and a negative value such as tint -0.1 counts
    // as well.
    m.effectProcessor.vignetteIntensity = 0.2;
    m.basicProcessor.tint = -0.1;
    m.frameProcessor.currentCorner = 2;
    m.overlayProcessor.currentOverlayIndex = 3;
    m.filterProcessor.currentPreset = "KD Ektar 100.jpg";
    for (VRXEffectCategory tab : {VRXEffectCategory::filter, VRXEffectCategory::effect, VRXEffectCategory::edit,
                                  VRXEffectCategory::frame, VRXEffectCategory::overlay})
        EXPECT_TRUE(model.hasEffect(tab)) << rawValue(tab);
    pumpEvents();
}

TEST(PhotoEditorModel, TheChainNeverRunsOnTheInterfaceThread)
{
    // The log sink is called from the render thread as well as the interface thread, so the
    // counters are guarded.
    std::mutex mutex;
    int runs = 0, onMain = 0;
    const LogSink previous = setLogSink([&](const std::string& line) {
        if (line != "applyEffects")
            return;
        std::lock_guard lock(mutex);
        ++runs;
        onMain += MainQueue::isMainThread();
    });
    {
        // No worker is passed, so the model uses its own and the chain really leaves this thread.
        VRXViewModel model(photo({640, 480}));
        // Each run has to land before the next change; otherwise changes could coalesce and the
        // total of three would not be fixed.
        ASSERT_TRUE(pumpUntil([&] { return model.resizedImage.value() && !model.isRendering(); }));
        model.effectManager.basicProcessor.brightness = 0.2;
        ASSERT_TRUE(pumpUntil([&] { return model.previewRuns() == 2 && !model.isRendering(); }));
        model.saveImage();
        EXPECT_TRUE(model.isSaving.value());
        ASSERT_TRUE(pumpUntil([&] { return model.showSaveResult.value(); }));
        EXPECT_FALSE(model.isSaving.value());
        // The sink refers to local variables, so the render queue is drained and the model
        // destroyed before the earlier sink is put back.
        VRXViewModel::renderQueue().waitIdle();
    }
    setLogSink(previous);
    std::lock_guard lock(mutex);
    // One run for opening, one for the brightness change and one for saving.
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(onMain, 0);
}
