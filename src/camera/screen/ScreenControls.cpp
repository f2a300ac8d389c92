#include "camera/screen/ScreenControls.h"

#include "camera/ViewController.h"
#include "camera/layout/NoticeView.h"
#include "camera/layout/TextNotice.h"
#include "camera/layout/WhiteBalanceController.h"
#include "camera/session/MidasCamera.h"
#include "controls/CustomSlider_edit.h"
#include "core/album/FileUtil.h"
#include "effectview/video/KiploRND_VideoEditor.h"
#include "film/FilmHosts.h"
#include "gallery/location/PhotoMetadataManager.h"
#include "gpu/ImageView.h"
#include "media/capture/CaptureDevice.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "ui/controls/Animation.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/CustomSlider.h"
#include "ui/controls/CountdownTimerView.h"
#include "ui/controls/DragTracker.h"
#include "ui/util/ViewAlpha.h"
#include "ui/util/ViewSlide.h"
#include "ui/util/ViewUtils.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {

// The focus mark's shrink and fade, played on the mark itself.
class FocusMarkAnimation : public QObject {
public:
    explicit FocusMarkAnimation(BundleImageView* mark) : QObject(mark), mark_(mark)
    {
        setObjectName(QStringLiteral("focusMarkAnimation"));
        scale_.setObjectName(QStringLiteral("scale"));
        alpha_.setObjectName(QStringLiteral("alpha"));
        connect(&scale_, &AnimatedValue::changed, this, [this](double s) { mark_->setScale(s); });
        connect(&alpha_, &AnimatedValue::changed, this, [this](double a) { setAlpha(mark_, a); });
    }
    AnimatedValue& scale() { return scale_; }
    AnimatedValue& alpha() { return alpha_; }

private:
    BundleImageView* mark_;
    AnimatedValue scale_{1, this};
    AnimatedValue alpha_{1, this};
};

FocusMarkAnimation* animationOf(BundleImageView* mark)
{
    return mark ? mark->findChild<FocusMarkAnimation*>(QStringLiteral("focusMarkAnimation"), Qt::FindDirectChildrenOnly)
                : nullptr;
}

// An opacity action: the slider brought to hundredths; a new value stored, the preview area
// refreshed and the value printed after `line` (refreshed once more for the effect); the same
// value again changes nothing.
void applyOpacity(ViewController& s, CustomSlider_edit& slider, float& stored, const char* line, bool refreshAgain)
{
    // Worked in double, so that 0.456 becomes the float nearest 0.46 (and prints so).
    slider.setValue(float(std::round(double(slider.value()) / 0.01) * 0.01));
    if (stored == slider.value())
        return;
    stored = slider.value();
    s.refreshScreenRatio();
    print(line, stored);
    if (refreshAgain)
        s.refreshScreenRatio();
}

// Swipes and taps on one surface, as the platform's recognisers report them.
void installSwipesAndTap(QWidget* surface, ScreenControls& controls, ViewController& screen)
{
    if (!surface)
        return;
    DragTrackerOptions options;
    options.axis = DragAxis::free;
    options.threshold = 10;
    DragHandlers handlers;
    handlers.translationEnded = [&controls](QPointF translation) {
        const SwipeDirection direction = ScreenControls::swipeDirection(translation);
        if (direction != SwipeDirection::none)
            controls.handleGesture(direction);
    };
    handlers.tapped = [surface, &controls, &screen](QPointF point) {
        const QPointF local = screen.filterView ? screen.filterView->mapFromGlobal(surface->mapToGlobal(point)) : point;
        controls.handleTap(local);
    };
    new DragTracker(surface, options, handlers);
}

} // namespace

// ---- self-timer and opacities

CountdownTimerView* ScreenControls::startCountdown(ViewController& s, QWidget* parent, QRectF frame, const QString& font,
                                                   double pointSize)
{
    if (s.countDown)
        s.countDown->deleteLater();
    auto* countdown = new CountdownTimerView(parent);
    countdown->setGeometry(frame.toRect());
    countdown->setFont(Bundle::font(font, pointSize));
    countdown->setColor(Qt::white);
    s.countDown = countdown;
    countdown->show();
    countdown->raise();
    countdown->start(int(s.timerTime));
    return countdown;
}

void ScreenControls::touch_capture()
{
    ViewController& s = screen_;
    log("touch_capture");
    const double seconds = std::max(0.0, s.timerTime);
    if (s.timerTime != 0) {
        const QRectF frame(s.width() / 2.0 - kCountdownSide / 2, s.height() / 2.0 - kCountdownSide / 2, kCountdownSide,
                           kCountdownSide);
        QPointer<CountdownTimerView> shown =
            startCountdown(s, &s, frame, QStringLiteral("HelveticaNeue-Light"), kCountdownFontSize);
        shown->timerDidEnd = [&s, shown] {
            if (!shown)
                return;
            if (s.countDown == shown)
                s.countDown = nullptr;
            shown->deleteLater();
        };
    }
    runOnMainAfter(s.owner(), seconds, [&s] { s.takePicture(); });
}

