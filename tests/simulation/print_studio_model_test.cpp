// The print studio's model: random combinations, batches, the render chain and sharing.

#include "../effects/effects_test_support.h"
#include "TestSupport.h"

#include "gpu/Kiplo_GpuContextHelper.h"
#include "lens/LensEffectModel.h"
#include "platform/UserDefaults.h"
#include "simulation/FilmSimulatorModel.h"
#include "simulation/print/PrintSimulatorModel.h"
#include "simulation/studio/RandomPhotoPrintViewModel.h"

#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <set>
#include <thread>

namespace kiplo {
namespace {

using testing::pumpUntil;

// A smooth gradient photo of w × h stored pixels.
gpu::PlatformImage photo(int w, int h, gpu::ImageOrientation orientation = gpu::ImageOrientation::up,
                         double scale = 1.0)
{
    QImage bitmap(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(bitmap.scanLine(y));
        // With w = 160 red runs from 40 at x = 0 to 220 at x = 159; green runs from 60 to 210 down
        // the rows. The `max` keeps a photo one pixel wide or high from dividing by zero.
        for (int x = 0; x < w; ++x)
            row[x] = qRgb(40 + 180 * x / std::max(1, w - 1), 60 + 150 * y / std::max(1, h - 1), 120);
    }
    return gpu::PlatformImage(bitmap, scale, orientation);
}

// The print stage reports `count` prints but returns its input, so slot drawing can be tested
// without any print changing the pixels.
StudioPrintStage prints(int64_t count)
{
    return {[count] { return count; }, [](const gpu::Image& image, int64_t) { return image; }};
}

// Leaves every stage out: out-of-range film, the neutral lens, no beauty, grain, burn or print.
EffectCombination neutral()
{
    EffectCombination c;
    // The film list has 46 entries, so index 1000 matches none of them and the film stage is
    // skipped.
    c.filmFilterIndex = 1000;
    c.lensEffectIndex = 0;
    return c;
}

// Film and lens lists are left unset and so take their defaults. Only the seed and the print stage
// vary, which makes two models with the same arguments draw alike.
std::shared_ptr<RandomPhotoPrintViewModel> model(uint64_t seed, StudioPrintStage print = prints(20))
{
    RandomPhotoPrintViewModel::Dependencies d;
    d.print = std::move(print);
    d.random = std::make_shared<CombinationRandom>(seed);
    return RandomPhotoPrintViewModel::make(std::move(d));
}

// `generateRandomPhotos` raises `isProcessing` before it returns when there is a photo, so polling
// this right after the call cannot succeed too early.
bool finished(const RandomPhotoPrintViewModel& m) { return !m.isProcessing.value(); }

TEST(PrintStudioFilms, DefaultFilmsThenEverySeriesFilm)
{
    const auto films = RandomPhotoPrintViewModel::loadFilmFilters();
    // This stops the test on a wrong size, since the fixed indices below would otherwise read past
    // the end. Indices 17 and 18 sit on either side of the join between the two groups.
    ASSERT_EQ(films.size(), 46u);
    EXPECT_EQ(films.front(), "Nature.png");
    EXPECT_EQ(films[17], "Ilford 100.jpg");
    EXPECT_EQ(films[18], "fuji_x100vi_BB.png");
    EXPECT_EQ(films.back(), "LOMO Yellow.jpg");
    EXPECT_EQ(model(1)->allFilmFilters(), films);
    EXPECT_EQ(model(1)->allLensEffects().size(), 11u);
}

TEST(PrintStudioCombinations, SlotsAreDistinctAndDrawsStayInTheirRanges)
{
    using R = CombinationRanges;
    // The ranges and the distinct slots have to hold for whatever is drawn, so many seeds are
    // tried instead of one lucky batch.
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        auto m = model(seed);
        const auto batch = m->makeRandomCombinations(9);
        ASSERT_EQ(batch.size(), 9u);
        // A set drops duplicates, so nine entries at the end mean nine different slots. That is
        // possible because the lists hold 46, 11 and 20 entries, more than the batch needs.
        std::set<int64_t> films, lenses, printSlots;
        int burns = 0;
        for (const auto& c : batch) {
            films.insert(c.filmFilterIndex);
            lenses.insert(c.lensEffectIndex);
            printSlots.insert(c.printEffectIndex);
            EXPECT_TRUE(c.filmFilterIndex >= 0 && c.filmFilterIndex < 46);
            EXPECT_TRUE(c.lensEffectIndex >= 0 && c.lensEffectIndex < 11);
            EXPECT_TRUE(c.printEffectIndex >= 0 && c.printEffectIndex < 20);
            EXPECT_TRUE(c.filmOpacity >= R::filmOpacity[0] && c.filmOpacity <= R::filmOpacity[1]);
            EXPECT_TRUE(c.filmRadius >= R::filmRadius[0] && c.filmRadius <= R::filmRadius[1]);
            EXPECT_TRUE(c.filmBloom >= R::filmBloom[0] && c.filmBloom <= R::filmBloom[1]);
            EXPECT_TRUE(c.lensIntensity >= 0.5 && c.lensIntensity <= 0.7);
            EXPECT_TRUE(c.grainStrength >= 0.5 && c.grainStrength <= 1.0);
            EXPECT_TRUE(c.beauty >= 0.0 && c.beauty <= 0.3);
            if (c.burn) {
                ++burns;
                EXPECT_TRUE(*c.burn >= 0.5 && *c.burn <= 1.0);
            }
        }
        EXPECT_EQ(films.size(), 9u);
        EXPECT_EQ(lenses.size(), 9u);
        EXPECT_EQ(printSlots.size(), 9u);
        // The number of burns is exact for each seed: which combinations burn may vary, but not
        // how many.
        EXPECT_EQ(burns, 3) << "seed " << seed;
    }
}

TEST(PrintStudioCombinations, SmallBatchesAllBurnAndSlotsWrapOnceAListIsUsedUp)
{
    struct Case {
        int64_t count;
        size_t burns;
    };
    // The expected burns are the smaller of the count and 3, so batches of one to three burn
    // throughout and 25 still gives 3.
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{2, 2}, Case{3, 3}, Case{25, 3}}) {
        auto m = model(7, prints(4));
        const auto batch = m->makeRandomCombinations(c.count);
        ASSERT_EQ(batch.size(), size_t(c.count));
        EXPECT_EQ(size_t(std::count_if(batch.begin(), batch.end(), [](auto& x) { return x.burn.has_value(); })), c.burns)
            << c.count;
        // 25 draws over 4 prints make six full rounds and one extra draw: one print is used 7
        // times and the others 6. A slot comes back only after the rest of its round has been
        // dealt.
        if (c.count == 25) {
            std::map<int64_t, int> uses;
            for (const auto& x : batch)
                ++uses[x.printEffectIndex];
            ASSERT_EQ(uses.size(), 4u);
            for (auto [slot, n] : uses)
                EXPECT_TRUE(n == 6 || n == 7) << slot << " used " << n;
        }
    }
}

