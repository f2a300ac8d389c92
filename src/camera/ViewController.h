#pragma once
// The camera screen: the application's first screen and hub. It is its state (CameraScreenState:
// every field under its system name) plus one-line operations over the parts that do the work:
//
//     startup/   load, appearance, normal flow, onboarding gate, resume, orientation, settings
//     session/   camera reset, connection, photo options, manual camera, device observers,
//                depth set-up, start, pause and zoom; the lens picker
//     preview/   frame path (render, live look, frame capture, faces)
//     layout/    view tree, first layout, white-balance panel, notices and toast
//     screen/    self-timer, opacities, panel buttons, swipes and tap to focus, editor answers
//     manual/    focus, exposure, bias, zoom, ISO and shutter controls; panels; camera modes
//     shutter/   shutter and self-timer, product album, the still capture's view of the screen,
//                photo saving, the older still-image path, the review prompt
//
// Its interface is fixed in landscape right; the device orientation is tracked apart and only
// orients captures and frames. Built in code; it can run without being shown (tests call the
// load, layout and appearance steps themselves). Main thread, except the frame path.

#include "camera/CameraScreenState.h"
#include "camera/screen/ScreenControls.h"
#include "controls/Kiplo_VPickerView.h"
#include "controls/LiveTimeControlView.h"
#include "controls/PickerDials.h"
#include "controls/RotatingCircleView.h"
#include "effectview/photo/Delegate_Kiplo_Photo_EffectView.h"
#include "effectview/video/KiploRND_VideoEditor.h"
#include "platform/MainThreadHop.h"
#include "platform/ui/MainWindow.h"

#include <QByteArray>
#include <QWidget>

#include <memory>
#include <optional>

namespace kiplo::gpu {
class PixelBuffer;
}
namespace kiplo::capture {
class StillCaptureController;
}
namespace kiplo::media {
class CapturePhoto;
class CaptureConnection;
class CaptureDevice;
class SampleBuffer;
} // namespace kiplo::media