void ScreenControls::change_filterOpacity(CustomSlider_edit& slider)
{
    applyOpacity(screen_, slider, screen_.filterOpacity, "change_filterOpacity >>", false);
}

void ScreenControls::chage_effectOpacity(CustomSlider_edit& slider)
{
    applyOpacity(screen_, slider, screen_.effectOpacity, "effect Opacity >>", true);
}

// ---- panels

void ScreenControls::slidePanel(QWidget* panel, bool open)
{
    if (!panel)
        return;
    if (open) {
        panel->raise();
        setSlideOffset(panel, kPanelSlide);
        slideView(panel, 1, 0, AnimationCurve::easeIn(kPanelSeconds));
    } else {
        slideView(panel, 0, kPanelSlide, AnimationCurve::easeOut(kPanelSeconds));
    }
}

void ScreenControls::touch_cameraFront()
{
    ViewController& s = screen_;
    log("touch_cameraFront");
    // The film panel never opens here (it stays transparent; the film button shows the film
    // popup, which this leaves alone); the white-balance panel closes.
    if (alpha(s.WBPanel) == 1)
        touch_WBBtn();
    if (alpha(s.cameraSelectView) == 1) {
        s.volumeTouchEnable = true;
        slidePanel(s.cameraSelectView, false);
    } else {
        s.volumeTouchEnable = false;
        slidePanel(s.cameraSelectView, true);
    }
}

void ScreenControls::touch_WBBtn()
{
    ViewController& s = screen_;
    if (s.isDepthModeOn()) {
        if (s.mainView)
            (new TextNotice(QStringLiteral("Portrait mode off to use it.")))->setParent(s.mainView);
        return;
    }
    if (alpha(s.cameraSelectView) == 1)
        touch_cameraFront();
    if (alpha(s.WBPanel) != 1) {
        if (WhiteBalanceController* panel = WhiteBalanceController::instance())
            panel->togglePanel();
        slidePanel(s.WBPanel, true);
    } else {
        slidePanel(s.WBPanel, false);
    }
}

// ---- gestures

SwipeDirection ScreenControls::swipeDirection(QPointF t)
{
    const double dx = std::abs(t.x()), dy = std::abs(t.y());
    if (std::max(dx, dy) < kSwipeLength)
        return SwipeDirection::none;
    if (dx > dy)
        return t.x() > 0 ? SwipeDirection::right : SwipeDirection::left;
    return t.y() > 0 ? SwipeDirection::down : SwipeDirection::up;
}

void ScreenControls::setupGestures()
{
    installSwipesAndTap(screen_.touchArea, *this, screen_);
    installSwipesAndTap(screen_.customPanel, *this, screen_);
}

void ScreenControls::handleGesture(SwipeDirection direction)
{
    FilmGridPanel* films = filterViewControllerInstance();
    if (direction == SwipeDirection::right) {
        log("Swipe Right");
        if (films)
            films->selectPreviousFilm();
    } else if (direction == SwipeDirection::left) {
        log("Swipe Left");
        if (films)
            films->selectNextFilm();
    }
}

media::PointF ScreenControls::pointOfInterest(QPointF location, QSizeF bounds, bool backCamera)
{
    if (bounds.isEmpty())
        return {0.5, 0.5};
    const double x = location.x() / bounds.width();
    const double y = location.y() / bounds.height();
    return {std::clamp(x, 0.0, 1.0), std::clamp(backCamera ? y : 1 - y, 0.0, 1.0)};
}

void ScreenControls::handleTap(QPointF location)
{
    ViewController& s = screen_;
    // 1.
    log("handleTap");
    // 2. The film panel never opens (see touch_cameraFront).
    if (alpha(s.WBPanel) == 1)
        touch_WBBtn();
    if (alpha(s.cameraSelectView) == 1)
        touch_cameraFront();
    if (!s.filterView)
        return;
    // 3.–4. One mark at a time: the new one takes the pending settle and fade.
    const QSizeF bounds = s.filterView->size();
    delete s.focusImg;
    auto* mark = new BundleImageView(QStringLiteral("focusImg"), s.filterView);
    mark->setAttribute(Qt::WA_TransparentForMouseEvents);
    mark->setGeometry(QRectF(location - QPointF(kFocusMarkSize.width() / 2, kFocusMarkSize.height() / 2), kFocusMarkSize).toRect());
    mark->show();
    mark->raise();
    s.focusImg = mark;
    auto* animation = new FocusMarkAnimation(mark);
    animation->scale().animateTo(kFocusShrinkScale, AnimationCurve::easeInOut(kFocusStepSeconds));
    // 5.
    runOnMainAfter(s.owner(), kFocusStepSeconds, [this] { settleFocusMark(); });
    // 6.
    if (!s.videoCamera || !s.videoCamera->videoDevice())
        return;
    const bool back = s.videoCamera->videoDevice()->position() == media::DevicePosition::back;
    const media::PointF point = pointOfInterest(location, bounds, back);
    // 7.
    if (s.autoFocus)
        setAutoFocus(point.x, point.y);
    else
        setManualFocus(point.x, point.y);
}

