#include "controls/PickerDials.h"

#include "controls/PickerDialValues.h"
#include "media/capture/CaptureDevice.h"
#include "platform/Log.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/KiploTheme.h"

#include <QPainter>
#include <QPainterPath>

namespace kiplo {

namespace controls {

namespace {

// A rectangle scaled by `s` about its centre.
QRectF scaledAbout(const QRectF& r, double s)
{
    const QPointF c = r.center();
    return QRectF(c - QPointF(r.width(), r.height()) * (s / 2), QSizeF(r.width(), r.height()) * s);
}

void fillRounded(QPainter& p, const QRectF& r, double radius, const QColor& color)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, color);
}

} // namespace

PickerDial::PickerDial(WheelPickerOrientation orientation, double rowLength, QWidget* parent)
    : InsetControl(parent), rowLength_(rowLength)
{
    WheelPickerModel model;
    model.cells = [this] {
        std::vector<CellPainter> cells;
        if (!pickerAdded_) // the dial is still being made
            return cells;
        for (std::size_t i = 0; i < valueCount(); ++i)
            cells.push_back([this, i](QPainter& p, const QRectF& row) { paintRow(p, row, int(i)); });
        return cells;
    };
    model.report = [this](int row) { rowSelected(row); };
    model.reports = true;
    picker_ = new WheelPickerView(Binding<int>::state(0), std::move(model),
                                  WheelPickerSettings::platformPicker(orientation, rowLength_), WheelPickerStart{}, this);
    // A double tap is two taps on the platform's picker.
    picker_->setDoubleTapHandler([this](QPointF point) {
        if (const auto cell = picker_->cellAt(point))
            picker_->select(*cell);
    });
    picker_->setDragObserver([this](WheelDragPhase phase, double translation) {
        switch (phase) {
        case WheelDragPhase::began:
            panBegan();
            break;
        case WheelDragPhase::changed:
            panChanged(translation);
            break;
        case WheelDragPhase::ended:
        case WheelDragPhase::cancelled:
            panEnded();
            break;
        }
    });
    picker_->setBackgroundPainter([this](QPainter& p) {
        p.translate(content().topLeft());
        paintUnder(p);
    });
    picker_->setForegroundPainter([this](QPainter& p) {
        p.translate(content().topLeft());
        paintOver(p);
    });
    connect(&scale_, &AnimatedValue::changed, this,
            [this](double scale) { picker_->setPaintScale(scale, contentCentre()); });
}

PickerDial::~PickerDial()
{
    // The wheel calls back into this dial while it is torn down (rows moved, reports).
    picker_->setRowsMovedHandler({});
    picker_->setDragObserver({});
}

void PickerDial::setupView()
{
    if (!pickerAdded_) {
        pickerAdded_ = true;
        build();
        reloadRows();
        picker_->setRowsMovedHandler([this] { rowsMoved(); });
    }
    placePicker();
    layoutDial();
}

int PickerDial::selectedRow() const { return picker_->selectedRow(); }

int PickerDial::rowCount() const { return picker_->count(); }

QRectF PickerDial::pickerFrame() const { return QRectF(QPointF(0, 0), dialSize()); }

QRectF PickerDial::reach() const { return pickerFrame(); }

QMargins PickerDial::margins(QSize frame) const
{
    // reach() reads the new frame's size through content().
    return marginsHolding(frame, reach(), largestScale());
}

void PickerDial::frameChanged()
{
    placePicker();
}

void PickerDial::placePicker()
{
    picker_->setGeometry(rect());
    picker_->setStripFrame(pickerFrame().translated(content().topLeft()));
    picker_->setPaintScale(scale_.value(), contentCentre());
}

void PickerDial::reloadRows()
{
    picker_->reloadItems();
}

void PickerDial::setLabel(const std::string& text)
{
    label_ = QString::fromStdString(text);
    picker_->update();
}

void PickerDial::animateScale(double to, const AnimationCurve& curve)
{
    scale_.animateTo(to, curve);
}

void PickerDial::finishAnimations()
{
    scale_.finish();
    picker_->finishAnimations();
}

void PickerDial::rowSelected(int row)
{
    if (row < 0 || std::size_t(row) >= valueCount())
        return;
    setLabel(rowText(row));
    if (hasDelegate() && reporting())
        tellDelegate(row);
}

