#include "camera/ViewController.h"

#include "camera/layout/CameraViewTree.h"
#include "camera/film/FilterViewController.h"
#include "camera/layout/MainLayout.h"
#include "camera/layout/PreviewControls.h"
#include "camera/layout/WhiteBalanceController.h"
#include "camera/manual/CameraModes.h"
#include "camera/manual/ManualControls.h"
#include "camera/menu/ModeMenu.h"
#include "camera/preview/FramePath.h"
#include "camera/preview/LiveLook.h"
#include "camera/recording/LongPressRecording.h"
#include "camera/session/CameraReset.h"
#include "camera/session/CameraSelectViewController.h"
#include "camera/session/DepthSetUp.h"
#include "camera/session/MidasCamera.h"
#include "camera/shutter/PhotoSaving.h"
#include "camera/shutter/ProductAlbum.h"
#include "camera/shutter/ReviewPrompt.h"
#include "camera/shutter/Shutter.h"
#include "camera/shutter/StillCaptureScreenAdapter.h"
#include "camera/startup/ScreenStartup.h"
#include "capture/CaptureScreenHooks.h"
#include "capture/StillCaptureController.h"
#include "controls/BiasSliderView.h"
#include "editor/photo/VRX_UI.h"
#include "film/FilmHosts.h"
#include "gpu/ImageView.h"
#include "media/capture/CaptureDevice.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/SharedInstance.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/CustomSlider.h"
#include "ui/util/ViewAlpha.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPointer>
#include <QShowEvent>

namespace kiplo {

namespace {

SharedInstance<QPointer<ViewController>>& instanceSlot()
{
    static SharedInstance<QPointer<ViewController>> slot;
    return slot;
}

} // namespace

ViewController::ViewController(QWidget* parent)
    : QWidget(parent), frames_(std::make_shared<FramePath>(*this)), session_(std::make_unique<CameraReset>(*this)),
      startup_(std::make_unique<ScreenStartup>(*this)), layout_(std::make_unique<MainLayout>(*this)),
      still_(std::make_shared<capture::StillCaptureController>(std::make_shared<StillCaptureScreenAdapter>(*this))),
      controls_(std::make_unique<ScreenControls>(*this)), preview_(std::make_unique<PreviewControls>(*this)),
      manual_(std::make_unique<ManualControls>(*this)), modes_(std::make_unique<CameraModes>(*this)),
      saving_(std::make_unique<PhotoSaving>(*this, still_)), shutter_(std::make_unique<Shutter>(*this)),
      recording_(std::make_unique<LongPressRecording>(*this))
{
    setObjectName("ViewController");
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);

    // The outlets; the first layout places them.
    whiteBalance_ = buildCameraViewTree(*this);
    setAlpha(portrait_icon, 0);
    filterView->installEventFilter(this);
    frames_->view_ = filterView;
    // The buttons of this screen's own panels; the others' actions come with their parts.
    connect(wbBtn, &QAbstractButton::clicked, this, [this] { touch_WBBtn(); });
    connect(cameraFrontBtn, &QAbstractButton::clicked, this, [this] { touch_cameraFront(); });
    preview_->connectButtons();
    connect(shutterButton, &QAbstractButton::clicked, this, [this] { touch_shutter(); });
    connect(timerButton, &QAbstractButton::clicked, this, [this] { touch_timer(); });
    // The mode menu.
    menu_ = std::make_unique<ModeMenu>(*this);
    connect(albumButton, &QAbstractButton::clicked, this, [this] { touch_albumButton(); });
    connect(modeBtn, &QAbstractButton::clicked, this, [this] { touch_cameraMode(); });
    connect(focusControl, &CustomSlider::valueChanged, this, [this](float value) { handle_focus(value); });

    installHooks();
}

ViewController::~ViewController()
{
    lifetime_.end();
    // Photos still on their way reach no screen from now on.
    still_->detach();
    deviceObservations.clear();
    cancellables.clear();
    frames_->view_ = nullptr;
    if (videoCamera)
        videoCamera->stop();
    // Frames and collections already queued run against a screen that still exists.
    videoQueue.waitIdle();
    videoDepthQueue.waitIdle();
    if (instance() == this)
        setInstance(nullptr);
}