namespace kiplo {

struct Notification;
class CameraModes;
class CameraReset;
class FramePath;
class LongPressRecording;
class ManualControls;
struct RecordedMovie;
class MainLayout;
class ModeMenu;
class PhotoSaving;
class PreviewControls;
class ScreenStartup;
class Shutter;
class WhiteBalanceController;

class ViewController : public QWidget,
                       public CameraScreenState,
                       public LandscapeOnlyScreen,
                       public KSliderDelegate,
                       public IsoSliderDelegate,
                       public Kiplo_VPickerView_Delegate,
                       public RotatingCircleView_Delegate,
                       public Delegate_LiveTimeControlView,
                       public Delegate_KiploRND_VideoEditor,
                       public Delegate_Kiplo_Photo_EffectView {
    Q_OBJECT
public:
    explicit ViewController(QWidget* parent = nullptr);
    // Drops the device observations, stops the session and lets the frame queue run dry.
    ~ViewController() override;

    // The live camera screen, published when its view loads; null before that and once it is
    // gone. Main thread.
    static ViewController* instance();
    static void setInstance(ViewController* screen);

    // The adapters of the parts that land later, filled by installHooks().
    CameraSeams seams;
    // Fills every hook and seam the camera screen offers the libraries below it (in one place).
    void installHooks();

    // ---- start-up and life cycle
    // At the first showing: load, first layout, then the appearance (queued). Each runs once.
    void viewDidLoad();
    void viewDidLayoutSubviews();
    void viewDidAppear();
    bool isViewLoaded() const { return loaded_; }
    void continueNormalAppFlow();
    void showStartView();
    void startViewDidComplete();
    void resumeAfterScreenClosed();
    void restartCameraIfStopped();
    void needCameraReset();
    void resetCameraWhenStopped();
    void orientationChanged(int deviceOrientation);
    void deviceDidRotate();
    void touch_menuBtn() { openSettings(); }
    void openSettings();
    // The volume keys take no photo.
    void volumeChangedWithNotification(const Notification&) {}

    // ---- session
    void resetCamera();
    void configureVideoConnection();
    void videoConnectionConfigurator(media::CaptureConnection& connection);
    void configurePhotoOutput();
    void setupManualCamera();
    void addDeviceObservers(const std::shared_ptr<media::CaptureDevice>& device);
    void setDepthDataDelegate_new();
    void startCamera();
    void pauseCamera();
    // The zoom dial's report too.
    void setZoomFactor(float factor) override;

    // ---- screen operations the reset runs, filled by the parts that own their views (seams)
    void refreshScreenRatio();
    void configureZoomSlider();
    void changeCameraMode(int mode);
    void touch_cameraMode();
    void changeCameraDevice(const std::shared_ptr<media::CaptureDevice>& device);
    // A change of the observed camera, on the main thread.
    void observeValue(const DeviceChange& change);

    // ---- the dials' reports (the manual controls)
    void setISO(int value) override;
    void setShutterSpeed(int key, double value) override;
    void Kiplo_VPickerView_Delegate_Changed(const std::string& identifier, float value) override;

    // ---- manual controls and camera modes (manual/)
    void handle_focus(float lensPosition);
    void handle_expose(float value);
    void showAutoPanel();
    void showCustomPanel();
    void installLiveTimeControlView();
    void setExposureTime(double duration) override;

    // ---- screen controls
    // The self-timer's countdown, then the picture.
    void touch_capture() { controls_->touch_capture(); }
    // The shutter and self-timer buttons.
    void pressShutter();
    void touch_shutter() { pressShutter(); }
    void touch_timer();
    void timerDidEnd();
    void change_filterOpacity(CustomSlider_edit& slider) { controls_->change_filterOpacity(slider); }
    void chage_effectOpacity(CustomSlider_edit& slider) { controls_->chage_effectOpacity(slider); }
    void touch_cameraFront() { controls_->touch_cameraFront(); }
    void touch_WBBtn() { controls_->touch_WBBtn(); }
    void installGestureRecognizers() { controls_->setupGestures(); }
    void handleGesture(SwipeDirection direction) { controls_->handleGesture(direction); }
    void handleTap(QPointF locationInPreview) { controls_->handleTap(locationInPreview); }
    void setAutoFocus(double x, double y) { controls_->setAutoFocus(x, y); }
    void setManualFocus(double x, double y) { controls_->setManualFocus(x, y); }
    // The older video editor's answers.
    void saveVideo(const QString& url) override { controls_->saveVideo(url); }
    void exportRequested() override { controls_->exportRequested(); }
    void editorClosed() override { controls_->editorClosed(); }
    // The white-balance panel in `WBPanel`.
    WhiteBalanceController* whiteBalanceController() const { return whiteBalance_; }

    // ---- the preview's overlays and the buttons around it (layout/PreviewControls.h)
    void updateGrid();
    void touch_flash();
    void touch_dateBtn();
    void touch_faceEffectBtn();
    void touch_filterBtn() { showFilterSelectPopup(); }
    void showFilterSelectPopup();
    void dismissFilterSelectPopup();
    // The shutter's long press (0.2 s), installed with the gestures; its states go to the
    // long-press recording (seams.shutterLongPress).
    void installShutterLongPress();
    void shutterLongPressWithGesture(GestureState state);
    PreviewControls& previewControls() { return *preview_; }

    // ---- layout and album
    void setupMainLayout();
    void setupMainLayoutPanels();
    void albumCreate();
    // The product album by its exact title, kept for the process in albumCollection().
    static constexpr const char* albumTitle = "KIPLO";
    static void albumCreateByTitle();
    static std::optional<media::Album>& albumCollection();

    // ---- frames
    void captureOutput(const media::SampleBuffer& buffer);
    void render(const media::SampleBuffer& buffer);
    std::optional<gpu::Image> makePreviewTexture(const gpu::PixelBuffer& buffer);
    // The film of the shared filter settings, then the crop of the screen ratio (the recorder's
    // look; the preview builds the same look at its own size).
    gpu::Image applyLiveLook(const gpu::Image& image) const;
    void showPreviewImage(const gpu::Image& image);
    // Asks for a photo from the next frame, with the orientation and camera position of now.
    void requestFrameCapture();
    // A frame taken as a photo, on its way to the capture pipeline (frame queue).
    void updateTakenOrientation(const CapturedFrame& captured, bool flag);
    // Main thread, scheduled by the frame path while the shutter is held without a recorder.
    void setUpVideoRecorder();

    // ---- long-press recording (recording/LongPressRecording.h)
    // A finished recording: library save, thumbnail, the recorder dropped (main thread).
    void finishVideoRecording(const RecordedMovie& movie);
    // Any thread.
    void presentSavedVideoThumbnail(const gpu::Image& image);
    void handleSaveVideoThumTap();
    // Ends a running recording at once (the camera pauses, the application goes away).
    void endRunningRecording();
    LongPressRecording& longPressRecording() { return *recording_; }

    // ---- still capture (the capture pipeline's controller; main thread unless noted)
    void takePicture();
    void requestPhotoCapture();
    void finishLongExposure();
    void silenceShutterSound();
    void resumeAfterCapture();
    // The effect chain and the in-place save for a photo turned upright.
    void updateTakenOrientation(const gpu::Image& image, bool withFilter);
    bool openSavePreview(const std::optional<gpu::PlatformImage>& original, const gpu::PlatformImage& image);
    void processResultImage(const gpu::PlatformImage& image, std::optional<gpu::PlatformImage> original = {});
    void performPhotoSave(QByteArray data);
    void resetAfterSave();
    void requestReviewIfNeeded();
    void installShakeDetectionView();
    void removeShakeDetectionView();
    // A camera frame while a long exposure runs (frame queue).
    void addLongExposureFrame(const gpu::PixelBuffer& frame);
    capture::StillCaptureController& stillCapture() { return *still_; }

    // ---- photo saving (main thread unless noted)
    void savePhotoToAlbum(QByteArray data, std::optional<Location> location = {}, std::function<void(bool)> done = {});
    void handleConvertedResult(std::optional<QByteArray> data);
    // The older still-image path (the photo delegate's queue).
    void handleLowPowerBuffer(const QByteArray& jpeg, const media::CapturePhoto& photo);
    static void makeImageMetadata(media::ImageProperties& metadata, const Location& location);
    void touch_savedPhoto();
    // The photo effect editor's calls: its save request and its closing.
    void saveImage(const gpu::PlatformImage& image, const std::string& editViewId) override;
    void photoEffectViewDidClose() override;
    void photoEffectViewDidCrop(const gpu::Image&) override {}
    void photoEffectViewDidRender(const gpu::Image&) override {}
    // ---- mode menu and navigation (menu/ModeMenu.h)
    void touch_albumButton();
    void closeButtonTapped();
    QWidget* makeModeMenuItem(const QString& title, const QString& symbol, void (ViewController::*action)(),
                              const QRectF& frame);
    void editPhotoButtonTapped();
    void editVideoButtonTapped();
    void galleryButtonTapped();
    void collageButtonTapped();
    void aiButtonTapped();
    void depthEditorButtonTapped();
    // Holds the presenter table of the screens the menu opens.
    ModeMenu& modeMenu() { return *menu_; }

    FramePath& framePath() { return *frames_; }
    // The screen's life, for work that comes back to it later from any thread (it ends first
    // thing in the destructor).
    OwnerGuard owner() const { return OwnerGuard(lifetime_); }
    // True when the lens picker is in depth (portrait) mode; false while there is none.
    bool isDepthModeOn() const { return enableDepthMap; }
    // Tells the frame path the preview's size in device pixels (after a layout or a resize).
    void updatePreviewPixelSize();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Lifetime lifetime_;
    std::shared_ptr<FramePath> frames_;
    std::unique_ptr<CameraReset> session_;
    std::unique_ptr<ScreenStartup> startup_;
    std::unique_ptr<MainLayout> layout_;
    // Made with the screen and never replaced: the frame queue reaches its long exposure.
    std::shared_ptr<capture::StillCaptureController> still_;
    std::unique_ptr<ScreenControls> controls_;
    std::unique_ptr<PreviewControls> preview_;
    std::unique_ptr<ModeMenu> menu_;
    std::unique_ptr<ManualControls> manual_;
    std::unique_ptr<CameraModes> modes_;
    WhiteBalanceController* whiteBalance_ = nullptr;
    std::unique_ptr<PhotoSaving> saving_;
    std::unique_ptr<Shutter> shutter_;
    std::unique_ptr<LongPressRecording> recording_;
    bool loaded_ = false;
    bool appeared_ = false;
};

} // namespace kiplo
