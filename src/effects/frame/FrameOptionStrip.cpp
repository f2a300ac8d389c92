/*
 * Shows option cells in a row or column and scrolls them by one animated offset. Drag, wheel and
 * `scrollToItem` all move that offset, clamped to the content, and its change signal repaints the
 * strip. `itemRect` turns index and offset into a widget rectangle, which painting and tap
 * detection share, so a tap finds the cell as drawn. The owner sets the callbacks first and then
 * calls `reloadData`, since the cell count comes from the last reload.
 */
#include "effects/frame/FrameOptionStrip.h"

#include "ui/controls/DragTracker.h"

#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {
// A press that moves less than this is a tap.
constexpr double kTapSlop = 6;
// The strip's scroll animation.
const AnimationCurve kScroll = AnimationCurve::easeInOut(0.3);
} // namespace

FrameOptionStrip::FrameOptionStrip(Axis axis, QWidget* parent)
    : QWidget(parent), axis_(axis), offset_(std::make_unique<AnimatedValue>(0.0))
{
    setAttribute(Qt::WA_TranslucentBackground);
    connect(offset_.get(), &AnimatedValue::changed, this, [this](double) { update(); });
    // A press that moves less than the slop along the strip is a tap on the cell under its release.
    DragTrackerOptions options;
    options.threshold = kTapSlop;
    options.axis = axis_ == Axis::horizontal ? DragAxis::horizontal : DragAxis::vertical;
    options.thresholdAlongAxis = true;
    DragHandlers handlers;
    handlers.pressed = [this](QPointF) { pressOffset_ = offset(); };
    // Measured from the offset at the press, not the last step, so clamping at an end adds no
    // drift. Dragging by -50 raises the offset by 50.
    handlers.changed = [this](double moved) { offset_->set(clampOffset(pressOffset_ - moved)); };
    handlers.tapped = [this](QPointF at) {
        const int item = itemAt(at);
        // A tap in the gap between cells gives -1 and chooses nothing.
        if (item >= 0 && didSelectItem)
            didSelectItem(item);
    };
    GestureWatcher::of(this).trackDrags(std::move(options), std::move(handlers));
}

FrameOptionStrip::~FrameOptionStrip() = default;

// Cells are reset to the unselected look before `configureCell` runs, so that callback has to mark
// the selected one again. A missing or negative count empties the strip.
void FrameOptionStrip::reloadData()
{
    const int n = numberOfItems ? std::max(0, numberOfItems()) : 0;
    cells_.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        cells_[size_t(i)].prepareForReuse();
        if (configureCell)
            configureCell(cells_[size_t(i)], i);
    }
    keepOffsetInRange();
    update();
}

// Checks the target rather than the current value, so a running scroll towards a valid place goes
// on undisturbed.
void FrameOptionStrip::keepOffsetInRange()
{
    const double target = clampOffset(offset_->target());
    if (target != offset_->target())
        offset_->set(target);
}

double FrameOptionStrip::viewportLength() const { return axis_ == Axis::horizontal ? width() : height(); }

double FrameOptionStrip::contentLength() const
{
    const int n = count();
    // There is one gap fewer than cells: nine cells take 540 + 80 = 620.
    return n > 0 ? n * itemSize + (n - 1) * spacing : 0;
}

double FrameOptionStrip::clampOffset(double value) const
{
    // The inner max keeps the upper bound from going below 0, which `std::clamp` requires; content
    // shorter than the view stays at 0.
    return std::clamp(value, 0.0, std::max(0.0, contentLength() - viewportLength()));
}

double FrameOptionStrip::offset() const { return offset_->value(); }
double FrameOptionStrip::targetOffset() const { return offset_->target(); }

// In a 300 point view of nine cells, item 4 has its centre at 310 and gives 160. Item 0 would give
// -120 and is held at 0; item 8 would give 440 and is held at 320.
double FrameOptionStrip::centredOffset(int item) const
{
    const double centre = item * (itemSize + spacing) + itemSize / 2;
    return clampOffset(centre - viewportLength() / 2);
}

bool FrameOptionStrip::scrollToItem(int item, bool animated)
{
    // The range comes from the loaded cells, so before the first reload this is false for any
    // item.
    if (item < 0 || item >= count())
        return false;
    const double to = centredOffset(item);
    if (animated)
        offset_->animateTo(to, kScroll);
    else
        offset_->set(to);
    return true;
}

void FrameOptionStrip::finishScrolling() { offset_->finish(); }

std::optional<AnimationCurve> FrameOptionStrip::scrollCurve() const { return offset_->lastStyle(); }

QRectF FrameOptionStrip::itemRect(int item) const
{
    // Uses the current offset, not the target, so the rectangles follow a scroll while it runs.
    const double start = item * (itemSize + spacing) - offset();
    if (axis_ == Axis::horizontal)
        return QRectF(start, (height() - itemSize) / 2, itemSize, itemSize);
    return QRectF((width() - itemSize) / 2, start, itemSize, itemSize);
}

std::vector<int> FrameOptionStrip::visibleItems() const
{
    std::vector<int> items;
    const QRectF view(0, 0, width(), height());
    for (int i = 0; i < count(); ++i)
        if (itemRect(i).intersects(view))
            items.push_back(i);
    return items;
}

int FrameOptionStrip::itemAt(const QPointF& point) const
{
    for (int i = 0; i < count(); ++i)
        if (itemRect(i).contains(point))
            return i;
    return -1;
}

void FrameOptionStrip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    for (const int i : visibleItems())
        cells_[size_t(i)].paint(painter, itemRect(i));
}

void FrameOptionStrip::wheelEvent(QWheelEvent* event)
{
    const QPoint d = event->angleDelta();
    // The larger of the two deltas counts, so a vertical wheel also moves a horizontal strip. A
    // usual notch of 120 moves 40 points.
    const double delta = (std::abs(d.y()) >= std::abs(d.x()) ? d.y() : d.x()) / 120.0 * 40.0;
    // Starts from the offset on screen, so turning the wheel during an animated scroll takes over
    // from there.
    offset_->set(clampOffset(offset() - delta));
    event->accept();
}

// A longer view lowers the largest offset: with 620 points of content, growing from 300 to 400
// takes it from 320 to 220.
void FrameOptionStrip::resizeEvent(QResizeEvent*) { keepOffsetInRange(); }

} // namespace kiplo
