#pragma once
// The camera screen: the application's first screen and hub. A facade over the parts that own
// the screen's state and do its work; it builds them and fills the hooks the libraries below
// offer (installHooks). It keeps what callers outside the camera use: its life cycle, the
// editors' answers, the few fields the shell reads and sets, the photo steps the pipeline's
// callers name. Tests and tools drive the part they mean through parts().
//
//     layout/    the outlets (CameraOutlets) and their view tree, the first layout
//     session/   the session (CameraSession), the camera reset, the depth set-up, the lens picker
//     manual/    the camera modes and their panels, the manual controls and the dials
//     layout/    the preview controls: screen ratio, grid, labels, torch, flash, date, face
//                effect, film popup; the white-balance panel, notices and toast
//     shutter/   shutter and self-timer with the still capture, product album, photo saving and
//                the older still-image path, the review prompt
//     startup/   load, appearance, normal flow, onboarding gate, resume, settings
//     recording/ the long-press recording
//     preview/   the frame path (render, live look, frame capture, faces)
//     screen/    opacities, panel buttons, swipes and tap to focus, editor answers
//     menu/      the mode menu and the screens the camera opens
//
// The parts reach one another only through the interfaces of camera/PartInterfaces.h. Only this
// facade and the view tree (layout/CameraViewTree.h) include this header.
//
// Its interface is fixed in landscape right; the device orientation is tracked apart and only
// orients captures and frames. Built in code; it can run without being shown (tests call the
// load, layout and appearance steps themselves). Main thread, except the frame path.

#include "camera/Guarded.h"
#include "camera/PartInterfaces.h"
#include "camera/layout/CameraOutlets.h"
#include "camera/manual/MenualCamera.h"
#include "camera/menu/ScreenPresenters.h"
#include "camera/preview/DeviceOrientationHelper.h"
#include "camera/preview/FramePath.h"
#include "camera/screen/ScreenControls.h"
#include "camera/session/PendingStops.h"
#include "camera/shutter/PhotoSaving.h"
#include "capture/ProcessingOverlay.h"
#include "effectview/photo/Delegate_Kiplo_Photo_EffectView.h"
#include "effectview/video/KiploRND_VideoEditor.h"
#include "media/capture/CaptureTypes.h"
#include "media/library/PhotoLibrary.h"
#include "media/metadata/MetadataValue.h"
#include "platform/Cancellable.h"
#include "platform/Dispatch.h"
#include "platform/LocationProvider.h"
#include "platform/MainThreadHop.h"
#include "platform/ui/MainWindow.h"

#include <QByteArray>
#include <QWidget>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kiplo::gpu {
class ImageView;
class PixelBuffer;
} // namespace kiplo::gpu
namespace kiplo::capture {
class PortraitCaptureClass;
class StillCaptureController;
} // namespace kiplo::capture
namespace kiplo::media {
class CapturePhoto;
class CaptureConnection;
class CaptureDevice;
class DepthDataOutput;
class MetadataOutput;
class OutputSynchronizer;
class SampleBuffer;
} // namespace kiplo::media

