/*
 * Builds the camera screen from parts that share one set of outlets and one session, and forwards
 * button presses, editor answers and life-cycle calls to the part that does the work. Construction
 * wires the parts, but the screen counts as live from viewDidLoad, which publishes it as the live
 * instance. The first show runs load and layout and queues the appearance; later resizes repeat
 * the layout. Hooks that need a screen look up the live one when called. The destructor goes in
 * order: guards end, the view is detached, the camera stops, the queues drain.
 */
#include "camera/ViewController.h"

#include "camera/LiveCameraScreen.h"
#include "camera/film/FilterViewController.h"
#include "camera/layout/CameraViewTree.h"
#include "camera/layout/MainLayout.h"
#include "camera/layout/PreviewControls.h"
#include "camera/layout/WhiteBalanceController.h"
#include "camera/manual/CameraModes.h"
#include "camera/manual/ManualControls.h"
#include "camera/menu/ModeMenu.h"
#include "camera/preview/FramePath.h"
#include "camera/recording/LongPressRecording.h"
#include "camera/session/CameraReset.h"
#include "camera/session/CameraSession.h"
#include "camera/session/MidasCamera.h"
#include "camera/shutter/PortraitEditorSave.h"
#include "camera/shutter/PhotoSaving.h"
#include "camera/shutter/ProductAlbum.h"
#include "camera/shutter/Shutter.h"
#include "camera/startup/ScreenStartup.h"
#include "capture/CaptureScreenHooks.h"
#include "classic/portrait/PortraitViewController.h"
#include "editor/photo/VRXViewModel.h"
#include "capture/StillCaptureController.h"
#include "capture/screens/SavePreview.h"
#include "editor/kit/EditorScreen.h"
#include "editor/photo/VRX_UI.h"
#include "gpu/ImageView.h"
#include "media/capture/CaptureDevice.h"
#include "platform/LiveInstance.h"
#include "platform/MotionProvider.h"
#include "settings/SettingsHooks.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/CustomSlider.h"
#include "ui/util/ViewAlpha.h"

#include <QAbstractButton>
#include <QEvent>
#include <QShowEvent>

#include <cmath>
#include <functional>
#include <utility>

