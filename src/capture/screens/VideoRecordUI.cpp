/*
 * Draws the recording indicator and runs its count. blinkDot() makes the view visible, starts the
 * timer and darkens the background; each tick then raises the count, rewrites the labels and
 * starts the dot's next fade. fadeOut() clears the background alone, while the count goes on.
 * stopTimer() hides the view and drops the timer, and that hidden alpha is what lets the next
 * blinkDot() start again from zero. Two animated values carry the fades: one repaints this view,
 * the other sets the alpha of the dot's fill.
 */
#include "capture/screens/VideoRecordUI.h"

#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "ui/controls/Animation.h"
#include "ui/theme/HexColor.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewAlpha.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kiplo {

namespace {

// A widget filled with one colour in a rounded rectangle, drawn at an alpha of its own.
class RoundedFill : public QWidget {
public:
    RoundedFill(QColor colour, double radius, QWidget* parent) : QWidget(parent), colour_(colour), radius_(radius)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    void setFillAlpha(double alpha)
    {
        // The alpha goes into the painter's opacity at the next paint, so it fades the fill and
        // leaves any child widgets as they are.
        fillAlpha_ = alpha;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setOpacity(fillAlpha_);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), radius_, radius_);
        p.fillPath(path, colour_);
    }

private:
    QColor colour_;
    double radius_;
    double fillAlpha_ = 1;
};

