/*
 * Grades the image with the 8 mm kernel and adds an overlay picture on top. An apply first queues
 * one overlay step on the main queue, either the set-up or the next video frame, then blends with
 * whatever overlay the shared state holds at that moment, so a frame asked for by one apply
 * normally shows in a later one. The print owns the state; queued steps and composer callbacks
 * hold it weakly and do nothing once the print is gone. While no video frame is there, the bundled
 * still fills in.
 */
#include "simulation/print/Print8mmFrame.h"

#include "effects/FilmGatePasses.h"
#include "gpu/Filters.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "simulation/OverlayResources.h"

#include <QImage>

#include <mutex>

namespace kiplo {

// Shared with the tasks the print queues on the main queue, which hold it weakly.
struct Print_8mmFrame::State {
    // Outside the mutex: set in the constructor and only read afterwards. It is not owned, so a
    // helper passed in must outlive any apply that may still have to make the composer.
    Kiplo_GpuContextHelper* helper = nullptr;
    mutable std::mutex mutex; // guards the four references, only while one is read or swapped
    std::shared_ptr<VideoOverlayComposer> composer;
    std::optional<gpu::Image> overlayImage;
    std::shared_ptr<gpu::Context> context;
    std::optional<OverlayVideoAsset> asset;
    // The decoded "8mmOverlay.jpg", kept once read: the overlay falls back to it whenever the
    // video hands out nothing.
    std::optional<gpu::Image> still;

