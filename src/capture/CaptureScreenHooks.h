#pragma once
// The capture pipeline's calls up to the screens above it, which it opens: each a HookSlot the
// camera fills in its installHooks() (the screen of the moment of each call answers). Called
// empty, each says so in the log once and answers as without a camera screen: neither the save
// preview nor its editor nor the portrait editor opens. What a capture reads of the camera
// screen comes through the StillCaptureScreen it is handed.

#include "capture/SavePreviewActions.h"
#include "gpu/Image.h"
#include "gpu/PlatformImage.h"
#include "platform/HookSlot.h"

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kiplo::capture {

namespace camera_hooks {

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

} // namespace kiplo::capture
