/*
 * Builds the tint dial from a sideways wheel with one row per value, a painted box at each end and
 * a floating label, and turns gestures into values for the delegate. A drag step, a box tap or a
 * double tap picks a row, select() moves the wheel and label to it, and report() passes the value
 * on while `delegateEnable` is set. Notches and row taps run the other way: the wheel moves first
 * and its model's report brings label and delegate up to date. The boxes' opacity and scale are
 * animated values whose changes repaint the widget.
 */
#include "camera/layout/TintSlider.h"

#include "platform/Bundle.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/WheelPicker.h"
#include "ui/theme/HexColor.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kiplo {

namespace {

// Row i stands for −100 + 10 × i, so row 0 is −100, row 10 is 0 and row 20 is 100. The odd count
// gives 0 a row of its own in the middle.
constexpr int kRows = 21;
constexpr float kFirstValue = -100;
constexpr float kStep = 10;
constexpr double kTickWidth = 2;
constexpr double kLabelRadius = 6, kBoxRadius = 4;
constexpr double kLabelFontSize = 12;
// After a box: the chosen side's box full, the other a little dimmed.
constexpr double kChosenBoxAlpha = 1.0, kOtherBoxAlpha = 0.7;
constexpr const char* kMinColour = "3EFFA2";
constexpr const char* kMaxColour = "BA79EC";

// Scales `r` about its own centre: a 10 × 25 box at 1.2 becomes 12 × 30, reaching 1 point further
// left and right and 2.5 further up and down.
QRectF scaledAbout(const QRectF& r, double s)
{
    const QPointF c = r.center();
    return QRectF(c - QPointF(r.width(), r.height()) * (s / 2), QSizeF(r.width(), r.height()) * s);
}

} // namespace

TintSlider::TintSlider(const QRect& frame, QWidget* parent) : InsetControl(parent)
{
    // The set-up: the values, then the views (once).
    for (int i = 0; i < kRows; ++i)
        data_.push_back(kFirstValue + kStep * float(i));

    WheelPickerModel model;
    model.cells = [] {
        std::vector<CellPainter> cells;
        for (int i = 0; i < kRows; ++i)
            cells.push_back([](QPainter& p, const QRectF& row) {
                p.fillRect(QRectF(row.center().x() - kTickWidth / 2, row.top(), kTickWidth, row.height()), Qt::white);
            });
        return cells;
    };
    // A row the user chose on the wheel itself (a notch, a tap on a row).
    model.report = [this](int row) {
        // The wheel is already on this row, so only the label and the delegate still need the
        // choice.
        label_ = labelText(data_[std::size_t(row)]);
        update();
        report(data_[std::size_t(row)]);
    };
    model.reports = true;
    picker_ = new WheelPickerView(Binding<int>::state(0), std::move(model),
                                  WheelPickerSettings::platformPicker(WheelPickerOrientation::horizontal, kRowLength),
                                  WheelPickerStart{}, this);
    picker_->setObjectName(QStringLiteral("tintPicker"));

    // The pan on the wheel replaces the wheel's own drag: this tracker watches the wheel after
    // the wheel's own, so it hears its presses first and keeps them.
    DragTrackerOptions panOptions;
    panOptions.axis = DragAxis::horizontal;
    panOptions.threshold = 3;
    DragHandlers pan;
    // A move event where the pointer did not move (some window systems send one before the
    // release) is no step.
    pan.translated = [this](QPointF t) {
        // The first call after the threshold only begins the drag, which turns reports on; the
        // dial takes its first step with the next move.
        if (!std::exchange(panning_, true))
            touchAction(Pan::began, t.x());
        else if (t != lastPan_)
            touchAction(Pan::changed, t.x());
        lastPan_ = t;
    };
    pan.ended = [this](double x) {
        if (std::exchange(panning_, false))
            touchAction(Pan::ended, x);
    };
    pan.tapped = [this](QPointF point) {
        // Goes through the wheel's own select(), so the choice comes back by `model.report`. The
        // selectRow() used elsewhere makes no report.
        if (const auto cell = picker_->cellAt(point))
            picker_->select(*cell);
    };
    pan.doubleTapped = [this](QPointF) { handleDoubleTap(); };
    pan_ = GestureWatcher::of(picker_).trackDrags(panOptions, pan);

    // The boxes (touch up inside) and the double tap on the rest of the dial.
    DragTrackerOptions tapOptions;
    tapOptions.threshold = 8;
    tapOptions.axis = DragAxis::free;
    DragHandlers taps;
    taps.tapped = [this](QPointF point) {
        if (const int box = boxAt(point); box < 0)
            selectMinValue();
        else if (box > 0)
            selectMaxValue();
    };
    taps.doubleTapped = [this](QPointF) { handleDoubleTap(); };
    taps_ = GestureWatcher::of(this).trackDrags(tapOptions, taps);

    for (AnimatedValue* v : {&minAlpha_, &maxAlpha_, &minScale_, &maxScale_})
        connect(v, &AnimatedValue::changed, this, [this] { update(); });

    // frameChanged() places the wheel without a null check, so the wheel has to exist before the
    // frame is set.
    setFrame(frame);
    picker_->selectRow(kStartRow, true);
    label_ = labelText(data_[kStartRow]);
}

