/*
 * Runs a photo through lens, film and print, in that order, and publishes the result as
 * processedRenderImage. The photo comes from the image manager's selection, which only prepares
 * it; applyCurrentEffect() does the rendering. Most lenses finish within that call, while the
 * depth blur answers later through finishDepthBlur(). Each new request raises generation_, and an
 * answer carrying an older number is dropped, so a slow blur cannot replace a newer picture.
 */
#include "simulation/simulator/CameraSimulatorModel.h"

#include "gpu/Kiplo_GpuContextHelper.h"
#include "lens/LensEffectModel_DepthBlur.h"
#include "lens/LensSimulatorModel.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/SharedInstance.h"
#include "simulation/FilmSimulatorModel.h"
#include "simulation/print/PrintSimulatorModel.h"
#include "simulation/simulator/TestImageManager.h"

namespace kiplo {

namespace {

// A stage that yields nothing is skipped: its input goes on to the next stage.
gpu::Image orInput(const gpu::Image& result, const gpu::Image& input) { return result.isEmpty() ? input : result; }

// Compares identity, not pixels: copies sharing one bitmap have the same key, while equal pixels
// stored separately count as different. The orientation is compared too, since one bitmap can be
// shown turned.
bool sameBitmap(const gpu::PlatformImage& a, const gpu::PlatformImage& b)
{
    return a.bitmap().cacheKey() == b.bitmap().cacheKey() && a.orientation() == b.orientation();
}

} // namespace

CameraSimulatorModel& CameraSimulatorModel::shared()
{
    static SharedInstance<CameraSimulatorModel> instance;
    return instance.get();
}

CameraSimulatorModel::CameraSimulatorModel()
    : CameraSimulatorModel(LensSimulatorModel::shared(), FilmSimulatorModel::shared(), PrintSimulatorModel::shared(),
                           TestImageManager::shared())
{
}

// Keeps references only, so the four models must outlive this one.
CameraSimulatorModel::CameraSimulatorModel(LensSimulatorModel& lensModel, FilmSimulatorModel& filmSimulatorModel,
                                           PrintSimulatorModel& printSimulatorModel, TestImageManager& imageManager)
    : lensModel(lensModel),
      filmSimulatorModel(filmSimulatorModel),
      printSimulatorModel(printSimulatorModel),
      imageManager(imageManager)
{
    setupSubscriptions();
}

CameraSimulatorModel::~CameraSimulatorModel() = default;

std::string CameraSimulatorModel::describe(const gpu::PlatformImage& image)
{
    if (image.isNull())
        return "<image without bitmap>";
    const QSize size = image.pixelSize();
    const double scale = image.scale();
    // A whole scale is written without decimals, so 2.0 gives "@2x".
    const std::string scaleText = scale == double(int64_t(scale)) ? std::to_string(int64_t(scale)) : toText(scale);
    return "<image " + std::to_string(size.width()) + " × " + std::to_string(size.height()) + " @" + scaleText + "x>";
}

void CameraSimulatorModel::setupSubscriptions()
{
    cancellables_.push_back(imageManager.selectedImage.subscribe(
        [this, alive = std::weak_ptr<int>(alive_)](const std::optional<gpu::PlatformImage>& image) {
            if (!alive.lock())
                return;
            if (image) {
                // No effect is applied here: the simulator screen does that itself after selecting
                // a photo.
                setOriginalImage(*image, false);
            } else {
                originalImage = std::nullopt;
                originalRenderImage = std::nullopt;
                processedRenderImage = std::nullopt;
            }
        }));
}

void CameraSimulatorModel::setOriginalImage(const gpu::PlatformImage& image, bool applyEffect)
{
    log("CS setImage: " + describe(image));
    originalImage = image;
    if (image.isNull())
        return;
    // Published before the effect is applied, because applyCurrentEffect() starts from this value.
    originalRenderImage = makeRenderImage(image);
    log("CS originalRenderImage changed");
    if (applyEffect)
        applyCurrentEffect();
}

gpu::Image CameraSimulatorModel::finishChain(const gpu::Image& lensed)
{
    const gpu::Image filmed = orInput(filmSimulatorModel.applyFilmEffects(lensed), lensed);
    const gpu::Image printed = orInput(printSimulatorModel.applyCurrentEffect(filmed), filmed);
    return Kiplo_GpuContextHelper::shared().flattenImage(printed);
}

void CameraSimulatorModel::applyCurrentEffect()
{
    log("cs applyCurrentEffect ------------");
    const std::optional<gpu::Image> original = originalRenderImage.value();
    if (!original)
        return;

    // The lens is found by its index, not through selectedEffect; an index outside the list gives
    // null and takes the ordinary path below.
    const auto effects = lensModel.availableEffects.value();
    const int64_t index = lensModel.effectIndex.value();
    const std::shared_ptr<LensEffectModel> effect =
        index >= 0 && index < int64_t(effects.size()) ? effects[size_t(index)] : nullptr;

    if (auto focus = std::dynamic_pointer_cast<LensEffectModel_DepthBlur>(effect)) {
        log("📸 [CameraSimulatorModel] Processing DepthBlur effect with UIImage");
        lensModel.saveSettings();
        const float intensity = lensModel.intensity.value();
        focus->objectWillChange.fire();
        focus->intensity = intensity;
        const gpu::PlatformImage photo = originalImage.value().value_or(gpu::PlatformImage());
        // Example: a blur starts as generation 5. The intensity changes while it runs, so
        // generation_ becomes 6 and a rerun is noted. Answer 5 no longer matches and is dropped,
        // and the rerun starts as 7 with the values current by then.
        uint64_t generation = generation_;
        if (focus->isProcessing()) {
            // The lens drops this call. When it asks for something else than the running blur,
            // that blur's answer is stale: it is dropped and this request runs after it.
            if (!runningDepth_ || !sameBitmap(runningDepth_->photo, photo) || runningDepth_->intensity != intensity) {
                generation = ++generation_;
                depthRerun_ = true;
            }
        } else {
            generation = ++generation_;
            runningDepth_ = DepthRequest{generation, photo, intensity};
            depthRerun_ = false;
        }
        focus->applyToUIImage(photo, intensity,
                              [this, alive = std::weak_ptr<int>(alive_), generation](gpu::PlatformImage blurred) {
                                  if (alive.lock())
                                      finishDepthBlur(blurred, generation);
                              });
        return;
    }

    // Makes the answer of a blur still running stale and cancels its rerun, since another lens is
    // now in use.
    ++generation_;
    depthRerun_ = false;
    const gpu::Image lensed = orInput(lensModel.applyCurrentLensEffect(*original), *original);
    processedRenderImage = finishChain(lensed);
}

void CameraSimulatorModel::finishDepthBlur(const gpu::PlatformImage& image, uint64_t generation)
{
    // Only the answer of the recorded request clears the record.
    if (runningDepth_ && runningDepth_->generation == generation)
        runningDepth_.reset();
    if (generation != generation_) {
        if (depthRerun_) {
            depthRerun_ = false;
            // Queued so that the new request starts after this callback has returned, not inside
            // it.
            MainQueue::async([this, alive = std::weak_ptr<int>(alive_)] {
                if (alive.lock())
                    applyCurrentEffect();
            });
        }
        return;
    }
    // A blurred image without a bitmap hands the photo on.
    std::optional<gpu::Image> input;
    if (!image.isNull())
        input = makeRenderImage(image);
    else
        input = originalRenderImage.value();
    if (!input)
        return;
    const gpu::Image result = finishChain(*input);
    MainQueue::async([this, alive = std::weak_ptr<int>(alive_), generation, result] {
        // Checked again because another request may have come between queueing and running.
        if (alive.lock() && generation == generation_)
            processedRenderImage = result;
    });
}

} // namespace kiplo