QLabel* timeLabel(const QString& text, Qt::Alignment alignment, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(KiploViewTheme::font(14));
    label->setAlignment(alignment | Qt::AlignVCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// Pads to two digits but does not cut longer numbers: 7 gives "07" and 100 gives "100".
QString twoDigits(double value) { return QString::asprintf("%02d", int(value)); }

} // namespace

VideoRecordUI::VideoRecordUI(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    timeLabelContainer_ = new RoundedFill(colorHex("E20913"), 8, this);
    // The labels are children of the red box, so their positions in layoutParts() count from the
    // box's corner; the dot is a child of this view and is placed in the view's coordinates.
    minutesLabel_ = timeLabel(QStringLiteral("00"), Qt::AlignRight, timeLabelContainer_);
    colonLabel_ = timeLabel(QStringLiteral(":"), Qt::AlignHCenter, timeLabelContainer_);
    secondsLabel_ = timeLabel(QStringLiteral("00"), Qt::AlignLeft, timeLabelContainer_);
    blinkingDot_ = new RoundedFill(Qt::red, kDotSide / 2.0, this);
    background_ = new AnimatedValue(0, this);
    connect(background_, &AnimatedValue::changed, this, [this] { update(); });
    dotAlpha_ = new AnimatedValue(1, this);
    // The member is a plain QWidget pointer because RoundedFill is local to this source file; the
    // cast holds as long as the dot is created as a RoundedFill above.
    connect(dotAlpha_, &AnimatedValue::changed, this,
            [this](double a) { static_cast<RoundedFill*>(blinkingDot_)->setFillAlpha(a); });
    setAlpha(this, 0);
    // Must come after every part is created, since layoutParts() uses the labels, the box and the
    // dot without null checks.
    layoutParts();
}

VideoRecordUI::~VideoRecordUI()
{
    if (timer_)
        timer_->invalidate();
}

bool VideoRecordUI::isCounting() const { return timer_ && timer_->isValid(); }

QColor VideoRecordUI::backgroundColor() const
{
    QColor c(Qt::black);
    c.setAlphaF(float(background_->value()));
    return c;
}

void VideoRecordUI::blinkDot()
{
    runOnMain(this, [this] {
        // A full alpha marks a recording already shown, so a repeated call neither resets the
        // count nor restarts the fade.
        if (alpha(this) == 1)
            return;
        setAlpha(this, 1);
        startTimer();
        background_->animateTo(1, AnimationCurve::easeInOut(kBackgroundFade));
    });
}

void VideoRecordUI::fadeOut()
{
    runOnMain(this, [this] { background_->animateTo(0, AnimationCurve::easeInOut(kBackgroundFade)); });
}

void VideoRecordUI::stopTimer()
{
    // Leaves the count and the label texts as they stand; startTimer() resets both.
    runOnMain(this, [this] {
        setAlpha(this, 0);
        if (timer_)
            timer_->invalidate();
        timer_.reset();
        dotAlpha_->set(0);
    });
}

void VideoRecordUI::startTimer()
{
    // The count and labels go back to zero before the timer starts, so the first second shows
    // 00:00 and not the last recording's time.
    recordingTime_ = 0;
    updateTimeLabel();
    // Stops a timer still running from an earlier start; two of them would count each second
    // twice.
    if (timer_)
        timer_->invalidate();
    // The timer holds the view weakly.
    timer_ = Timer::scheduled(kTick, true, [owner = OwnerGuard(this), this](Timer& timer) {
        // Checked before anything touches the view: a tick that arrives after the view is gone
        // stops the timer instead of calling into it.
        if (!owner.alive())
            return timer.invalidate();
        tick();
    });
}

void VideoRecordUI::tick()
{
    recordingTime_ += 1;
    updateTimeLabel();
    // Goes by the fade's target, not its present value, so the direction flips at each tick even
    // if a fade is unfinished. A fade takes 0.5 s of the 1 s tick, and a full blink takes two
    // ticks.
    dotAlpha_->animateTo(dotAlpha_->target() == 1 ? 0 : 1, AnimationCurve::easeInOut(kDotBlink));
}

void VideoRecordUI::updateTimeLabel()
{
    // For 125 seconds this gives floor(2.08) = 2 and a remainder of 5, shown as 02:05. Minutes are
    // not wrapped into hours.
    const double minutes = std::floor(recordingTime_ / 60);
    const double seconds = std::fmod(recordingTime_, 60);
    minutesLabel_->setText(twoDigits(minutes));
    secondsLabel_->setText(twoDigits(seconds));
    // The labels are sized by their text, so a change of digits can change their widths and needs
    // a new layout.
    layoutParts();
}

void VideoRecordUI::layoutParts()
{
    const QRect box((width() - kBoxWidth) / 2, kBoxTop, kBoxWidth, kBoxHeight);
    timeLabelContainer_->setGeometry(box);
    // The labels' centres sit 1 pt below the box's centre.
    const int centreY = kBoxHeight / 2 + 1;
    const QSize colon = colonLabel_->sizeHint();
    // The colon is centred in the box and the digits are set outward from it with a 5 pt gap on
    // each side, so the colon stays in place while the digits change width.
    const int colonLeft = (kBoxWidth - colon.width()) / 2;
    colonLabel_->setGeometry(colonLeft, centreY - colon.height() / 2, colon.width(), colon.height());
    const QSize minutes = minutesLabel_->sizeHint();
    minutesLabel_->setGeometry(colonLeft - 5 - minutes.width(), centreY - minutes.height() / 2, minutes.width(),
                               minutes.height());
    const QSize seconds = secondsLabel_->sizeHint();
    secondsLabel_->setGeometry(colonLeft + colon.width() + 5, centreY - seconds.height() / 2, seconds.width(),
                               seconds.height());
    // QRect's right() and center() work with the last pixel inside, hence the two + 1. In a view
    // 390 wide the box starts at 160 and right() is 229, so the dot starts at 240; center().y() is
    // 22, so the dot starts at 18 and its middle is at 23, as is the box's.
    blinkingDot_->setGeometry(box.right() + 1 + kDotGap, box.center().y() + 1 - kDotSide / 2, kDotSide, kDotSide);
}

void VideoRecordUI::resizeEvent(QResizeEvent*) { layoutParts(); }

void VideoRecordUI::paintEvent(QPaintEvent*)
{
    if (background_->value() <= 0)
        return;
    QPainter p(this);
    p.fillRect(rect(), backgroundColor());
}

} // namespace kiplo
