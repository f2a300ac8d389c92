/*
 * Moves a photo through the effect chain on a worker and brings the results back to the main
 * thread. A new photo or a parameter change ends in requestPreview, which either starts a run or
 * marks one as pending; previewLanded publishes the result and starts the follow-up run. Saving
 * takes the same worker with the full-size photo, then hands the rendered image to the album and
 * reports through finishSave. Work that comes back checks an OwnerGuard before it touches the
 * model, because the model may be gone by then.
 */
#include "editor/photo/VRXViewModel.h"

#include "editor/kit/EditorRenderQueue.h"
#include "editor/kit/VRXEffectCategory.h"

#include "engine/VRXEffectManager.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/SharedInstance.h"

#include <QCoreApplication>

#include <memory>
#include <mutex>

namespace kiplo {

namespace {

// The chain's one result, on the calling thread.
gpu::Image applyChain(VRXEffectManager_Photo& manager, const gpu::Image& input)
{
    // Filled through a reference, so this relies on applyEffects calling back before it returns;
    // without a call the result is an empty image.
    gpu::Image out;
    manager.applyEffects(input, [&out](const gpu::Image& result) { out = result; });
    return out;
}

} // namespace

VRXViewModel::Worker VRXViewModel::sharedRenderWorker()
{
    std::shared_ptr<DispatchQueue> queue = editorRenderQueue(EditorRenderQueue::photo);
    // The closure shares ownership of the queue, which keeps it alive as long as a model holds the
    // worker.
    return [queue](std::function<void()> job) { queue->async(std::move(job)); };
}

DispatchQueue& VRXViewModel::renderQueue() { return *editorRenderQueue(EditorRenderQueue::photo); }

VRXViewModel::VRXViewModel(std::optional<gpu::Image> image, Worker worker)
    : originalImage(std::move(image)), effectManager(VRXEffectManager_Photo::shared()), worker_(std::move(worker))
{
    // Later assignments start over; the one above is taken up right here.
    originalImage.subscribeDropFirst([this](const std::optional<gpu::Image>&) { updateImages(); }).store(cancellables);
    updateImages();
    setupBindings();
}

VRXViewModel::~VRXViewModel()
{
    // Ended first, so results still on their way find the owner gone. Jobs already queued still
    // run; they use the shared manager and their own copies.
    lifetime_.end();
    cancellables.clear();
}

void VRXViewModel::updateImages()
{
    const std::optional<gpu::Image> original = originalImage.value();
    if (!original || original->isEmpty())
        return;
    // Marks the result of a run still under way as belonging to an older photo. The resized copy
    // is cleared as well, or the next run would start from the previous photo's pixels.
    ++generation_;
    currentImage = original;
    resizedImage = std::nullopt;
    requestPreview();
}

void VRXViewModel::setupBindings()
{
    // The flag turns true on the main thread (a processor's stored change) and false on the worker
    // (each run clears it): only true matters, and it is acted on on the main thread. The value at
    // subscription is left out: the photo set at construction is run already.
    const OwnerGuard owner(lifetime_);
    effectManager.needsReprocess
        .subscribeDropFirst([this, owner](const bool& needed) {
            if (!needed)
                return;
            if (MainQueue::isMainThread()) {
                if (owner.alive())
                    requestPreview();
            } else {
                runOnMain(owner, [this] { requestPreview(); });
            }
        })
        .store(cancellables);
}

bool VRXViewModel::hasEffect(VRXEffectCategory tab) const
{
    return categoryHasEffect(effectManager, tab);
}

void VRXViewModel::requestPreview()
{
    const std::optional<gpu::Image> original = originalImage.value();
    if (!original || original->isEmpty())
        return;
    // However many changes arrive during a run, they set the same flag: three changes lead to one
    // further run.
    if (inFlight_) {
        pending_ = true;
        return;
    }
    startPreview();
}

void VRXViewModel::startPreview()
{
    const std::optional<gpu::Image> original = originalImage.value();
    if (!original || original->isEmpty())
        return;
    inFlight_ = true;
    // Cleared before the run begins, so a change that comes during it counts as new.
    pending_ = false;
    ++previewRuns_;
    const std::uint64_t generation = generation_;
    const std::uint64_t request = ++requests_;
    const std::optional<gpu::Image> resized = resizedImage.value();
    VRXEffectManager_Photo* manager = &effectManager;
    const OwnerGuard owner(lifetime_);
    const media::PhotoOrigin source = origin;
    // The job works on the values copied above and does not read the model's members; `this` is
    // used only in the hop back, behind the owner check.
    worker_([=, this] {
        Kiplo_GpuContextHelper& helper = Kiplo_GpuContextHelper::shared();
        // The copy is made into pixels once per photo; every later run starts from them.
        const gpu::Image input = resized ? *resized : helper.flattenImage(resizeRenderImage(*original, kPreviewLongSide));
        const std::optional<gpu::Image> output = helper.ciImage(applyChain(*manager, input));
        runOnMain(owner, [=, this] { previewLanded(generation, request, input, output); });
    });
}

// With photo B assigned while the first run of photo A is under way, generation_ goes from 1 to 2.
// The result arrives with generation 1 and is dropped, and startPreview then runs the chain for B.
void VRXViewModel::previewLanded(std::uint64_t generation, std::uint64_t request, const gpu::Image& input,
                                 const std::optional<gpu::Image>& output)
{
    inFlight_ = false;
    const bool samePhoto = generation == generation_;
    if (samePhoto && request > shownRequest_) {
        if (!resizedImage.value())
            resizedImage = input;
        // A run without output leaves the last image on screen and does not count as shown.
        if (output) {
            shownRequest_ = request;
            currentImage = output;
        }
    }
    // A newer photo waits for its first run, or changes came in meanwhile.
    if (pending_ || !samePhoto)
        startPreview();
}

void VRXViewModel::saveImage()
{
    if (isSaving.value())
        return;
    const std::optional<gpu::Image> original = originalImage.value();
    if (!original || original->isEmpty()) {
        log("❌ [VRXViewModel] No photo to save");
        return;
    }
    // Set before the job is queued, so a second call returns early until finishSave has cleared
    // the flag.
    isSaving = true;
    VRXEffectManager_Photo* manager = &effectManager;
    const OwnerGuard owner(lifetime_);
    const media::PhotoOrigin source = origin;
    worker_([=, this] {
        const std::optional<gpu::PlatformImage> rendered =
            Kiplo_GpuContextHelper::shared().uiImage(applyChain(*manager, *original));
        // The album gets the photo even when the editor has closed meanwhile.
        MainQueue::async([=, this] { saveToAlbum(rendered, owner, this, source); });
    });
}

// Static, because it may run after the model is destroyed: `model` may be dereferenced only after
// owner.alive() has said yes.
void VRXViewModel::saveToAlbum(const std::optional<gpu::PlatformImage>& image, OwnerGuard owner, VRXViewModel* model,
                               const media::PhotoOrigin& origin)
{
    if (!image) {
        if (owner.alive())
            model->finishSave(false, AlbumSaverError{"VRXViewModel", 0, "Unable to render image"});
        return;
    }
    KiploAlbumSaver::shared().saveImage(
        *image,
        [owner, model](bool success, std::optional<AlbumSaverError> error) {
            if (owner.alive())
                model->finishSave(success, error);
        },
        origin);
    // Comes after the image has been handed to the album; a failed render returns earlier and
    // leaves the context as it is.
    Kiplo_GpuContextHelper::shared().resetContext();
    if (owner.alive())
        model->renderContextRenewed.fire();
}

// Success stores an empty reason, which clears the error of an earlier save.
void VRXViewModel::finishSave(bool success, const std::optional<AlbumSaverError>& error)
{
    std::optional<std::string> reason;
    if (!success)
        reason = error ? error->localizedDescription : std::string("Unknown error");
    runOnMain(OwnerGuard(lifetime_), [this, reason] {
        isSaving = false;
        saveError = reason;
        // Set last, so whoever reacts to it already finds the reason of this save in saveError.
        showSaveResult = true;
    });
}

} // namespace kiplo
