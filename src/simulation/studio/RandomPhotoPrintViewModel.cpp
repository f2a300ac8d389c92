/*
 * Draws random effect combinations for a photo, renders them through one image chain and hands the
 * results back to the GUI thread as a single batch. The model keeps the published values and the
 * combination behind a result, while a separately shared Renderer owns the effect objects and the
 * serial queue, so queued work can outlive the model. A batch gets a generation number on the GUI
 * thread; the worker compares it with the renderer's atomic copy and the GUI thread compares it
 * again before publishing. Sharing looks a result up by pointer identity and repeats its
 * combination on the same queue at full size.
 */
#include "simulation/studio/RandomPhotoPrintViewModel.h"

#include "effects/FilmProcessing.h"
#include "film/FilmCatalogue.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "gpu/PlatformImageConversions.h"
#include "lens/LensEffectModel.h"
#include "platform/Dispatch.h"
#include "platform/MainQueue.h"
#include "simulation/FilmSimulatorModel.h"
#include "simulation/print/PrintSimulatorModel.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace kiplo {

// ---- random source

CombinationRandom::CombinationRandom() : engine_(std::random_device{}()) {}
CombinationRandom::CombinationRandom(uint64_t seed) : engine_(seed) {}

// For n of 0 or 1 the answer is 0 and the engine does not advance; the test also keeps n - 1 from
// wrapping for 0. The distribution includes both ends, hence n - 1 as its upper bound.
size_t CombinationRandom::below(size_t n)
{
    return n <= 1 ? 0 : size_t(std::uniform_int_distribution<uint64_t>(0, n - 1)(engine_));
}

// A negative n counts as 0 and gives an empty list. For n = 3 the shuffle calls below(3) and then
// below(2), so the engine is used for two swaps.
std::vector<int64_t> CombinationRandom::permutation(int64_t n)
{
    std::vector<int64_t> values(size_t(std::max<int64_t>(n, 0)));
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = int64_t(i);
    shuffle(values);
    return values;
}

float CombinationRandom::floatIn(float a, float b)
{
    // 24 random bits over 2^24 − 1 steps: both ends reachable.
    constexpr uint64_t steps = (uint64_t(1) << 24) - 1;
    // The shift keeps the top 24 of 64 bits, which a float holds exactly. The largest draw,
    // 16777215, divided by 16777215 gives exactly 1, so b can come up.
    const float u = float(engine_() >> 40) / float(steps);
    // Rounding in a + (b - a) * u can land just past an end, so the result is clamped. Taking min
    // and max of the ends lets a be larger than b.
    return std::clamp(a + (b - a) * u, std::min(a, b), std::max(a, b));
}

double CombinationRandom::doubleIn(double a, double b)
{
    // The same scheme as floatIn with 53 bits, the precision of a double's significand.
    constexpr uint64_t steps = (uint64_t(1) << 53) - 1;
    const double u = double(engine_() >> 11) / double(steps);
    return std::clamp(a + (b - a) * u, std::min(a, b), std::max(a, b));
}

// ---- renderer

struct RandomPhotoPrintViewModel::Renderer {
    // A copy of the model's film list in the same order, so an index drawn by the model means the
    // same film here and the worker need not read the model.
    std::vector<std::string> films;
    std::vector<std::shared_ptr<LensEffectModel>> lenses;
    std::unique_ptr<FilmSimulatorModel> filmSimulator;
    std::shared_ptr<PrintSimulatorModel> printSimulator;
    StudioPrintStage print;
    // Not owned; it has to outlive the renderer, which queued work may keep alive after the model
    // is gone.
    Kiplo_GpuContextHelper* helper = nullptr;
    // The newest batch; older batches stop at their next render.
    std::atomic<uint64_t> latestBatch{0};
    // Renders change state in the shared lens objects, so they must not overlap; the serial queue
    // keeps batches and share renders apart.
    DispatchQueue queue{"kiplo.printstudio.render", DispatchQueue::Kind::serial, 1, QoS::userInitiated};

