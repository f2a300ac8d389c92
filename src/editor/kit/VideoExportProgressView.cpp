/*
 * Draws the overlay shown during and after a video export, and the red capsule button below its
 * ring. Two animated values drive the picture: the button's scale follows press and release, and
 * completion_ cross-fades the ring and percentage into the check mark. A change of the completed
 * flag goes from the overlay to the button, whose new caption changes its width, so the overlay
 * must place it again afterwards. The button and the ring are placed from the same ringFrame, and
 * an event filter on the parent keeps the overlay as large as the parent.
 */
#include "editor/kit/VideoExportProgressView.h"

#include "platform/Bundle.h"
#include "ui/controls/PaintedButton.h"
#include "ui/controls/ImageEffects.h"
#include "ui/style/ViewStyle.h"
#include "ui/theme/KiploTheme.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {
constexpr double kStackSpacing = 36;
constexpr double kBelowIndicator = 16;
constexpr double kButtonPadH = 36, kButtonPadV = 18, kLabelSpacing = 8, kTextAbove = 2;
constexpr double kShadowBlur = 5, kShadowDrop = 2;
// Comes to 9 points on each side: 5 of blur, 2 of drop and 2 to spare. The widget is larger than
// the visible capsule by this much, so layout code subtracts it twice from the button's height.
constexpr double kButtonMargin = kShadowBlur + kShadowDrop + 2; // room for the shadow

QFont labelFont() { return KiploUITheme::font(18); }
} // namespace

// The 1 × 1 size given to the base is only a start. The real size is set last, because naturalSize
// reads completed_, which exists only after the base has been built.
VideoExportButton::VideoExportButton(QWidget* parent)
    : PaintedButton(QSize(1, 1), [this](QPainter& p, const QRectF&) { paintFace(p); }, parent), scale_(1)
{
    connect(&scale_, &AnimatedValue::changed, this, [this] { update(); });
    connect(this, &QAbstractButton::pressed, this,
            [this] { scale_.animateTo(VideoExportScaleButtonStyle::scale(true), VideoExportScaleButtonStyle::animation()); });
    connect(this, &QAbstractButton::released, this,
            [this] { scale_.animateTo(VideoExportScaleButtonStyle::scale(false), VideoExportScaleButtonStyle::animation()); });
    setFixedSize(naturalSize());
}

// The two captions differ in width, so the fixed size is computed again. The widget's position is
// left alone: whoever placed the button has to centre it anew.
void VideoExportButton::setCompleted(bool completed)
{
    if (completed == completed_)
        return;
    completed_ = completed;
    setFixedSize(naturalSize());
    update();
}

QString VideoExportButton::symbolName() const
{
    return completed_ ? QStringLiteral("checkmark.circle.fill") : QStringLiteral("xmark.circle.fill");
}

QString VideoExportButton::caption() const
{
    return Bundle::localizedString(completed_ ? "Done" : "Cancel");
}

// The width is the 18-point symbol, the gap of 8 and the caption, plus 36 of padding and 9 of
// margin on both sides. A caption 60 points wide gives 18 + 8 + 60 + 72 + 18 = 176. Rounding up
// keeps a fractional text width from being cut.
QSize VideoExportButton::naturalSize() const
{
    const QFontMetricsF metrics(labelFont());
    const double label = 18 + kLabelSpacing + metrics.horizontalAdvance(caption());
    const double height = std::max(18.0, metrics.height() + kTextAbove);
    return QSize(int(std::ceil(label + 2 * kButtonPadH + 2 * kButtonMargin)),
                 int(std::ceil(height + 2 * kButtonPadV + 2 * kButtonMargin)));
}

QRectF VideoExportButton::capsule() const
{
    return QRectF(rect()).adjusted(kButtonMargin, kButtonMargin, -kButtonMargin, -kButtonMargin);
}