namespace kiplo {

namespace {

// A hook that runs `action` on the live camera screen when it is called, and nothing without one.
template <typename... Args, typename Action>
std::function<void(Args...)> onLiveScreen(Action action)
{
    // The screen is looked up at each call rather than captured, so a hook set in the constructor
    // does nothing until a screen has loaded, and does nothing again once it is gone.
    return [action](Args... args) {
        if (ViewController* screen = ViewController::instance())
            action(*screen, args...);
    };
}

} // namespace

// Members are built in the order the header declares them, whatever the order written here, and
// the parts take references to ones already built, so moving a field in the header can break this
// list. The last four fields are references into the session and the outlets: assigning
// videoCamera changes the session's own pointer, and filterView shows whatever the view tree
// stores in the outlet later in this body.
ViewController::ViewController(QWidget* parent)
    : QWidget(parent), presenters_(menu::ScreenPresenters::defaults()),
      session_(std::make_unique<CameraSession>(outlets_)),
      modes_(std::make_unique<CameraModes>(outlets_, *session_, *this, owner())),
      manual_(std::make_unique<ManualControls>(outlets_, *session_, *modes_)),
      preview_(std::make_unique<PreviewControls>(outlets_, *session_, *this)),
      reset_(std::make_unique<CameraReset>(*session_, outlets_, CameraReset::Peers{*preview_, *modes_, *manual_}, owner())),
      album_(std::make_unique<ProductAlbum>(owner())),
      shutter_(std::make_unique<Shutter>(outlets_, Shutter::Peers{*session_, *modes_, *reset_, *preview_, presenters_}, *this, owner())),
      startup_(std::make_unique<ScreenStartup>(
          outlets_, ScreenStartup::Peers{*session_, *reset_, *shutter_, *album_, presenters_}, owner())),
      recording_(std::make_unique<LongPressRecording>(outlets_, *session_, session_->willPause, *startup_, owner())),
      frames_(std::make_shared<FramePath>(outlets_, FramePath::Peers{*session_, *preview_, *shutter_, *recording_},
                                          owner())),
      controls_(std::make_unique<ScreenControls>(
          outlets_, ScreenControls::Peers{*session_, *modes_, *shutter_, *preview_, *reset_}, *this, owner())),
      menu_(std::make_unique<ModeMenu>(outlets_, *session_, *startup_, presenters_, *this, owner())),
      saving_(std::make_unique<PhotoSaving>(outlets_, PhotoSaving::Peers{*session_, *startup_, presenters_},
                                            shutter_->sharedStillCapture(), *this, owner())),
      layout_(std::make_unique<MainLayout>(outlets_,
                                           MainLayout::Peers{*session_, *preview_, *controls_, *recording_, *frames_, *manual_,
                                                             *manual_, *manual_, *session_},
                                           *this, owner())),
      videoCamera(session_->videoCamera), volumeTouchEnable(session_->volumeTouchEnable),
      isBackground(session_->isBackground), filterView(outlets_.filterView)
{
    setObjectName("ViewController");
    // For a widget inside another, Qt fills the background with the Window colour only when this
    // is on; the black palette below depends on it.
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    // The session's outputs deliver to the frame path, built after the parts that reset them.
    reset_->setFrameSink(frames_);
    // The outlets; the first layout places them.
    buildCameraViewTree(*this, outlets_, controls_->focusImg, *session_, {*reset_, owner()});
    setAlpha(outlets_.portrait_icon, 0);
    // Has to follow the view tree, which fills this outlet. The view's resize and show events then
    // pass through eventFilter below, which has the frame path update its pixel size.
    filterView->installEventFilter(this);
    frames_->attachView(filterView);
    // The buttons' actions.
    connect(outlets_.wbBtn, &QAbstractButton::clicked, this, [this] { controls_->touch_WBBtn(); });
    connect(outlets_.cameraFrontBtn, &QAbstractButton::clicked, this, [this] { controls_->touch_cameraFront(); });
    preview_->connectButtons();
    connect(outlets_.shutterButton, &QAbstractButton::clicked, this, [this] { shutter_->pressShutter(); });
    connect(outlets_.timerButton, &QAbstractButton::clicked, this, [this] { shutter_->touch_timer(); });
    connect(outlets_.albumButton, &QAbstractButton::clicked, this, [this] { menu_->touch_albumButton(); });
    connect(outlets_.menuBtn, &QAbstractButton::clicked, this, [this] { startup_->openSettings(); });
    connect(outlets_.modeBtn, &QAbstractButton::clicked, this, [this] { modes_->touch_cameraMode(); });
    connect(outlets_.focusControl, &CustomSlider::valueChanged, this, [this](float value) { manual_->handle_focus(value); });

    installHooks();
}

ViewController::~ViewController()
{
    // Comes first so that work holding a guard from owner() finds the screen's life over before
    // any part is taken down. The parts themselves are destroyed after this body, in reverse order
    // of their building.
    lifetime_.end();
    // Photos still on their way reach no screen from now on.
    shutter_->detach();
    session_->deviceObservations.clear();
    startup_->cancellables.clear();
    // The frame path is shared, so another holder may keep it longer than this screen; it must let
    // go of the view before the view is destroyed.
    frames_->attachView(nullptr);
    if (videoCamera)
        videoCamera->stop();
    // Frames and collections already queued run against a screen that still exists.
    session_->videoQueue.waitIdle();
    session_->videoDepthQueue.waitIdle();
    // A screen that never loaded was not published, and another may have taken the place since;
    // clearing without this check would unpublish that other one.
    if (instance() == this)
        setInstance(nullptr);
}

ViewController* ViewController::instance() { return LiveInstance<ViewController>::get(); }

void ViewController::setInstance(ViewController* screen) { LiveInstance<ViewController>::set(screen); }

void ViewController::installHooks()
{
    using namespace capture::camera_hooks;
    // The screens the libraries below open: the save preview, its photo editor, the portrait
    // editor.
    presentSavePreview.set([](const std::optional<gpu::PlatformImage>& original, const gpu::Image& edited,
                              SavePreviewActions actions) {
        return SavePreviewHosting::present(original, edited, std::move(actions));
    });
    // The save preview's Edit: the photo editor on the processed photo, hosted directly (no
    // "KiploEditView_Photo" notification, so the camera stays paused under the preview); its
    // saves keep the shot's date and place; its close tells the preview once.
    savePreviewEditor.set([](const gpu::Image& image, const media::PhotoOrigin& origin,
                             std::function<void()> onDismiss) -> QWidget* {
        auto* editor = new VRX_UI(image);
        editor->viewModel().origin = origin;
        // The closure is mutable because it keeps `done` between calls: the first call swaps false
        // for true and goes on, a second gets true back and returns, so onDismiss is not run
        // twice.
        editor->dismiss = [editor, onDismiss = std::move(onDismiss), done = false]() mutable {
            if (std::exchange(done, true))
                return;
            dismissEditorScreen(editor);
            if (onDismiss)
                onDismiss();
        };
        return editor;
    });
    // The portrait editor reads the live screen it opens over (none before a screen has loaded).
    presentPortraitEditor.set([](const gpu::PlatformImage& photo, const gpu::Image& matte) {
        PortraitViewController::present(photo, matte, livePortraitCamera());
    });
    // The older camera menu's close: the settings action of the live screen.
    settings_hooks::openCameraSettings.set(onLiveScreen([](ViewController& s) { s.startup_->openSettings(); }));
}

std::shared_ptr<PortraitCamera> ViewController::livePortraitCamera()
{
    ViewController* screen = instance();
    if (!screen)
        return nullptr;
    // The guard goes along with the references because the returned object is shared and may be
    // held after the screen and its parts are gone.
    return std::make_shared<ScreenPortraitCamera>(screen->owner(), *screen->session_, *screen->preview_,
                                                  screen->shutter_->stillCapture());
}

// ---- start-up and life cycle

void ViewController::viewDidLoad()
{
    if (loaded_)
        return;
    // Set before the loading work, so a nested call returns at the check above, and a resize that
    // arrives during the load already reaches the layout.
    loaded_ = true;
    // The embedded white-balance panel loads with the screen's views.
    if (WhiteBalanceController* panel = whiteBalanceController())
        panel->viewDidLoad();
    // Published before the start-up load and the film panel, so that code they run finds this
    // screen through instance() and live_camera. The white-balance panel above loads before this
    // point and cannot count on it.
    setInstance(this);
    startup_->viewDidLoad();
    // The parts follow the settings they use from now on (after the load wrote its defaults).
    preview_->followSettings(owner());
    controls_->followSettings();
    reset_->followSettings();
    // The film panel loads with the screen, which it reaches as the live instance.
    if (outlets_.filterViewController)
        outlets_.filterViewController->viewDidLoad();
}

void ViewController::viewDidLayoutSubviews() { layout_->viewDidLayoutSubviews(); }
void ViewController::viewDidAppear() { startup_->viewDidAppear(); }
void ViewController::needCameraReset() { reset_->needCameraReset(); }
void ViewController::deviceDidRotate() { session_->orientationChanged(int(MotionProvider::shared().deviceOrientation())); }
void ViewController::unblockVolumeShutter() { session_->setVolumeShutterBlock(false); }
void ViewController::Kiplo_VPickerView_Delegate_Changed(const std::string& identifier, float value)
{
    manual_->pickerValueChanged(identifier, value);
}
void ViewController::saveVideo(const QString& url) { controls_->saveVideo(url); }
void ViewController::exportRequested() { controls_->exportRequested(); }
void ViewController::editorClosed() { controls_->editorClosed(); }
void ViewController::albumCreateByTitle() { ProductAlbum::albumCreateByTitle(); }
std::optional<media::Album>& ViewController::albumCollection() { return ProductAlbum::albumCollection(); }
void ViewController::updateTakenOrientation(const gpu::Image& image, bool withFilter)
{
    shutter_->stillCapture().updateTakenOrientation(image, withFilter);
}
void ViewController::endRunningRecording() { recording_->endRunningRecording(); }

void ViewController::endForQuit()
{
    recording_->endRunningRecording();
    // The camera's stop is handed over to run after the long exposure instead of being called
    // here, where it would cut the exposure's frames off. The lambda copies the shared pointer
    // rather than capturing the screen, so the camera lives until then.
    shutter_->stillCapture().afterLongExposure([camera = videoCamera] {
        if (camera)
            camera->stop();
    });
}

// ---- the parts

bool ViewController::isDepthModeOn() const { return session_->enableDepthMap; }

CameraParts ViewController::parts()
{
    // Filled by position: the order must match the fields of CameraParts, and a field added there
    // needs its place here.
    return CameraParts{outlets_, *session_, *modes_, *manual_, *preview_, *reset_, *album_, *shutter_,
                       *startup_, *recording_, *frames_, *controls_, *menu_, *saving_, *layout_, presenters_};
}

// ---- photo saving

void ViewController::savePhotoToAlbum(QByteArray data, std::optional<Location> location, std::function<void(bool)> done)
{
    saving_->savePhotoToAlbum(std::move(data), std::move(location), std::move(done));
}
void ViewController::makeImageMetadata(media::ImageProperties& metadata, const Location& location)
{
    PhotoSaving::makeImageMetadata(metadata, location);
}
void ViewController::saveImage(const gpu::PlatformImage& image, const std::string& editViewId)
{
    saving_->saveImage(image, editViewId);
}
void ViewController::photoEffectViewDidClose() { saving_->photoEffectViewDidClose(); }

// ---- Qt events

void ViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Qt marks a show as spontaneous when the window system causes it, such as restoring a
    // minimised window; that is no first appearance.
    if (event->spontaneous() || appeared_)
        return;
    // Kept apart from loaded_, because a caller may have run viewDidLoad by hand. The first show
    // then still lays out and queues the appearance, while the load returns at once.
    appeared_ = true;
    viewDidLoad();
    viewDidLayoutSubviews();
    // After the show has finished, as the platform calls it.
    QMetaObject::invokeMethod(this, [this] { viewDidAppear(); }, Qt::QueuedConnection);
}

void ViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize can arrive before the first show. It is skipped because the outlets are not loaded
    // yet, and showEvent lays out right after loading.
    if (loaded_)
        viewDidLayoutSubviews();
}

bool ViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == filterView && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        frames_->updatePreviewPixelSize();
    // The event is only observed: the base version returns false, so the view still handles it
    // itself.
    return QWidget::eventFilter(watched, event);
}

// ---- the live screen as the parts see it

namespace live_camera {

bool exists() { return ViewController::instance() != nullptr; }

void setVolumeTouchEnable(bool enabled)
{
    // The field refers to the session's own flag, so this changes the session directly. Without a
    // live screen the value is dropped, not kept for the next one.
    if (ViewController* screen = ViewController::instance())
        screen->volumeTouchEnable = enabled;
}

} // namespace live_camera

} // namespace kiplo