    // The source as the chain starts from it: upright and, for previews, at most 1200 points on
    // its longer side. None when the source has no pixels.
    std::optional<gpu::PlatformImage> prepare(const gpu::PlatformImage& source, bool preview) const;
    // The chain on a prepared source; the untouched source when a step cannot go on.
    StudioImage develop(const gpu::PlatformImage& prepared, const gpu::PlatformImage& source,
                        const EffectCombination& c);
    StudioImage render(const gpu::PlatformImage& source, const EffectCombination& c, bool preview)
    {
        const auto prepared = prepare(source, preview);
        return prepared ? develop(*prepared, source, c) : untouched(source);
    }
    // A fresh pointer is made on each call, so several failed renders of one source remain
    // distinct keys in imageCombinations_.
    static StudioImage untouched(const gpu::PlatformImage& source)
    {
        return std::make_shared<const gpu::PlatformImage>(source);
    }
    // A batch: every result starts from one preview of the source, made once; without
    // combinations, `count` untouched sources. Empty when `stopped` says so before a render.
    using Result = std::pair<StudioImage, std::optional<EffectCombination>>;
    std::vector<Result> batch(const gpu::PlatformImage& source, const std::vector<EffectCombination>& combinations,
                              size_t count, const std::function<bool()>& stopped);
};

std::vector<RandomPhotoPrintViewModel::Renderer::Result>
RandomPhotoPrintViewModel::Renderer::batch(const gpu::PlatformImage& source,
                                           const std::vector<EffectCombination>& combinations, size_t count,
                                           const std::function<bool()>& stopped)
{
    std::vector<Result> results;
    results.reserve(std::max(count, combinations.size()));
    // Without combinations nothing is developed, so the preview is not made. If the preview itself
    // fails, each combination still yields a result: the untouched source.
    const auto prepared = combinations.empty() ? std::nullopt : prepare(source, true);
    for (const auto& combination : combinations) {
        // The test comes before each render, so a render already under way runs to its end. The
        // results gathered so far are dropped.
        if (stopped && stopped())
            return {};
        results.emplace_back(prepared ? develop(*prepared, source, combination) : untouched(source), combination);
    }
    // Adds something when there are fewer combinations than count. With count = 4 and no
    // combinations, it appends four untouched sources without a combination, which sharing later
    // hands out as they are.
    while (results.size() < count)
        results.emplace_back(untouched(source), std::nullopt);
    return results;
}

namespace {

// A stage that yields nothing hands its input on.
gpu::Image orInput(gpu::Image output, const gpu::Image& input) { return output.isEmpty() ? input : output; }

template <class List>
bool inside(int64_t index, const List& list)
{
    return index >= 0 && uint64_t(index) < list.size();
}

} // namespace

std::optional<gpu::PlatformImage> RandomPhotoPrintViewModel::Renderer::prepare(const gpu::PlatformImage& source,
                                                                              bool preview) const
{
    if (source.isNull())
        return std::nullopt;
    // Turned upright before the resize, so the size limit and the later effects work on the
    // picture as it is seen.
    gpu::PlatformImage upright = source.orientation() == gpu::ImageOrientation::up ? source : source.upright();
    if (upright.isNull())
        return std::nullopt;
    // resizeToFit returns its input when it cannot draw, so a preview may stay larger than the
    // limit instead of failing.
    if (preview)
        upright = resizeToFit(upright, kPreviewMaxDimension, helper);
    if (upright.isNull())
        return std::nullopt;
    return upright;
}

StudioImage RandomPhotoPrintViewModel::Renderer::develop(const gpu::PlatformImage& prepared,
                                                         const gpu::PlatformImage& source, const EffectCombination& c)
{
    gpu::Image image = makeRenderImage(prepared);
    if (image.isEmpty())
        return untouched(source);

    // An index outside the list skips the film stage and leaves the image as it is; the lens stage
    // below treats its index the same way.
    if (inside(c.filmFilterIndex, films))
        image = orInput(
            FilmProcessing::applyFilm(films[size_t(c.filmFilterIndex)], image, c.filmRadius, c.filmOpacity, c.filmBloom),
            image);
    if (inside(c.lensEffectIndex, lenses)) {
        auto& lens = *lenses[size_t(c.lensEffectIndex)];
        // The intensity is stored in the lens object and must be set before apply. The object is
        // shared by all renders of this renderer, so another render between these two calls could
        // change the value.
        lens.setIntensity(c.lensIntensity);
        const gpu::Image lensed = lens.apply(image);
        // The hook receives the stage's raw output, which can be empty, before orInput falls back
        // to the input.
        if (lens.onEffectApplied)
            lens.onEffectApplied(lensed);
        image = orInput(lensed, image);
    }
    if (c.beauty != 0)
        image = orInput(beautySurfaceBlur(image, c.beauty), image);
    image = orInput(FilmSimulatorModel::applyGrain(image, c.grainStrength), image);
    // A combination without a burn and one with a burn of 0 both skip the filter.
    if (c.burn && *c.burn != 0)
        image = orInput(filmSimulator->burnFilter.apply(image, *c.burn), image);
    if (print.apply)
        image = orInput(print.apply(image, c.printEffectIndex), image);

    // Without a context the image cannot be turned into pixels, so the work of the stages above is
    // given up for the source.
    const auto context = helper ? helper->context() : nullptr;
    if (!context)
        return untouched(source);
    // The scale passed is the source's own, even for a preview that resizeToFit redrew at scale 1.
    gpu::PlatformImage rendered = gpu::renderPlatformImage(*context, image, source.scale());
    if (rendered.isNull())
        return untouched(source);
    return std::make_shared<const gpu::PlatformImage>(std::move(rendered));
}

