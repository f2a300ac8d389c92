#pragma once
// The camera screen's stored state: every field with its initial value, grouped by role, under
// the names the rest of the system uses. ViewController is this state plus its operations; the
// parts that do the work (session/, preview/, layout/, startup/, shutter/) read and write it.
//
// Every field belongs to the main thread except those the frame queue reads or writes: these
// are atomics, or guarded by a lock when they hold an object.

#include "camera/CameraSeams.h"
#include "camera/preview/DeviceOrientationHelper.h"
#include "camera/session/PendingStops.h"
#include "controls/MenualCamera.h"
#include "media/capture/CaptureTypes.h"
#include "media/library/PhotoLibrary.h"
#include "media/metadata/MetadataValue.h"
#include "platform/Cancellable.h"
#include "platform/Dispatch.h"

#include <QRectF>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QAbstractButton;
class QLabel;
class QWidget;

namespace kiplo::gpu {
class ImageView;
}
namespace kiplo::media {
class CaptureDevice;
class DepthDataOutput;
class MetadataOutput;
class OutputSynchronizer;
} // namespace kiplo::media

namespace kiplo {

class BiasSliderView;
class BundleImageButton;
class BundleImageView;
class CameraSelectViewController;
class CountdownTimerView;
class CustomSlider;
class CustomSlider_edit;
class FilterViewController;
class GridView;
class IsoSlider;
class KSlider;
class KiploRND_VideoEditor;
class Lens_Button;
class LiveTimeControlView;
class MidasCamera;
class RotatingCircleView;
class ShakeDetectionView;

// A value shared between the main thread and the frame queue, read and replaced under a lock
// held only for the copy.
template <class T>
class Guarded {
public:
    T get() const
    {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T value)
    {
        T old;
        {
            std::lock_guard lock(mutex_);
            old = std::exchange(value_, std::move(value));
        }
        // `old` goes here, outside the lock.
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

// `isPhotoTakeFrame`: the request for a photo from the next preview frame. Set on the main
// thread with the device orientation and camera position of that moment; taken by exactly one
// frame, in one atomic exchange.
class FrameCaptureFlag {
public:
    struct Request {
        int deviceOrientation = 1;
        int cameraPosition = 1;
    };
    void request(int deviceOrientation, int cameraPosition);
    bool isSet() const { return bits_.load(std::memory_order_acquire) != 0; }
    explicit operator bool() const { return isSet(); }
    // The request, cleared; none when there is none.
    std::optional<Request> take();
    void clear() { bits_.store(0, std::memory_order_release); }

private:
    std::atomic<std::uint32_t> bits_{0};
};

// `outputImage` and `lastPhotoMetadata` of the older still-image path: its working image and the
// attachments of its last photo. Written on the photo delegate's queue and the main thread, read
// on the main thread; one lock, held only for a copy.
class OlderStillImagePath {
public:
    std::optional<gpu::PlatformImage> outputImage() const
    {
        std::lock_guard lock(mutex_);
        return outputImage_;
    }
    void setOutputImage(std::optional<gpu::PlatformImage> image)
    {
        std::lock_guard lock(mutex_);
        outputImage_.swap(image);
    }
    media::ImageProperties lastPhotoMetadata() const
    {
        std::lock_guard lock(mutex_);
        return lastPhotoMetadata_;
    }
    void setLastPhotoMetadata(media::ImageProperties metadata)
    {
        std::lock_guard lock(mutex_);
        lastPhotoMetadata_ = std::move(metadata);
    }

private:
    mutable std::mutex mutex_;
    std::optional<gpu::PlatformImage> outputImage_;
    media::ImageProperties lastPhotoMetadata_;
};

struct CameraScreenState {
    // ---- session and devices
    // The serial frame queue the video data output delivers on. Declared first: it outlives
    // every output that delivers on it.
    DispatchQueue videoQueue{"kiplo.camera.videoQueue"};
    // The serial queue the depth mode's synchroniser delivers on (off the main thread).
    DispatchQueue videoDepthQueue{"kiplo.camera.videoDepthQueue"};
    std::shared_ptr<MidasCamera> videoCamera;
    // The session stops the pauses queued, settled by a resume (shared with the workers).
    std::shared_ptr<PendingStops> pendingStops = std::make_shared<PendingStops>();
    std::shared_ptr<media::CaptureDevice> cameraDevice;
    // The platform's device position: 1 back, 2 front. Read by the frame queue.
    std::atomic<int> cameraPosition{1};
    media::SessionPreset cameraPreset = media::SessionPreset::photo;
    // The lens picker's choice: -1 the front camera, any other value the back camera.
    int cameraDeviceIndex = 0;
    std::vector<media::DeviceType> selectedDeviceType{media::DeviceType::wideAngle};
    // Video orientation for the connection (3 landscape right); follows the device orientation.
    // Read by the recorder on the frame queue.
    std::atomic<int> cameraOrientation{3};
    bool isResettingCamera = false;
    // The manual-exposure camera, handed the camera and session at every reset.
    MenualCamera menualCamera;
    std::shared_ptr<PortraitCaptureObject> portraitCapture;
    // Depth-mode outputs.
    std::shared_ptr<media::MetadataOutput> metadataOutput;
    std::shared_ptr<media::DepthDataOutput> depthDataOutput;
    std::shared_ptr<media::OutputSynchronizer> outputSynchronizer;
    // The lens picker's depth (portrait) mode, which the picker writes; off while no lens picker
    // exists. Read by the frame queue.
    std::atomic<bool> enableDepthMap{false};
    // The lens picker area over the left half of the preview (open at alpha 1), and the lens
    // picker inside it; both made with the screen.
    QWidget* cameraSelectView = nullptr;
    CameraSelectViewController* cameraSelectViewController = nullptr;

    // ---- preview and layout (outlets: made with the screen's view tree, owned by its widgets,
    // placed by the first layout)
    // The camera area; the preview, the mode panels, the touch area, the strips, the side panels
    // and the notices lie in it.
    QWidget* mainView = nullptr;
    gpu::ImageView* filterView = nullptr;
    BundleImageView* displayBG = nullptr;
    QWidget* leftMenu = nullptr;
    BundleImageView* leftMenuBg = nullptr;
    QWidget* leftMenuWrapper = nullptr;
    QWidget* rightMenu = nullptr;
    QWidget* autoPanel = nullptr;
    QWidget* customPanel = nullptr;
    QLabel* autoCameraInfoLabel = nullptr;
    QLabel* autoCameraSpeedInfoLabel = nullptr;
    QWidget* bottomView = nullptr;
    QLabel* ratioLabel = nullptr;
    QLabel* filmLabel = nullptr;
    QWidget* focusControlView = nullptr;
    // The manual focus slider: its value is a lens position (0 near … 1 far).
    CustomSlider* focusControl = nullptr;
    QWidget* menuView = nullptr;
    // The mode menu's panel while it is shown (on the root view, with menuView's frame).
    QWidget* popUpMenuView = nullptr;
    QWidget* portrait_icon = nullptr;
    // The film panel (it stays transparent: the film button shows the film popup) and the
    // white-balance panel, over the preview's left half like the lens picker's area.
    QWidget* filterPanel = nullptr;
    // The camera's film panel in `filterPanel`.
    FilterViewController* filterViewController = nullptr;
    QWidget* WBPanel = nullptr;
    QWidget* touchArea = nullptr;
    QWidget* gridViewWrapper = nullptr;
    // The grid over the screen ratio, in `gridViewWrapper`; replaced by every grid update.
    GridView* gridView = nullptr;
    // The focus mark of the latest tap.
    BundleImageView* focusImg = nullptr;
    Lens_Button* lensButton = nullptr;
    // The screen ratio: 0 4:3, 1 16:9, 2 1:1, 3 3:2. Read by the frame queue.
    std::atomic<int> screenSize{0};
    // While set, live frames are not shown. Read by the frame queue.
    std::atomic<bool> isPreviewEffectPaused{false};
    bool layoutSubViewColled = false;
    std::optional<QRectF> mainViewDefalultFrame;
    std::shared_ptr<ProcessingOverlay> processingMotionView;
    // Depth-mode frames seen by the frame path (both entry points).
    std::atomic<std::uint64_t> frameCounter{0};
    FrameCaptureFlag isPhotoTakeFrame;

    // ---- orientation (device orientations: 1 portrait, 2 upside down, 3 landscape left,
    // 4 landscape right, 5 face up, 6 face down, 0 unknown)
    // Read by the frame queue.
    std::atomic<int> deviceOrientation{1};
    int takenOrientation = 1;
    DeviceOrientationHelper deviceOrientationHelper;

    // ---- shutter and capture
    bool shutterEnable = true;
    QAbstractButton* shutterButton = nullptr;
    double timerTime = 0;
    BundleImageButton* timerButton = nullptr;
    // The countdown shown while the self-timer runs.
    CountdownTimerView* countDown = nullptr;
    // The camera-mode badge and the saving notice, which take turns above the shutter.
    BundleImageView* mode_image = nullptr;
    QAbstractButton* saveNotiBtn = nullptr;
    // The original of the last frame taken as a photo (written on the frame queue).
    Guarded<std::optional<gpu::PlatformImage>> capturedOriginalImage;
    bool isRowMode = false;
    bool autoFocus = false;
    // `outputImage` and `lastPhotoMetadata` (one screen per process: the process's last photo).
    OlderStillImagePath olderPath;
    // The thumbnail of the last saved photo; tapping it opens the photo editor. Nothing shows
    // one yet.
    QLabel* savedThumImageView = nullptr;

    // ---- video recording (the frame queue reads these)
    std::atomic<bool> isShutterButtonLongPressed{false};
    Guarded<std::shared_ptr<LiveRecorder>> videoRecorder;
    Guarded<std::shared_ptr<RecordingIndicator>> videoRecordView;
    std::optional<QString> videoOutputURL;
    // The thumbnail of the last saved video (made by its first showing).
    gpu::ImageView* saveVideoThum = nullptr;
    // The older video editor while it is open (not owned; it clears this when it goes).
    KiploRND_VideoEditor* videoEditor = nullptr;

    // ---- camera modes and manual controls
    // 0 automatic, 1 manual, 2 long exposure. Read by the frame queue.
    std::atomic<int> cameraMode{0};
    int currentIso = 100;
    double currentShutterSpeed = 0.4;
    // A long exposure is collecting frames. Read by the frame queue.
    std::atomic<bool> liveCaptureStart{false};
    double liveCaptuerTime = 1.0;
    double lognExposureTime = 0.5;
    // The dials over the preview: ISO and shutter in manual mode, the exposure-bias wheel in the
    // automatic mode, the zoom dial.
    IsoSlider* iso_slider = nullptr;
    KSlider* shutter_slider = nullptr;
    BiasSliderView* biasSlider = nullptr;
    RotatingCircleView* zoomSlider = nullptr;
    BundleImageButton* modeBtn = nullptr;
    // The long exposure's time strip (mode 2 only) and the level guide while a long exposure
    // runs; owned by the widget tree.
    LiveTimeControlView* liveTimeControlView = nullptr;
    ShakeDetectionView* shakeView = nullptr;

    // ---- the left menu's buttons, top to bottom: film, white balance, lens, flash, date, face
    // effect, timer (above), mode (above), album
    BundleImageButton* filterBtn = nullptr;
    BundleImageButton* wbBtn = nullptr;
    BundleImageButton* cameraFrontBtn = nullptr;
    BundleImageButton* flashBtn = nullptr;
    BundleImageButton* dateBtn = nullptr;
    BundleImageButton* faceEffectBtn = nullptr;
    BundleImageButton* albumButton = nullptr;

    // ---- toggles
    int flashMode = 0;
    bool dateEnable = false;
    bool faceEffectEnable = true;
    float filterOpacity = 0.8f;
    float effectOpacity = 0.8f;

    // ---- the product album
    std::string albumName = "KIPLO";
    std::optional<media::Album> assetCollection;
    bool albumFound = false;
    // A creation of the album is under way (one at a time).
    bool albumCreationPending = false;

    // ---- volume keys and background (written by other screens and the delegate; the volume
    // keys take no photo)
    bool volumeTouchEnable = true;
    bool volumeShutterBlock = false;
    bool isBackground = false;

    // ---- subscriptions made at start-up, and the device observations the camera reset makes
    std::vector<Cancellable> cancellables;
    std::vector<Cancellable> deviceObservations;
};

} // namespace kiplo