TintSlider::~TintSlider() = default;

QString TintSlider::labelText(float value)
{
    // 55 gives "5" and −55 gives "-5". The float 0.1 lies slightly above a tenth, so multiples of
    // ten are not cut one too low.
    return QString::number(static_cast<long long>(std::trunc(value * 0.1f)));
}

int TintSlider::selectedRow() const { return picker_->selectedRow(); }

int TintSlider::nearestRow(float value) const
{
    // The strict comparison below settles ties: 45 is 5 away from both row 14 (40) and row 15 (50)
    // and stays on 14. Values beyond the ends land on the end rows.
    int best = 0;
    for (int i = 1; i < int(data_.size()); ++i)
        if (std::abs(data_[std::size_t(i)] - value) < std::abs(data_[std::size_t(best)] - value))
            best = i;
    return best;
}

QRectF TintSlider::minBoxFrame() const
{
    const QRectF c = content();
    return QRectF(c.left(), c.top(), kBoxWidth, c.height());
}

QRectF TintSlider::maxBoxFrame() const
{
    const QRectF c = content();
    return QRectF(c.right() - kBoxWidth, c.top(), kBoxWidth, c.height());
}

QRectF TintSlider::labelFrame() const
{
    const QPointF centre = content().center() - QPointF(0, kLabelRise);
    return QRectF(centre - QPointF(kLabelWidth / 2, kLabelHeight / 2), QSizeF(kLabelWidth, kLabelHeight));
}

// Works from the size passed in, not from content(). At a height of 25 the label spans −27.5 to
// −7.5, so the top needs at least 27.5 points; a lit box needs 1 at its side and 2.5 below. Keep
// this in step with labelFrame() and the box frames, or the painting gets cut off.
QMargins TintSlider::margins(QSize size) const
{
    const QRectF frame(QPointF(0, 0), QSizeF(size));
    const QPointF centre = frame.center() - QPointF(0, kLabelRise);
    const QRectF label(centre - QPointF(kLabelWidth / 2, kLabelHeight / 2), QSizeF(kLabelWidth, kLabelHeight));
    const QRectF minBox(0, 0, kBoxWidth, frame.height());
    const QRectF maxBox(frame.width() - kBoxWidth, 0, kBoxWidth, frame.height());
    return controls::marginsHolding(frame.size(), label.united(scaledAbout(minBox, kBoxLitScale))
                                                      .united(scaledAbout(maxBox, kBoxLitScale)));
}

// A dial narrower than both insets together (40) gets a wheel of no width instead of a negative
// one. toAlignedRect() rounds outwards, so fractional edges do not shrink the wheel.
void TintSlider::frameChanged()
{
    const QRectF c = content();
    picker_->setGeometry(QRectF(c.left() + kPickerInset, c.top(), std::max(0.0, c.width() - 2 * kPickerInset), c.height())
                             .toAlignedRect());
}

// Moves the dial without telling the delegate; callers acting for the user call report()
// themselves. `row` indexes the values unchecked and must lie in 0 … 20.
void TintSlider::select(int row, bool animated)
{
    picker_->selectRow(row, animated);
    label_ = labelText(data_[std::size_t(row)]);
    update();
}

