#pragma once
// What the camera screen gives the portrait editor (classic/CameraHooks.h): the edited
// photo down the still capture's chain (without the camera's film) as a shot held at the device
// orientation of the editor's Save, and the answer the editor shows, from the outcome of the
// photo's job in the in-place lane.

#include "capture/InPlaceLane.h"
#include "classic/CameraHooks.h"
#include "gpu/Image.h"

#include <functional>

namespace kiplo::capture {
class StillCaptureController;
}

namespace kiplo {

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

} // namespace kiplo
