/*
 * Turns a horizontal drag into an integer from a closed range and paints the ticks around a fixed
 * centre marker. The free functions hold the arithmetic; the view keeps a base value, fixed for
 * the whole drag, and an offset that shifts the ticks drawn around it. While the finger moves, the
 * offset comes from the damped raw value and the number shown from its truncation. On release the
 * undamped travel is rounded to the final value, which becomes the new base, and the offset
 * springs back to 0.
 */
#include "ui/controls/DialSliderView.h"

#include "ui/controls/DragTracker.h"
#include "ui/theme/KiploTheme.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace kiplo {

// Dragging left raises the value. With base 5, step 10, range 0 to 8 and tx -60 the raw value is
// 11, an excess of 3, which becomes 8 + 2 ln 4, about 10.77. At an end the excess is 0 and ln 1 is
// 0, so the dial doesn't jump as the resistance sets in.
double dialRawValue(int visualBase, double tx, double stepWidth, int lo, int hi)
{
    double raw = visualBase - tx / stepWidth;
    if (raw < lo)
        raw = lo - 2 * std::log(lo - raw + 1);
    if (raw > hi)
        raw = hi + 2 * std::log(raw - hi + 1);
    return raw;
}

int dialValueUnderMarker(double raw, int lo, int hi)
{
    // Clamping would let a NaN through, and converting NaN to int is undefined.
    if (std::isnan(raw))
        return lo;
    return int(std::trunc(std::clamp(raw, double(lo), double(hi))));
}

// Works from the plain travel, without the rubber band. Base 5, step 10 and tx -26 give 7.6, which
// ends on 8 although the drag was showing 7, so the value can still change on release.
int dialFinalValue(int visualBase, double tx, double stepWidth, int lo, int hi)
{
    // A step width of 0 with no travel gives 0 / 0; the base is then kept, within the range.
    const double v = std::round(visualBase - tx / stepWidth);
    if (std::isnan(v))
        return std::clamp(visualBase, lo, hi);
    return int(std::clamp(v, double(lo), double(hi)));
}

std::vector<DialTick> dialTicks(double width, double height, double stepWidth, int visualBase, double dragOffset,
                                int tempValue, int lo, int hi)
{
    std::vector<DialTick> ticks;
    // Written as a negation so that a NaN step width is refused along with zero and negative ones.
    if (!(stepWidth > 0))
        return ticks;
    const double cx = width / 2;
    // Bounds the loop by what fits on the canvas, not by the size of the range: a width of 300
    // with step 10 looks at 40 ticks on either side of the index near the centre.
    const long span = long(std::trunc(width / stepWidth)) + 10;
    const long k = long(visualBase) - long(std::trunc(dragOffset / stepWidth));
    const long first = std::max(long(lo), k - span);
    const long last = std::min(long(hi), k + span);
    for (long i = first; i <= last; ++i) {
        const double x = stepWidth * double(i - visualBase) + cx + dragOffset;
        // Ticks up to 10 points outside are kept, so they slide in at the edge instead of popping
        // up.
        if (x < -10 || x > width + 10)
            continue;
        // Runs from 0 at the centre to 1 at an edge. A selected tick fades from 1 to 0.4 and the
        // others from 0.5 to 0.2, while a long tick shrinks from 30 to 18 points and a short one
        // from 20 to 12.
        const double d = std::min(std::abs(x - cx) / (width / 2), 1.0);
        const double t = 1 - 0.6 * d;
        DialTick tick;
        tick.index = int(i);
        tick.selected = i == tempValue;
        tick.opacity = tick.selected ? t : t * 0.5;
        const double w = tick.selected ? 2 : 1;
        const double h = (i % 5 == 0 ? 30.0 : 20.0) * (1 - 0.4 * d);
        tick.rect = QRectF(x - w / 2, (height - h) / 2, w, h);
        ticks.push_back(tick);
    }
    return ticks;
}

QRectF dialCentreMarker(double width, double height)
{
    return QRectF(width / 2 - 1.5, (height - 35) / 2, 3, 35);
}

QRectF dialCanvasFrame(double width, double height, bool showLabel)
{
    const double label = showLabel ? 10 : 0;
    const double rest = std::max(0.0, height - label);
    // With the label, a height of 60 leaves 50 and a canvas of 25; a height of 30 leaves 20, where
    // the 12-point spacer wins and the canvas gets 8.
    const double canvas = std::max(0.0, std::min(rest / 2, rest - 12));
    return QRectF(0, label, width, canvas);
}

