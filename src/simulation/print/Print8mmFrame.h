#pragma once
// The "8mm Frame" print: the 8 mm grade, then an overlay added on top, first the still
// "8mmOverlay.jpg", then the frames of the looping overlay video, one frame interval per apply.
// Applying never waits: the video is decoded on the composer's own queue and each new frame is
// handed over on the main queue. Any thread may apply; the overlay is swapped under a lock that
// is never held while rendering or decoding.

#include "effects/print/BasicEffectClass.h"
#include "gpu/Context.h"
#include "simulation/VideoOverlayComposer.h"

#include <memory>
#include <optional>

namespace kiplo {

class Kiplo_GpuContextHelper;

class Print_8mmFrame : public BasicEffectClass {
public:
    // The composer is made on the first apply with the context of `helper` (the shared one when
    // null).
    explicit Print_8mmFrame(Kiplo_GpuContextHelper* helper = nullptr);
    ~Print_8mmFrame() override;

    std::string name() const override; // "8mm Frame"
    // The kernel result with the current overlay added (mirrored on a landscape or square
    // result, turned to the left on a portrait one, resized to the result). Starts the overlay
    // set-up on the first apply and asks for the next frame on every later one. The date is
    // not used.
    gpu::Image apply(const gpu::Image& image, const QDateTime& date) override;

    std::shared_ptr<VideoOverlayComposer> overlayComposer() const;
    std::optional<gpu::Image> overlayImage() const;
    std::shared_ptr<gpu::Context> context() const;
    std::optional<OverlayVideoAsset> overlayAsset() const;

    // Main queue: finds the overlay video, prepares the composer with it, then fetches a frame.
    void setupOverlay();
    // Main queue: the composer's next frame becomes the overlay (none before the video is set up;
    // an error keeps the overlay).
    void updateOverlayFrame();

    // The references the queued overlay steps share with the print.
    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace kiplo
