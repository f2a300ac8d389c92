/*
 * Turns a horizontal drag that starts near the thumb into a value and paints the track, thumb,
 * value and title. The press handler notes whether the thumb was caught, its centre and the value;
 * the move and release handlers work from these. During a drag value_ and the thumb change, while
 * the label keeps its text and place until updateValueLabel() runs on release. Values are clamped
 * to the range before they are stored.
 */
#include "controls/CustomSlider_edit.h"

#include "controls/EditSliderValues.h"
#include "platform/Bundle.h"
#include "ui/controls/DragTracker.h"
#include "ui/theme/KiploTheme.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

namespace kiplo {

using namespace controls;

CustomSlider_edit::CustomSlider_edit(QWidget* parent) : InsetControl(parent), knob_(Bundle::image("sliderBtn"))
{
    updateValueLabel();
    // Inside the slider's touch area a press is the slider's; it tracks only near the thumb,
    // which follows the finger from its first move.
    DragTrackerOptions options;
    options.threshold = DragTrackerOptions::firstMove;
    options.accepts = [this](QPointF at) { return editTouchArea(content()).contains(at); };
    DragHandlers handlers;
    handlers.pressed = [this](QPointF at) {
        const QRectF thumb = thumbRect();
        tracking_ = editTrackingArea(thumb).contains(at);
        // Movement is added to the thumb's centre, not the finger's place, so a press 10 points
        // off centre does not make the thumb jump.
        grabbedThumbX_ = thumb.center().x();
        trackingStart_ = value_;
    };
    handlers.changed = [this](double dx) {
        if (!tracking_)
            return;
        // On a track 224 wide the thumb travels 200 points, so with a range of 0 to 1 a dx of 50
        // adds 0.25.
        value_ = clamped(editValueAt(trackRect(), grabbedThumbX_ + dx, minimum_, maximum_));
        update(); // the thumb moves; its label waits for the release
    };
    handlers.released = [this](QPointF) {
        // Clears the flag in every case; a thumb brought back to its starting value reports
        // nothing.
        if (!std::exchange(tracking_, false) || value_ == trackingStart_)
            return;
        updateValueLabel();
        emit valueChanged(value_);
    };
    GestureWatcher::of(this).trackDrags(std::move(options), std::move(handlers));
}

QMargins CustomSlider_edit::margins(QSize) const
{
    // The touch area (half the touch size past the bounds) holds the title above the slider too.
    const int m = int(kEditThumbTouch / 2);
    return QMargins(m, m, m, m);
}

void CustomSlider_edit::frameChanged()
{
    // The label's centre is stored in widget coordinates and goes stale when the frame changes.
    updateValueLabel();
}

float CustomSlider_edit::clamped(float value) const
{
    // NaN would pass through std::clamp unchanged. Infinities go to the minimum too, not to the
    // nearer end.
    if (!std::isfinite(value))
        return minimum_;
    return std::clamp(value, minimum_, maximum_);
}

void CustomSlider_edit::setRange(float minimum, float maximum)
{
    // std::clamp needs minimum ≤ maximum. Equal ends are accepted, and thumbRect() then puts the
    // thumb at the left.
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || maximum < minimum)
        return;
    minimum_ = minimum;
    maximum_ = maximum;
    // A value outside the new range is pulled to its nearer end without valueChanged, which only a
    // drag's release emits.
    value_ = clamped(value_);
    updateValueLabel();
}

void CustomSlider_edit::setValue(float value, bool)
{
    value_ = clamped(value);
    updateValueLabel();
}

void CustomSlider_edit::setTitle(const QString& title)
{
    title_ = title;
    update();
}

QRectF CustomSlider_edit::trackRect() const { return editTrackRect(content()); }

QRectF CustomSlider_edit::thumbRect() const
{
    const double span = double(maximum_) - double(minimum_);
    return editThumbRect(trackRect(), span > 0 ? (double(value_) - minimum_) / span : 0);
}

void CustomSlider_edit::updateValueLabel()
{
    valueText_ = QString::fromStdString(editValueText(value_));
    valueCentre_ = thumbRect().center() + QPointF(0, 1);
    update();
}

void CustomSlider_edit::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = trackRect();
    const QRectF thumb = thumbRect();
    // The two fills meet under the thumb's centre, so the thumb painted next covers the seam.
    p.fillRect(QRectF(track.left(), track.top(), thumb.center().x() - track.left(), track.height()), QColor(233, 233, 233));
    p.fillRect(QRectF(thumb.center().x(), track.top(), track.right() - thumb.center().x(), track.height()),
               QColor(189, 189, 189));
    if (knob_.isNull()) {
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(thumb);
    } else {
        p.drawImage(thumb, knob_);
    }
    p.setFont(KiploViewTheme::font(11));
    p.setPen(Qt::black);
    p.drawText(QRectF(valueCentre_.x() - 20, valueCentre_.y() - 10, 40, 20), Qt::AlignCenter, valueText_);
    p.setPen(Qt::white);
    const QRectF c = content();
    p.drawText(QRectF(c.left(), c.top() - 10, 80, 10), Qt::AlignLeft | Qt::AlignVCenter, title_);
}

} // namespace kiplo