TEST(PrintStudioCombinations, TheSameSeedGivesTheSameBatchAndTheEndsAreReachable)
{
    // Each call builds a fresh model, and with it a fresh generator; a second batch from the same
    // model would continue the sequence instead.
    EXPECT_EQ(model(42)->makeRandomCombinations(9), model(42)->makeRandomCombinations(9));
    EXPECT_NE(model(42)->makeRandomCombinations(9), model(43)->makeRandomCombinations(9));
    CombinationRandom r(5);
    EXPECT_EQ(r.floatIn(0.5f, 0.5f), 0.5f);
    float lo = 1, hi = 0;
    // With 200000 even draws the one nearest an end is typically about 0.000005 away, far inside
    // the 0.0001 allowed. The fixed seed keeps the outcome the same on each run.
    for (int i = 0; i < 200000; ++i) {
        const float v = r.floatIn(0.0f, 1.0f);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    EXPECT_LT(lo, 1e-4f);
    EXPECT_GT(hi, 1 - 1e-4f);
}

TEST(PrintStudioBatch, WithoutAPhotoNothingHappens)
{
    auto m = model(1);
    int deliveries = 0;
    // Dropping the first value leaves out the one delivered on subscribing, so the counter sees
    // changes alone.
    auto sub = m->isProcessing.subscribeDropFirst([&](bool) { ++deliveries; });
    m->generateRandomPhotos(9);
    // The worker is drained first and the event queue second, because a result would be posted
    // from one to the other. Checking sooner could miss a late delivery.
    m->waitForRenders();
    testing::pumpEvents();
    EXPECT_EQ(deliveries, 0);
    EXPECT_TRUE(m->processedImages.value().empty());
    EXPECT_EQ(m->imageAspectRatio.value(), 1.33);
}

TEST(PrintStudioBatch, NineResultsArePublishedTogetherWithTheirCombinations)
{
    auto m = model(3);
    m->selectedImage = photo(160, 120);
    std::vector<size_t> published;
    auto sub = m->processedImages.subscribeDropFirst([&](const auto& images) { published.push_back(images.size()); });
    m->generateRandomPhotos(9);
    EXPECT_TRUE(m->isProcessing.value());
    // The ratio is height over width, 120 / 160 = 0.75, and is known before the first render ends.
    EXPECT_DOUBLE_EQ(m->imageAspectRatio.value(), 0.75);
    ASSERT_TRUE(pumpUntil([&] { return finished(*m); }));
    // The first entry is the old results being cleared, the second the whole batch. Publishing
    // image by image would show sizes in between.
    EXPECT_EQ(published, (std::vector<size_t>{0, 9}));
    const auto images = m->processedImages.value();
    ASSERT_EQ(m->imageCombinations().size(), 9u);
    // Results are told apart by pointer, since the combinations are keyed by the image object and
    // not by its pixels.
    std::set<const gpu::PlatformImage*> distinct;
    for (const auto& image : images) {
        distinct.insert(image.get());
        EXPECT_EQ(m->imageCombinations().count(image), 1u);
        EXPECT_EQ(image->pixelSize(), QSize(160, 120));
    }
    EXPECT_EQ(distinct.size(), 9u);

    // An empty batch still replaces the previous one: the combinations are gone at once, and the
    // processing flag rises and falls as usual.
    m->generateRandomPhotos(0);
    EXPECT_TRUE(m->imageCombinations().empty());
    ASSERT_TRUE(pumpUntil([&] { return finished(*m); }));
    EXPECT_TRUE(m->processedImages.value().empty());
}

TEST(PrintStudioBatch, ANewBatchSupersedesTheRunningOne)
{
    std::promise<void> release;
    // A shared future can be copied into the lambda, which a plain future cannot.
    std::shared_future<void> released = release.get_future().share();
    std::atomic<int> printsApplied{0};
    StudioPrintStage blocking{[] { return int64_t(20); }, [released, &printsApplied](const gpu::Image& image, int64_t) {
                                  // The first print call alone waits, holding the first batch in
                                  // the middle of a render. The counter is atomic because the
                                  // worker raises it while the test thread polls it.
                                  if (printsApplied++ == 0)
                                      released.wait();
                                  return image;
                              }};
    auto m = model(9, blocking);
    m->selectedImage = photo(64, 48);
    int publications = 0;
    auto sub = m->processedImages.subscribeDropFirst([&](const auto& images) { publications += !images.empty(); });
    m->generateRandomPhotos(9);
    // The second batch must not be requested until the worker is inside the first print, or there
    // would be no running batch to supersede.
    ASSERT_TRUE(pumpUntil([&] { return printsApplied.load() == 1; }));

    m->selectedImage = photo(30, 60);
    m->generateRandomPhotos(9);
    // 60 / 30 = 2.0 is already set while the first batch is still blocked, so the ratio does not
    // wait for the worker.
    EXPECT_DOUBLE_EQ(m->imageAspectRatio.value(), 2.0);
    release.set_value();
    ASSERT_TRUE(pumpUntil([&] { return finished(*m); }));
    // The flag falls with the second batch. Draining the worker and the queue afterwards gives a
    // late delivery from the first batch the chance to show up in the counts.
    m->waitForRenders();
    testing::pumpEvents();

    EXPECT_EQ(publications, 1);
    // One print from the interrupted batch plus nine from the new one.
    EXPECT_EQ(printsApplied.load(), 10) << "the first batch stops after the render under way";
    const auto images = m->processedImages.value();
    ASSERT_EQ(images.size(), 9u);
    EXPECT_EQ(m->imageCombinations().size(), 9u);
    for (const auto& image : images) {
        // The first photo was 64 × 48, so a leftover from the superseded batch would show by its
        // size.
        EXPECT_EQ(image->pixelSize(), QSize(30, 60));
        EXPECT_EQ(m->imageCombinations().count(image), 1u);
    }
}

TEST(PrintStudioBatch, APhotoWithoutPixelsOrEmptyListsGiveUntouchedSources)
{
    auto withoutPixels = model(1);
    withoutPixels->selectedImage = gpu::PlatformImage();
    withoutPixels->generateRandomPhotos(9);
    // A photo without pixels has no ratio to compute, so the starting value stays, yet the batch
    // still delivers nine images.
    EXPECT_EQ(withoutPixels->imageAspectRatio.value(), 1.33);
    ASSERT_TRUE(pumpUntil([&] { return finished(*withoutPixels); }));
    ASSERT_EQ(withoutPixels->processedImages.value().size(), 9u);
    for (const auto& image : withoutPixels->processedImages.value())
        EXPECT_TRUE(image->isNull());

    RandomPhotoPrintViewModel::Dependencies d;
    // A list set to empty means no films. This differs from leaving the field unset, as `model`
    // does, which loads the 46 defaults.
    d.filmFilters = std::vector<std::string>{};
    d.print = prints(20);
    auto noFilms = RandomPhotoPrintViewModel::make(std::move(d));
    const auto source = photo(40, 30);
    noFilms->selectedImage = source;
    noFilms->generateRandomPhotos(9);
    ASSERT_TRUE(pumpUntil([&] { return finished(*noFilms); }));
    const auto images = noFilms->processedImages.value();
    ASSERT_EQ(images.size(), 9u);
    // The results are separate objects, so the screen can tell them apart by pointer, while the
    // equal cache keys below show that they share the source's bitmap.
    EXPECT_NE(images[0].get(), images[1].get());
    for (const auto& image : images)
        EXPECT_EQ(image->bitmap().cacheKey(), source.bitmap().cacheKey());
    // Nothing was rendered, so there is no combination from which an image could be rendered
    // again.
    EXPECT_TRUE(noFilms->imageCombinations().empty());
}

// Records the order of the stages, their thread and the lens intensity.
struct StageLog {
    std::mutex mutex;
    std::vector<std::string> events;
    std::set<std::thread::id> threads;
    void add(const std::string& event)
    {
        // Stages call this from the render thread, and one lock covers both containers so that an
        // event and its thread are recorded together.
        std::lock_guard lock(mutex);
        events.push_back(event);
        threads.insert(std::this_thread::get_id());
    }
};

class SpyLens : public LensEffectModel {
public:
    explicit SpyLens(StageLog& log) : log_(log) {}
    std::string name() const override { return "Spy"; }
    gpu::Image apply(const gpu::Image& image) override
    {
        log_.add("lens " + std::to_string(intensity.value()));
        return image;
    }

private:
    // Held by reference, so the log must outlive the lens; the test declares it before the
    // dependencies and the model.
    StageLog& log_;
};

TEST(PrintStudioRender, StagesRunInOrderOnTheWorkerWithTheCombinationsValues)
{
    StageLog log;
    // The observer is shared by the whole process and captures the local log. The previous one is
    // kept and put back once the batch has finished.
    auto previous = setKernelCallObserver([&](const KernelCallRecord& r) { log.add(r.kernel); });
    RandomPhotoPrintViewModel::Dependencies d;
    // One lens and one print leave a single slot to draw for each, so the events do not depend on
    // those choices.
    d.lensEffects = std::vector<std::shared_ptr<LensEffectModel>>{std::make_shared<SpyLens>(log)};
    d.random = std::make_shared<CombinationRandom>(11);
    d.print = StudioPrintStage{[] { return int64_t(1); }, [&log](const gpu::Image& image, int64_t index) {
                                   log.add("print " + std::to_string(index));
                                   return image;
                               }};
    auto m = RandomPhotoPrintViewModel::make(std::move(d));
    m->selectedImage = photo(48, 36);
    // A batch of one is certain to carry a burn, which makes the burn stage's place in the order
    // testable.
    m->generateRandomPhotos(1);
    ASSERT_TRUE(pumpUntil([&] { return finished(*m); }));
    setKernelCallObserver(previous);

    const auto combination = m->imageCombinations().begin()->second;
    ASSERT_TRUE(combination.burn.has_value());
    std::vector<std::string> order;
    for (const auto& e : log.events)
        if (e.starts_with("lens") || e.starts_with("print") || e == "surfaceblur::surfaceBlur" ||
            e == "VideoEditFilmGrain" || e == "Kiplo_FilmBurn")
            order.push_back(e.substr(0, e.find(' ')));
    // The film's own grain comes first, inside the film stage.
    std::vector<std::string> expected{"VideoEditFilmGrain", "lens"};
    // The beauty draw can be small enough to give radius 0, and then the blur is skipped, so the
    // expected order depends on the drawn value.
    if (beautyRadius(combination.beauty) > 0)
        expected.push_back("surfaceblur::surfaceBlur");
    // This second grain pass belongs to the combination; the one at the start belongs to the film.
    expected.insert(expected.end(), {"VideoEditFilmGrain", "Kiplo_FilmBurn", "print"});
    EXPECT_EQ(order, expected);
    LensEffectModel reference; // the lens's own rule: steps up to 0.001 from 0.5 are ignored
    reference.setIntensity(combination.lensIntensity);
    // The logged intensity is compared with what a plain lens keeps, not with the draw itself: a
    // draw of 0.5004 leaves the lens at 0.5.
    EXPECT_EQ(*std::find_if(log.events.begin(), log.events.end(), [](auto& e) { return e.starts_with("lens"); }),
              "lens " + std::to_string(reference.intensity.value()));
    EXPECT_EQ(log.threads.count(std::this_thread::get_id()), 0u) << "no stage runs on the interface thread";
}

TEST(PrintStudioRender, UprightPreviewSizesAndNoContext)
{
    auto m = model(1);
    // Stored 40 × 30, shown turned a quarter: an upright 30 × 40 portrait.
    m->selectedImage = photo(40, 30, gpu::ImageOrientation::right);
    m->generateRandomPhotos(2);
    ASSERT_TRUE(pumpUntil([&] { return finished(*m); }));
    for (const auto& image : m->processedImages.value()) {
        EXPECT_EQ(image->orientation(), gpu::ImageOrientation::up);
        EXPECT_DOUBLE_EQ(image->size().height() / image->size().width(), m->imageAspectRatio.value());
    }

    struct Case {
        QSize stored;
        double scale;
        QSize preview;
    };
    // The limit is 1200 points on the long side, and points are pixels divided by scale. 4032 ×
    // 3024 shrinks to 1200 × 900. At scale 2, 2400 pixels are exactly 1200 points and stay, while
    // 2401 are 1200.5 and get resampled.
    const Case cases[] = {
        {{1200, 800}, 1, {1200, 800}},
        {{4032, 3024}, 1, {1200, 900}},
        {{3024, 4032}, 1, {900, 1200}},
        {{2400, 1800}, 2, {2400, 1800}}, // 1200 × 900 points: not resampled
        {{2401, 1800}, 2, {1200, 900}},
    };
    for (const auto& c : cases) {
        const auto source = photo(c.stored.width(), c.stored.height(), gpu::ImageOrientation::up, c.scale);
        const auto preview = m->renderPreview(source, neutral());
        EXPECT_EQ(preview->pixelSize(), c.preview) << c.stored.width();
        EXPECT_EQ(preview->scale(), c.scale) << "results keep the source's scale";
        if (c.preview == c.stored) {
            // Both sides are converted to one format without alpha, so the comparison is about
            // colour and not about how the pixels are stored.
            EXPECT_EQ(preview->bitmap().convertToFormat(QImage::Format_RGB32),
                      source.bitmap().convertToFormat(QImage::Format_RGB32));
        }
    }
    // The full-size path leaves out the fit to 1200, so the stored size survives.
    EXPECT_EQ(m->renderFullResolution(photo(4032, 3024), neutral())->pixelSize(), QSize(4032, 3024));

    // The helper is passed by address and yields no context. It is declared before the model so
    // that it outlives it.
    Kiplo_GpuContextHelper noContext([] { return std::shared_ptr<gpu::Context>(); });
    RandomPhotoPrintViewModel::Dependencies d;
    d.contextHelper = &noContext;
    d.print = prints(20);
    auto blind = RandomPhotoPrintViewModel::make(std::move(d));
    // A rendered result would come out upright; keeping the left orientation together with the
    // cache key proves that the source was passed through.
    const auto turned = photo(40, 30, gpu::ImageOrientation::left);
    blind->selectedImage = turned;
    blind->generateRandomPhotos(9);
    ASSERT_TRUE(pumpUntil([&] { return finished(*blind); }));
    ASSERT_EQ(blind->processedImages.value().size(), 9u);
    for (const auto& image : blind->processedImages.value()) {
        EXPECT_EQ(image->bitmap().cacheKey(), turned.bitmap().cacheKey());
        EXPECT_EQ(image->orientation(), gpu::ImageOrientation::left);
    }
}

TEST(PrintStudioRender, ResizeToFitKeepsSmallImagesAndRedrawsLargeOnesAtScaleOne)
{
    const auto small = photo(300, 200, gpu::ImageOrientation::up, 2);
    EXPECT_EQ(RandomPhotoPrintViewModel::resizeToFit(small, 1200).bitmap().cacheKey(), small.bitmap().cacheKey());
    // 3000 × 1000 at scale 2 is 1500 × 500 points. The factor 1200 / 1500 = 0.8 gives 1200 × 400,
    // now drawn at scale 1.
    const auto large = RandomPhotoPrintViewModel::resizeToFit(photo(3000, 1000, gpu::ImageOrientation::up, 2), 1200);
    EXPECT_EQ(large.pixelSize(), QSize(1200, 400));
    EXPECT_EQ(large.scale(), 1.0);
    EXPECT_TRUE(RandomPhotoPrintViewModel::resizeToFit(gpu::PlatformImage(), 1200).isNull());
}

TEST(PrintStudioRender, PrintsComeFromAPrivatePrintSimulatorThatStoresNothing)
{
    // The choice is stored before the model exists, so that its private simulator finds 7 there.
    // The value arrives through the event loop, hence the polling below.
    UserDefaults::standard().set(PrintSimulatorModel::selectedEffectKey, Value(int64_t(7)));
    RandomPhotoPrintViewModel::Dependencies d;
    d.random = std::make_shared<CombinationRandom>(3);
    auto m = RandomPhotoPrintViewModel::make(std::move(d));
    EXPECT_EQ(m->printCount(), 20);
    EXPECT_NE(&m->printSimulator(), &PrintSimulatorModel::shared());
    ASSERT_TRUE(pumpUntil([&] { return m->printSimulator().selectedEffectIndex.value() == 7; }))
        << "the private simulator reads the stored choice";

    const auto source = photo(160, 120);
    // `neutral` leaves the print index at its default of 0, the print without effect, so the
    // preview must equal the photo.
    const QImage plain = m->renderPreview(source, neutral())->bitmap().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(plain, source.bitmap().convertToFormat(QImage::Format_RGB32)) << "print 0 leaves the photo";
    EffectCombination framed = neutral();
    framed.printEffectIndex = 1; // a date stamp
    const QImage printed = m->renderPreview(source, framed)->bitmap().convertToFormat(QImage::Format_RGB32);
    EXPECT_NE(printed, plain);

    m->selectedImage = source;
    m->generateRandomPhotos(9);
    ASSERT_TRUE(pumpUntil([&] { return finished(*m); }));
    std::set<int64_t> printSlots;
    for (const auto& [image, c] : m->imageCombinations())
        printSlots.insert(c.printEffectIndex);
    EXPECT_EQ(printSlots.size(), 9u);
    // The batch went through nine different prints, so a simulator that stored or selected the
    // print being applied would no longer show 7.
    EXPECT_EQ(UserDefaults::standard().integer(PrintSimulatorModel::selectedEffectKey), 7) << "nothing stored";
    EXPECT_EQ(m->printSimulator().selectedEffectIndex.value(), 7);
}

TEST(PrintStudioShare, KnownResultsRenderAtFullSizeOthersAreSharedAsTheyAre)
{
    auto m = model(5);
    m->selectedImage = photo(1600, 1200);
    m->generateRandomPhotos(3);
    ASSERT_TRUE(pumpUntil([&] { return finished(*m); }));
    // Holding the pointer keeps this image alive while the second batch replaces the combinations.
    // It then stands for a result whose recipe is gone.
    const auto earlier = m->processedImages.value().front();
    EXPECT_EQ(earlier->pixelSize(), QSize(1200, 900));
    m->generateRandomPhotos(3);
    ASSERT_TRUE(pumpUntil([&] { return finished(*m); }));

    std::vector<bool> flags;
    auto flagSub = m->isGeneratingFullRes.subscribeDropFirst([&](bool v) { flags.push_back(v); });
    m->prepareFullResolutionForShare(earlier);
    // Without a combination the image is handed over at once, and the flag is not touched.
    EXPECT_EQ(m->fullResImageForShare.value(), earlier);
    EXPECT_TRUE(flags.empty());

    // Cleared so that the image from the first share cannot be mistaken for the outcome of the
    // second.
    m->fullResImageForShare = nullptr;
    const auto current = m->processedImages.value().back();
    StudioImage whenCleared;
    // The image has to be in place before the flag falls, because a listener on the flag opens the
    // share sheet with it. Reading it inside the callback checks that order.
    auto clearSub = m->isGeneratingFullRes.subscribeDropFirst([&](bool v) {
        if (!v)
            whenCleared = m->fullResImageForShare.value();
    });
    m->prepareFullResolutionForShare(current);
    EXPECT_TRUE(m->isGeneratingFullRes.value());
    EXPECT_EQ(m->fullResImageForShare.value(), nullptr);
    ASSERT_TRUE(pumpUntil([&] { return !m->isGeneratingFullRes.value(); }));
    ASSERT_TRUE(whenCleared);
    EXPECT_EQ(whenCleared, m->fullResImageForShare.value());
    // The result on screen was 1200 × 900, so this size shows that the combination was rendered
    // again from the photo.
    EXPECT_EQ(whenCleared->pixelSize(), QSize(1600, 1200));

    m->selectedImageForDetail = current;
    m->selectedImageForShare = current;
    m->clearSelection();
    EXPECT_FALSE(m->selectedImageForDetail.value());
    EXPECT_FALSE(m->selectedImageForShare.value());
    EXPECT_FALSE(m->fullResImageForShare.value());
}

} // namespace
} // namespace kiplo
