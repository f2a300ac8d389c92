#pragma once
// The print studio's model: one photo turned into a batch of randomly developed variants. Each
// variant is a random combination of a film look, a lens effect, the film simulator's passes
// (beauty, grain, burn) and a print. The model renders a batch one variant after another at
// preview size, publishes the whole batch at once, and renders a chosen result again at full
// size for sharing.
//
// It owns private instances of the film simulator, the print simulator and every lens effect,
// and never touches the camera's shared ones or their stored values.
//
// Threads: the published values and every operation belong to the GUI thread. Renders run on the
// model's own serial worker, one at a time, in the order they were asked for; results come back
// to the GUI thread. A new batch supersedes a running one: the older batch's results are dropped
// and only the newest batch publishes.

#include "gpu/Image.h"
#include "gpu/PlatformImage.h"
#include "platform/Published.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kiplo {

class FilmSimulatorModel;
class Kiplo_GpuContextHelper;
class LensEffectModel;
class PrintSimulatorModel;

// One random development of the photo.
struct EffectCombination {
    int64_t filmFilterIndex = 0;  // into allFilmFilters
    float filmOpacity = 0;        // 0.7 … 1.0
    float filmRadius = 0;         // 0.3 … 0.8
    float filmBloom = 0;          // 0.0 … 0.5
    int64_t lensEffectIndex = 0;  // into allLensEffects
    double lensIntensity = 0;     // 0.5 … 0.7
    double grainStrength = 0;     // 0.5 … 1.0
    double beauty = 0;            // 0.0 … 0.3
    std::optional<double> burn;   // 0.5 … 1.0 on at most three results of a batch
    int64_t printEffectIndex = 0; // flat print index, 0 = no print

    bool operator==(const EffectCombination&) const = default;
};

// The closed ranges the combinations are drawn from.
struct CombinationRanges {
    static constexpr float filmOpacity[2] = {0.7f, 1.0f};
    static constexpr float filmRadius[2] = {0.3f, 0.8f};
    static constexpr float filmBloom[2] = {0.0f, 0.5f};
    static constexpr double lensIntensity[2] = {0.5, 0.7};
    static constexpr double grainStrength[2] = {0.5, 1.0};
    static constexpr double beauty[2] = {0.0, 0.3};
    static constexpr double burn[2] = {0.5, 1.0};
    // Results of a batch that carry a burn, at most.
    static constexpr int64_t maxBurns = 3;
};

// The random source of the combinations: uniform shuffles and closed-range draws (both ends
// reachable). Seeded from the system's entropy unless given a seed.
class CombinationRandom {
public:
    CombinationRandom();
    explicit CombinationRandom(uint64_t seed);

    // 0 ..< n shuffled (Fisher–Yates).
    std::vector<int64_t> permutation(int64_t n);
    template <class T>
    void shuffle(std::vector<T>& values)
    {
        for (size_t i = values.size(); i > 1; --i)
            std::swap(values[i - 1], values[below(i)]);
    }
    // A whole number in 0 ..< n (n > 0).
    size_t below(size_t n);
    float floatIn(float a, float b);
    double doubleIn(double a, double b);

private:
    std::mt19937_64 engine_;
};

// A result of the studio. Results are told apart by identity (a failed render hands back the
// untouched source, so two results can share their pixels).
using StudioImage = std::shared_ptr<const gpu::PlatformImage>;

// The print step: how many prints there are (flat index 0 is "no print") and one print applied
// by its flat index, without touching the stored print choice.
struct StudioPrintStage {
    std::function<int64_t()> count;
    std::function<gpu::Image(const gpu::Image&, int64_t index)> apply;
};

class RandomPhotoPrintViewModel : public std::enable_shared_from_this<RandomPhotoPrintViewModel> {
public:
    // Preview renders keep the longer side at most this many points.
    static constexpr double kPreviewMaxDimension = 1200;

    // What a model is made of. Anything left empty takes the default: the 18 default films then
    // every series' films, the registry's lens effects, the private print simulator's prints, the shared
    // GPU context helper and a random source seeded from the system.
    struct Dependencies {
        std::optional<std::vector<std::string>> filmFilters;
        std::optional<std::vector<std::shared_ptr<LensEffectModel>>> lensEffects;
        std::optional<StudioPrintStage> print;
        Kiplo_GpuContextHelper* contextHelper = nullptr;
        std::shared_ptr<CombinationRandom> random;
    };

