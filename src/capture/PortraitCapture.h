#pragma once
// The portrait (depth) capture: in depth mode the shutter asks the camera screen's portrait
// capture object for one photo with depth data and a portrait effects matte. Each shot has its
// own delegate, a PhotoCaptureProcessor. A photo that comes with its matte opens the portrait
// editor with the upright photo and the matte, and is kept, with its settings, for the editor's
// save of the original; a photo without one (or whose matte does not encode) takes the effect
// chain with the film like any still.
//
// Threads: capture() on the main thread builds the request on "session queue"; the processor's
// callbacks run on the photo output's queue and hand the editor, the chain and the screen's
// views over to the main thread.

#include "capture/StillCaptureController.h"
#include "gpu/Image.h"
#include "gpu/PlatformImage.h"
#include "media/capture/PhotoOutput.h"
#include "platform/Dispatch.h"
#include "platform/LocationProvider.h"

#include <QByteArray>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

namespace kiplo::capture {

// Opens the portrait editor through the camera screen's hook (camera_hooks::presentPortraitEditor
// in CaptureScreenHooks.h); without a camera screen the hook's line. Main thread.
void presentPortraitEditor(const gpu::PlatformImage& photo, const gpu::Image& matte);

// What the portrait editor's saves read: the last portrait shot that reached the editor (its
// requested settings, its file data with the matte inside, its location, which nothing fills,
// and the moment of its press). Any thread.
std::optional<media::PhotoSettings> lastPortraitPhotoSettings();
std::optional<QByteArray> lastPortraitPhotoData();
std::optional<Location> lastPortraitPhotoLocation();
std::optional<QDateTime> lastPortraitPhotoTaken();

// The camera screen's portrait capture object; the base takes no photo.
class PortraitCaptureClass {
public:
    virtual ~PortraitCaptureClass() = default;
    virtual void capture() {}
};

// What a portrait shot delivers, as the processor reads it.
struct PortraitDelivery {
    std::optional<QByteArray> fileData;
    gpu::PixelBuffer matte; // Gray8 as delivered; null without one
    int exifOrientation = 1;
    std::optional<std::string> error;
    static PortraitDelivery from(const media::CapturePhoto& photo, const std::optional<media::CaptureError>& error);
};

// Where a portrait shot goes, and how it is made.
struct PortraitRoutes {
    // A photo without a matte: its upright picture and original into the effect chain with the
    // film, with the shot's state (main thread).
    std::function<void(const gpu::Image& image, const gpu::PlatformImage& original, const StillCaptureController::PressState&)>
        chain;
    // The portrait editor (main thread); default presentPortraitEditor.
    std::function<void(const gpu::PlatformImage& photo, const gpu::Image& matte)> present;
    // `saveNotiBtn` alpha 0 and `mode_image` alpha 1 (main thread).
    std::function<void()> restoreModeIndicator;
    // The matte as PNG data; none when it does not encode. Default: 8-bit grey PNG.
    std::function<std::optional<QByteArray>(const QImage& matte)> encodeMatte;
};

// The delegate of one portrait shot.
class PhotoCaptureProcessor final : public media::PhotoCaptureDelegate,
                                    public std::enable_shared_from_this<PhotoCaptureProcessor> {
public:
    PhotoCaptureProcessor(media::PhotoSettings requestedPhotoSettings, StillCaptureController::PressState press,
                          PortraitRoutes routes, std::function<void()> willCapturePhotoAnimation,
                          std::function<void(PhotoCaptureProcessor&)> completionHandler);

    const media::PhotoSettings requestedPhotoSettings;
    std::function<void()> willCapturePhotoAnimation;
    std::function<void(PhotoCaptureProcessor&)> completionHandler;
    std::optional<QByteArray> photoData;
    // The matte turned upright by the photo's orientation, as grey PNG data.
    std::optional<QByteArray> portraitEffectsMatteData;
    std::optional<Location> location;

    // The photo output's callbacks (its queue).
    void willBeginCapture(media::PhotoOutput&, const media::ResolvedPhotoSettings&) override;
    void willCapturePhoto(media::PhotoOutput&, const media::ResolvedPhotoSettings&) override;
    void didFinishProcessingPhoto(media::PhotoOutput&, const media::CapturePhoto& photo,
                                  const std::optional<media::CaptureError>& error) override;
    void didFinishCapture(media::PhotoOutput&, const media::ResolvedPhotoSettings&,
                          const std::optional<media::CaptureError>& error) override;
    // The same with the delivery read (tests call these).
    void didFinishProcessing(const PortraitDelivery& photo);
    void didFinishCapture(const std::optional<std::string>& error);
    // Runs the completion.
    void didFinish();

private:
    void toChain(const char* why);
    // The shot's road (capture/PhotoRoad.h) with or without its matte.
    PhotoRoad road(bool matte) const;
    const StillCaptureController::PressState press_;
    const PortraitRoutes routes_;
};

class PortraitCaptureClass13 final : public PortraitCaptureClass, public std::enable_shared_from_this<PortraitCaptureClass13> {
public:
    struct Parts {
        // The session wrapper's photo output; null without one.
        std::function<std::shared_ptr<media::PhotoOutput>()> photoOutput;
        // The shot's state at the press (device orientation, camera position, choices).
        std::function<StillCaptureController::PressState()> pressState;
        PortraitRoutes routes;
        // How the request reaches the photo output; default its capturePhoto.
        std::function<void(const std::shared_ptr<media::PhotoOutput>&, const media::PhotoSettings&,
                           std::shared_ptr<media::PhotoCaptureDelegate>)>
            capture;
    };

    explicit PortraitCaptureClass13(Parts parts);
    ~PortraitCaptureClass13() override;

    void capture() override;

    DispatchQueue sessionQueue{"session queue"};
    // The segmentation mattes a capture enables where the output offers any; nothing fills it.
    std::vector<int> selectedSemanticSegmentationMatteTypes;
    // `inProgressPhotoCaptureDelegates`: the shots under way (each leaves at its didFinish).
    std::size_t inProgressCount() const;

private:
    Parts parts_;
    mutable std::mutex mutex_;
    std::unordered_map<std::int64_t, std::shared_ptr<PhotoCaptureProcessor>> inProgressPhotoCaptureDelegates_;
};

} // namespace kiplo::capture