ViewController* ViewController::instance() { return instanceSlot().get().data(); }

void ViewController::setInstance(ViewController* screen) { instanceSlot().get() = screen; }

void ViewController::installHooks()
{
    // The capture pipeline reads the live camera screen's position, ratio and camera (none
    // before a screen has loaded).
    capture::setCaptureScreenHooks({[]() -> std::optional<capture::CameraScreenState> {
        const ViewController* screen = instance();
        if (!screen)
            return std::nullopt;
        return capture::CameraScreenState{screen->cameraPosition, screen->screenSize, screen->cameraDevice};
    },
                                   [] {
                                       ViewController* screen = instance();
                                       if (!screen)
                                           return;
                                       if (screen->videoCamera && !screen->videoCamera->isRunning())
                                           screen->videoCamera->start();
                                       screen->shutterEnable = true;
                                   }});
    // Filled as the parts land: the recorder and its indicator (recording); the others below.
    seams = CameraSeams{};
    // The portrait capture object finishes its shots through the still capture.
    seams.makePortraitCapture = [still = std::weak_ptr(still_)]() -> std::shared_ptr<PortraitCaptureObject> {
        const auto c = still.lock();
        return c ? c->makePortraitCapture() : nullptr;
    };
    // A frame taken as a photo: turned upright by the frame's table, then the effect chain and
    // the in-place save with the shot's pose.
    seams.updateTakenOrientation = [still = std::weak_ptr(still_)](const CapturedFrame& captured, bool flag) {
        const auto orientation = preview::captureOrientation(captured.deviceOrientation);
        const gpu::Image upright = orientation ? captured.frame.oriented(*orientation) : captured.frame;
        MainQueue::async([still, upright, captured, flag] {
            if (const auto c = still.lock())
                c->updateTakenOrientation(upright, flag, captured.original,
                                          c->pressState(captured.deviceOrientation, captured.cameraPosition));
        });
    };
    // The manual controls and the camera modes.
    seams.changeCameraMode = [this](int mode) { modes_->changeCameraMode(mode); };
    seams.touch_cameraMode = [this] { modes_->touch_cameraMode(); };
    seams.observeValue = [this](const DeviceChange& change) { manual_->observeValue(change); };
    seams.setISO = [this](int iso) { manual_->setISO(iso); };
    seams.setShutterSpeed = [this](int key, double value) { manual_->setShutterSpeed(key, value); };
    seams.pickerValueChanged = [this](const std::string& identifier, float value) {
        manual_->pickerValueChanged(identifier, value);
    };
    // The exposure-bias wheel, which the view tree makes.
    seams.selectBiasValue = [this](double value) {
        if (biasSlider)
            biasSlider->selectValue(float(value));
    };
    // The screen ratio, the zoom dial's reset and the torch across a camera change; the film
    // library's choices refresh the live screen's labels.
    preview_->fillSeams(seams);
    // The held shutter records a video; the frame path's set-up makes its recorder and indicator.
    seams.shutterLongPress = [this](GestureState state) { recording_->shutterLongPressWithGesture(state); };
    seams.setUpVideoRecorder = [this] { recording_->setUpVideoRecorder(); };
    setCameraScreenHooks({[] {
        if (ViewController* screen = instance())
            screen->refreshScreenRatio();
    }});
    // The saved photo's thumbnail opens the photo editor (presented through the main navigator;
    // its closing resumes the camera).
    seams.presentPhotoEditor = [](const gpu::Image& image) { return VRX_UI::presentEditor(image) != nullptr; };
}

// ---- start-up and life cycle

void ViewController::viewDidLoad()
{
    if (loaded_)
        return;
    loaded_ = true;
    // The embedded white-balance panel loads with the screen's views.
    if (whiteBalance_)
        whiteBalance_->viewDidLoad();
    startup_->viewDidLoad();
    // The film panel loads with the screen, which it reaches as the live instance.
    if (filterViewController)
        filterViewController->viewDidLoad();
}

