/*
 * Runs a slider from 0 to 1 on top of QSlider's whole steps and paints it itself. Fingers come in
 * through the drag tracker, which moves the slider position; code comes in through setValue(),
 * directly or by way of glide_, and ends in show(). byCode_ tells the two apart, so
 * valueChangedAction stays quiet for changes made by show(). Painting works from the position, not
 * the value, as the two differ while a drag waits for its release. The title is a separate label
 * in the slider's parent, kept in place by event().
 */
#include "ui/controls/FilterOpacitySlider.h"

#include "platform/Bundle.h"
#include "ui/controls/Animation.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/ExtendedHitArea.h"
#include "ui/controls/SliderTrack.h"
#include "ui/theme/KiploTheme.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

namespace kiplo {

namespace {
constexpr double kTrackHeight = 2;
const QSizeF kValueLabel(40, 20);
const QSizeF kTitle(80, 10);
} // namespace

FilterOpacitySlider::FilterOpacitySlider(QWidget* parent)
    : QSlider(Qt::Horizontal, parent), glide_(std::make_unique<AnimatedValue>(0))
{
    setRange(0, kSteps);
    connect(glide_.get(), &AnimatedValue::changed, this, [this](double v) { show(v); });
    // A finger on the thumb stops a glide.
    connect(this, &QSlider::sliderPressed, this, [this] { glide_->set(value()); });
    // The thumb and its label follow the finger also while the value waits for the release.
    connect(this, &QSlider::sliderMoved, this, [this] { updateValueLabel(); });
    connect(this, &QSlider::valueChanged, this, [this] {
        updateValueLabel();
        if (!byCode_ && valueChangedAction)
            valueChangedAction(*this);
    });
    // A press up to half the touch size outside the frame still reaches the slider.
    hitArea_ = new ExtendedHitArea(this, QMarginsF(thumbTouchSize.width() / 2, thumbTouchSize.height() / 2,
                                                   thumbTouchSize.width() / 2, thumbTouchSize.height() / 2));
    setupThumbImage();
    updateValueLabel();
    placeTitle();

    // A left press stays with the slider; it tracks only near the thumb, which then follows the
    // finger from its first move. Not continuous, the value is taken, and reported, at the
    // release.
    DragTrackerOptions options;
    options.threshold = DragTrackerOptions::firstMove;
    DragHandlers handlers;
    handlers.pressed = [this](QPointF at) {
        // The touch size is added on each side, so a thumb 30 wide is grabbed within 90.
        const QRectF grab = thumbRect().marginsAdded(
            QMarginsF(thumbTouchSize.width(), thumbTouchSize.height(), thumbTouchSize.width(), thumbTouchSize.height()));
        tracking_ = grab.contains(at);
        if (!tracking_)
            return;
        // Passed on with each move, as the press need not hit the thumb's centre: 8 for a press at
        // 108 on a thumb at 100.
        grabOffset_ = at.x() - thumbCentreX(shownValue());
        // Emits sliderPressed, which stops a glide; only while down does setSliderPosition() emit
        // sliderMoved, which refreshes the label.
        setSliderDown(true);
    };
    handlers.changed = [this](double dx) {
        if (!tracking_)
            return;
        const double x = drag_->pressPoint().x() + dx;
        const double q = sliderRatioAt(x, grabOffset_, thumbTouchSize.width(), width());
        setSliderPosition(int(std::lround(q * kSteps)));
    };
    handlers.released = [this](QPointF) {
        // QAbstractSlider takes a position still waiting as the value when the slider goes up.
        // After a press that missed the thumb there is nothing to end.
        if (std::exchange(tracking_, false))
            setSliderDown(false);
    };
    drag_ = GestureWatcher::of(this).trackDrags(std::move(options), std::move(handlers));
}

FilterOpacitySlider::~FilterOpacitySlider()
{
    // The title is a child of the slider's parent, so it would outlive the slider.
    delete titleLabel_.data();
}

void FilterOpacitySlider::setupThumbImage()
{
    const QImage image = Bundle::image("sliderBtn");
    if (image.isNull())
        return;
    // Redrawn into the touch size, so the thumb is as large as the area that grabs it.
    const double scale = std::max(1.0, devicePixelRatioF());
    thumb_ = QImage(int(std::lround(thumbTouchSize.width() * scale)), int(std::lround(thumbTouchSize.height() * scale)),
                    QImage::Format_ARGB32_Premultiplied);
    // With a ratio of 2 a touch size of 30 takes 60 pixels; set before painting, so the painter
    // below still works in points.
    thumb_.setDevicePixelRatio(scale);
    thumb_.fill(Qt::transparent);
    QPainter p(&thumb_);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(QPointF(0, 0), thumbTouchSize), image);
}

void FilterOpacitySlider::show(double v)
{
    // QSlider::setValue() emits valueChanged before it returns, so the flag covers the listener;
    // putting the earlier value back keeps nested calls right.
    const bool was = std::exchange(byCode_, true);
    QSlider::setValue(int(std::lround(std::clamp(v, 0.0, 1.0) * kSteps)));
    byCode_ = was;
}

