/*
 * Hosts a value strip over all but its bottom 10 points and carries the value chosen there to the
 * delegate and to the stored setting. configureRange() restores through changeValue(), which calls
 * back into valueSelected(), so a restored value is forwarded and stored like a fresh choice.
 */
#include "controls/LiveTimeControlView.h"

#include "platform/AppStorage.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"

#include <QResizeEvent>
#include <cmath>
#include <limits>

namespace kiplo {

namespace {
// Any stored number; nothing stored (or another kind) reads as not a number.
AppStorage<double> savedTime() { return {LiveTimeControlView::valueKey, std::numeric_limits<double>::quiet_NaN()}; }
} // namespace

LiveTimeControlView::LiveTimeControlView(QWidget* parent) : QWidget(parent)
{
    // The delegate is set after the strip is built, so nothing the strip does in its constructor
    // reaches valueSelected().
    pageViewPicker_ = new PageViewPicker(this);
    pageViewPicker_->delegate = this;
}

void LiveTimeControlView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    pageViewPicker_->setGeometry(0, 0, width(), std::max(0, height() - 10));
}

void LiveTimeControlView::configureRange(float min, float max, float step)
{
    pageViewPicker_->minValue = min;
    pageViewPicker_->maxValue = max;
    pageViewPicker_->stepInterval = step;
    pageViewPicker_->reloadValues();
    const double saved = savedTime().value();
    // If the saved value equals no row of the new range, changeValue() returns without selecting
    // or reporting anything.
    pageViewPicker_->changeValue(std::isnan(saved) ? min : float(saved));
    runOnMainAfter(this, 0.3, [this] {
        pageViewPicker_->bookmarks = {{".2", 0.2f}, {".4", 0.4f}, {".6", 0.6f}, {".8", 0.8f}, {"1", 1.0f}};
        pageViewPicker_->updateViewForBookmarks();
    });
}

void LiveTimeControlView::valueSelected(float value)
{
    log("Selected value: " + toText(value));
    if (delegate)
        delegate->setExposureTime(double(value));
    selectedDuration_ = double(value);
    savedTime().set(double(value));
}

void LiveTimeControlView::animationDidStop(const std::string& animationId, bool)
{
    if (animationId != "captureAnimation")
        return;
    if (captureAnimationLayer_)
        captureAnimationLayer_->deleteLater();
    // Deletion waits for the event loop, so the pointer is cleared now and a repeated call cannot
    // schedule it twice.
    captureAnimationLayer_ = nullptr;
    pageViewPicker_->show();
}

} // namespace kiplo
