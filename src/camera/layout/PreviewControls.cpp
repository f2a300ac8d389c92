/*
 * Drives the controls around the live preview: grid, film and ratio labels, torch, date and face
 * buttons, zoom dial and film popup. Button clicks and changed settings both end in the same
 * refresh methods, which write to the outlets. The screen ratio and the torch mode are the shared
 * state: refreshScreenRatio() normalises the ratio that updateGrid() then reads, and
 * changeCameraDevice() acts on the mode touch_flash() left. Several outlets may be null and are
 * checked before use.
 */
#include "camera/layout/PreviewControls.h"

#include "camera/LiveCameraScreen.h"
#include "camera/layout/CameraOutlets.h"
#include "camera/layout/GridView.h"
#include "camera/manual/MenualCamera.h"
#include "camera/session/MidasCamera.h"
#include "controls/RotatingCircleView.h"
#include "core/film/FilterSettings.h"
#include "core/settings/CameraSettings.h"
#include "film/FilterSelectView.h"
#include "film/FilterSheetPresenter.h"
#include "gpu/ImageView.h"
#include "media/capture/CaptureDevice.h"
#include "platform/KeyObserver.h"
#include "platform/Log.h"
#include "ui/controls/BundleImage.h"
#include "ui/util/ViewAlpha.h"

#include <QAbstractButton>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kiplo {