// ---- model

namespace {

// The private print simulator's twenty prints, applied without saving.
StudioPrintStage printsOf(std::shared_ptr<PrintSimulatorModel> printSimulator)
{
    // Both closures share ownership of the simulator, so the stage stays usable wherever it is
    // copied. The count is asked for at each call, not stored.
    return {[printSimulator] { return int64_t(printSimulator->allEffects().size()); },
            [printSimulator](const gpu::Image& image, int64_t index) {
                return printSimulator->applyEffectWithoutSaving(image, index);
            }};
}

} // namespace

std::shared_ptr<RandomPhotoPrintViewModel> RandomPhotoPrintViewModel::make() { return make(Dependencies{}); }

std::shared_ptr<RandomPhotoPrintViewModel> RandomPhotoPrintViewModel::make(Dependencies dependencies)
{
    // The constructor is private, so std::make_shared cannot reach it. The model has to be held by
    // a shared_ptr: otherwise weak_from_this is empty and no render could deliver its result.
    return std::shared_ptr<RandomPhotoPrintViewModel>(new RandomPhotoPrintViewModel(std::move(dependencies)));
}

std::shared_ptr<RandomPhotoPrintViewModel> makeRandomPhotoPrintViewModel() { return RandomPhotoPrintViewModel::make(); }

RandomPhotoPrintViewModel::RandomPhotoPrintViewModel(Dependencies d)
    : random_(d.random ? std::move(d.random) : std::make_shared<CombinationRandom>()),
      renderer_(std::make_shared<Renderer>())
{
    renderer_->filmSimulator = std::make_unique<FilmSimulatorModel>();
    renderer_->printSimulator = std::make_shared<PrintSimulatorModel>();
    // The print simulator must exist by now, because printsOf captures the pointer as it is at
    // this moment.
    renderer_->print = d.print ? std::move(*d.print) : printsOf(renderer_->printSimulator);
    if (d.lensEffects) {
        renderer_->lenses = std::move(*d.lensEffects);
    } else {
        // Registration comes before the list is made, since the default lenses come from the
        // registry.
        registerLensEffects();
        renderer_->lenses = makeAllLensEffects();
    }
    renderer_->helper = d.contextHelper ? d.contextHelper : &Kiplo_GpuContextHelper::shared();
    allFilmFilters_ = d.filmFilters ? std::move(*d.filmFilters) : loadFilmFilters();
    // Copied after the list is final; permutations are sized by allFilmFilters_ while develop
    // looks names up in films, so the two must stay equal.
    renderer_->films = allFilmFilters_;
}

// The largest value matches no generation in use, so a running batch sees itself as superseded
// before its next combination. A share render has no such test and runs on, but its weak pointer
// no longer locks and the result is dropped.
RandomPhotoPrintViewModel::~RandomPhotoPrintViewModel()
{
    // A batch still running finishes on its own and publishes nowhere.
    renderer_->latestBatch = std::numeric_limits<uint64_t>::max();
}

const std::vector<std::shared_ptr<LensEffectModel>>& RandomPhotoPrintViewModel::allLensEffects() const
{
    return renderer_->lenses;
}

int64_t RandomPhotoPrintViewModel::printCount() const
{
    // A stage without a count function, or with a negative count, offers no prints, and
    // makeRandomCombinations then returns nothing.
    return renderer_->print.count ? std::max<int64_t>(renderer_->print.count(), 0) : 0;
}

PrintSimulatorModel& RandomPhotoPrintViewModel::printSimulator() const { return *renderer_->printSimulator; }

std::vector<std::string> RandomPhotoPrintViewModel::loadFilmFilters()
{
    // The order defines what filmFilterIndex means: defaults first, then the series. A name found
    // in both is kept twice and so can be drawn twice.
    std::vector<std::string> names(defaultFilterNames.begin(), defaultFilterNames.end());
    for (const auto& series : FilmSeriesList::allSeries())
        names.insert(names.end(), series->filmname.begin(), series->filmname.end());
    return names;
}

