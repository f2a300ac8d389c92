/*
 * Takes one picture through a chain that alternates between the main thread and the worker pool.
 * processCapture mirrors, crops and applies the film look on a worker, returns to the main thread
 * for the lens and the film simulator, then prints and renders on a worker. Settings, start time
 * and callback travel in one shared Run, while an OwnerGuard tells later steps whether the
 * processor still lives. applyDepthEffect hands back the input, runs the lens on a worker, or
 * first polls for the depth model. Failures along the way still end in one call of the callback.
 */
#include "capture/CaptureEffectProcessor.h"
#include "capture/ImageConversions.h"

#include "effects/FilmProcessing.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "gpu/PlatformImageConversions.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "platform/SharedInstance.h"
#include "simulation/FilmSimulatorModel.h"
#include "simulation/print/PrintSimulatorModel.h"

#include <chrono>
#include <cmath>

namespace kiplo {

namespace {

using Clock = std::chrono::steady_clock;

// Measured on a steady clock, so a change of the system time during a capture cannot distort the
// logged duration.
std::string secondsSince(Clock::time_point start)
{
    return toFixed(std::chrono::duration<double>(Clock::now() - start).count(), 2) + "s";
}

// The steps of one capture keep their order because each posts the next when it is done, not
// because of this queue.
DispatchQueue& workers() { return DispatchQueue::global(QoS::userInitiated); }

std::optional<gpu::PlatformImage> renderWithSharedContext(const gpu::Image& image)
{
    const auto context = Kiplo_GpuContextHelper::shared().context();
    if (!context) {
        log("❌ [CaptureEffectProcessor] Failed to convert the final image: no render context");
        return std::nullopt;
    }
    std::string error;
    // Set by hand because the render call, which otherwise supplies the reason for the log, is
    // skipped for an empty image.
    if (image.isEmpty())
        error = "empty image";
    // Into a buffer of the render pool, which the photo then holds: memory a press before handed
    // back rather than a fresh 12 MP picture to fault in on each press, and no copy after.
    const gpu::PixelBuffer pixels = image.isEmpty() ? gpu::PixelBuffer()
                                                    : context->render(image, gpu::PixelFormat::RGBA8,
                                                                      gpu::AlphaType::AlphaIsOne, &error);
    gpu::PlatformImage out = capture::wrapRenderedPixels(pixels);
    if (out.isNull()) {
        log("❌ [CaptureEffectProcessor] Failed to convert the final image: " + error);
        return std::nullopt;
    }
    return out;
}

// The crop regions (x, y, width, height as fractions) of a landscape image and of any other.
struct CropRegion {
    gpu::Rect landscape;
    gpu::Rect other;
};

// The fractions presume a 4:3 picture. Code 1 on 4000x3000 keeps 0.75 of the height, 4000x2250,
// which is 16:9; code 2 keeps 0.75 of the width, 3000x3000. An input of another shape would come
// out in another ratio.
std::optional<CropRegion> cropRegion(std::int64_t code)
{
    switch (code) {
    case 1: return CropRegion{{0, 0.125, 1, 0.75}, {0.125, 0, 0.75, 1}};
    case 2: return CropRegion{{0.125, 0, 0.75, 1}, {0, 0.125, 1, 0.75}};
    case 3: return CropRegion{{0, 0.056, 1, 0.89}, {0.056, 0, 0.89, 1}};
    default: return std::nullopt;
    }
}

} // namespace

// What one capture carries through the chain.
struct CaptureEffectProcessor::Run {
    CaptureSettings settings;
    Clock::time_point start;
    Completion completion;
    // A copy of the processor's render function, so the last worker step needs nothing from the
    // processor itself.
    std::function<std::optional<gpu::PlatformImage>(const gpu::Image&)> render;
};

CaptureEffectProcessor& CaptureEffectProcessor::shared()
{
    static SharedInstance<CaptureEffectProcessor> instance;
    return instance.get();
}

CaptureEffectProcessor::CaptureEffectProcessor() : CaptureEffectProcessor(Parts{}) {}

CaptureEffectProcessor::CaptureEffectProcessor(Parts parts)
    : filmSimulator(FilmSimulatorModel::shared()), printSimulator(PrintSimulatorModel::shared()), parts_(std::move(parts))
{
    if (!parts_.makeLensEffects)
        parts_.makeLensEffects = [] {
            registerLensEffects();
            return makeAllLensEffects();
        };
    if (!parts_.depthModel)
        parts_.depthModel = LensEffectModel_DepthBlur::sharedDepthService();
    if (!parts_.render)
        parts_.render = renderWithSharedContext;
}

CaptureEffectProcessor::~CaptureEffectProcessor() = default;

const CaptureEffectProcessor::LensList& CaptureEffectProcessor::allLensEffects()
{
    // A flag rather than a test for an empty list: a maker that returns no lenses is not asked
    // again at each capture.
    if (!lensesMade_) {
        lenses_ = parts_.makeLensEffects();
        lensesMade_ = true;
    }
    return lenses_;
}

void CaptureEffectProcessor::progress(const std::string& text)
{
    if (onProgressUpdate)
        onProgressUpdate(text);
}

gpu::Image CaptureEffectProcessor::cropToScreenSize(const gpu::Image& image, std::int64_t screenSize)
{
    const auto region = cropRegion(screenSize);
    if (!region || image.isEmpty())
        return image;
    const double w = image.pixelWidth(), h = image.pixelHeight();
    // A square image counts as "other". For code 1, a 3024x4032 portrait takes {0.125, 0, 0.75,
    // 1}: width 2268, x 378, full height.
    const gpu::Rect& f = h < w ? region->landscape : region->other;
    const double width = std::round(f.width * w), height = std::round(f.height * h);
    // Origin and size are rounded separately, so the origin is held back to keep the region inside
    // the image.
    const double x = std::min(std::round(f.x * w), w - width), y = std::min(std::round(f.y * h), h - height);
    const gpu::Image cropped = image.cropped({x, y, width, height});
    // A crop that yields nothing keeps the whole image.
    return cropped.isEmpty() ? image : cropped;
}

void CaptureEffectProcessor::processCapture(const gpu::Image& image, const CaptureSettings& settings,
                                            Completion completion, bool withFilm)
{
    auto run = std::make_shared<Run>(Run{settings, Clock::now(), std::move(completion), parts_.render});
    const OwnerGuard owner(lifetime_);
    // Answers with none through the main queue, so the completion keeps its thread even when a
    // worker gives up. It holds only the run and works after the processor has gone.
    const auto nothing = [run] { MainQueue::async([run] { run->completion(std::nullopt); }); };
    workers().async([this, owner, run, image, nothing, withFilm] {
        // Past this check the step uses only the run, the image and static functions, so the
        // processor may end while it runs. Reading a member here would break that; `this` is
        // captured just to be passed on to the main thread.
        if (!owner.alive())
            return nothing();
        const CaptureSettings& s = run->settings;
        log("📸 [CaptureEffectProcessor] Processing image: " + std::to_string(image.pixelWidth()) + "x"
            + std::to_string(image.pixelHeight()));
        // The switch as it was at the press.
        log("📸 [CaptureEffectProcessor] frontFlip: " + toText(s.selfieFlip) + ", cameraPosition: " + s.cameraPosition);
        gpu::Image current = image;
        if (s.selfieFlip && s.cameraPosition == "front") {
            log("🔄 [CaptureEffectProcessor] Applying selfie flip (mirror)");
            // A mirror that yields nothing leaves the picture unmirrored rather than losing the
            // photo.
            if (const gpu::Image mirrored = current.mirrored(true); !mirrored.isEmpty()) {
                current = mirrored;
                log("✅ [CaptureEffectProcessor] Selfie flip applied");
            }
        }
        // Cropped before the looks, so film, lens and print work on the final framing and not on
        // pixels that would be cut away.
        current = cropToScreenSize(current, s.screenSize);
        // Leaving the film look out affects this step alone: lens, smoothing, grain, burn and
        // print still follow.
        if (withFilm) {
            log("🎨 [CaptureEffectProcessor] Applying film filter: " + s.filmFilterName);
            current = FilmProcessing::applyFilm(s.filmFilterName, current, s.filmRadius, s.filmOpacity, s.filmBloom);
        }
        log("🔍 [CaptureEffectProcessor] Applying lens effect (index: " + std::to_string(s.lensEffectIndex) + ")");

        // Back to the main thread because applyDepthEffect uses the lens list and the progress
        // callback, which have no lock.
        MainQueue::async([this, owner, run, current, nothing] {
            if (!owner.alive())
                return nothing();
            const CaptureSettings& s = run->settings;
            applyDepthEffect(current, s.lensEffectIndex, s.lensIntensity, [this, owner, run, nothing](gpu::Image lensed) {
                // Checked again because the depth wait may have taken some 45 seconds since the
                // last check.
                if (!owner.alive())
                    return nothing();
                const CaptureSettings& s = run->settings;
                log("🎞️ [CaptureEffectProcessor] Applying film simulator");
                // The film simulator's chain without its saving of the levels. The burn's shape
                // cache is shared with the simulator screen, so it is built here, on the main thread.
                if (s.filmBeauty != 0)
                    lensed = beautySurfaceBlur(lensed, s.filmBeauty);
                // Grain goes on after the smoothing, which would otherwise blur it away. It is
                // called at strength zero too, unlike smoothing and burn.
                lensed = FilmSimulatorModel::applyGrain(lensed, s.filmGrainStrength);
                if (s.filmBurn != 0)
                    lensed = filmSimulator.burnFilter.apply(lensed, s.filmBurn);
                log("🖨️ [CaptureEffectProcessor] Applying print effect (index: " + std::to_string(s.printEffectIndex)
                    + ")");
                // This refers to the shared print model, not to a part of the processor, so the
                // worker can use its address without `this`.
                PrintSimulatorModel* prints = &printSimulator;
                workers().async([owner, run, prints, lensed] {
                    const CaptureSettings& s = run->settings;
                    // The capture's own moment and film, however long it waited.
                    const gpu::Image printed =
                        !owner.alive() ? gpu::Image()
                                        : prints->applyEffectWithoutSaving(lensed, s.printEffectIndex, s.timestamp,
                                                                           s.filmFilterName);
                    std::optional<gpu::PlatformImage> result;
                    // An empty picture means that the processor has gone or the print gave
                    // nothing. Both skip the render and finish as none.
                    if (!printed.isEmpty())
                        result = run->render(printed);
                    if (result)
                        log("✨ [CaptureEffectProcessor] Effects applied in " + secondsSince(run->start));
                    MainQueue::async([run, result = std::move(result)] { run->completion(result); });
                });
            });
        });
    });
}

// Three ways out: a bad index or an empty slot calls the completion before this method returns, an
// ordinary lens runs on a worker, and the depth blur may first wait for its model. Callers must
// therefore cope with a completion that runs inside the call.
void CaptureEffectProcessor::applyDepthEffect(const gpu::Image& image, std::int64_t lensIndex, float intensity,
                                              std::function<void(gpu::Image)> completion)
{
    const LensList& lenses = allLensEffects();
    if (lensIndex < 0 || lensIndex >= std::int64_t(lenses.size()) || !lenses[size_t(lensIndex)]) {
        log("⚠️ [CaptureEffectProcessor] Invalid lens effect index: " + std::to_string(lensIndex));
        return completion(image);
    }
    std::shared_ptr<LensEffectModel> lens = lenses[size_t(lensIndex)];
    // The instance is reused from call to call, so the intensity is set before any work is posted.
    // A second call for the same lens must not start until the first has finished, or it would
    // change the strength under it.
    lens->setIntensity(intensity);
    // Recognised by type and not by index, so the order of the lens list can change without
    // touching this test.
    if (!dynamic_cast<LensEffectModel_DepthBlur*>(lens.get())) {
        // The closure owns the lens and uses no member, so it needs no guard: the result is
        // delivered even if the processor ends meanwhile. onEffectApplied runs on the worker, not
        // on the main thread.
        workers().async([lens, image, completion = std::move(completion)] {
            gpu::Image result = lens->apply(image);
            if (lens->onEffectApplied)
                lens->onEffectApplied(result);
            MainQueue::async([completion, result] { completion(result); });
        });
        return;
    }
    log("🔍 [CaptureEffectProcessor] Detected depth blur effect");
    if (parts_.depthModel->modelLoadingState() == DepthModel::State::loaded)
        return applyDepthBlur(std::move(lens), image, std::move(completion));
    waitForDepthModel(std::move(lens), image, std::move(completion));
}

void CaptureEffectProcessor::waitForDepthModel(std::shared_ptr<LensEffectModel> lens, gpu::Image image,
                                               std::function<void(gpu::Image)> completion)
{
    progress("Loading AI model (first time)...");
    log("⏳ [CaptureEffectProcessor] Depth model not loaded, initializing...");
    parts_.depthModel->loadModel();
    const double start = MainQueue::now();
    // Asked again at once, since a load that completes inside loadModel() need not cost a poll
    // interval.
    if (parts_.depthModel->modelLoadingState() == DepthModel::State::loaded) {
        log("✅ [CaptureEffectProcessor] Depth model loaded in " + toFixed(MainQueue::now() - start, 2) + "s");
        return applyDepthBlur(std::move(lens), std::move(image), std::move(completion));
    }
    pollDepthModel(0, start, std::move(lens), std::move(image), std::move(completion));
}

// Each poll posts the next one and returns, so the main thread stays free between polls and the
// stack does not grow. `polls` counts the finished ones; 450 at 0.1 s give a limit of about 45
// seconds.
void CaptureEffectProcessor::pollDepthModel(int polls, double start, std::shared_ptr<LensEffectModel> lens,
                                            gpu::Image image, std::function<void(gpu::Image)> completion)
{
    const OwnerGuard owner(lifetime_);
    MainQueue::asyncAfter(kDepthPollInterval, [this, owner, polls, start, lens, image, completion] {
        // The input goes back even without the processor, so a caller is not left waiting;
        // processCapture's own check then turns it into none.
        if (!owner.alive())
            return completion(image);
        const int slept = polls + 1;
        const auto state = parts_.depthModel->modelLoadingState();
        const double waited = MainQueue::now() - start;
        // With 50 polls of 0.1 s a text appears about every 5 seconds. A failed load is left out
        // because its own message follows below.
        if (slept % kPollsPerProgressText == 0 && state != DepthModel::State::failed) {
            // The small addition keeps a wait stored as 4.9999999 from being cut to "4" when five
            // seconds have passed.
            const std::string seconds = std::to_string(static_cast<long long>(waited + 1e-6));
            progress("Loading AI model... (" + seconds + "s)");
            log("⏳ [CaptureEffectProcessor] Still loading model... (" + seconds + "s)");
        }
        // A failed load ends the wait at once: waiting longer cannot bring the model.
        const bool stop = state == DepthModel::State::loaded || state == DepthModel::State::failed
                       || slept >= kMaximumPolls;
        if (!stop)
            return pollDepthModel(slept, start, lens, image, completion);
        // The state decides before the count does, so a model that is ready at the 450th poll is
        // still used.
        if (state == DepthModel::State::loaded) {
            log("✅ [CaptureEffectProcessor] Depth model loaded in " + toFixed(waited, 2) + "s");
            return applyDepthBlur(lens, image, completion);
        }
        if (state == DepthModel::State::failed)
            log("❌ [CaptureEffectProcessor] Depth model loading failed after " + toFixed(waited, 2) + "s");
        else
            log("❌ [CaptureEffectProcessor] Depth model loading timeout after " + toFixed(waited, 2) + "s");
        // Without the model the photo loses its blur only; the chain carries on with the unblurred
        // image.
        progress("Model loading failed, using original image");
        completion(image);
    });
}

void CaptureEffectProcessor::applyDepthBlur(std::shared_ptr<LensEffectModel> lens, gpu::Image image,
                                            std::function<void(gpu::Image)> completion)
{
    progress("Applying depth effect...");
    const auto start = Clock::now();
    const OwnerGuard owner(lifetime_);
    // The worker touches only the lens it holds. `this` is there for the progress text, which is
    // sent after a check on the main thread.
    workers().async([this, owner, lens, image, start, completion] {
        gpu::Image blurred = lens->apply(image);
        if (lens->onEffectApplied)
            lens->onEffectApplied(blurred);
        MainQueue::async([this, owner, start, blurred, completion] {
            log("✅ [CaptureEffectProcessor] Depth blur applied in " + secondsSince(start));
            // Only the text depends on the processor; the completion below runs either way.
            if (owner.alive())
                progress("Applying effects...");
            completion(blurred);
        });
    });
}

} // namespace kiplo
