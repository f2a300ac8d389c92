/*
 * Blurs a photo by depth in two steps, a depth map from the depth service and then a render by the
 * auto-focus effect. processImageSync() blocks: it waits for the model, gets the map, runs the
 * render on a global queue and waits for its answer with a time limit. applyToUIImage() chains the
 * same steps through callbacks and uses the flag in AsyncState to turn away overlapping calls.
 * Both take their render settings from parametersFor() and fall back to the input image when a
 * step fails. Work that can outlive a call captures shared parts by value and not the lens itself.
 */
#include "lens/LensEffectModel_DepthBlur.h"

#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

namespace kiplo {

namespace {

using State = DepthAnything::ModelLoadingState;

// Called on workers (the capture queue's preload poll, renders): each call holds the model alive.
class SharedDepthService : public LensEffectModel_DepthBlur::DepthService {
public:
    State modelLoadingState() const override { return DepthAnythingV2Model::pinned()->depthAnything.modelLoadingState(); }
    void loadModel() override { DepthAnythingV2Model::pinned()->depthAnything.loadModel(); }
    DepthResult depthImageSync(const gpu::PlatformImage& image) override
    {
        return DepthAnythingV2Model::pinned()->depthAnything.depthImageSync(image);
    }
    void depthImage(const gpu::PlatformImage& image, std::function<void(DepthResult)> completion) override
    {
        DepthAnythingV2Model::pinned()->depthAnything.depthImage(image, std::move(completion));
    }
};

// Adapts the concrete effect to the AutoFocus interface. It shares ownership of the effect, so a
// render already queued can finish after the lens is gone.
class FaceFocus : public LensEffectModel_DepthBlur::AutoFocus {
public:
    explicit FaceFocus(std::shared_ptr<AutoFocusDepthEffect> effect) : effect_(std::move(effect)) {}
    void processWithAutoFocus(const gpu::PlatformImage& photo, const gpu::PlatformImage& depthMap,
                              AutoFocusDepthEffect::Parameters parameters, bool sync,
                              AutoFocusDepthEffect::Completion completion) override
    {
        effect_->processWithAutoFocus(photo, depthMap, parameters, sync, std::move(completion));
    }

private:
    std::shared_ptr<AutoFocusDepthEffect> effect_;
};

std::string seconds(double s) { return toFixed(s, 3) + "s"; }

std::string sizeLine(const QImage& photo, float blurRadius, float effective)
{
    return "🎯 [DepthBlur] Bitmap size: " + toText(photo.width()) + " x " + toText(photo.height())
           + ", blurRadius: " + toText(blurRadius) + ", effective blurRadius: " + toText(effective);
}

// Both paths test the photo and the depth map with this before they log the bitmap size or start a
// render.
bool hasBitmap(const gpu::PlatformImage& image)
{
    return !image.isNull() && image.bitmap().width() > 0 && image.bitmap().height() > 0;
}

} // namespace

// Owned by the lens through a shared pointer, which lets a late depth callback find out through
// its weak pointer that the lens has been destroyed.
struct LensEffectModel_DepthBlur::AsyncState {
    std::atomic<bool> isProcessing{false};
};

LensEffectModel_DepthBlur::Timing LensEffectModel_DepthBlur::Timing::real()
{
    Timing t;
    // A steady clock keeps the waits independent of changes to the system time.
    t.now = [] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    };
    t.sleep = [](double s) { std::this_thread::sleep_for(std::chrono::duration<double>(s)); };
    t.wait = [](DispatchSemaphore& semaphore, double s) { return semaphore.wait(s); };
    return t;
}

std::shared_ptr<LensEffectModel_DepthBlur::DepthService> LensEffectModel_DepthBlur::sharedDepthService()
{
    return std::make_shared<SharedDepthService>();
}

std::shared_ptr<LensEffectModel_DepthBlur::AutoFocus> LensEffectModel_DepthBlur::makeAutoFocus()
{
    auto effect = AutoFocusDepthEffect::create();
    // The lens can still be built without the effect: both entry points check for null and give
    // the input back.
    if (!effect)
        return nullptr;
    return std::make_shared<FaceFocus>(std::move(effect));
}

LensEffectModel_DepthBlur::LensEffectModel_DepthBlur()
    : LensEffectModel_DepthBlur(sharedDepthService(), makeAutoFocus())
{
}

LensEffectModel_DepthBlur::LensEffectModel_DepthBlur(std::shared_ptr<DepthService> depthAnything,
                                                     std::shared_ptr<AutoFocus> autoFocusEffect, Timing timing)
    : autoFocusEffect_(std::move(autoFocusEffect)),
      depthAnything_(std::move(depthAnything)),
      timing_(std::move(timing)),
      asyncState_(std::make_shared<AsyncState>())
{
}

LensEffectModel_DepthBlur::~LensEffectModel_DepthBlur() = default;