std::vector<EffectCombination> RandomPhotoPrintViewModel::makeRandomCombinations(int64_t count)
{
    auto& r = *random_;
    // The order of the draws, here and in the loop, decides what a given seed produces. Moving,
    // adding or removing one changes the combinations for that seed.
    const auto films = r.permutation(int64_t(allFilmFilters_.size()));
    const auto lenses = r.permutation(int64_t(renderer_->lenses.size()));
    const auto prints = r.permutation(printCount());
    auto positions = r.permutation(count);
    // The first entries of a permutation are distinct, so they pick different results for the
    // burn. A count of 8 leaves 3 positions, while a count of 2 leaves 2 and both results get a
    // burn.
    positions.resize(size_t(std::min<int64_t>(std::max<int64_t>(count, 0), CombinationRanges::maxBurns)));
    if (count <= 0 || films.empty() || lenses.empty() || prints.empty())
        return {};

    using R = CombinationRanges;
    std::vector<EffectCombination> combinations;
    combinations.reserve(size_t(count));
    for (int64_t e = 0; e < count; ++e) {
        EffectCombination c;
        // The modulo starts a list again once it is used up: with 3 films and a count of 5, the
        // slots taken are 0, 1, 2, 0, 1.
        c.filmFilterIndex = films[size_t(e) % films.size()];
        c.lensEffectIndex = lenses[size_t(e) % lenses.size()];
        c.printEffectIndex = prints[size_t(e) % prints.size()];
        c.filmOpacity = r.floatIn(R::filmOpacity[0], R::filmOpacity[1]);
        c.filmRadius = r.floatIn(R::filmRadius[0], R::filmRadius[1]);
        c.filmBloom = r.floatIn(R::filmBloom[0], R::filmBloom[1]);
        c.lensIntensity = r.doubleIn(R::lensIntensity[0], R::lensIntensity[1]);
        c.grainStrength = r.doubleIn(R::grainStrength[0], R::grainStrength[1]);
        c.beauty = r.doubleIn(R::beauty[0], R::beauty[1]);
        // The burn value is drawn just for picked positions; the other combinations keep an empty
        // optional and use no random number here.
        if (std::find(positions.begin(), positions.end(), e) != positions.end())
            c.burn = r.doubleIn(R::burn[0], R::burn[1]);
        combinations.push_back(c);
    }
    // A list that wraps repeats its entries in the same order; shuffling the finished combinations
    // breaks up that pattern.
    r.shuffle(combinations);
    return combinations;
}

void RandomPhotoPrintViewModel::generateRandomPhotos(int64_t count)
{
    const auto selected = selectedImage.value();
    if (!selected)
        return;
    const gpu::PlatformImage source = *selected;
    const QSizeF size = source.size();
    // A photo without a size keeps the ratio it had (a ratio of 0 ÷ 0 would lay nothing out).
    if (size.width() > 0 && size.height() > 0)
        imageAspectRatio = size.height() / size.width();
    isProcessing = true;
    processedImages = std::vector<StudioImage>{};
    // Results of the earlier batch lose their combinations here, so sharing one of them afterwards
    // hands out the image itself.
    imageCombinations_.clear();

    // The number is kept twice: batchGeneration_ for the GUI thread and the atomic latestBatch for
    // the worker. Raising both before queueing lets a running batch notice the new one early.
    const uint64_t generation = ++batchGeneration_;
    renderer_->latestBatch = generation;
    // Drawn on the calling thread, so the random source and film list are not touched by the
    // worker.
    const auto combinations = makeRandomCombinations(count);
    // A negative count becomes 0. The batch is queued all the same, so an empty result is
    // published and isProcessing is cleared.
    const size_t results = size_t(std::max<int64_t>(count, 0));

    // The job holds the renderer strongly, to keep the effects alive, and the model weakly, so a
    // long batch does not prolong the model's life.
    std::weak_ptr<RandomPhotoPrintViewModel> weak = weak_from_this();
    auto renderer = renderer_;
    renderer->queue.async([weak, renderer, generation, source, combinations, results] {
        auto superseded = [&] { return renderer->latestBatch.load() != generation; };
        auto batch = renderer->batch(source, combinations, results, superseded);
        // Catches a newer batch that began during the last render, and stops the empty list of an
        // interrupted batch from being posted.
        if (superseded())
            return;
        MainQueue::async([weak, generation, batch = std::move(batch)] {
            auto self = weak.lock();
            // Checked again on the GUI thread, because a new batch can start between the posting
            // of this block and its run.
            if (!self || self->batchGeneration_ != generation)
                return;
            std::vector<StudioImage> images;
            images.reserve(batch.size());
            for (const auto& [image, combination] : batch) {
                images.push_back(image);
                // The combinations are stored before processedImages is set, so whoever reacts to
                // the new images can already look them up.
                if (combination)
                    self->imageCombinations_[image] = *combination;
            }
            self->processedImages = std::move(images);
            self->isProcessing = false;
        });
    });
}