    // GUI thread. Models are shared: batches hold their renderer, not the model.
    static std::shared_ptr<RandomPhotoPrintViewModel> make();
    static std::shared_ptr<RandomPhotoPrintViewModel> make(Dependencies dependencies);
    ~RandomPhotoPrintViewModel();
    RandomPhotoPrintViewModel(const RandomPhotoPrintViewModel&) = delete;
    RandomPhotoPrintViewModel& operator=(const RandomPhotoPrintViewModel&) = delete;

    // The source photo (a present but empty image is a photo without a bitmap).
    Published<std::optional<gpu::PlatformImage>> selectedImage;
    // The last finished batch, in render order.
    Published<std::vector<StudioImage>> processedImages;
    Published<bool> isProcessing{false};
    Published<bool> showImagePicker{false};
    // Height ÷ width of the source, in points, set when a batch starts.
    Published<double> imageAspectRatio{1.33};
    // Cleared by clearSelection; nothing sets it.
    Published<StudioImage> selectedImageForShare;
    // The result shown full screen (the screen sets it).
    Published<StudioImage> selectedImageForDetail;
    Published<bool> isGeneratingFullRes{false};
    // The image to share once ready.
    Published<StudioImage> fullResImageForShare;

    const std::vector<std::string>& allFilmFilters() const { return allFilmFilters_; }
    const std::vector<std::shared_ptr<LensEffectModel>>& allLensEffects() const;
    int64_t printCount() const;
    // The private print simulator (its stored choice is read, never written).
    PrintSimulatorModel& printSimulator() const;
    // Which combination made each result of the current batch.
    const std::map<StudioImage, EffectCombination>& imageCombinations() const { return imageCombinations_; }

    // The 18 default films, then every series' films in catalogue order.
    static std::vector<std::string> loadFilmFilters();

    // Starts a batch of `count` results from selectedImage (nothing without one): the aspect
    // ratio is taken, isProcessing set and the results and combinations emptied; the results
    // arrive together, then isProcessing clears. A batch started meanwhile supersedes this one.
    void generateRandomPhotos(int64_t count);
    // `count` combinations: no film, lens or print slot repeats before its list is used up, at
    // most three carry a burn, in shuffled order. Empty when a list is empty.
    std::vector<EffectCombination> makeRandomCombinations(int64_t count);

    // The render chain (upright, preview size, film, lens, beauty, grain, burn, print, render).
    // Run on the calling thread; the model itself calls them on its worker only, so call them
    // directly only while no batch or share render runs. Any step that cannot go on yields the
    // untouched source.
    StudioImage renderPreview(const gpu::PlatformImage& source, const EffectCombination& combination);
    // The previews of a batch, in order (the source's preview is made once for all of them).
    std::vector<StudioImage> renderBatch(const gpu::PlatformImage& source,
                                         const std::vector<EffectCombination>& combinations);
    StudioImage renderFullResolution(const gpu::PlatformImage& source, const EffectCombination& combination);

    // Sets fullResImageForShare: the image itself when it has no known combination (or there is
    // no photo); otherwise isGeneratingFullRes while the source is rendered at full size with
    // the image's combination, then the result, then the flag cleared, in one GUI-thread step.
    void prepareFullResolutionForShare(const StudioImage& image);
    void clearSelection();

    // The image redrawn at scale 1 with its longer side `maxDimension` points when it is longer;
    // otherwise (or when drawing fails) the image itself. Drawn through the shared context.
    static gpu::PlatformImage resizeToFit(const gpu::PlatformImage& image, double maxDimension);
    // The same drawn through `helper`'s context (the image itself without one).
    static gpu::PlatformImage resizeToFit(const gpu::PlatformImage& image, double maxDimension,
                                          Kiplo_GpuContextHelper* helper);

    // Blocks until the worker has finished everything asked of it so far (tests, tools).
    void waitForRenders() const;

private:
    struct Renderer;
    explicit RandomPhotoPrintViewModel(Dependencies dependencies);

    std::shared_ptr<CombinationRandom> random_;
    std::vector<std::string> allFilmFilters_;
    std::shared_ptr<Renderer> renderer_;
    std::map<StudioImage, EffectCombination> imageCombinations_;
    uint64_t batchGeneration_ = 0;
};

// A new model with the default dependencies (the studio screen's own model).
std::shared_ptr<RandomPhotoPrintViewModel> makeRandomPhotoPrintViewModel();

} // namespace kiplo
