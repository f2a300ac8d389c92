#pragma once
// What the capture pipeline reads of the camera screen, which sits above it, and the screens it
// reaches through it: the screen registers these once it exists and clears them when it goes.
// While they are empty there is no camera screen: captures are taken as from the back camera,
// uncropped, without the device's exposure facts, and neither the save preview nor the portrait
// editor opens.

#include "capture/SavePreviewActions.h"
#include "gpu/Image.h"
#include "gpu/PlatformImage.h"

#include <functional>
#include <memory>
#include <optional>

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

struct CaptureScreenHooks {
    // The live camera screen's state; none (or an empty function) while no screen exists.
    // Called on the main thread.
    std::function<std::optional<CameraScreenState>()> cameraScreen;
    // The result screen has closed: the session started when it is not running, the shutter
    // open again. Main thread.
    std::function<void()> resumeAfterResult;
    // Presents the save preview (screens/SavePreview.h) of `edited` with its original, acting
    // through `actions`; false when nothing could show it. Main thread.
    std::function<bool(const std::optional<gpu::PlatformImage>& original, const gpu::Image& edited,
                       SavePreviewActions actions)>
        presentSavePreview;
    // `PortraitViewController.present(photo, matte)`: the portrait editor on a portrait shot's
    // upright photo and its matte. Main thread.
    std::function<void(const gpu::PlatformImage& photo, const gpu::Image& matte)> presentPortraitEditor;
};

// The camera screen installs its hooks (ViewController::installHooks) and clears them with an
// empty struct when it goes.
void setCaptureScreenHooks(CaptureScreenHooks hooks);
CaptureScreenHooks captureScreenHooks();
// The camera screen's state through the hooks; none without a screen.
std::optional<CameraScreenState> currentCameraScreen();

} // namespace kiplo::capture
