/*
 * Turns presses, drags and taps on a thin track into a float in a range and draws the result. The
 * value lives in a binding; beside it an animated fraction from 0 to 1 holds what is drawn, so the
 * thumb can glide while the value is already final. Gestures write both, and an observer on the
 * binding brings outside changes to the drawn fraction.
 */
#include "film/CameraStyleSlider.h"

#include "ui/controls/DragTracker.h"
#include "ui/theme/KiploTheme.h"

#include <QPainter>

#include <algorithm>

namespace kiplo {

float cameraSliderValueAt(double x, double width, float lower, float upper)
{
    // The width must be above 0, as dragChanged checks before calling. On a track 200 wide with
    // the range 0 to 2, x = 50 gives the quotient 0.25 and so 0.5; x = 250 is limited to 200 and
    // gives 2.
    x = std::max(std::min(x, width), 0.0);
    const float quotient = float(x / width);
    return lower + (upper - lower) * quotient;
}

double cameraSliderFraction(float value, float lower, float upper)
{
    if (!(upper > lower))
        return 0;
    return std::clamp(double(value - lower) / double(upper - lower), 0.0, 1.0);
}

// The drawn fraction starts from value_, not from the moved-from parameter, which relies on value_
// being declared before shown_.
CameraStyleSlider::CameraStyleSlider(Binding<float> value, float lower, float upper,
                                     std::function<void(bool)> onEditingChanged, QWidget* parent)
    : QWidget(parent),
      value_(std::move(value)),
      lower_(lower),
      upper_(upper),
      onEditingChanged_(std::move(onEditingChanged)),
      shown_(cameraSliderFraction(value_.get(), lower, upper))
{
    setFixedHeight(int(kHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&shown_, &AnimatedValue::changed, this, [this] { update(); });
    valueObserver_ = value_.observe([this](const float& v) {
        // A glide under way is re-aimed at the new fraction rather than cut off by a jump.
        if (!shown_.isAnimating())
            shown_.set(cameraSliderFraction(v, lower_, upper_));
        else
            shown_.animateTo(cameraSliderFraction(v, lower_, upper_), AnimationCurve::easeOut(0.1));
    });

    // One tracker for both gestures: a press on the thumb drags once it has moved 10 points; a
    // press anywhere that does not move is a tap. A moving press away from the thumb does nothing.
    DragTrackerOptions options;
    options.threshold = kDragThreshold;
    DragHandlers handlers;
    auto fromTrack = [this](double widgetX) { return widgetX - kInset; };
    handlers.pressed = [this](QPointF at) {
        pressOnThumb_ = onThumb(at);
        pressX_ = at.x();
    };
    handlers.changed = [this, fromTrack](double tx) {
        // The position is the press plus the whole movement, less the inset: a press at 56 moved
        // by 20 gives 56 + 20 - 6 = 70 on the track.
        if (pressOnThumb_)
            dragChanged(fromTrack(pressX_ + tx));
    };
    handlers.ended = [this](double) {
        if (isDragging_)
            dragEnded();
    };
    handlers.tapped = [this, fromTrack](QPointF at) { tapped(fromTrack(at.x())); };
    GestureWatcher::of(this).trackDrags(std::move(options), std::move(handlers));
}

CameraStyleSlider::~CameraStyleSlider() = default;

double CameraStyleSlider::thumbCentre() const { return std::max(0.0, trackWidth()) * shown_.value(); }

bool CameraStyleSlider::onThumb(QPointF widgetPoint) const
{
    // Measured from the thumb as drawn: at fraction 0.25 of a track 200 wide the centre is 6 + 50
    // = 56, and presses from 50 to 62 hit.
    const double centre = kInset + thumbCentre();
    return std::abs(widgetPoint.x() - centre) <= kThumb / 2 && widgetPoint.y() >= 0 && widgetPoint.y() <= kHeight;
}

void CameraStyleSlider::dragChanged(double x)
{
    const double w = trackWidth();
    if (w <= 0)
        return;
    if (!isDragging_) {
        isDragging_ = true;
        if (onEditingChanged_)
            onEditingChanged_(true);
    }
    const float v = cameraSliderValueAt(x, w, lower_, upper_);
    shown_.set(cameraSliderFraction(v, lower_, upper_));
    value_.set(v);
    update();
}

void CameraStyleSlider::dragEnded()
{
    isDragging_ = false;
    update();
    if (onEditingChanged_)
        onEditingChanged_(false);
}

void CameraStyleSlider::tapped(double x)
{
    const double w = trackWidth();
    if (w <= 0)
        return;
    const float fraction = float(std::max(std::min(x / w, 1.0), 0.0));
    const float v = lower_ + (upper_ - lower_) * fraction;
    // The glide starts before the value is written, so an observer told of the write finds it
    // running and keeps it.
    shown_.animateTo(cameraSliderFraction(v, lower_, upper_), AnimationCurve::easeOut(0.1));
    value_.set(v);
    if (onEditingChanged_)
        onEditingChanged_(false);
}

void CameraStyleSlider::paintEvent(QPaintEvent*)
{
    const double w = trackWidth();
    if (w <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double mid = height() / 2.0;
    const QRectF track(kInset, mid - 1, w, 2);
    p.setPen(QPen(QColor(255, 255, 255, 51), 0.5));
    p.setBrush(QColor(255, 255, 255, 26));
    p.drawRect(track);
    const double centre = thumbCentre();
    p.setPen(Qt::NoPen);
    // The fill ends at the thumb's centre, under the thumb that is drawn after it.
    p.setBrush(KiploViewTheme::red());
    p.drawRect(QRectF(kInset, mid - 1, centre, 2));
    p.setPen(QPen(QColor(255, 255, 255, 204), 0.5));
    p.setBrush(isDragging_ ? KiploViewTheme::red() : QColor(Qt::white));
    p.drawRect(QRectF(kInset + centre - kThumb / 2, mid - kThumb / 2, kThumb, kThumb));
}

} // namespace kiplo