bool LensEffectModel_DepthBlur::isProcessing() const { return asyncState_->isProcessing.load(); }

// Not limited here: 0.5 gives 4, and an intensity assigned outside 0…1 gives a radius outside 0…8.
float LensEffectModel_DepthBlur::blurRadius(float intensity) { return intensity * float(maxBlurRadius); }

float LensEffectModel_DepthBlur::effectiveBlurRadius(float intensity)
{
    // An intensity of 0.05 gives 0.4, which is raised to 1; 0.5 gives 4 unchanged; 0 and negative
    // values give 0.
    const float r = blurRadius(intensity);
    // Written so that NaN gives 0; an infinite radius is no radius either.
    return r > 0 && std::isfinite(r) ? std::max(r, 1.0f) : 0.0f;
}

// Used by the blocking and the callback path alike, so the same intensity leads to the same render
// settings in both.
AutoFocusDepthEffect::Parameters LensEffectModel_DepthBlur::parametersFor(float intensity) const
{
    AutoFocusDepthEffect::Parameters p;
    p.blurRadius = effectiveBlurRadius(intensity);
    p.depthRange = float(depthRange);
    p.maskSmoothness = float(maskSmoothness);
    p.darkBlur = false;
    return p;
}

gpu::Image LensEffectModel_DepthBlur::apply(const gpu::Image& image)
{
    log("🔍 [DepthBlur] apply called");
    // The later steps work on a platform image, so the input is converted first; if that fails it
    // goes back untouched.
    const auto photo = Kiplo_GpuContextHelper::shared().uiImage(image);
    if (!photo)
        return image;
    return makeRenderImage(processImageSync(*photo, intensity.value()));
}

// Runs in order: model, depth map, render. Each stage that fails returns the input image, so a
// caller can't tell a failure from the returned image alone and has to look at the log.
gpu::PlatformImage LensEffectModel_DepthBlur::processImageSync(const gpu::PlatformImage& image, float I)
{
    const double start = timing_.now();
    log("🔍 [DepthBlur] processImageSync called");

    if (depthAnything_->modelLoadingState() != State::loaded) {
        log("⏳ [DepthBlur] Model not loaded, initializing...");
        // Requested in each state other than loaded; the loop below then watches the state and
        // doesn't depend on a callback.
        depthAnything_->loadModel();
        const double waitStart = timing_.now();
        for (;;) {
            const State state = depthAnything_->modelLoadingState();
            if (state == State::loaded)
                break;
            // A failed load lasts for the life of the process: waiting cannot change it.
            if (state == State::failed) {
                log("❌ [DepthBlur] Model loading failed");
                return image;
            }
            // Tested after the state, so a load that finishes during the last sleep still counts.
            // The wait can therefore pass 45 seconds by about one poll interval.
            if (timing_.now() - waitStart > kModelWaitLimit) {
                log("❌ [DepthBlur] Model loading timeout");
                return image;
            }
            timing_.sleep(kModelPollInterval);
        }
        log("✅ [DepthBlur] Model loaded after waiting " + seconds(timing_.now() - waitStart));
    }

    log("🎯 [DepthBlur] Generating depth mask synchronously...");
    const QSizeF size = image.size();
    log("⏱ [DepthBlur] Input image size: " + toText(size.width()) + " x " + toText(size.height()));
    const double depthStart = timing_.now();
    const auto depth = depthAnything_->depthImageSync(image);
    if (!depth) {
        log("❌ [DepthBlur] Failed to generate depth mask: " + describe(depth.error()));
        return image;
    }
    log("✅ [DepthBlur] Depth mask generated in " + seconds(timing_.now() - depthStart));
    log("✅ [DepthBlur] Depth mask generated");

    if (!autoFocusEffect_) {
        log("❌ [DepthBlur] AutoFocusEffect not available");
        return image;
    }

    log("🎯 [DepthBlur] Applying auto focus...");
    const double focusStart = timing_.now();
    // The unadjusted radius is for the log only. At intensity 0.05 it reads 0.4, while the render
    // receives 1 through parametersFor().
    const float radius = blurRadius(I);
    log("🎯 [DepthBlur] Using blurRadius: " + toText(radius) + " (intensity: " + toText(I) + ")");

    // Shared with the answer, which may come after the wait has given up.
    struct Box {
        std::mutex mutex;
        gpu::PlatformImage result;
        DispatchSemaphore done{0};
    };
    auto box = std::make_shared<Box>();
    const gpu::PlatformImage depthMap = *depth;
    if (hasBitmap(image) && hasBitmap(depthMap)) {
        const auto parameters = parametersFor(I);
        log(sizeLine(image.bitmap(), radius, parameters.blurRadius));
        // Run on another thread because the render is asked to work synchronously: called
        // directly, it would hold this thread and the time limit below could not end the wait. The
        // copies of the effect, images and box keep them alive if the render finishes after this
        // method has returned.
        DispatchQueue::global(QoS::userInitiated).async([focus = autoFocusEffect_, image, depthMap, parameters, box] {
            focus->processWithAutoFocus(image, depthMap, parameters, true, [box](AutoFocusDepthEffect::Result r) {
                {
                    // The image is stored before the signal, so a woken waiter finds it in place.
                    // The signal comes after the lock is released, so the waiter doesn't run
                    // straight into a held mutex.
                    std::lock_guard lock(box->mutex);
                    box->result = r.image;
                }
                box->done.signal();
            });
        });
    } else {
        // No render was started, so the signal is given here; otherwise the wait would last its
        // full 5 seconds. The result stays null and the input is returned.
        box->done.signal();
    }
    // The returned flag isn't needed: a timeout and a failed render both show as a null image. An
    // answer that arrives between the timeout and the lock below is still used.
    timing_.wait(box->done, kAutoFocusWaitLimit);
    gpu::PlatformImage result;
    {
        // After a timeout the render may be writing its answer at this very moment, so the read
        // needs the lock too.
        std::lock_guard lock(box->mutex);
        result = box->result;
    }
    if (!result.isNull()) {
        log("✅ [DepthBlur] Applied auto focus in " + seconds(timing_.now() - focusStart));
    } else {
        log("⚠️ [DepthBlur] Auto focus failed, using original image");
        result = image;
    }
    log("⏱ [DepthBlur] Total processImageSync time: " + seconds(timing_.now() - start));
    log(std::string(40, '='));
    return result;
}