// An upper bound below the lower one collapses the range to the lower value, because std::clamp
// needs ordered bounds.
DialSliderView::DialSliderView(Binding<int> value, int lower, int upper, double stepWidth,
                               LabelFormatter labelFormatter, bool showLabel, UpdateMode updateMode,
                               std::function<void(int)> onEnded, QWidget* parent)
    : QWidget(parent),
      value_(std::move(value)),
      lo_(lower),
      hi_(std::max(lower, upper)),
      stepWidth_(stepWidth),
      labelFormatter_(std::move(labelFormatter)),
      showLabel_(showLabel),
      updateMode_(updateMode),
      onEnded_(std::move(onEnded)),
      shownOffset_(0)
{
    tempValue_ = value_.get();
    visualBaseValue_ = tempValue_;
    connect(&shownOffset_, &AnimatedValue::changed, this, [this] { update(); });
    valueObserver_ = value_.observe([this](const int& v) { valueChangedOutside(v); });

    // The dial follows the finger from the press on (no threshold), on its canvas only.
    DragTrackerOptions drag;
    // The default threshold of 0 makes each accepted press a drag, so even a press without
    // movement runs dragChanged(0) and then dragEnded.
    drag.accepts = [this](QPointF point) { return canvasFrame().contains(point); };
    DragHandlers handlers;
    handlers.changed = [this](double tx) { dragChanged(tx); };
    handlers.ended = [this](double tx) { dragEnded(tx); };
    GestureWatcher::of(this).trackDrags(std::move(drag), std::move(handlers));
}

DialSliderView::~DialSliderView() = default;

QString DialSliderView::labelText() const
{
    return labelFormatter_ ? labelFormatter_(tempValue_) : QString::number(tempValue_);
}

QRectF DialSliderView::canvasFrame() const
{
    return dialCanvasFrame(width(), height(), showLabel_);
}

void DialSliderView::valueChangedOutside(int v)
{
    // During a drag the base must stay put, since tx is measured from the press; this also ignores
    // notifications of the drag's own writes.
    if (isDragging_)
        return;
    tempValue_ = v;
    visualBaseValue_ = v;
    update();
}

void DialSliderView::dragChanged(double tx)
{
    if (!isDragging_) {
        isDragging_ = true;
        visualBaseValue_ = value_.get();
        lastHapticValue_ = visualBaseValue_;
        hapticSelection_.prepare();
        hapticImpact_.impactOccurred();
    }
    const double raw = dialRawValue(visualBaseValue_, tx, stepWidth_, lo_, hi_);
    const int v = dialValueUnderMarker(raw, lo_, hi_);
    tempValue_ = v;
    // Within the range this equals tx; past an end it lags behind the finger, -57.7 instead of -60
    // in the example of base 5 and upper bound 8.
    dragOffset_ = dialDragOffset(stepWidth_, visualBaseValue_, raw);
    shownOffset_.set(dragOffset_);
    if (updateMode_ == UpdateMode::realTime && value_.get() != v)
        value_.set(v);
    if (v != lastHapticValue_) {
        hapticSelection_.selectionChanged();
        lastHapticValue_ = v;
    }
    update();
}

void DialSliderView::dragEnded(double tx)
{
    // Both are read before value_ is set: with isDragging_ off, a notification may replace the
    // base.
    const int oldBase = visualBaseValue_;
    const double oldOffset = shownOffset_.value();
    isDragging_ = false;
    const int final = dialFinalValue(oldBase, tx, stepWidth_, lo_, hi_);
    value_.set(final);
    if (updateMode_ == UpdateMode::onEnded && onEnded_)
        onEnded_(final);
    hapticImpact_.impactOccurred(0.8);

    tempValue_ = final;
    visualBaseValue_ = final;
    dragOffset_ = 0;
    // Drawn from where the dial stands now, relative to the new centre value, back to rest.
    shownOffset_.set(oldOffset + stepWidth_ * (final - oldBase));
    // The offset just set keeps each tick in place under the new base. With base 5, offset -26,
    // step 10 and final value 8 it is 4, and tick 8 stood 30 - 26 = 4 points from the centre
    // before.
    shownOffset_.animateTo(0, AnimationCurve::interactiveSpring(0.3, 0.8, 0.25));
    update();
}

void DialSliderView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (showLabel_) {
        p.setPen(Qt::white);
        p.setFont(KiploViewTheme::font(12));
        p.drawText(QRectF(0, 0, width(), 10), Qt::AlignCenter | Qt::TextDontClip | Qt::TextSingleLine, labelText());
    }
    const QRectF canvas = canvasFrame();
    // Set after the label is drawn, as the label lies above the canvas and would be cut off.
    p.setClipRect(canvas);
    p.translate(canvas.topLeft());
    const QColor yellow(255, 204, 0);
    for (const DialTick& tick : dialTicks(canvas.width(), canvas.height(), stepWidth_, visualBaseValue_,
                                          shownOffset_.value(), tempValue_, lo_, hi_)) {
        QColor c = tick.selected ? yellow : QColor(Qt::white);
        c.setAlphaF(float(tick.opacity));
        p.fillRect(tick.rect, c);
    }
    p.fillRect(dialCentreMarker(canvas.width(), canvas.height()), KiploViewTheme::red());
}

} // namespace kiplo