// Scales about the capsule's centre, so a held button shrinks in place while its widget and click
// area keep their size. The shadow goes down before the fill, which covers the part of it under
// the capsule.
void VideoExportButton::paintFace(QPainter& p) const
{
    const QRectF c = capsule();
    const double s = scale_.value();
    p.translate(c.center());
    p.scale(s, s);
    p.translate(-c.center());
    const double r = c.height() / 2;

    QPainterPath shape;
    shape.addRoundedRect(c, r, r);
    drawDropShadow(p, shape, QColor::fromRgbF(0, 0, 0, 0.2f), kShadowBlur, QPointF(0, kShadowDrop), size(),
                   devicePixelRatioF());
    p.fillPath(shape, KiploUITheme::red());

    const QFontMetricsF metrics(labelFont());
    const double textWidth = metrics.horizontalAdvance(caption());
    // Symbol and caption are centred as one group; the symbol is then drawn about its own middle,
    // 9 points in from the group's left edge.
    const double left = c.center().x() - (18 + kLabelSpacing + textWidth) / 2;
    drawSymbol(p, symbolName(), 18, Qt::white, QPointF(left + 9, c.center().y()));
    p.setFont(labelFont());
    p.setPen(Qt::white);
    // The extra point of width keeps rounding from clipping the last letter.
    p.drawText(QRectF(left + 18 + kLabelSpacing, c.top() + kTextAbove / 2, textWidth + 1, c.height()),
               Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, caption());
}

// completion_ starts at its end value, so an overlay made for a finished export shows the check
// mark at once, without animation. The button gets its state before layoutButton, which depends on
// the button's size. Without a parent there is nothing to cover or follow, and the geometry is
// left to the caller.
VideoExportProgressView_UI::VideoExportProgressView_UI(double progress, std::function<void()> onCancel,
                                                       bool isCompleted, QWidget* parent)
    : QWidget(parent), progress_(progress), completed_(isCompleted), button_(new VideoExportButton(this)),
      completion_(isCompleted ? 1 : 0)
{
    button_->setCompleted(isCompleted);
    connect(button_, &QAbstractButton::clicked, this, [onCancel = std::move(onCancel)] {
        if (onCancel)
            onCancel();
    });
    connect(&completion_, &AnimatedValue::changed, this, [this] { update(); });
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    layoutButton();
}

// The cast drops the fraction, so 0.999 reads 99 and 100 appears only from progress 1 on. Limits
// are tested before the cast because converting an infinite or huge double to an integer is
// undefined. The format is filled in by hand: "%lld%%" with 42 becomes "42%%", then "42%".
QString VideoExportProgressView_UI::percentText(double progress)
{
    long long percent = 0;
    if (progress > 1)
        percent = 100;
    else if (progress > 0) // false for NaN
        percent = static_cast<long long>(progress * 100);
    QString text = Bundle::localizedString("%lld%%");
    text.replace(QLatin1String("%lld"), QString::number(percent));
    text.replace(QLatin1String("%%"), QLatin1String("%"));
    return text;
}

double VideoExportProgressView_UI::arcFraction(double progress)
{
    // Written as a negated test so that NaN, for which every ordering comparison is false, also
    // gives 0.
    if (!(progress > 0))
        return 0;
    return std::min(progress, 1.0);
}

void VideoExportProgressView_UI::setProgress(double progress)
{
    progress_ = progress;
    update();
}

// The button changes its width first and is then centred again; the cross-fade starts from
// wherever completion_ stands. Setting the flag back to false runs the fade in reverse.
void VideoExportProgressView_UI::setCompleted(bool completed)
{
    if (completed == completed_)
        return;
    completed_ = completed;
    button_->setCompleted(completed);
    layoutButton();
    completion_.animateTo(completed ? 1 : 0, AnimationCurve::spring(0.5, 1.0));
}

void VideoExportProgressView_UI::finishAnimations()
{
    completion_.finish();
    button_->finishAnimations();
}

// Works with the visible capsule, without the shadow margin. For a capsule 56 high the stack is
// 200 + 16 + 36 + 56 = 308, so in an overlay 800 high the ring starts at 246.
QRectF VideoExportProgressView_UI::ringFrame() const
{
    // The ring (with 16 points below it) and the button, 36 apart, centred together.
    const double buttonHeight = button_->height() - 2 * kButtonMargin;
    const double stack = kRing + kBelowIndicator + kStackSpacing + buttonHeight;
    return QRectF((width() - kRing) / 2, (height() - stack) / 2, kRing, kRing);
}

// Continues the sum of ringFrame: with the ring at 246 and a capsule 56 high, the centre lies at
// 446 + 52 + 28 = 526. The capsule ends at 554, leaving the same 246 below as above. The widget is
// centred on that point, so its margin extends evenly around the capsule.
void VideoExportProgressView_UI::layoutButton()
{
    const QRectF ring = ringFrame();
    const QPointF centre(ring.center().x(), ring.bottom() + kBelowIndicator + kStackSpacing
                                                + (button_->height() - 2 * kButtonMargin) / 2);
    button_->move(int(std::round(centre.x() - button_->width() / 2.0)),
                  int(std::round(centre.y() - button_->height() / 2.0)));
}