// Takes the photo through the depth callback and then the render callback. The settings are fixed
// at the time of the call, so a later change of intensity doesn't affect a request under way.
void LensEffectModel_DepthBlur::applyToUIImage(const gpu::PlatformImage& image, float I,
                                               std::function<void(gpu::PlatformImage)> completion)
{
    // Test and set are two separate steps, so this relies on calls coming from the main thread
    // only. A dropped call never reaches its completion, and callers must not wait for one.
    if (asyncState_->isProcessing) {
        log("⚠️ [DepthBlur] Already processing, skipping duplicate call");
        return;
    }
    // Answered before the flag is set, so there is nothing to reset on this path.
    if (!autoFocusEffect_) {
        log("❌ [DepthBlur] AutoFocusEffect not available");
        completion(image);
        return;
    }
    asyncState_->isProcessing = true;
    log("LensEffectModel_DepthBlur applyToUIImage intensity: " + toText(I));

    // Held weakly so a pending request doesn't keep the state alive once the lens is destroyed;
    // the callback then answers with the input and starts no render.
    std::weak_ptr<AsyncState> weak = asyncState_;
    const auto parameters = parametersFor(I);
    const float radius = blurRadius(I);
    depthAnything_->depthImage(image, [weak, completion, image, focus = autoFocusEffect_, parameters,
                                       radius](DepthService::DepthResult depth) {
        // The lock also holds the state for the rest of the callback, so clearing the flag stays
        // valid even if the completion releases the lens.
        auto self = weak.lock();
        if (!self) {
            completion(image);
            return;
        }
        if (!depth) {
            log("❌ [DepthBlur] Failed to generate depth mask: " + describe(depth.error()));
            completion(image);
            // Each exit past the lock has to clear the flag, or later calls would be dropped for
            // good. Here it is cleared after the completion, so a new request made from inside the
            // completion is still turned away.
            self->isProcessing = false;
            return;
        }
        log("✅ [DepthBlur] Depth mask generated");
        log("!!! processWithAutoFocus: darkBlur false");
        const gpu::PlatformImage depthMap = *depth;
        // Must come before the size log and the render, which use both bitmaps.
        if (!hasBitmap(image) || !hasBitmap(depthMap)) {
            log("❌ [DepthBlur] Missing bitmap of the photo or the depth map");
            completion(image);
            self->isProcessing = false;
            return;
        }
        log(sizeLine(image.bitmap(), radius, parameters.blurRadius));
        // The render callback captures the completion and the original photo, not the lens or its
        // state, so it can answer with the photo even when the lens no longer exists.
        focus->processWithAutoFocus(image, depthMap, parameters, false,
                                    [completion, image](AutoFocusDepthEffect::Result r) {
                                        log("🔍 [DepthBlur] processWithAutoFocus callback received");
                                        if (!r.image.isNull()) {
                                            log("✅ [DepthBlur] Applied auto focus with " + toText(r.faces.size())
                                                + " face(s) detected");
                                            completion(r.image);
                                        } else {
                                            log("❌ [DepthBlur] Auto focus failed, using original image");
                                            completion(image);
                                        }
                                    });
        // Cleared as soon as the render call returns, without waiting for its answer. A new
        // request may then start while an earlier render is still to answer, so completions must
        // not assume that they belong to the latest call.
        self->isProcessing = false;
    });
}

} // namespace kiplo