void FilterOpacitySlider::setValue(float v, bool animated)
{
    // NaN and both infinities become 0; other values are held to the range, so 1.7 becomes 1.
    const double target = std::isfinite(v) ? std::clamp(double(v), 0.0, 1.0) : 0.0;
    if (!animated) {
        // A drag does not update glide_, which may hold an old value: show() therefore sets the
        // slider itself, and an animated change first brings glide_ to the present value.
        glide_->set(target);
        show(target);
        return;
    }
    glide_->set(value());
    glide_->animateTo(target, AnimationCurve::easeInOut(kGlideSeconds));
}

void FilterOpacitySlider::finishAnimations() { glide_->finish(); }

// One decimal at most, and none for whole results: 0.54 gives 0.5, while 0.96 rounds up and shows
// as 1.
QString FilterOpacitySlider::valueText(double value)
{
    const double r = std::round(value * 10) / 10;
    if (r != std::trunc(r))
        return QString::asprintf("%.1f", r).remove(QStringLiteral(".0"));
    return QString::number(int(r));
}

void FilterOpacitySlider::updateValueLabel()
{
    valueText_ = valueText(shownValue());
    update();
}

// The centre stays half a thumb inside either end: 230 wide with a 30 wide thumb, 0.5 gives 15 +
// 0.5 * 200 = 115. A slider narrower than its thumb has no travel.
double FilterOpacitySlider::thumbCentreX(double v) const
{
    const double t = thumbTouchSize.width();
    return t / 2 + std::clamp(v, 0.0, 1.0) * std::max(0.0, width() - t);
}

double FilterOpacitySlider::shownValue() const { return double(sliderPosition()) / kSteps; }

QRectF FilterOpacitySlider::thumbRect() const
{
    const QPointF centre(thumbCentreX(shownValue()), height() / 2.0);
    return QRectF(centre - QPointF(thumbTouchSize.width() / 2, thumbTouchSize.height() / 2), thumbTouchSize);
}

QRectF FilterOpacitySlider::trackRect() const
{
    return QRectF(0, height() / 2.0 - kTrackHeight / 2, width(), kTrackHeight);
}

QRectF FilterOpacitySlider::valueLabelFrame() const
{
    return QRectF(thumbRect().center() - QPointF(kValueLabel.width() / 2, kValueLabel.height() / 2), kValueLabel);
}

QLabel* FilterOpacitySlider::titleLabel() const { return titleLabel_; }

void FilterOpacitySlider::setTitle(const QString& title)
{
    // Comes first because it makes the label that takes the text.
    placeTitle();
    if (titleLabel_)
        titleLabel_->setText(title);
}

void FilterOpacitySlider::placeTitle()
{
    QWidget* host = parentWidget();
    if (!host) {
        delete titleLabel_.data();
        return;
    }
    if (titleLabel_ && titleLabel_->parentWidget() != host) {
        const QString text = titleLabel_->text();
        delete titleLabel_.data();
        titleLabel_ = new QLabel(text, host);
    }
    if (!titleLabel_) {
        titleLabel_ = new QLabel(host);
        titleLabel_->setAlignment(Qt::AlignCenter);
        titleLabel_->setFont(KiploViewTheme::font(11));
        QPalette palette = titleLabel_->palette();
        palette.setColor(QPalette::WindowText, Qt::black);
        titleLabel_->setPalette(palette);
        titleLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The leading edge on the slider's, the bottom on its top.
    titleLabel_->setGeometry(x(), y() - int(kTitle.height()), int(kTitle.width()), int(kTitle.height()));
    titleLabel_->setVisible(isVisible() && !titleLabel_->text().isEmpty());
    titleLabel_->raise();
}

// As a sibling the title does not follow the slider by itself, so it is placed again when the
// slider moves, changes parent, appears or goes.
bool FilterOpacitySlider::event(QEvent* event)
{
    switch (event->type()) {
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::ParentChange:
    case QEvent::Show:
    case QEvent::Hide:
        placeTitle();
        break;
    default:
        break;
    }
    return QSlider::event(event);
}

void FilterOpacitySlider::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF thumb = thumbRect();
    paintSliderTrack(p, trackRect(), thumb.center().x(), QColor(233, 233, 233), QColor(189, 189, 189), kTrackHeight / 2);
    // Painted over the track but under the value text, which sits on the thumb's middle.
    paintSliderThumb(p, thumb, thumb_);
    p.setPen(Qt::black);
    p.setFont(KiploViewTheme::font(11));
    p.drawText(valueLabelFrame(), Qt::AlignCenter | Qt::TextSingleLine, valueText_);
}

void FilterOpacitySlider::mousePressEvent(QMouseEvent* event)
{
    // The tracker takes the left button; the slider's own handling takes no other.
    event->ignore();
}

} // namespace kiplo
