/*
 * Drives a wheel from a PickerDialRow, a bundle of functions giving the row count, painting,
 * geometry, texts and reports, and defines four dials that differ in that bundle. Each dial hands
 * its bundle to the base constructor, fills its own values and then calls setupView(), which loads
 * the rows. Movement of the wheel reaches rowsMoved() and a final choice rowSelected(); both
 * update the label and pass the row to the bundle's report function if reporting() allows it.
 * Drags arrive separately and start the feedback animations.
 */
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
    // Half the scaled size is taken off the centre: a box 10 wide scaled by 1.2 becomes 12 wide
    // and starts 1 point further left.
    return QRectF(c - QPointF(r.width(), r.height()) * (s / 2), QSizeF(r.width(), r.height()) * s);
}

void fillRounded(QPainter& p, const QRectF& r, double radius, const QColor& color)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    p.fillPath(path, color);
}

} // namespace

// Runs before the derived dial's members exist, although the functions in `row` already hold a
// pointer to that dial. The cells function therefore gives no rows until setupView() has set
// pickerAdded_.
PickerDial::PickerDial(PickerDialRow row, QWidget* parent) : InsetControl(parent), row_(std::move(row))
{
    WheelPickerModel model;
    model.cells = [this] {
        std::vector<CellPainter> cells;
        if (!pickerAdded_) // the dial is still being made
            return cells;
        // Each painter keeps its index, not its value, and looks the value up while painting. The
        // dial's values must not be replaced by a shorter list without reloadRows().
        for (std::size_t i = 0; i < count(); ++i)
            cells.push_back([this, i](QPainter& p, const QRectF& r) { row_.paintRow(p, r, int(i)); });
        return cells;
    };
    model.report = [this](int row) { rowSelected(row); };
    model.reports = true;
    picker_ = new WheelPickerView(Binding<int>::state(0), std::move(model),
                                  WheelPickerSettings::platformPicker(row_.orientation, row_.rowLength), WheelPickerStart{},
                                  this);
    // A double tap is two taps on the platform's picker.
    picker_->setDoubleTapHandler([this](QPointF point) {
        // A point outside the cells selects nothing.
        if (const auto cell = picker_->cellAt(point))
            picker_->select(*cell);
    });
    picker_->setDragObserver([this](WheelDragPhase phase, double translation) { dragged(phase, translation); });
    picker_->setBackgroundPainter([this](QPainter& p) {
        // The wheel covers the whole widget including its margins, while the bundle's painters
        // work in dial coordinates, so the origin moves to the content's corner first.
        p.translate(content().topLeft());
        if (row_.paintUnder)
            row_.paintUnder(p);
    });
    picker_->setForegroundPainter([this](QPainter& p) {
        p.translate(content().topLeft());
        if (row_.paintOver)
            row_.paintOver(p);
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

// To be called from a derived constructor once its values are filled. A further call skips the
// loading but places the picker and runs laidOut again.
void PickerDial::setupView()
{
    if (!pickerAdded_) {
        // Must come before reloadRows(), or the cells function would still answer with an empty
        // list. The rows-moved handler follows the reload, so the first loading is not reported
        // through it.
        pickerAdded_ = true;
        reloadRows();
        picker_->setRowsMovedHandler([this] { rowsMoved(); });
    }
    placePicker();
    if (row_.laidOut)
        row_.laidOut();
}

int PickerDial::selectedRow() const { return picker_->selectedRow(); }

int PickerDial::rowCount() const { return picker_->count(); }

// Counts the dial's values, whereas rowCount() asks the wheel; the two can differ between a change
// of the values and reloadRows().
std::size_t PickerDial::count() const { return row_.count ? row_.count() : 0; }

QRectF PickerDial::pickerFrame() const
{
    return row_.pickerFrame ? row_.pickerFrame(dialSize()) : QRectF(QPointF(0, 0), dialSize());
}

// Without a reach of its own, a dial is taken to paint no further than its picker.
QRectF PickerDial::reach() const { return row_.reach ? row_.reach(dialSize()) : pickerFrame(); }

std::string PickerDial::rowText(int row) const { return row_.text ? row_.text(row) : std::string(); }

// A bundle without a `reporting` function always reports. The report functions of the dials below
// use the delegate unchecked, so this has to be asked before calling them.
bool PickerDial::reporting() const { return row_.report && (!row_.reporting || row_.reporting()); }

QMargins PickerDial::margins(QSize frame) const
{
    // reach() reads the new frame's size through content().
    return marginsHolding(frame, reach(), row_.dragScale);
}

void PickerDial::frameChanged()
{
    placePicker();
}

void PickerDial::placePicker()
{
    picker_->setGeometry(rect());
    // The picker's frame is in dial coordinates and the wheel wants its own, hence the shift by
    // the content's corner.
    picker_->setStripFrame(pickerFrame().translated(content().topLeft()));
    // Applied again even when the scale is unchanged, because the centre it scales about moves
    // with the size.
    picker_->setPaintScale(scale_.value(), contentCentre());
}

void PickerDial::reloadRows()
{
    picker_->reloadItems();
}

void PickerDial::setLabel(const std::string& text)
{
    label_ = QString::fromStdString(text);
    // The label is painted by the wheel's foreground painter, so it is the wheel that must
    // repaint.
    picker_->update();
}

void PickerDial::finishAnimations()
{
    scale_.finish();
    picker_->finishAnimations();
}

void PickerDial::dragged(WheelDragPhase phase, double translation)
{
    // A scale of 1 means the dial has no growth of its own. Cancelled is treated like ended, as
    // the dial would otherwise stay enlarged; the bundle's own handler gets every phase either
    // way.
    if (row_.dragScale != 1) {
        if (phase == WheelDragPhase::began)
            scale_.animateTo(row_.dragScale, AnimationCurve::easeIn(0.2));
        else if (phase == WheelDragPhase::ended || phase == WheelDragPhase::cancelled)
            scale_.animateTo(1.0, AnimationCurve::easeOut(0.2));
    }
    if (row_.dragged)
        row_.dragged(phase, translation);
}

void PickerDial::rowSelected(int row)
{
    // The text and report functions index the values unchecked, so an unfitting row has to stop
    // here.
    if (row < 0 || std::size_t(row) >= count())
        return;
    // The label follows a final choice even with reporting off; in rowsMoved() it changes only
    // together with a report.
    setLabel(rowText(row));
    if (reporting())
        row_.report(row);
}

void PickerDial::rowsMoved()
{
    // No earlier row is remembered, so a delegate can be told the same row several times while the
    // wheel moves.
    const int row = picker_->selectedRow();
    if (!reporting() || row < 0 || std::size_t(row) >= count())
        return;
    setLabel(rowText(row));
    row_.report(row);
}

} // namespace controls

using namespace controls;

// --- KSlider -------------------------------------------------------------------------------------

KSlider::KSlider(QWidget* parent) : PickerDial(row(this), parent), data_(shutterDenominators())
{
    // By now data_ is filled; the base constructor ran before that and could not load the rows.
    setupView();
}

// Called while the base is still being built, so it must not read the dial itself. The functions
// keep the pointer and read through it when they are called later.
PickerDialRow KSlider::row(KSlider* dial)
{
    PickerDialRow row;
    row.orientation = WheelPickerOrientation::vertical;
    row.rowLength = kShutterRowHeight;
    row.count = [dial] { return dial->data_.size(); };
    row.paintRow = [](QPainter& p, const QRectF& r, int index) { p.fillRect(shutterTick(r, index), Qt::white); };
    row.reach = [](QSizeF size) {
        // The label reaches to x = 128 and the centre mark starts at x = −1, so both can leave a
        // narrow dial's frame.
        return QRectF(QPointF(0, 0), size).united(shutterLabelFrame(size.height())).united(shutterCentreMark(size.height()));
    };
    row.dragScale = 1.2;
    row.text = [dial](int r) { return shutterText(dial->data_[std::size_t(r)]); };
    row.reporting = [dial] { return dial->delegate != nullptr; };
    row.report = [dial](int r) { dial->delegate->setShutterSpeed(dial->delegateKey, dial->data_[std::size_t(r)]); };
    row.paintOver = [dial](QPainter& p) {
        const double h = dial->dialSize().height();
        p.setFont(KiploViewTheme::font(16));
        p.setPen(Qt::white);
        p.drawText(shutterLabelFrame(h), Qt::AlignLeft | Qt::AlignVCenter, dial->labelText());
        fillRounded(p, shutterCentreMark(h), 1.5, KiploTheme::red());
    };
    return row;
}

void KSlider::setNearValue(double seconds)
{
    // Picks the nearest row, so 1/50 s shows as "1 / 48". The label changes at once while the
    // wheel is still animated towards the row.
    const int row = shutterRowForDuration(seconds);
    setLabel(shutterText(data_[std::size_t(row)]));
    picker()->selectRow(row, true);
}

// --- IsoSlider -----------------------------------------------------------------------------------

IsoSlider::IsoSlider(QWidget* parent) : PickerDial(row(this), parent), data_(isoValues())
{
    setupView();
    // Comes after setupView(), because there are no rows to select before it.
    picker()->selectRow(kIsoDefaultRow, false);
}

// Sets no text function: each row draws its own ISO value, and the dial's label stays empty and is
// not painted.
PickerDialRow IsoSlider::row(IsoSlider* dial)
{
    PickerDialRow row;
    row.orientation = WheelPickerOrientation::horizontal;
    row.rowLength = kIsoRowWidth;
    row.count = [dial] { return dial->data_.size(); };
    row.paintRow = [dial](QPainter& p, const QRectF& r, int index) {
        p.setFont(KiploViewTheme::font(15));
        p.setPen(Qt::white);
        p.drawText(isoRowLabel(r), Qt::AlignCenter, QString::fromStdString(isoText(dial->data_[std::size_t(index)])));
    };
    row.pickerFrame = [](QSizeF size) { return isoPickerFrame(size.width(), size.height()); };
    row.reach = [](QSizeF size) {
        // The labels run the picker's length, centred across it.
        const QRectF picker = isoPickerFrame(size.width(), size.height());
        // A band of 32 is enough across the picker: the row labels are 30 high, and the selection
        // box runs from 16 above the centre to 14 below it.
        return QRectF(picker.x(), picker.center().y() - 16, picker.width(), 32)
            .united(isoSelectionBox(size.width(), size.height()));
    };
    row.dragScale = 1.15;
    row.reporting = [dial] { return dial->delegate != nullptr; };
    row.report = [dial](int r) { dial->delegate->setISO(dial->data_[std::size_t(r)]); };
    row.paintUnder = [dial](QPainter& p) {
        QColor box = KiploTheme::surface();
        box.setAlphaF(0.2f);
        fillRounded(p, isoSelectionBox(dial->dialSize().width(), dial->dialSize().height()), 8, box);
    };
    return row;
}

void IsoSlider::refreshRange(const media::CaptureDevice& device, int value)
{
    refreshRange(device.activeFormat(), value);
}

void IsoSlider::refreshRange(const media::CaptureDeviceFormat& activeFormat, int value)
{
    // Filters the full table, not the current rows, so a wider format brings back values that a
    // narrower one removed.
    std::vector<int> inside = isoValuesInside(activeFormat.minISO, activeFormat.maxISO);
    // Happens when no table value lies strictly between the limits, as with 100 to 150. Keeping
    // the old rows avoids an empty dial.
    if (inside.empty()) {
        log("⚠️ [IsoSlider] No ISO value lies inside the camera's range " + toText(activeFormat.minISO) + " … "
            + toText(activeFormat.maxISO) + "; the dial keeps its values");
        return;
    }
    data_ = std::move(inside);
    // The wheel has to fetch the new rows before one is selected by its new index. For limits 50
    // and 800 the rows are 80 to 700, and a wanted 800 lands on 700, row 7.
    reloadRows();
    picker()->selectRow(nearestRow(data_, value), true);
}

// --- WbSlider ------------------------------------------------------------------------------------

namespace {
QRectF whiteBalanceLeftBox(QSizeF size) { return QRectF(0, 0, 10, size.height()); }
QRectF whiteBalanceRightBox(QSizeF size) { return QRectF(size.width() - 10, 0, 10, size.height()); }
} // namespace

WbSlider::WbSlider(QWidget* parent) : PickerDial(row(this), parent), data_(whiteBalanceKelvins())
{
    // The lights appear only in the foreground painting, so each animated step repaints the wheel.
    connect(&leftLight_, &AnimatedValue::changed, this, [this] { picker()->update(); });
    connect(&rightLight_, &AnimatedValue::changed, this, [this] { picker()->update(); });
    setupView();
}

PickerDialRow WbSlider::row(WbSlider* dial)
{
    PickerDialRow row;
    row.orientation = WheelPickerOrientation::horizontal;
    row.rowLength = kWhiteBalanceRowWidth;
    row.count = [dial] { return dial->data_.size(); };
    row.paintRow = [](QPainter& p, const QRectF& r, int index) { p.fillRect(whiteBalanceTick(r, index), Qt::white); };
    row.reach = [](QSizeF size) {
        // The end boxes grow by a fifth about their centres when lit.
        return QRectF(QPointF(0, 0), size)
            .united(scaledAbout(whiteBalanceLeftBox(size), 1.2))
            .united(scaledAbout(whiteBalanceRightBox(size), 1.2));
    };
    // While delegateEnable is false, selections made by code, such as the default row in laidOut,
    // are not reported. The start of a drag sets it, and it stays set when the drag ends.
    row.reporting = [dial] { return dial->delegate != nullptr && dial->delegateEnable; };
    row.report = [dial](int r) { dial->delegate->wbSliderChanged(dial->data_[std::size_t(r)]); };
    row.paintOver = [dial](QPainter& p) {
        auto box = [&](const QRectF& frame, const char* hex, double light) {
            // The light runs from 0 to 1 and drives size and opacity together: 0 gives scale 1 and
            // alpha 0.5, 0.5 gives 1.1 and 0.75, and 1 gives 1.2 and 1.
            fillRounded(p, scaledAbout(frame, 1 + 0.2 * light), 4, colorHex(hex, 0.5 + 0.5 * light));
        };
        box(whiteBalanceLeftBox(dial->dialSize()), "3EBAFF", dial->leftLight_.value());
        box(whiteBalanceRightBox(dial->dialSize()), "EDF499", dial->rightLight_.value());
    };
    row.dragged = [dial](WheelDragPhase phase, double translation) { dial->dragged(phase, translation); };
    // Runs on every setupView(), so calling that again moves the dial back to the default row.
    row.laidOut = [dial] { dial->picker()->selectRow(kWhiteBalanceDefaultRow, true); };
    return row;
}

void WbSlider::selectValue(float kelvin)
{
    // A value between rows goes to the nearest: 5230 selects 5200, row 34. An exact tie such as
    // 5250 keeps the lower one.
    picker()->selectRow(nearestRow(data_, kelvin), true);
}

void WbSlider::dragged(WheelDragPhase phase, double translation)
{
    const auto curve = AnimationCurve::easeInOut(0.2);
    switch (phase) {
    case WheelDragPhase::began:
        delegateEnable = true;
        break;
    case WheelDragPhase::changed:
        // No translation means no direction, so the lights stay as they are.
        if (translation == 0)
            return;
        // One light comes on as the other goes out, so turning back in the middle of a drag swaps
        // them: a positive translation lights the left box, a negative one the right.
        leftLight_.animateTo(translation > 0 ? 1 : 0, curve);
        rightLight_.animateTo(translation > 0 ? 0 : 1, curve);
        break;
    case WheelDragPhase::ended:
    case WheelDragPhase::cancelled:
        // Both are put out, since the phase does not tell which one was lit.
        leftLight_.animateTo(0, curve);
        rightLight_.animateTo(0, curve);
        break;
    }
}

void WbSlider::finishAnimations()
{
    // The base finishes the dial's scale and the wheel; the two lights are unknown to it and
    // follow separately.
    PickerDial::finishAnimations();
    leftLight_.finish();
    rightLight_.finish();
}

// --- ZoomSlider2 ---------------------------------------------------------------------------------

ZoomSlider2::ZoomSlider2(QWidget* parent) : PickerDial(row(this), parent), data_(zoomSteps())
{
    connect(&labelScale_, &AnimatedValue::changed, this, [this] { picker()->update(); });
    setupView();
}

PickerDialRow ZoomSlider2::row(ZoomSlider2* dial)
{
    PickerDialRow row;
    row.orientation = WheelPickerOrientation::vertical;
    row.rowLength = kZoomStepRowHeight;
    row.count = [dial] { return dial->data_.size(); };
    row.paintRow = [](QPainter& p, const QRectF& r, int index) { p.fillRect(zoomStepTick(r, index), Qt::white); };
    row.pickerFrame = [](QSizeF size) { return zoomStepPickerFrame(size.height()); };
    row.reach = [](QSizeF size) {
        // The label's box is counted at its largest: 80 wide and starting at 20, it spans x = 12
        // to 108 at a scale of 1.2.
        return zoomStepPickerFrame(size.height()).united(scaledAbout(zoomStepLabelFrame(size.height()), 1.2));
    };
    row.text = [dial](int r) { return zoomStepText(dial->data_[std::size_t(r)]); };
    row.reporting = [dial] { return dial->delegate != nullptr; };
    row.report = [dial](int r) { dial->delegate->zoomSliderChanged(dial->delegateKey, dial->data_[std::size_t(r)]); };
    row.paintOver = [dial](QPainter& p) {
        const QRectF frame = zoomStepLabelFrame(dial->dialSize().height());
        // Scales about the centre of the label's box, so the ticks, painted elsewhere, keep their
        // size.
        p.translate(frame.center());
        p.scale(dial->labelScale_.value(), dial->labelScale_.value());
        p.translate(-frame.center());
        p.setFont(KiploViewTheme::font(15));
        p.setPen(Qt::white);
        p.drawText(frame, Qt::AlignLeft | Qt::AlignVCenter, dial->labelText());
    };
    // Here the feedback enlarges the label instead of the dial, so the animation belongs to this
    // dial and not to the base.
    row.dragged = [dial](WheelDragPhase phase, double) {
        if (phase == WheelDragPhase::began)
            dial->labelScale_.animateTo(1.2, AnimationCurve::easeIn(0.2));
        else if (phase == WheelDragPhase::ended || phase == WheelDragPhase::cancelled)
            dial->labelScale_.animateTo(1.0, AnimationCurve::easeOut(0.2));
    };
    return row;
}

void ZoomSlider2::finishAnimations()
{
    PickerDial::finishAnimations();
    // Ends the label's own animation, which the base does not know of.
    labelScale_.finish();
}

} // namespace kiplo