void TintSlider::report(float value)
{
    if (delegate && delegateEnable)
        delegate->tintSliderChanged(value);
}

// Sets the opacities without a curve and leaves the scales alone. The look stays until a drag
// lights the boxes or ends.
void TintSlider::setBoxes(double minAlpha, double maxAlpha)
{
    minAlpha_.set(minAlpha);
    maxAlpha_.set(maxAlpha);
}

void TintSlider::lightBoxes(double minAlpha, double minScale, double maxAlpha, double maxScale)
{
    const auto curve = AnimationCurve::easeInOut(kBoxSeconds);
    minAlpha_.animateTo(minAlpha, curve);
    minScale_.animateTo(minScale, curve);
    maxAlpha_.animateTo(maxAlpha, curve);
    maxScale_.animateTo(maxScale, curve);
}

void TintSlider::finishAnimations()
{
    for (AnimatedValue* v : {&minAlpha_, &maxAlpha_, &minScale_, &maxScale_})
        v->finish();
    picker_->finishAnimations();
}

void TintSlider::selectMinValue()
{
    select(0, true);
    report(data_.front());
    setBoxes(kChosenBoxAlpha, kOtherBoxAlpha);
}

void TintSlider::selectMaxValue()
{
    select(int(data_.size()) - 1, true);
    report(data_.back());
    setBoxes(kOtherBoxAlpha, kChosenBoxAlpha);
}

void TintSlider::selectValue(float value) { select(nearestRow(value), false); }

void TintSlider::selectValueAnimated(float value) { select(nearestRow(value), true); }

void TintSlider::handleDoubleTap()
{
    // Row 10 with the present values; looking it up keeps this right if the range changes.
    const int row = nearestRow(0);
    select(row, true);
    report(data_[std::size_t(row)]);
}

void TintSlider::touchAction(Pan phase, double x)
{
    switch (phase) {
    case Pan::began:
        delegateEnable = true;
        return;
    case Pan::changed: {
        // One row per move, towards the side of the whole drag (also down for no offset).
        const int row = picker_->selectedRow() + (x > 0 ? -1 : 1);
        // The sign of the whole offset decides, not the latest movement. From row 15 (50), an
        // offset of 12 gives row 14 (40), and moving back to 9 still steps down to row 13 (30). At
        // either end nothing moves or reports, but the box below still lights.
        if (row >= 0 && row < int(data_.size()) && row != picker_->selectedRow()) {
            select(row, false);
            report(data_[std::size_t(row)]);
        }
        if (x > 0)
            lightBoxes(1.0, kBoxLitScale, kBoxRestAlpha, 1);
        else if (x < 0)
            lightBoxes(kBoxRestAlpha, 1, 1.0, kBoxLitScale);
        return;
    }
    case Pan::ended:
        lightBoxes(kBoxRestAlpha, 1, kBoxRestAlpha, 1);
        return;
    }
}

// Tests the resting frames, not the enlarged ones. On a dial too narrow to keep the boxes apart,
// the minimum wins.
int TintSlider::boxAt(QPointF point) const
{
    if (minBoxFrame().contains(point))
        return -1;
    if (maxBoxFrame().contains(point))
        return 1;
    return 0;
}

void TintSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    auto box = [&](const QRectF& frame, const char* hex, double alpha, double scale) {
        QPainterPath path;
        const QRectF r = scaledAbout(frame, scale);
        path.addRoundedRect(r, kBoxRadius, kBoxRadius);
        p.fillPath(path, colorHex(hex, std::clamp(alpha, 0.0, 1.0)));
    };
    box(minBoxFrame(), kMinColour, minAlpha_.value(), minScale_.value());
    box(maxBoxFrame(), kMaxColour, maxAlpha_.value(), maxScale_.value());

    const QRectF label = labelFrame();
    QPainterPath card;
    card.addRoundedRect(label, kLabelRadius, kLabelRadius);
    p.fillPath(card, Qt::black);
    p.setPen(Qt::white);
    p.setFont(Bundle::font(QStringLiteral("NN1050"), kLabelFontSize));
    p.drawText(label, Qt::AlignCenter, label_);
}

} // namespace kiplo
