/*
 * Turns drags, wheel notches and scrollTo calls into one clamped offset and has the subclass lay
 * out its cells for it. These paths all end in setScrollOffset, so clamping and layout go
 * together. An animated scroll runs in glide_, whose frame callback feeds its value back into
 * setScrollOffset.
 */
#include "ui/controls/ScrollingCellsView.h"

#include "ui/controls/Animation.h"
#include "ui/controls/ClockValue.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/GestureWatcher.h"

#include <QWheelEvent>
#include <algorithm>

namespace kiplo {

namespace {
constexpr double kDragThreshold = 10;
constexpr double kWheelStep = 40; // points per notch
constexpr double kGlide = 0.3;
} // namespace

ScrollingCellsView::ScrollingCellsView(QWidget* parent) : QWidget(parent)
{
    DragTrackerOptions options;
    options.threshold = kDragThreshold;
    options.axis = DragAxis::vertical;
    options.thresholdAlongAxis = true;
    DragHandlers handlers;
    handlers.pressed = [this](QPointF) {
        glide_->set(scroll_);
        // The drag's distance is taken from this offset: pressed at 100, a t of 30 gives 70.
        scrollAtPress_ = scroll_;
    };
    handlers.changed = [this](double t) { setScrollOffset(scrollAtPress_ - t); };
    handlers.tapped = [this](QPointF at) { tapped(at); };
    glide_ = std::make_unique<ClockValue>(0.0);
    drag_ = GestureWatcher::of(this).trackDrags(options, handlers);
}

void ScrollingCellsView::scrollTo(double offset, bool animated)
{
    const double target = std::clamp(offset, 0.0, maxScrollOffset());
    // Dropping the old callback first keeps an earlier glide from writing the offset after this
    // call has taken over.
    glide_->setFrame({});
    glide_->set(scroll_);
    if (!animated) {
        setScrollOffset(target);
        return;
    }
    glide_->setFrame([this] { setScrollOffset(glide_->value()); });
    glide_->animateTo(target, AnimationCurve::easeInOut(kGlide));
}

ScrollingCellsView::~ScrollingCellsView()
{
    glide_->setFrame({});
    glide_.reset();
}

double ScrollingCellsView::maxScrollOffset() const { return std::max(0.0, contentHeight() - viewportHeight()); }

void ScrollingCellsView::setScrollOffset(double offset)
{
    scroll_ = std::clamp(offset, 0.0, maxScrollOffset());
    layoutCells();
}

void ScrollingCellsView::relayout() { setScrollOffset(scroll_); }

void ScrollingCellsView::tapped(QPointF) {}

void ScrollingCellsView::wheelEvent(QWheelEvent* event)
{
    // With nothing to scroll, the ignored event passes on to the parent widget.
    if (maxScrollOffset() <= 0) {
        event->ignore();
        return;
    }
    event->accept();
    glide_->setFrame({});
    glide_->set(scroll_);
    // A notch is 120 units of angle delta, so one notch up (+120) lowers the offset by 40 points.
    setScrollOffset(scroll_ - event->angleDelta().y() / 120.0 * kWheelStep);
}

} // namespace kiplo