void ViewController::viewDidLayoutSubviews() { layout_->viewDidLayoutSubviews(); }
void ViewController::viewDidAppear() { startup_->viewDidAppear(); }
void ViewController::continueNormalAppFlow() { startup_->continueNormalAppFlow(); }
void ViewController::showStartView() { startup_->showStartView(); }
void ViewController::startViewDidComplete() { startup_->startViewDidComplete(); }
void ViewController::resumeAfterScreenClosed() { startup_->resumeAfterScreenClosed(); }
void ViewController::restartCameraIfStopped() { startup_->restartCameraIfStopped(); }
void ViewController::needCameraReset() { session_->needCameraReset(); }
void ViewController::resetCameraWhenStopped() { session_->resetWhenStopped(); }
void ViewController::orientationChanged(int deviceOrientation) { startup_->orientationChanged(deviceOrientation); }
void ViewController::deviceDidRotate() { startup_->deviceDidRotate(); }
void ViewController::openSettings() { startup_->openSettings(); }

// ---- session

void ViewController::resetCamera() { session_->resetCamera(); }
void ViewController::configureVideoConnection() { session_->configureVideoConnection(); }
void ViewController::videoConnectionConfigurator(media::CaptureConnection& connection)
{
    session_->videoConnectionConfigurator(connection);
}
void ViewController::configurePhotoOutput() { session_->configurePhotoOutput(); }
void ViewController::setupManualCamera() { session_->setupManualCamera(); }
void ViewController::addDeviceObservers(const std::shared_ptr<media::CaptureDevice>& device)
{
    session_->addDeviceObservers(device);
}
void ViewController::setDepthDataDelegate_new() { kiplo::setDepthDataDelegate_new(*this); }
void ViewController::startCamera() { session_->startCamera(); }
void ViewController::pauseCamera()
{
    recording_->endRunningRecording();
    session_->pauseCamera();
}
void ViewController::setZoomFactor(float factor) { session_->setZoomFactor(factor); }

// ---- screen operations of the parts that own their views

void ViewController::refreshScreenRatio() { if (seams.refreshScreenRatio) seams.refreshScreenRatio(); }
void ViewController::configureZoomSlider() { if (seams.configureZoomSlider) seams.configureZoomSlider(); }
void ViewController::changeCameraMode(int mode) { if (seams.changeCameraMode) seams.changeCameraMode(mode); }
void ViewController::touch_cameraMode() { if (seams.touch_cameraMode) seams.touch_cameraMode(); }
void ViewController::changeCameraDevice(const std::shared_ptr<media::CaptureDevice>& device)
{
    if (seams.changeCameraDevice)
        seams.changeCameraDevice(device);
}
void ViewController::observeValue(const DeviceChange& change) { if (seams.observeValue) seams.observeValue(change); }

// ---- the preview's overlays and buttons

void ViewController::updateGrid() { preview_->updateGrid(); }
void ViewController::touch_flash() { preview_->touch_flash(); }
void ViewController::touch_dateBtn() { preview_->touch_dateBtn(); }
void ViewController::touch_faceEffectBtn() { preview_->touch_faceEffectBtn(); }
void ViewController::showFilterSelectPopup() { preview_->showFilterSelectPopup(); }
void ViewController::dismissFilterSelectPopup() { preview_->dismissFilterSelectPopup(); }
void ViewController::installShutterLongPress() { preview_->installShutterLongPress(); }
void ViewController::shutterLongPressWithGesture(GestureState state)
{
    if (seams.shutterLongPress)
        seams.shutterLongPress(state);
}

// ---- the dials' reports

void ViewController::setISO(int value) { if (seams.setISO) seams.setISO(value); }
void ViewController::setShutterSpeed(int key, double value) { if (seams.setShutterSpeed) seams.setShutterSpeed(key, value); }
void ViewController::Kiplo_VPickerView_Delegate_Changed(const std::string& identifier, float value)
{
    if (seams.pickerValueChanged)
        seams.pickerValueChanged(identifier, value);
}