std::vector<StudioImage> RandomPhotoPrintViewModel::renderBatch(const gpu::PlatformImage& source,
                                                                const std::vector<EffectCombination>& combinations)
{
    std::vector<StudioImage> images;
    // The empty function means the batch cannot be stopped, so there is one result for each
    // combination.
    for (auto& [image, combination] : renderer_->batch(source, combinations, combinations.size(), {}))
        images.push_back(std::move(image));
    return images;
}

StudioImage RandomPhotoPrintViewModel::renderPreview(const gpu::PlatformImage& source,
                                                     const EffectCombination& combination)
{
    return renderer_->render(source, combination, true);
}

StudioImage RandomPhotoPrintViewModel::renderFullResolution(const gpu::PlatformImage& source,
                                                            const EffectCombination& combination)
{
    return renderer_->render(source, combination, false);
}

void RandomPhotoPrintViewModel::prepareFullResolutionForShare(const StudioImage& image)
{
    const auto selected = selectedImage.value();
    // The map is keyed by pointer: another StudioImage with equal pixels is not found and takes
    // the branch that shares the image as it is.
    const auto known = imageCombinations_.find(image);
    if (!selected || known == imageCombinations_.end()) {
        fullResImageForShare = image;
        return;
    }
    isGeneratingFullRes = true;
    std::weak_ptr<RandomPhotoPrintViewModel> weak = weak_from_this();
    auto renderer = renderer_;
    // Source and combination are copied into the job, so a later batch may clear the map without
    // affecting it. The job waits behind a batch that is already running.
    renderer->queue.async([weak, renderer, source = *selected, combination = known->second] {
        StudioImage result = renderer->render(source, combination, false);
        MainQueue::async([weak, result] {
            auto self = weak.lock();
            if (!self)
                return;
            self->fullResImageForShare = result;
            self->isGeneratingFullRes = false;
        });
    });
}

void RandomPhotoPrintViewModel::clearSelection()
{
    selectedImageForShare = nullptr;
    selectedImageForDetail = nullptr;
    fullResImageForShare = nullptr;
}

gpu::PlatformImage RandomPhotoPrintViewModel::resizeToFit(const gpu::PlatformImage& image, double maxDimension)
{
    return resizeToFit(image, maxDimension, &Kiplo_GpuContextHelper::shared());
}

gpu::PlatformImage RandomPhotoPrintViewModel::resizeToFit(const gpu::PlatformImage& image, double maxDimension,
                                                          Kiplo_GpuContextHelper* helper)
{
    const QSizeF size = image.size();
    const double larger = std::max(size.width(), size.height());
    // The negated comparisons also catch NaN. A longer side exactly equal to maxDimension is left
    // alone, so the image keeps its own scale.
    if (image.isNull() || !(larger > maxDimension) || !(maxDimension > 0))
        return image;
    const auto context = helper ? helper->context() : nullptr;
    if (!context)
        return image;
    // Sides in points at scale 1; the canvas rounds up as the platform's renderer does (a hair
    // of tolerance keeps 3024 × 1200 ÷ 4032 at 900). Drawn by the GPU layer: area averaging,
    // in parallel.
    auto side = [&](double s) { return std::max(1.0, std::ceil(s * maxDimension / larger - 1e-9)); };
    // Both sides use the same factor: 5000 × 10 with a limit of 1200 becomes 1200 × 3, since 2.4
    // is rounded up. The lower bound of 1 keeps a side from becoming zero.
    const gpu::Image scaled =
        gpu::imageFromPlatformImage(image).resized({side(size.width()), side(size.height())});
    gpu::PlatformImage redrawn = gpu::renderPlatformImage(*context, scaled, 1.0);
    return redrawn.isNull() ? image : redrawn;
}

// Waits for the worker alone; results it has handed to the main queue may still be undelivered
// when this returns.
void RandomPhotoPrintViewModel::waitForRenders() const { renderer_->queue.waitIdle(); }

} // namespace kiplo
