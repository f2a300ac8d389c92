#include "camera/layout/PreviewControls.h"

#include "camera/ViewController.h"
#include "camera/layout/GridView.h"
#include "camera/session/MidasCamera.h"
#include "controls/MenualCamera.h"
#include "controls/RotatingCircleView.h"
#include "core/film/FilterSettings.h"
#include "core/settings/CameraSettings.h"
#include "film/FilterSelectView.h"
#include "film/FilterSheetPresenter.h"
#include "gpu/ImageView.h"
#include "media/capture/CaptureDevice.h"
#include "platform/Log.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/ViewGestures.h"
#include "ui/util/ViewAlpha.h"

#include <QAbstractButton>
#include <QLabel>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace layout {

std::optional<QSizeF> gridAspect(int screenSize)
{
    switch (screenSize) {
    case 0: return QSizeF(400, 300);
    case 1: return QSizeF(160, 90);
    case 2: return QSizeF(100, 100);
    case 3: return QSizeF(300, 200);
    default: return std::nullopt;
    }
}

QRectF aspectFitRect(QSizeF aspect, const QRectF& bounds)
{
    if (aspect.isEmpty() || bounds.isEmpty())
        return QRectF(bounds.center(), QSizeF(0, 0));
    const double scale = std::min(bounds.width() / aspect.width(), bounds.height() / aspect.height());
    const QSizeF size(aspect.width() * scale, aspect.height() * scale);
    return QRectF(bounds.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

QRectF gridFrame(int screenSize, QSizeF previewSize)
{
    const QRectF whole(QPointF(0, 0), previewSize);
    const auto aspect = gridAspect(screenSize);
    return aspect ? aspectFitRect(*aspect, whole) : whole;
}

std::string filmLabelText(std::string_view fileName)
{
    std::size_t start = 0;
    while (start <= fileName.size()) {
        const std::size_t stop = std::min(fileName.find('.', start), fileName.size());
        if (stop > start)
            return std::string(fileName.substr(start, stop - start));
        start = stop + 1;
    }
    return {};
}

QString ratioLabelText(int screenSize)
{
    switch (screenSize) {
    case 1: return QStringLiteral("16:9");
    case 2: return QStringLiteral("1:1");
    case 3: return QStringLiteral("3:2");
    default: return QStringLiteral("4:3");
    }
}

} // namespace layout

PreviewControls::PreviewControls(ViewController& screen) : screen_(screen) {}

PreviewControls::~PreviewControls() = default;

void PreviewControls::connectButtons()
{
    ViewController& s = screen_;
    QObject::connect(s.filterBtn, &QAbstractButton::clicked, &s, [&s] { s.touch_filterBtn(); });
    QObject::connect(s.flashBtn, &QAbstractButton::clicked, &s, [&s] { s.touch_flash(); });
    QObject::connect(s.dateBtn, &QAbstractButton::clicked, &s, [&s] { s.touch_dateBtn(); });
    QObject::connect(s.faceEffectBtn, &QAbstractButton::clicked, &s, [&s] { s.touch_faceEffectBtn(); });
}

void PreviewControls::fillSeams(CameraSeams& seams)
{
    seams.refreshScreenRatio = [this] { refreshScreenRatio(); };
    seams.configureZoomSlider = [this] { configureZoomSlider(); };
    seams.changeCameraDevice = [this](const std::shared_ptr<media::CaptureDevice>& device) { changeCameraDevice(device); };
}

// ---- grid and labels

void PreviewControls::updateGrid()
{
    ViewController& s = screen_;
    if (!s.gridViewWrapper)
        return;
    // 1. The new grid waits hidden in the wrapper until it is placed.
    delete s.gridView;
    s.gridView = new GridView(s.gridViewWrapper);
    s.gridView->setObjectName(QStringLiteral("gridView"));
    s.gridView->hide();
    // 2.
    if (!ViewController::instance() || !s.filterView)
        return;
    // 3.–4. Over the preview's whole picture, in the wrapper that lies on it.
    const QRectF frame = layout::gridFrame(s.screenSize, QSizeF(s.filterView->size()));
    s.gridView->setGeometry(frame.toAlignedRect().intersected(QRect(QPoint(0, 0), s.filterView->size())));
    s.gridView->show();
    s.gridViewWrapper->setGeometry(s.filterView->geometry());
    // 5. Only a stored Boolean true shows it.
    const bool shown = camera_settings::gridLayout();
    s.gridViewWrapper->setVisible(shown);
    setAlpha(s.gridViewWrapper, shown ? 1 : 0);
}

void PreviewControls::refreshScreenRatio()
{
    ViewController& s = screen_;
    // 1.
    if (s.filmLabel)
        s.filmLabel->setText(QString::fromStdString(layout::filmLabelText(FilterSettings::shared().filterName())));
    // 2. A ratio the table does not know is 4:3.
    if (s.screenSize < 0 || s.screenSize > 3)
        s.screenSize = 0;
    // 3.
    if (s.ratioLabel)
        s.ratioLabel->setText(layout::ratioLabelText(s.screenSize));
    // 4.
    if (ViewController* live = ViewController::instance())
        setAlpha(live->focusControlView, s.cameraPosition == 1 ? 1 : 0);
}

// ---- a new camera

void PreviewControls::configureZoomSlider()
{
    ViewController& s = screen_;
    // 1.
    if (!s.cameraDevice) {
        setAlpha(s.zoomSlider, 0);
        return;
    }
    // 2.
    if (s.zoomSlider)
        s.zoomSlider->animateRotation(1);
    // 3.
    if (manual_exposure::ConfigurationLock lock{*s.cameraDevice})
        s.cameraDevice->setVideoZoomFactor(1.0f);
    // 4.
    setAlpha(s.zoomSlider, s.isDepthModeOn() ? 0 : 1);
}

void PreviewControls::changeCameraDevice(const std::shared_ptr<media::CaptureDevice>& device)
{
    ViewController& s = screen_;
    if (!device)
        return;
    // 1.
    const media::DevicePosition position = device->position();
    // 2. Only a back camera taking over while the torch is on.
    const bool sessionHasCamera = s.videoCamera && s.videoCamera->videoDevice();
    if (s.flashMode != 1 || position == media::DevicePosition::front || !sessionHasCamera)
        return;
    if (s.flashBtn)
        s.flashBtn->setImage(QStringLiteral("rightBtn_off"));
    // The button shows the torch off, so the mode says so too: the next tap turns it on.
    s.flashMode = 0;
    media::CaptureError error;
    if (device->lockForConfiguration(&error)) {
        if (device->hasTorch() && device->isTorchAvailable())
            device->setTorchMode(media::TorchMode::off);
        device->unlockForConfiguration();
    } else {
        log("Error setting torch mode: " + std::to_string(int(error.code)));
    }
    s.cameraPosition = int(position);
    setAlpha(s.focusControlView, 1);
    s.cameraDevice = device;
}

// ---- the toggle buttons

void PreviewControls::touch_flash()
{
    ViewController& s = screen_;
    // 1.
    const auto device = s.cameraDevice;
    if (!device) {
        log("No camera device available.");
        return;
    }
    if (!device->hasTorch()) {
        log("This device does not have a torch.");
        return;
    }
    // 2.–3. A refused lock leaves the new mode and picture as they are.
    const bool on = s.flashMode == 0;
    s.flashMode = on ? 1 : 0;
    if (s.flashBtn)
        s.flashBtn->setImage(on ? QStringLiteral("rightBtn_on") : QStringLiteral("rightBtn_off"));
    media::CaptureError error;
    if (!device->lockForConfiguration(&error)) {
        log((on ? "Error turning on torch: " : "Error turning off torch: ") + error.description());
        return;
    }
    device->setTorchMode(on ? media::TorchMode::on : media::TorchMode::off);
    device->unlockForConfiguration();
}

void PreviewControls::touch_dateBtn()
{
    ViewController& s = screen_;
    s.dateEnable = !s.dateEnable;
    if (s.dateBtn)
        s.dateBtn->setImage(s.dateEnable ? QStringLiteral("dateBtn_on") : QStringLiteral("dateBtn_off"));
}

void PreviewControls::touch_faceEffectBtn()
{
    ViewController& s = screen_;
    s.faceEffectEnable = !s.faceEffectEnable;
    s.refreshScreenRatio();
    if (s.faceEffectBtn)
        s.faceEffectBtn->setImage(s.faceEffectEnable ? QStringLiteral("faceBtn_on") : QStringLiteral("faceBtn_off"));
}

// ---- the film popup

FilterSheetPresenter& PreviewControls::presenter()
{
    // Over the whole screen; built with its sheet at the first showing and kept.
    if (!presenter_)
        presenter_ = new FilterSheetPresenter(&screen_, &screen_);
    return *presenter_;
}

void PreviewControls::showFilterSelectPopup() { presenter().touch_filterBtn(); }

void PreviewControls::dismissFilterSelectPopup() { presenter().dismissFilterSelectPopup(); }

// ---- the shutter's long press

void PreviewControls::installShutterLongPress()
{
    ViewController& s = screen_;
    QAbstractButton* shutter = s.shutterButton;
    if (!shutter || shutterLongPressInstalled_)
        return;
    shutterLongPressInstalled_ = true;
    DragTrackerOptions options;
    options.axis = DragAxis::free;
    options.threshold = kShutterSlack;
    options.longPressDuration = kShutterLongPress;
    auto held = std::make_shared<bool>(false);
    DragHandlers handlers;
    handlers.pressed = [shutter, held](QPointF) {
        *held = false;
        shutter->setDown(true);
    };
    handlers.longPressed = [&s, held](QPointF) {
        *held = true;
        s.shutterLongPressWithGesture(GestureState::began);
    };
    handlers.translated = [&s, held](QPointF) {
        if (*held)
            s.shutterLongPressWithGesture(GestureState::changed);
    };
    handlers.released = [&s, shutter, held](QPointF at) {
        shutter->setDown(false);
        if (std::exchange(*held, false)) {
            s.shutterLongPressWithGesture(GestureState::ended);
            return;
        }
        // A press that never became a long one is the button's tap where it lifts inside.
        if (shutter->rect().contains(at.toPoint()))
            shutter->click();
    };
    new DragTracker(shutter, options, handlers);
}

} // namespace kiplo