void PickerDial::rowsMoved()
{
    const int row = picker_->selectedRow();
    if (!hasDelegate() || !reporting() || row < 0 || std::size_t(row) >= valueCount())
        return;
    setLabel(rowText(row));
    tellDelegate(row);
}

} // namespace controls

using namespace controls;

// --- KSlider -------------------------------------------------------------------------------------

KSlider::KSlider(QWidget* parent)
    : PickerDial(WheelPickerOrientation::vertical, kShutterRowHeight, parent), data_(shutterDenominators())
{
    setupView();
}

void KSlider::paintRow(QPainter& p, const QRectF& row, int index) const
{
    p.fillRect(shutterTick(row, index), Qt::white);
}

QRectF KSlider::reach() const
{
    return pickerFrame().united(shutterLabelFrame(dialSize().height())).united(shutterCentreMark(dialSize().height()));
}

void KSlider::tellDelegate(int row) { delegate->setShutterSpeed(delegateKey, data_[std::size_t(row)]); }

std::string KSlider::rowText(int row) const { return shutterText(data_[std::size_t(row)]); }

void KSlider::setNearValue(double seconds)
{
    const int row = shutterRowForDuration(seconds);
    setLabel(shutterText(data_[std::size_t(row)]));
    picker()->selectRow(row, true);
}

void KSlider::panBegan() { animateScale(1.2, AnimationCurve::easeIn(0.2)); }

void KSlider::panEnded() { animateScale(1.0, AnimationCurve::easeOut(0.2)); }

void KSlider::paintOver(QPainter& p) const
{
    const double h = dialSize().height();
    p.setFont(KiploViewTheme::font(16));
    p.setPen(Qt::white);
    p.drawText(shutterLabelFrame(h), Qt::AlignLeft | Qt::AlignVCenter, labelText());
    fillRounded(p, shutterCentreMark(h), 1.5, KiploTheme::red());
}

// --- IsoSlider -----------------------------------------------------------------------------------

IsoSlider::IsoSlider(QWidget* parent)
    : PickerDial(WheelPickerOrientation::horizontal, kIsoRowWidth, parent), data_(isoValues())
{
    setupView();
}

void IsoSlider::build()
{
    reloadRows();
    picker()->selectRow(kIsoDefaultRow, false);
}

QRectF IsoSlider::pickerFrame() const { return isoPickerFrame(dialSize().width(), dialSize().height()); }

QRectF IsoSlider::reach() const
{
    // The labels run the picker's length, centred across it.
    const QRectF picker = pickerFrame();
    return QRectF(picker.x(), picker.center().y() - 16, picker.width(), 32)
        .united(isoSelectionBox(dialSize().width(), dialSize().height()));
}

void IsoSlider::paintRow(QPainter& p, const QRectF& row, int index) const
{
    p.setFont(KiploViewTheme::font(15));
    p.setPen(Qt::white);
    p.drawText(isoRowLabel(row), Qt::AlignCenter, QString::fromStdString(isoText(data_[std::size_t(index)])));
}

void IsoSlider::paintUnder(QPainter& p) const
{
    QColor box = KiploTheme::surface();
    box.setAlphaF(0.2f);
    fillRounded(p, isoSelectionBox(dialSize().width(), dialSize().height()), 8, box);
}

void IsoSlider::tellDelegate(int row) { delegate->setISO(data_[std::size_t(row)]); }

void IsoSlider::refreshRange(const media::CaptureDevice& device, int value)
{
    refreshRange(device.activeFormat(), value);
}

void IsoSlider::refreshRange(const media::CaptureDeviceFormat& activeFormat, int value)
{
    std::vector<int> inside = isoValuesInside(activeFormat.minISO, activeFormat.maxISO);
    if (inside.empty()) {
        log("⚠️ [IsoSlider] No ISO value lies inside the camera's range " + toText(activeFormat.minISO) + " … "
            + toText(activeFormat.maxISO) + "; the dial keeps its values");
        return;
    }
    data_ = std::move(inside);
    reloadRows();
    picker()->selectRow(nearestRow(data_, value), true);
}

void IsoSlider::panBegan() { animateScale(1.15, AnimationCurve::easeIn(0.2)); }

void IsoSlider::panEnded() { animateScale(1.0, AnimationCurve::easeOut(0.2)); }

// --- WbSlider ------------------------------------------------------------------------------------

namespace {
QRectF whiteBalanceLeftBox(QSizeF size) { return QRectF(0, 0, 10, size.height()); }
QRectF whiteBalanceRightBox(QSizeF size) { return QRectF(size.width() - 10, 0, 10, size.height()); }
} // namespace