void ScreenControls::settleFocusMark()
{
    ViewController& s = screen_;
    BundleImageView* mark = s.focusImg;
    if (!mark)
        return;
    FocusMarkAnimation* animation = animationOf(mark);
    if (animation)
        animation->scale().set(1);
    mark->setScale(1);
    setAlpha(mark, 1);
    mark->setImage(QStringLiteral("focusImgOn"));
    runOnMainAfter(s.owner(), kFocusStepSeconds, [&s] {
        if (FocusMarkAnimation* fade = animationOf(s.focusImg))
            fade->alpha().animateTo(0, AnimationCurve::easeInOut(kFocusStepSeconds));
    });
}

void ScreenControls::setAutoFocus(double x, double y)
{
    const auto device = screen_.cameraDevice;
    if (!device)
        return;
    log("$$$$ setAutoFocus");
    if (!device->lockForConfiguration())
        return;
    if (device->isFocusPointOfInterestSupported()) {
        device->setFocusPointOfInterest({x, y});
        if (device->isFocusModeSupported(media::FocusMode::continuousAutoFocus))
            device->setFocusMode(media::FocusMode::continuousAutoFocus);
    }
    if (device->isExposureModeSupported(media::ExposureMode::continuousAutoExposure))
        device->setExposureMode(media::ExposureMode::continuousAutoExposure);
    else if (device->isExposureModeSupported(media::ExposureMode::autoExpose))
        device->setExposureMode(media::ExposureMode::autoExpose);
    if (device->isFocusModeSupported(media::FocusMode::continuousAutoFocus))
        device->setFocusMode(media::FocusMode::continuousAutoFocus);
    else if (device->isFocusModeSupported(media::FocusMode::autoFocus))
        device->setFocusMode(media::FocusMode::autoFocus);
    device->unlockForConfiguration();
}

void ScreenControls::setManualFocus(double x, double y)
{
    ViewController& s = screen_;
    const auto device = s.cameraDevice;
    if (!device)
        return;
    // 1.
    media::CaptureError error;
    if (!device->lockForConfiguration(&error)) {
        log("Error locking device for manual focus: " + error.description());
        return;
    }
    // 2.
    if (device->isFocusPointOfInterestSupported()) {
        device->setFocusPointOfInterest({x, y});
        if (device->isFocusModeSupported(media::FocusMode::autoFocus))
            device->setFocusMode(media::FocusMode::autoFocus);
    }
    // 3. Manual and long exposures keep their exposure.
    if (s.cameraMode == 0 && device->isExposurePointOfInterestSupported()) {
        device->setExposurePointOfInterest({x, y});
        if (device->isExposureModeSupported(media::ExposureMode::autoExpose))
            device->setExposureMode(media::ExposureMode::autoExpose);
    }
    // 4.
    device->unlockForConfiguration();
    // 5.–6.
    const auto sessionDevice = s.videoCamera ? s.videoCamera->videoDevice() : nullptr;
    if (sessionDevice && sessionDevice->position() == media::DevicePosition::back && s.focusControl) {
        setAlpha(s.focusControlView, 1);
        s.focusControl->setValue(device->lensPosition());
    }
    runOnMainAfter(s.owner(), kLensPositionRecheck, [&s, device] {
        if (s.focusControl)
            s.focusControl->setValue(device->lensPosition());
    });
}

// ---- the older video editor's answers

void ScreenControls::saveVideo(const QString& url)
{
    const OwnerGuard owner = screen_.owner();
    ViewController* screen = &screen_;
    FileUtil::saveVideoToPhotoLibrary(url, [owner, screen](bool success, std::optional<media::PhotoLibraryError> error) {
        runOnMain(owner, [screen, success, error] {
            if (!success)
                log("❌ [ViewController] saveVideo: " + (error ? error->description.toStdString() : std::string("unknown error")));
            QWidget* top = topMostViewController(screen);
            if (!top)
                return;
            const QString text = success ? QStringLiteral("SAVE COMPLETE") : Bundle::localizedString(QStringLiteral("Save failed"));
            NoticeView::show(top, text, 2, 0, true);
        });
    });
}

void ScreenControls::exportRequested()
{
    if (screen_.videoEditor)
        screen_.videoEditor->exportVideo();
}

void ScreenControls::editorClosed()
{
    ViewController& s = screen_;
    // 1.
    runOnMainAfter(s.owner(), kVolumeShutterDelay, [&s] { s.volumeShutterBlock = false; });
    // 2.
    ViewController* live = ViewController::instance();
    if (!live || !live->videoCamera)
        return;
    PhotoMetadataManager::shared().requestSingleLocationUpdate();
    live->resetCameraWhenStopped();
}

} // namespace kiplo
