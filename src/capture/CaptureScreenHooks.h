#pragma once
// The capture pipeline's calls up to the camera screen, which sits above it: each a HookSlot the
// camera fills in its installHooks() (the screen of the moment of each call answers). Called
// empty, each says so in the log once and answers as without a camera screen: captures are taken
// as from the back camera, uncropped, without the device's exposure facts, and neither the save
// preview nor its editor nor the portrait editor opens.

#include "capture/SavePreviewActions.h"
#include "gpu/Image.h"
#include "gpu/PlatformImage.h"
#include "platform/HookSlot.h"

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kiplo::media {
class CaptureDevice;
}

namespace kiplo::capture {

// The camera screen's state a capture freezes.
struct CameraScreenState {
    // The platform's device position: 1 back, 2 front.
    int cameraPosition = 1;
    // The screen-ratio code: 1 16:9, 2 1:1, 3 3:2, any other value uncropped.
    int screenSize = 0;
    // The camera in use; null while the screen has none.
    std::shared_ptr<media::CaptureDevice> cameraDevice;
};

namespace camera_hooks {

// The live camera screen's state; none while no screen exists. Main thread.
inline HookSlot<std::optional<CameraScreenState>()> cameraScreen{"capture::cameraScreen"};
// Presents the save preview (screens/SavePreview.h) of `edited` with its original, acting
// through `actions`; false when nothing could show it. Main thread.
inline HookSlot<bool(const std::optional<gpu::PlatformImage>& original, const gpu::Image& edited, SavePreviewActions actions)>
    presentSavePreview{"capture::presentSavePreview"};
// `PortraitViewController.present(photo, matte)`: the portrait editor on a portrait shot's
// upright photo and its matte. Main thread.
inline HookSlot<void(const gpu::PlatformImage& photo, const gpu::Image& matte)> presentPortraitEditor{
    "capture::presentPortraitEditor"};
// The layered-effect editor that the save preview's Edit opens on the processed photo: a screen
// (presented by the preview) that calls `onDismiss` as it goes, and whose saves keep the photo's
// `origin` (when and where it was taken); null: Edit opens nothing.
inline HookSlot<QWidget*(const gpu::Image& image, const media::PhotoOrigin& origin, std::function<void()> onDismiss)>
    savePreviewEditor{"capture::savePreviewEditor"};

} // namespace camera_hooks

// The camera screen's state through its hook; none without a screen.
inline std::optional<CameraScreenState> currentCameraScreen() { return camera_hooks::cameraScreen(); }

} // namespace kiplo::capture