void VideoExportProgressView_UI::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutButton();
}

bool VideoExportProgressView_UI::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize)
        setGeometry(parentWidget()->rect());
    // The event is passed on, not consumed, so the parent still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

// The overlay covers the screen: nothing under it takes input while it shows.
void VideoExportProgressView_UI::mousePressEvent(QMouseEvent* event) { event->accept(); }
void VideoExportProgressView_UI::wheelEvent(QWheelEvent* event) { event->accept(); }

void VideoExportProgressView_UI::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Black at 0.7 over a dark thin material (a translucent stand-in for the blur).
    p.fillRect(rect(), QColor(0, 0, 0, 115));
    p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, 0.7f));

    const QRectF ring = ringFrame();
    // Shared by both layers: at 0.3 the ring is drawn at opacity 0.7 and the check mark at 0.3.
    // The clamp keeps both within the range for opacities.
    const double done = std::clamp(completion_.value(), 0.0, 1.0);
    if (done < 1) {
        p.save();
        p.setOpacity(1 - done);
        // A pen is centred on its path, so the circle is inset by half the line width to keep the
        // stroke inside the ring's frame.
        const QRectF track = ring.adjusted(kLineWidth / 2, kLineWidth / 2, -kLineWidth / 2, -kLineWidth / 2);
        p.setPen(QPen(style::white(0.2), kLineWidth));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(track);
        const double arc = arcFraction(progress_);
        // At 0 the arc is skipped, since the round caps could still leave a dot at the top.
        if (arc > 0) {
            // The gradient runs corner to corner of the ring's frame; drawn from the top, the
            // frame stands turned a quarter back, so blue lies at the bottom left.
            QLinearGradient gradient(ring.bottomLeft(), ring.topRight());
            gradient.setColorAt(0, startColor());
            gradient.setColorAt(1, endColor());
            p.setPen(QPen(QBrush(gradient), kLineWidth, Qt::SolidLine, Qt::RoundCap));
            // Qt counts arcs in sixteenths of a degree, counter-clockwise from three o'clock. The
            // start of 90 × 16 is the top and the negative span runs clockwise: a fraction of 0.25
            // spans -1440 and ends at three o'clock.
            p.drawArc(track, 90 * 16, -int(std::lround(arc * 360 * 16)));
        }
        const QFont big = KiploUITheme::font(46), small = KiploUITheme::font(18);
        const double bigH = QFontMetricsF(big).height(), smallH = QFontMetricsF(small).height();
        // Percentage and caption, 8 points apart, are centred in the ring as one block.
        const double top = ring.center().y() - (bigH + 8 + smallH) / 2;
        p.setPen(Qt::white);
        p.setFont(big);
        p.drawText(QRectF(ring.left() - 50, top, ring.width() + 100, bigH), Qt::AlignCenter, percentText(progress_));
        p.setFont(small);
        p.setPen(style::white(0.9));
        p.drawText(QRectF(ring.left() - 50, top + bigH + 8, ring.width() + 100, smallH), Qt::AlignCenter,
                   Bundle::localizedString("Exporting ..."));
        p.restore();
    }
    if (done > 0) {
        p.save();
        p.setOpacity(done);
        QLinearGradient fill(ring.topLeft(), ring.bottomRight());
        fill.setColorAt(0, QColor::fromRgbF(0, 0, 0, 0.5f));
        fill.setColorAt(1, QColor::fromRgbF(0, 0, 0, 0.2f));
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawEllipse(ring);
        // The check mark grows out of the centre.
        p.translate(ring.center());
        // The floor keeps the scale away from 0, where the transform could not be inverted. The
        // disc was painted before this, so only the mark grows.
        p.scale(std::max(done, 0.00001), std::max(done, 0.00001));
        p.translate(-ring.center());
        drawSymbol(p, "checkmark", 80, Qt::white, ring.center());
        drawSymbol(p, "checkmark", 80, Qt::white, ring.center() + QPointF(1.2, 0)); // bold
        p.restore();
    }
}

} // namespace kiplo