    // Returns a copy of the pointer, so the caller can use the composer after the lock is
    // released.
    std::shared_ptr<VideoOverlayComposer> currentComposer() const
    {
        std::lock_guard lock(mutex);
        return composer;
    }
    void setOverlay(std::optional<gpu::Image> image)
    {
        std::lock_guard lock(mutex);
        overlayImage = std::move(image);
    }
};

namespace {

void updateFrame(const std::shared_ptr<Print_8mmFrame::State>& state);

// The step is a plain function pointer and carries no reference of its own. The strong pointer
// taken inside the task keeps the state alive until the step returns.
void runLater(const std::shared_ptr<Print_8mmFrame::State>& state, void (*step)(const std::shared_ptr<Print_8mmFrame::State>&))
{
    std::weak_ptr<Print_8mmFrame::State> weak = state;
    MainQueue::async([weak, step] {
        if (auto s = weak.lock())
            step(s);
    });
}

void updateFrame(const std::shared_ptr<Print_8mmFrame::State>& state)
{
    const auto composer = state->currentComposer();
    if (!composer) {
        state->setOverlay(std::nullopt);
        return;
    }
    std::weak_ptr<Print_8mmFrame::State> weak = state;
    composer->nextFrameAsync([weak](VideoOverlayComposer::FrameResult result) {
        auto s = weak.lock();
        if (!s)
            return;
        // An error leaves the last overlay in place, whereas a result without an image clears it
        // and sends the next apply back to the still.
        if (result.error) {
            log("Failed to update overlay frame: " + *result.error);
            return;
        }
        s->setOverlay(std::move(result.image));
    });
}

void setup(const std::shared_ptr<Print_8mmFrame::State>& state)
{
    const auto asset = bundleOverlayAsset();
    if (!asset) {
        log("Failed to find overlay video");
        return;
    }
    {
        // Stored before the composer is looked at, so overlayAsset() reports the video even when
        // no composer could be made.
        std::lock_guard lock(state->mutex);
        state->asset = asset;
    }
    const auto composer = state->currentComposer();
    if (!composer) {
        updateFrame(state);
        return;
    }
    std::weak_ptr<Print_8mmFrame::State> weak = state;
    composer->setupAssetAsync(*asset, [weak](std::optional<std::string> error) {
        auto s = weak.lock();
        if (!s)
            return;
        if (error) {
            log("Failed to setup overlay: " + *error);
            return;
        }
        // The first frame is fetched from the completion callback because the composer has none to
        // give before its asset is set up.
        updateFrame(s);
    });
}

} // namespace

Print_8mmFrame::Print_8mmFrame(Kiplo_GpuContextHelper* helper) : state_(std::make_shared<State>())
{
    state_->helper = helper;
}

Print_8mmFrame::~Print_8mmFrame() = default;

std::string Print_8mmFrame::name() const { return "8mm Frame"; }

std::shared_ptr<VideoOverlayComposer> Print_8mmFrame::overlayComposer() const { return state_->currentComposer(); }

std::optional<gpu::Image> Print_8mmFrame::overlayImage() const
{
    std::lock_guard lock(state_->mutex);
    return state_->overlayImage;
}

std::shared_ptr<gpu::Context> Print_8mmFrame::context() const
{
    std::lock_guard lock(state_->mutex);
    return state_->context;
}

std::optional<OverlayVideoAsset> Print_8mmFrame::overlayAsset() const
{
    std::lock_guard lock(state_->mutex);
    return state_->asset;
}

void Print_8mmFrame::setupOverlay() { setup(state_); }

void Print_8mmFrame::updateOverlayFrame() { updateFrame(state_); }

gpu::Image Print_8mmFrame::apply(const gpu::Image& image, const QDateTime&)
{
    bool existed = false;
    {
        // The lock is released while the helper supplies its context, hence a unique_lock and the
        // second check afterwards. `existed` keeps the earlier answer: a call that found no
        // composer queues the set-up even if another thread makes one meanwhile. Without a context
        // the composer stays null and the next apply tries again.
        std::unique_lock lock(state_->mutex);
        existed = state_->composer != nullptr;
        if (!existed) {
            lock.unlock();
            Kiplo_GpuContextHelper& helper = state_->helper ? *state_->helper : Kiplo_GpuContextHelper::shared();
            auto ctx = helper.context();
            lock.lock();
            // Another thread may have made it meanwhile: the composer is made once.
            if (!state_->composer && ctx) {
                state_->composer = std::make_shared<VideoOverlayComposer>(ctx, media::MediaTime(1, 30));
                state_->context = ctx;
            }
        }
    }
    if (existed)
        runLater(state_, updateFrame);
    else
        runLater(state_, setup);

    gpu::Image result = apply8mmKernel(image);
    if (!overlayComposer()) {
        log("overlayComposer is nil");
        return result;
    }
    std::optional<gpu::Image> overlay;
    std::optional<gpu::Image> still;
    {
        std::lock_guard lock(state_->mutex);
        overlay = state_->overlayImage;
        still = state_->still;
    }
    // The still is decoded outside the lock, so two early applies may both read the file. When it
    // cannot be read nothing is remembered, and the next apply without an overlay tries again.
    if (!overlay) {
        if (!still) {
            const auto path = Bundle::path(QString::fromLatin1(resources::kOverlayStillFile));
            const QImage bitmap = path ? QImage(*path) : QImage();
            if (!bitmap.isNull())
                still = gpu::Image::fromQImage(bitmap, false);
        }
        if (still) {
            overlay = still;
            std::lock_guard lock(state_->mutex);
            state_->still = still;
            // A frame that arrived meanwhile stays.
            if (!state_->overlayImage)
                state_->overlayImage = still;
        }
    }
    if (!overlay || result.isEmpty())
        return result;
    // A square result counts as landscape. Turning comes before resizing: for a 3000 x 4000 result
    // a 1920 x 1080 overlay becomes 1080 x 1920 and then takes the result's size, while turning
    // last would leave it at 4000 x 3000.
    const bool portrait = result.width() < result.height();
    const gpu::Image turned = portrait ? overlay->oriented(8) : overlay->oriented(2);
    const gpu::Image resized = turned.resized(result.size());
    if (resized.isEmpty())
        return result;
    // Adding leaves the grade as it is where the overlay is black and brightens it elsewhere. An
    // empty blend falls back to the grade alone.
    const gpu::Image added = gpu::blend(resized, result, gpu::BlendMode::Add, 1);
    return added.isEmpty() ? result : added;
}

} // namespace kiplo