namespace kiplo {

struct Notification;
enum class GestureState;
class CameraModes;
class CameraReset;
class CameraSession;
class FramePath;
class GridView;
class Lens_Button;
class LiveTimeControlView;
class LongPressRecording;
class MainLayout;
class ManualControls;
class ModeMenu;
class PhotoSaving;
class PortraitCamera;
class PreviewControls;
class ProductAlbum;
class ScreenStartup;
class ShakeDetectionView;
class Shutter;
class WhiteBalanceController;
struct RecordedMovie;

// The camera screen's parts (references into the screen that made them; valid while it lives),
// for the tests and tools that drive one part directly.
struct CameraParts {
    CameraOutlets& outlets;
    CameraSession& session;
    CameraModes& cameraModes;
    ManualControls& manualControls;
    PreviewControls& previewControls;
    CameraReset& cameraReset;
    ProductAlbum& productAlbum;
    Shutter& shutter;
    ScreenStartup& startup;
    LongPressRecording& longPressRecording;
    FramePath& framePath;
    ScreenControls& screenControls;
    ModeMenu& modeMenu;
    PhotoSaving& photoSaving;
    MainLayout& mainLayout;
    // The screens the camera opens (the mode menu's, the photo editor on a photo, the store's
    // review page).
    menu::ScreenPresenters& presenters;
};

class ViewController : public QWidget,
                       public LandscapeOnlyScreen,
                       public Delegate_KiploRND_VideoEditor,
                       public Delegate_Kiplo_Photo_EffectView {
    Q_OBJECT

    // The screen's life and its parts, in the order they are built (each given the ones before
    // it); the fields below refer into them.
    Lifetime lifetime_;
    CameraOutlets outlets_;
    menu::ScreenPresenters presenters_;
    std::unique_ptr<CameraSession> session_;
    std::unique_ptr<CameraModes> modes_;
    std::unique_ptr<ManualControls> manual_;
    std::unique_ptr<PreviewControls> preview_;
    std::unique_ptr<CameraReset> reset_;
    std::unique_ptr<ProductAlbum> album_;
    std::unique_ptr<Shutter> shutter_;
    std::unique_ptr<ScreenStartup> startup_;
    std::unique_ptr<LongPressRecording> recording_;
    std::shared_ptr<FramePath> frames_;
    std::unique_ptr<ScreenControls> controls_;
    std::unique_ptr<ModeMenu> menu_;
    std::unique_ptr<PhotoSaving> saving_;
    std::unique_ptr<MainLayout> layout_;

public:
    explicit ViewController(QWidget* parent = nullptr);
    // Drops the device observations, stops the session and lets the frame queue run dry.
    ~ViewController() override;

    // The live camera screen, published when its view loads; null before that and once it is
    // gone. Main thread.
    static ViewController* instance();
    static void setInstance(ViewController* screen);

    // Fills every hook the camera screen offers the libraries below it (in one place).
    void installHooks();

    // ---- what the shell reads and sets (the application's life; the launch's first picture)
    std::shared_ptr<MidasCamera>& videoCamera;
    bool& volumeTouchEnable;
    bool& isBackground;
    gpu::ImageView*& filterView;

    // ---- start-up and life cycle
    // At the first showing: load, first layout, then the appearance (queued). Each runs once.
    void viewDidLoad();
    void viewDidLayoutSubviews();
    void viewDidAppear();
    bool isViewLoaded() const { return loaded_; }
    void needCameraReset();
    void deviceDidRotate();
    // Lets the volume keys release the shutter again (the settings' close, a second later).
    void unblockVolumeShutter();
    // The volume keys take no photo.
    void volumeChangedWithNotification(const Notification&) {}
    // Ends a running recording at once (the camera pauses, the application goes away).
    void endRunningRecording();
    // The application quits: a running recording ends as a release would, and a long exposure
    // under way takes its frames to its end; both reach the album (or their road's entry) before
    // the process ends. The camera stops once no exposure needs it.
    void endForQuit();

    // ---- the dials' reports (the manual controls)
    void Kiplo_VPickerView_Delegate_Changed(const std::string& identifier, float value);
    // The white-balance panel in `WBPanel`.
    WhiteBalanceController* whiteBalanceController() const { return outlets_.whiteBalancePanel; }

    // ---- photos
    // The effect chain and the in-place save for a photo turned upright.
    void updateTakenOrientation(const gpu::Image& image, bool withFilter);
    void savePhotoToAlbum(QByteArray data, std::optional<Location> location = {}, std::function<void(bool)> done = {});
    // The older still-image path (the photo delegate's queue).
    static void makeImageMetadata(media::ImageProperties& metadata, const Location& location);
    // The product album by its exact title, kept for the process in albumCollection().
    static constexpr const char* albumTitle = "KIPLO";
    static void albumCreateByTitle();
    static std::optional<media::Album>& albumCollection();

    // ---- the editors' answers
    // The older video editor's.
    void saveVideo(const QString& url) override;
    void exportRequested() override;
    void editorClosed() override;
    // The photo effect editor's: its save request and its closing.
    void saveImage(const gpu::PlatformImage& image, const std::string& editViewId) override;
    void photoEffectViewDidClose() override;
    void photoEffectViewDidCrop(const gpu::Image&) override {}
    void photoEffectViewDidRender(const gpu::Image&) override {}

    // ---- the parts, for tests and tools that drive one of them
    const CameraOutlets& outlets() const { return outlets_; }
    CameraParts parts();

    // The screen's life, for work that comes back to it later from any thread (it ends first
    // thing in the destructor).
    OwnerGuard owner() const { return OwnerGuard(lifetime_); }
    // True when the lens picker is in depth (portrait) mode; false while there is none.
    bool isDepthModeOn() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The live screen as the portrait editor reads it; null before a screen has loaded.
    static std::shared_ptr<PortraitCamera> livePortraitCamera();

    bool loaded_ = false;
    bool appeared_ = false;
};

} // namespace kiplo
