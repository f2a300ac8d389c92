/*
 * Shows a range of values as rows of a vertical wheel and reports the chosen one to the delegate
 * under the picker's identifier. setSliderRange() fills sliderValues_ and makes the wheel on first
 * use. Values then leave by two paths: rowsMoved() while the wheel turns, and didSelectRow() for a
 * row selected by the wheel or through selectValue(). lastSendValue_ keeps the live path from
 * repeating a value, and didSelected_ holds that path back while a range is being set up.
 */
#include "controls/Kiplo_VPickerView.h"

#include "controls/VPickerValues.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/WheelPicker.h"
#include "ui/theme/KiploTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <cfloat>
#include <cmath>
#include <utility>

namespace kiplo {

using namespace controls;

Kiplo_VPickerView::Kiplo_VPickerView(bool orientation, bool isLabelRightAligned, std::optional<std::string> identifier,
                                     QWidget* parent)
    : InsetControl(parent),
      orientation_(orientation),
      isLabelRightAligned_(isLabelRightAligned),
      identifier_(identifier.value_or(""))
{
    // The wheel paints the scaling. A change before it exists is not lost, as placePicker() hands
    // over the current scale.
    connect(&scale_, &AnimatedValue::changed, this, [this](double scale) {
        if (pickerView_)
            pickerView_->setPaintScale(scale, contentCentre());
    });
    // Presses in the touch area but off the wheel belong to the picker (its double tap, also
    // one the wheel leaves); others go on to what lies behind.
    DragTrackerOptions options;
    // touchArea() is virtual and asked at each press, so a subclass's wider area counts.
    options.accepts = [this](QPointF at) { return touchArea().contains(at); };
    DragHandlers handlers;
    handlers.doubleTapped = [this](QPointF) { handleDoubleTap(); };
    GestureWatcher::of(this).trackDrags(std::move(options), std::move(handlers));
}

Kiplo_VPickerView::~Kiplo_VPickerView()
{
    // The wheel is a child widget, destroyed by QWidget's destructor after this class's members
    // are gone; its callbacks must not reach them then.
    if (pickerView_) {
        pickerView_->setRowsMovedHandler({});
        pickerView_->setDragObserver({});
    }
}

void Kiplo_VPickerView::setSliderRange(float defaultValue, float minimum, float maximum, float step)
{
    // A refused range leaves the rows, the default and the wheel as they were.
    if (!isValidSliderRange(minimum, maximum, step)) {
        log("잘못된 범위 또는 스텝 값입니다.");
        return;
    }
    defaultValue_ = defaultValue;
    // Cleared before the rows change, or the jump to the top row would be reported as a value the
    // user chose.
    didSelected_ = false;
    sliderValues_ = sliderRows(minimum, maximum, step);
    if (pickerView_) {
        // A new range starts like a new wheel: its rows at once, the top row selected.
        pickerView_->reloadItems();
        pickerView_->selectRow(0, false);
    } else {
        setupPicker();
    }
    log("setSliderRange closestValue : " + toText(sliderValues_[std::size_t(closestRow(sliderValues_, defaultValue))]));
    didSelected_ = true;
    // defaultValue_ is read when the delay ends, so after two calls within 0.3 s both selections
    // use the later default.
    runOnMainAfter(this, 0.3, [this] { selectValue(defaultValue_); });
}

void Kiplo_VPickerView::setupPicker()
{
    if (pickerView_)
        return;
    WheelPickerModel model;
    // Reads sliderValues_ when called, so the same model serves a later range. The painters copy
    // the index and the side, and do not refer to the loop's variables.
    model.cells = [this] {
        std::vector<CellPainter> cells;
        const bool labelRight = isLabelRightAligned_;
        for (std::size_t i = 0; i < sliderValues_.size(); ++i)
            cells.push_back([i, labelRight](QPainter& p, const QRectF& row) {
                p.fillRect(vpickerTick(row, int(i), labelRight), Qt::white);
            });
        return cells;
    };
    model.report = [this](int row) { didSelectRow(row); };
    model.reports = true;
    pickerView_ = new WheelPickerView(Binding<int>::state(0), std::move(model),
                                      WheelPickerSettings::platformPicker(WheelPickerOrientation::vertical, kVPickerRowHeight),
                                      WheelPickerStart{}, this);
    pickerView_->setDoubleTapHandler([this](QPointF) { handleDoubleTap(); });
    // A cancelled drag shrinks the picker like a finished one; otherwise it would stay enlarged.
    pickerView_->setDragObserver([this](WheelDragPhase phase, double) {
        if (phase == WheelDragPhase::began)
            scale_.animateTo(1.2, AnimationCurve::easeIn(0.2));
        else if (phase == WheelDragPhase::ended || phase == WheelDragPhase::cancelled)
            scale_.animateTo(1.0, AnimationCurve::easeOut(0.2));
    });
    pickerView_->setForegroundPainter([this](QPainter& p) {
        // The wheel covers the whole widget, while paintOver() counts from the frame's corner
        // inside the margins.
        p.translate(content().topLeft());
        paintOver(p);
    });
    pickerView_->setRowsMovedHandler([this] { rowsMoved(); });
    placePicker();
    // Children made before the wheel, such as a subclass's buttons, stay above it.
    pickerView_->lower();
    // Qt leaves a child added to an already visible parent hidden until it is shown.
    pickerView_->show();
}

void Kiplo_VPickerView::paintOver(QPainter& p) const
{
    const double w = content().width(), h = content().height();
    p.setFont(KiploViewTheme::font(16));
    p.setPen(Qt::white);
    p.drawText(vpickerLabelFrame(w, h, isLabelRightAligned_),
               (isLabelRightAligned_ ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter, label_);
    if (useRedBar) {
        QPainterPath bar;
        bar.addRoundedRect(vpickerRedBar(w, h, isLabelRightAligned_), 1.5, 1.5);
        p.fillPath(bar, KiploTheme::red());
    }
}

void Kiplo_VPickerView::placePicker()
{
    if (!pickerView_)
        return;
    // The wheel takes the margins as well, which leaves room for the enlarged drawing; the strip
    // frame keeps the rows inside the content.
    pickerView_->setGeometry(rect());
    pickerView_->setStripFrame(
        vpickerWheelFrame(content().width(), content().height(), isLabelRightAligned_).translated(content().topLeft()));
    pickerView_->setPaintScale(scale_.value(), contentCentre());
}

void Kiplo_VPickerView::frameChanged() { placePicker(); }

QRectF Kiplo_VPickerView::touchArea() const { return content(); }

QMargins Kiplo_VPickerView::margins(QSize size) const
{
    // The whole picker grows by a fifth while it is dragged; the touch area may reach further.
    const QRectF area = touchArea().translated(-content().topLeft());
    // The 1.2 must match the drag's largest scale, or the enlarged picker is cut off at the
    // widget's edge. A frame 100 high with no wider touch area gets 10 points above and below.
    return marginsHolding(size, area, 1.2);
}

void Kiplo_VPickerView::rowsMoved()
{
    if (!didSelected_ || !isLiveUpdateMode || !pickerView_)
        return;
    const int row = pickerView_->selectedRow();
    if (row < 0 || std::size_t(row) >= sliderValues_.size()) {
        log("Selected row out of range");
        return;
    }
    const float value = sliderValues_[std::size_t(row)];
    // Several movements can fall on one row; only a change of value is sent.
    if (std::abs(value - lastSendValue_) > FLT_EPSILON) {
        lastSendValue_ = value;
        if (delegate)
            delegate->Kiplo_VPickerView_Delegate_Changed(identifier_, value);
        valueToText(value);
    }
}

void Kiplo_VPickerView::didSelectRow(int row)
{
    if (row < 0 || std::size_t(row) >= sliderValues_.size()) {
        log("Index out of range");
        return;
    }
    const float value = sliderValues_[std::size_t(row)];
    valueToText(value);
    didSelected_ = true;
    // Unlike the live path, this one reports a value equal to the last. It is recorded before the
    // delegate is called, so a movement the delegate causes on this row is not sent again.
    lastSendValue_ = value;
    if (delegate)
        delegate->Kiplo_VPickerView_Delegate_Changed(identifier_, value);
}

void Kiplo_VPickerView::selectValue(float value)
{
    if (sliderValues_.empty() || !pickerView_) {
        log("Slider values are not set");
        return;
    }
    // The delegate gets the value of the row found, which can differ from the one asked for.
    const int row = closestRow(sliderValues_, value);
    // Reported before the wheel moves, so the live report of the jump finds the value sent.
    didSelectRow(row);
    pickerView_->selectRow(row, false);
}

void Kiplo_VPickerView::valueToText(float value)
{
    setText(QString::fromStdString(label_prefix + valueText(value) + label_suffix));
}

void Kiplo_VPickerView::setText(const QString& text)
{
    label_ = text;
    // The label is painted by the wheel's foreground painter, so the wheel is what needs
    // repainting.
    if (pickerView_)
        pickerView_->update();
}

void Kiplo_VPickerView::handleDoubleTap()
{
    isDoubleTapInProgress_ = true;
    // Input stays off for 0.5 s, past the jump to the default at 0.3 s, so a drag cannot begin in
    // between and be overridden by it.
    if (pickerView_)
        pickerView_->setInteractionEnabled(false);
    runOnMainAfter(this, 0.3, [this] { selectValue(defaultValue_); });
    runOnMainAfter(this, 0.5, [this] {
        isDoubleTapInProgress_ = false;
        if (pickerView_)
            pickerView_->setInteractionEnabled(true);
    });
}

void Kiplo_VPickerView::finishAnimations()
{
    // The scale is finished even without a wheel; a wheel made later starts from the settled
    // value.
    scale_.finish();
    if (pickerView_)
        pickerView_->finishAnimations();
}

} // namespace kiplo
