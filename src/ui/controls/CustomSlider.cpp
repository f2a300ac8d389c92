/*
 * Turns horizontal drags into a float between two bounds and paints a track and thumb for it. The
 * press decides whether the drag counts and records where the thumb was taken and the value it
 * had; each move turns the finger's x into a ratio and then a value; the release ends the
 * tracking. A continuous slider emits valueChanged during the moves, any other once at the release
 * if the value differs from the start. setValue() and setRange() repaint without emitting.
 */
#include "ui/controls/CustomSlider.h"

#include "platform/Bundle.h"
#include "resources/InterfaceImageNames.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/ExtendedHitArea.h"
#include "ui/controls/SliderTrack.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

namespace kiplo {

namespace {
// The thumb drawn when the image is missing.
constexpr double kPlainThumb = 21;

// An interface image at its natural size in points.
QImage interfaceImage(const char* name)
{
    QImage image = Bundle::image(name);
    // With the ratio set, deviceIndependentSize() in thumbSize() gives points instead of pixels.
    if (!image.isNull())
        image.setDevicePixelRatio(resources::kInterfaceImageScale);
    return image;
}
} // namespace

CustomSlider::CustomSlider(QWidget* parent) : QWidget(parent)
{
    hitArea_ = new ExtendedHitArea(this, QMarginsF(thumbTouchSize.width(), thumbTouchSize.height(),
                                                   thumbTouchSize.width(), thumbTouchSize.height()));
    CustomSlider::setup();
    // A left press that reaches the slider stays with it; it tracks only near the thumb, which
    // follows the finger from its first move, keeping where the finger took it.
    DragTrackerOptions options;
    options.threshold = DragTrackerOptions::firstMove;
    DragHandlers handlers;
    handlers.pressed = [this](QPointF at) {
        tracking_ = beginsTracking(at);
        // Signed distance from the thumb's centre to the finger: a press at 104 on a thumb centred
        // at 100 gives 4.
        grabOffset_ = at.x() - thumbCentreX(value_);
        trackingStart_ = value_;
    };
    handlers.changed = [this](double dx) {
        if (!tracking_)
            return;
        // dx is added to the press point, not to the previous position, so rounding does not build
        // up over a drag.
        const double x = drag_->pressPoint().x() + dx;
        const double q = sliderRatioAt(x, grabOffset_, thumbSize().width(), width());
        // Clamped after narrowing to float, so the rounding cannot carry the value past a bound.
        const float v = clamped(float(minimum_ + q * (double(maximum_) - minimum_)));
        if (v == value_)
            return;
        value_ = v;
        update();
        if (continuous_)
            emit valueChanged(value_);
    };
    handlers.released = [this](QPointF) {
        // The exchange stands first so that the flag is cleared at every release, even when
        // nothing is emitted.
        if (std::exchange(tracking_, false) && !continuous_ && value_ != trackingStart_)
            emit valueChanged(value_);
    };
    drag_ = GestureWatcher::of(this).trackDrags(std::move(options), std::move(handlers));
}

CustomSlider::~CustomSlider() = default;

void CustomSlider::setup()
{
    setThumbImage(interfaceImage("sliderBtn"));
}

void CustomSlider::setThumbImage(const QImage& image)
{
    thumb_ = image;
    update();
}

float CustomSlider::clamped(float value) const { return std::clamp(value, minimum_, maximum_); }

void CustomSlider::setRange(float minimum, float maximum)
{
    // std::clamp needs a minimum that is not above the maximum, so an empty or reversed range
    // leaves the old bounds in force.
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !(minimum < maximum))
        return;
    minimum_ = minimum;
    maximum_ = maximum;
    value_ = clamped(value_);
    update();
}

void CustomSlider::setValue(float value)
{
    // std::clamp would let a NaN through to the thumb's position; infinities simply land on a
    // bound.
    if (std::isnan(value))
        return;
    value_ = clamped(value);
    update();
}

QSizeF CustomSlider::thumbSize() const
{
    return thumb_.isNull() ? QSizeF(kPlainThumb, kPlainThumb) : thumb_.deviceIndependentSize();
}

QRectF CustomSlider::trackRect() const
{
    const QRectF r(rect());
    // The track's lower edge lies on the middle line: a trackWidth of 4 in a slider 40 high covers
    // 18 to 20.
    return QRectF(r.x(), r.center().y() - trackWidth / 2, r.width(), trackWidth / 2);
}

double CustomSlider::thumbCentreX(float value) const
{
    const double t = thumbSize().width();
    const double span = double(maximum_) - double(minimum_);
    const double q = span > 0 ? (double(value) - minimum_) / span : 0;
    // The centre keeps half a thumb from either end. For a width of 200, a thumb of 20 and a ratio
    // of 0.5 it is 10 + 0.5 * 180 = 100.
    return t / 2 + q * std::max(0.0, width() - t);
}

QRectF CustomSlider::thumbRect() const
{
    const QSizeF size = thumbSize();
    const QPointF centre(thumbCentreX(value_), height() / 2.0 - 1);
    return QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size);
}

bool CustomSlider::beginsTracking(QPointF point) const
{
    // Where the thumb is taken to stand: its height in from either end.
    const double span = double(maximum_) - double(minimum_);
    const double q = span > 0 ? (double(value_) - minimum_) / span : 0;
    const double t = thumbRect().height();
    // This differs from thumbCentreX(): with a width of 200 and a thumb 20 by 20, p runs from 20
    // to 180 while the drawn centre runs from 10 to 190. Only x is tested, not the height of the
    // press.
    const double p = t + q * (width() - 2 * t);
    return point.x() >= p - thumbTouchSize.width() && point.x() <= p + thumbTouchSize.width();
}

void CustomSlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF thumb = thumbRect();
    paintSliderTrack(p, trackRect(), thumb.center().x(), Qt::white, QColor::fromRgbF(1, 1, 1, 0.3f));
    paintSliderThumb(p, thumb, thumb_);
}

CustomSliderFocus::CustomSliderFocus(QWidget* parent) : CustomSlider(parent)
{
    CustomSliderFocus::setup();
}

void CustomSliderFocus::setup()
{
    CustomSlider::setup();
    const QImage focus = interfaceImage("sliderBtnFocus.png");
    // If the focus image is missing, the thumb set by the base setup() stays.
    if (!focus.isNull())
        setThumbImage(focus);
    setContinuous(true);
}

} // namespace kiplo
