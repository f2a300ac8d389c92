#pragma once
// What the camera screen gives the portrait editor (classic/PortraitCamera.h): its ratio and
// device orientation, the last portrait shot, and the edited photo down the still capture's chain
// (without the camera's film) as a shot held at the device orientation of the editor's Save, with
// the answer the editor shows from the outcome of the photo's job in the in-place lane.

#include "capture/InPlaceLane.h"
#include "classic/PortraitCamera.h"
#include "gpu/Image.h"
#include "platform/MainThreadHop.h"

#include <functional>

namespace kiplo::capture {
class StillCaptureController;
}

namespace kiplo {

class CameraAccess;
class ScreenSteps;

// Saved (the gallery holds it and nothing failed), handed to the save preview, or failed with the
// reason the save preview's alert would give ("Photo library access denied" when the library
// failed for want of access).
PortraitSaveOutcome portraitSaveOutcome(const capture::InPlaceLane::Outcome& outcome);

// The photo into the chain with the shot's state of now at `orientation` and `cameraPosition`;
// `done` once, on the main thread.
void saveEditedPortrait(capture::StillCaptureController& still, const gpu::Image& image, int orientation,
                        int cameraPosition, std::function<void(PortraitSaveOutcome)> done);

// The last portrait shot of the capture pipeline, as the editor keeps it; none without its
// file data or its settings.
std::optional<PortraitShot> lastPortraitShot();

// The camera screen as a portrait editor opened over it reads it: the ratio of its preview, the
// device's orientation and position of its session, its shutter's still capture. Once the screen
// has gone (`screen` no longer alive) it answers as without one: no crop, portrait, a save that
// fails at once.
class ScreenPortraitCamera final : public PortraitCamera {
public:
    ScreenPortraitCamera(OwnerGuard screen, const CameraAccess& session, const ScreenSteps& preview,
                         capture::StillCaptureController& still);

    int screenSize() const override;
    int deviceOrientation() const override;
    std::optional<PortraitShot> lastPortraitShot() const override;
    void saveEditedPortrait(const gpu::Image& image, int orientation, PortraitSaveDone done) override;

private:
    OwnerGuard screen_;
    const CameraAccess& session_;
    const ScreenSteps& preview_;
    capture::StillCaptureController& still_;
};

} // namespace kiplo