// ---- manual controls and camera modes

void ViewController::handle_focus(float lensPosition) { manual_->handle_focus(lensPosition); }
void ViewController::handle_expose(float value) { manual_->handle_expose(value); }
void ViewController::showAutoPanel() { manual_->showAutoPanel(); }
void ViewController::showCustomPanel() { manual_->showCustomPanel(); }
void ViewController::installLiveTimeControlView() { modes_->installLiveTimeControlView(); }
void ViewController::setExposureTime(double duration) { modes_->setExposureTime(duration); }
void ViewController::installShakeDetectionView() { modes_->installShakeDetectionView(); }
void ViewController::removeShakeDetectionView() { modes_->removeShakeDetectionView(); }

// ---- layout and album

void ViewController::setupMainLayout() { layout_->setupMainLayout(); }
void ViewController::setupMainLayoutPanels() { layout_->setupMainLayoutPanels(); }
void ViewController::albumCreate() { kiplo::albumCreate(*this); }
void ViewController::albumCreateByTitle() { kiplo::albumCreateByTitle(); }
std::optional<media::Album>& ViewController::albumCollection() { return kiplo::albumCollection(); }

// ---- frames

void ViewController::captureOutput(const media::SampleBuffer& buffer) { frames_->captureOutput(buffer); }
void ViewController::render(const media::SampleBuffer& buffer) { frames_->render(buffer); }
std::optional<gpu::Image> ViewController::makePreviewTexture(const gpu::PixelBuffer& buffer)
{
    return frames_->makePreviewTexture(buffer);
}
gpu::Image ViewController::applyLiveLook(const gpu::Image& image) const { return preview::applyLiveLook(image, screenSize); }
void ViewController::showPreviewImage(const gpu::Image& image) { frames_->showPreviewImage(image); }
void ViewController::requestFrameCapture() { isPhotoTakeFrame.request(deviceOrientation, cameraPosition); }

void ViewController::updateTakenOrientation(const CapturedFrame& captured, bool flag)
{
    if (seams.updateTakenOrientation)
        seams.updateTakenOrientation(captured, flag);
    else
        log("updateTakenOrientation: no capture pipeline takes the frame yet");
}

void ViewController::setUpVideoRecorder()
{
    if (seams.setUpVideoRecorder)
        seams.setUpVideoRecorder();
    else
        log("setUpVideoRecorder: no video recorder yet");
}

// ---- long-press recording

void ViewController::finishVideoRecording(const RecordedMovie& movie) { recording_->finishVideoRecording(movie); }
void ViewController::presentSavedVideoThumbnail(const gpu::Image& image) { recording_->presentSavedVideoThumbnail(image); }
void ViewController::handleSaveVideoThumTap() { recording_->handleSaveVideoThumTap(); }
void ViewController::endRunningRecording() { recording_->endRunningRecording(); }

// ---- still capture

void ViewController::takePicture() { still_->takePicture(); }
void ViewController::requestPhotoCapture() { still_->requestPhotoCapture(); }
void ViewController::finishLongExposure() { still_->finishLongExposure(); }
void ViewController::silenceShutterSound() { still_->silenceShutterSound(); }
void ViewController::resumeAfterCapture() { still_->resumeAfterCapture(); }
void ViewController::updateTakenOrientation(const gpu::Image& image, bool withFilter)
{
    still_->updateTakenOrientation(image, withFilter);
}
bool ViewController::openSavePreview(const std::optional<gpu::PlatformImage>& original, const gpu::PlatformImage& image)
{
    return still_->openSavePreview(original, image);
}
void ViewController::processResultImage(const gpu::PlatformImage& image, std::optional<gpu::PlatformImage> original)
{
    still_->processResultImage(image, std::move(original));
}
void ViewController::performPhotoSave(QByteArray data) { still_->performPhotoSave(std::move(data)); }
void ViewController::resetAfterSave() { still_->resetAfterSave(); }
void ViewController::addLongExposureFrame(const gpu::PixelBuffer& frame) { still_->longExposure().add(frame); }
void ViewController::pressShutter() { shutter_->pressShutter(); }
void ViewController::touch_timer() { shutter_->touch_timer(); }
void ViewController::timerDidEnd() { shutter_->timerDidEnd(); }
void ViewController::requestReviewIfNeeded() { ReviewPrompt::requestReviewIfNeeded(this, seams.openStoreReview); }