namespace layout {

// Only the proportion matters, since aspectFitRect() scales the size to the preview. An unknown
// value gives no aspect, and gridFrame() then takes the whole preview.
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

// The smaller of the two scales makes the whole shape fit. For 400 × 300 in bounds of 300 × 400
// the scales are 0.75 and 1.33, so the result is 300 × 225 with 87.5 left above and below. An
// empty aspect or empty bounds give a zero-sized rectangle at the centre, which also avoids
// dividing by zero.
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

// Returns the first non-empty piece between dots, so "Name.ext" gives "Name" and ".Name.ext" gives
// "Name" too. A name that is empty or made of dots alone gives an empty string.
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

// Unknown values read as 4:3 here, while gridAspect() reports none for them.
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

// Clamped rather than cast directly, so a huge stored number cannot wrap round into a valid ratio
// from 0 to 3; it stays out of range and refreshScreenRatio() turns it into 0.
int layout::storedScreenSize()
{
    return int(std::clamp<std::int64_t>(camera_settings::screenSize(), std::numeric_limits<int>::min(),
                                        std::numeric_limits<int>::max()));
}

PreviewControls::PreviewControls(const CameraOutlets& outlets, CameraAccess& session, QWidget& host)
    : outlets_(outlets), session_(session), host_(host)
{
}

PreviewControls::~PreviewControls() = default;

// Call this once: a second call would connect every button again, and each click would then flip a
// toggle twice, back to where it was.
void PreviewControls::connectButtons()
{
    const CameraOutlets& o = outlets_;
    QObject::connect(o.filterBtn, &QAbstractButton::clicked, &host_, [this] { showFilterSelectPopup(); });
    QObject::connect(o.flashBtn, &QAbstractButton::clicked, &host_, [this] { touch_flash(); });
    QObject::connect(o.dateBtn, &QAbstractButton::clicked, &host_, [this] { touch_dateBtn(); });
    QObject::connect(o.faceEffectBtn, &QAbstractButton::clicked, &host_, [this] { touch_faceEffectBtn(); });
}

void PreviewControls::followSettings(OwnerGuard owner)
{
    // Dropping the earlier observations first lets a second call replace them instead of running
    // each refresh twice.
    observations_.clear();
    observations_.push_back(observeKey(owner, settings_keys::kScreenSize, [this] {
        setRatio(layout::storedScreenSize());
        // Must come before updateGrid(): it turns an unknown ratio into 0, without which the grid
        // would span the whole preview instead of a 4:3 area.
        refreshScreenRatio();
        updateGrid();
    }));
    observations_.push_back(observeKey(owner, settings_keys::kGridLayout, [this] {
        refreshScreenRatio();
        updateGrid();
    }));
    // The film label follows the camera's film, whoever chooses it.
    observations_.push_back(observeKey(owner, FilterSettings::filterNameKey, [this] { refreshScreenRatio(); }));
}

// ---- grid and labels

void PreviewControls::updateGrid()
{
    const CameraOutlets& o = outlets_;
    if (!o.gridViewWrapper)
        return;
    // The new grid waits hidden in the wrapper until it is placed.
    delete gridView;
    // Built anew on each update. If there is no live camera or preview yet, it stays hidden in the
    // wrapper and a later call replaces it.
    gridView = new GridView(o.gridViewWrapper);
    gridView->setObjectName(QStringLiteral("gridView"));
    gridView->hide();
    if (!live_camera::exists() || !o.filterView)
        return;
    // Over the preview's whole picture, in the wrapper that lies on it.
    const QRectF frame = layout::gridFrame(screenSize, QSizeF(o.filterView->size()));
    // toAlignedRect() rounds outwards, so a frame with fractional edges can grow past the preview
    // by a pixel; the intersection trims that.
    gridView->setGeometry(frame.toAlignedRect().intersected(QRect(QPoint(0, 0), o.filterView->size())));
    gridView->show();
    // The grid's frame is measured from the preview's top left corner, so the wrapper has to take
    // the preview's geometry for the two to line up.
    o.gridViewWrapper->setGeometry(o.filterView->geometry());
    // Only a stored Boolean true shows it.
    const bool shown = camera_settings::gridLayout();
    o.gridViewWrapper->setVisible(shown);
    setAlpha(o.gridViewWrapper, shown ? 1 : 0);
}

void PreviewControls::refreshScreenRatio()
{
    const CameraOutlets& o = outlets_;
    if (o.filmLabel)
        o.filmLabel->setText(QString::fromStdString(layout::filmLabelText(FilterSettings::shared().filterName())));
    // A ratio the table does not know is 4:3.
    if (screenSize < 0 || screenSize > 3)
        screenSize = 0;
    if (o.ratioLabel)
        o.ratioLabel->setText(layout::ratioLabelText(screenSize));
    // The manual focus strip serves the back camera only.
    if (live_camera::exists())
        setAlpha(o.focusControlView, session_.position() == 1 ? 1 : 0);
}

// ---- a new camera

void PreviewControls::configureZoomSlider()
{
    const CameraOutlets& o = outlets_;
    // Without a device there is nothing to zoom, so the dial is hidden. Otherwise the dial and the
    // device both go back to 1, so that the dial starts out matching the picture.
    const auto device = session_.device();
    if (!device) {
        setAlpha(o.zoomSlider, 0);
        return;
    }
    if (o.zoomSlider)
        o.zoomSlider->animateRotation(1);
    if (manual_exposure::ConfigurationLock lock{*device})
        device->setVideoZoomFactor(1.0f);
    // Depth mode keeps its own zoom.
    setAlpha(o.zoomSlider, session_.depthModeOn() ? 0 : 1);
}

void PreviewControls::changeCameraDevice(const std::shared_ptr<media::CaptureDevice>& device)
{
    const CameraOutlets& o = outlets_;
    if (!device)
        return;
    // Only a back camera taking over while the torch is on.
    const media::DevicePosition position = device->position();
    const auto camera = session_.camera();
    const bool sessionHasCamera = camera && camera->videoDevice();
    // In every other case the method ends here, before adoptDevice(), and changes nothing.
    if (flashMode != 1 || position == media::DevicePosition::front || !sessionHasCamera)
        return;
    if (o.flashBtn)
        o.flashBtn->setImage(QStringLiteral("rightBtn_off"));
    // The button shows the torch off, so the mode says so too: the next tap turns it on.
    flashMode = 0;
    media::CaptureError error;
    if (device->lockForConfiguration(&error)) {
        // A torch that is missing or unavailable at the moment is left alone. A refused lock is
        // only logged, and the device is adopted either way.
        if (device->hasTorch() && device->isTorchAvailable())
            device->setTorchMode(media::TorchMode::off);
        device->unlockForConfiguration();
    } else {
        log("Error setting torch mode: " + std::to_string(int(error.code)));
    }
    setAlpha(o.focusControlView, 1);
    session_.adoptDevice(device);
}

// ---- the toggle buttons

void PreviewControls::touch_flash()
{
    // Both early returns come before the mode changes, so without a device or a torch the button
    // keeps its picture and mode.
    const auto device = session_.device();
    if (!device) {
        log("No camera device available.");
        return;
    }
    if (!device->hasTorch()) {
        log("This device does not have a torch.");
        return;
    }
    // A refused lock leaves the new mode and picture as they are.
    const bool on = flashMode == 0;
    flashMode = on ? 1 : 0;
    if (outlets_.flashBtn)
        outlets_.flashBtn->setImage(on ? QStringLiteral("rightBtn_on") : QStringLiteral("rightBtn_off"));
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
    dateEnable = !dateEnable;
    if (outlets_.dateBtn)
        outlets_.dateBtn->setImage(dateEnable ? QStringLiteral("dateBtn_on") : QStringLiteral("dateBtn_off"));
}

void PreviewControls::touch_faceEffectBtn()
{
    faceEffectEnable = !faceEffectEnable;
    refreshScreenRatio();
    if (outlets_.faceEffectBtn)
        outlets_.faceEffectBtn->setImage(faceEffectEnable ? QStringLiteral("faceBtn_on") : QStringLiteral("faceBtn_off"));
}

// ---- the film popup

FilterSheetPresenter& PreviewControls::presenter()
{
    // Over the whole screen; built with its sheet at the first showing and kept.
    if (!presenter_)
        presenter_ = new FilterSheetPresenter(&host_, &host_);
    return *presenter_;
}

void PreviewControls::showFilterSelectPopup() { presenter().touch_filterBtn(); }

// Goes through the same accessor as showing, so a dismissal before the first showing also builds
// the presenter.
void PreviewControls::dismissFilterSelectPopup() { presenter().dismissFilterSelectPopup(); }

} // namespace kiplo