WbSlider::WbSlider(QWidget* parent) : PickerDial(WheelPickerOrientation::horizontal, kWhiteBalanceRowWidth, parent)
{
    connect(&leftLight_, &AnimatedValue::changed, this, [this] { picker()->update(); });
    connect(&rightLight_, &AnimatedValue::changed, this, [this] { picker()->update(); });
    setupView();
}

void WbSlider::build()
{
    data_ = whiteBalanceKelvins();
}

void WbSlider::layoutDial()
{
    picker()->selectRow(kWhiteBalanceDefaultRow, true);
}

QRectF WbSlider::reach() const
{
    // The end boxes grow by a fifth about their centres when lit.
    return pickerFrame()
        .united(scaledAbout(whiteBalanceLeftBox(dialSize()), 1.2))
        .united(scaledAbout(whiteBalanceRightBox(dialSize()), 1.2));
}

void WbSlider::paintRow(QPainter& p, const QRectF& row, int index) const
{
    p.fillRect(whiteBalanceTick(row, index), Qt::white);
}

void WbSlider::paintOver(QPainter& p) const
{
    auto box = [&](const QRectF& frame, const char* hex, double light) {
        fillRounded(p, scaledAbout(frame, 1 + 0.2 * light), 4, colorHex(hex, 0.5 + 0.5 * light));
    };
    box(whiteBalanceLeftBox(dialSize()), "3EBAFF", leftLight_.value());
    box(whiteBalanceRightBox(dialSize()), "EDF499", rightLight_.value());
}

void WbSlider::tellDelegate(int row) { delegate->wbSliderChanged(data_[std::size_t(row)]); }

void WbSlider::selectValue(float kelvin)
{
    picker()->selectRow(nearestRow(data_, kelvin), true);
}

void WbSlider::panBegan() { delegateEnable = true; }

void WbSlider::panChanged(double translation)
{
    if (translation == 0)
        return;
    const auto curve = AnimationCurve::easeInOut(0.2);
    leftLight_.animateTo(translation > 0 ? 1 : 0, curve);
    rightLight_.animateTo(translation > 0 ? 0 : 1, curve);
}

void WbSlider::panEnded()
{
    const auto curve = AnimationCurve::easeInOut(0.2);
    leftLight_.animateTo(0, curve);
    rightLight_.animateTo(0, curve);
}

void WbSlider::finishAnimations()
{
    PickerDial::finishAnimations();
    leftLight_.finish();
    rightLight_.finish();
}

// --- ZoomSlider2 ---------------------------------------------------------------------------------

ZoomSlider2::ZoomSlider2(QWidget* parent)
    : PickerDial(WheelPickerOrientation::vertical, kZoomStepRowHeight, parent), data_(zoomSteps())
{
    connect(&labelScale_, &AnimatedValue::changed, this, [this] { picker()->update(); });
    setupView();
}

QRectF ZoomSlider2::pickerFrame() const { return zoomStepPickerFrame(dialSize().height()); }

QRectF ZoomSlider2::reach() const
{
    return pickerFrame().united(scaledAbout(zoomStepLabelFrame(dialSize().height()), 1.2));
}

void ZoomSlider2::paintRow(QPainter& p, const QRectF& row, int index) const
{
    p.fillRect(zoomStepTick(row, index), Qt::white);
}

void ZoomSlider2::paintOver(QPainter& p) const
{
    const QRectF frame = zoomStepLabelFrame(dialSize().height());
    p.translate(frame.center());
    p.scale(labelScale_.value(), labelScale_.value());
    p.translate(-frame.center());
    p.setFont(KiploViewTheme::font(15));
    p.setPen(Qt::white);
    p.drawText(frame, Qt::AlignLeft | Qt::AlignVCenter, labelText());
}

void ZoomSlider2::tellDelegate(int row) { delegate->zoomSliderChanged(delegateKey, data_[std::size_t(row)]); }

std::string ZoomSlider2::rowText(int row) const { return zoomStepText(data_[std::size_t(row)]); }

void ZoomSlider2::panBegan() { labelScale_.animateTo(1.2, AnimationCurve::easeIn(0.2)); }

void ZoomSlider2::panEnded() { labelScale_.animateTo(1.0, AnimationCurve::easeOut(0.2)); }

void ZoomSlider2::finishAnimations()
{
    PickerDial::finishAnimations();
    labelScale_.finish();
}

} // namespace kiplo