// ---- photo saving

void ViewController::savePhotoToAlbum(QByteArray data, std::optional<Location> location, std::function<void(bool)> done)
{
    saving_->savePhotoToAlbum(std::move(data), std::move(location), std::move(done));
}
void ViewController::handleConvertedResult(std::optional<QByteArray> data) { saving_->handleConvertedResult(std::move(data)); }
void ViewController::handleLowPowerBuffer(const QByteArray& jpeg, const media::CapturePhoto& photo)
{
    saving_->handleLowPowerBuffer(jpeg, photo);
}
void ViewController::makeImageMetadata(media::ImageProperties& metadata, const Location& location)
{
    PhotoSaving::makeImageMetadata(metadata, location);
}
void ViewController::touch_savedPhoto() { saving_->touch_savedPhoto(); }
void ViewController::saveImage(const gpu::PlatformImage& image, const std::string& editViewId)
{
    saving_->saveImage(image, editViewId);
}
void ViewController::photoEffectViewDidClose() { saving_->photoEffectViewDidClose(); }

// ---- mode menu and navigation

void ViewController::touch_albumButton() { menu_->touch_albumButton(); }
void ViewController::closeButtonTapped() { menu_->closeButtonTapped(); }
QWidget* ViewController::makeModeMenuItem(const QString& title, const QString& symbol, void (ViewController::*action)(),
                                          const QRectF& frame)
{
    return menu_->makeModeMenuItem(title, symbol, action, frame);
}
void ViewController::editPhotoButtonTapped() { menu_->editPhotoButtonTapped(); }
void ViewController::editVideoButtonTapped() { menu_->editVideoButtonTapped(); }
void ViewController::galleryButtonTapped() { menu_->galleryButtonTapped(); }
void ViewController::collageButtonTapped() { menu_->collageButtonTapped(); }
void ViewController::aiButtonTapped() { menu_->aiButtonTapped(); }
void ViewController::depthEditorButtonTapped() { menu_->depthEditorButtonTapped(); }

// ---- Qt events

void ViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (event->spontaneous() || appeared_)
        return;
    appeared_ = true;
    viewDidLoad();
    viewDidLayoutSubviews();
    // After the show has finished, as the platform calls it.
    QMetaObject::invokeMethod(this, [this] { viewDidAppear(); }, Qt::QueuedConnection);
}

void ViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (loaded_)
        viewDidLayoutSubviews();
}

bool ViewController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == filterView && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        updatePreviewPixelSize();
    return QWidget::eventFilter(watched, event);
}

void ViewController::updatePreviewPixelSize()
{
    const qreal dpr = filterView->devicePixelRatioF();
    frames_->setPreviewPixelSize(int(std::lround(filterView->width() * dpr)), int(std::lround(filterView->height() * dpr)));
}

// ---- the frame-capture flag

void FrameCaptureFlag::request(int deviceOrientation, int cameraPosition)
{
    const std::uint32_t bits = 0x80000000u | (std::uint32_t(deviceOrientation) & 0xFFu) |
                               ((std::uint32_t(cameraPosition) & 0xFFu) << 8);
    bits_.store(bits, std::memory_order_release);
}

std::optional<FrameCaptureFlag::Request> FrameCaptureFlag::take()
{
    const std::uint32_t bits = bits_.exchange(0, std::memory_order_acq_rel);
    if (bits == 0)
        return std::nullopt;
    return Request{int(bits & 0xFFu), int((bits >> 8) & 0xFFu)};
}

} // namespace kiplo
