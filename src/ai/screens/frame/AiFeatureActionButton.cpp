/*
 * Draws a button with two looks, idle and running, and blends them by two animated values: how far
 * it is running and how far it is present. Each step of either value calls frame, which places and
 * fades the spinner and asks for a repaint; paintFace then draws each look with its share of the
 * opacity. The spinner is a child widget, so frame and paintRunning must work out the same layout
 * for it to sit beside its text. The widget is larger than its visible face to leave room for the
 * shadow, and placing and hit testing allow for that margin.
 */
#include "ai/screens/frame/AiFeatureActionButton.h"

#include "platform/Bundle.h"
#include "ui/controls/ClockValue.h"
#include "ui/controls/ImageEffects.h"
#include "ui/controls/ProgressOverlay.h"
#include "ui/style/ViewStyle.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewAlpha.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kiplo::ai {

namespace {

QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }

// The text's width without the tracking after its last letter.
double textWidth(const QFont& font, double tracking, const QString& text)
{
    // Qt adds the tracking after every letter, the last included, which would push centred text to
    // the left. An advance of 84 with tracking 1 counts as 83; an empty text stays at 0 instead of
    // going negative.
    return std::max(0.0, QFontMetricsF(font).horizontalAdvance(text) - tracking);
}

void drawLine(QPainter& p, const QFont& font, const QString& text, const QColor& colour, double x, double middle)
{
    const QFontMetricsF metrics(font);
    p.setFont(font);
    p.setPen(colour);
    // Painter text is placed by its baseline. With a height of 16, an ascent of 12 and a middle of
    // 36, the baseline is 36 - 8 + 12 = 40.
    p.drawText(QPointF(x, middle - metrics.height() / 2 + metrics.ascent()), text);
}

} // namespace

QFont AiFeatureActionButton::idleFont() const
{
    return style::tracked(KiploViewTheme::font(metrics_.idleFontSize), metrics_.idleTracking);
}
QFont AiFeatureActionButton::runningFont() const
{
    return style::tracked(KiploViewTheme::font(metrics_.runningFontSize), metrics_.runningTracking);
}

AiFeatureActionButton::AiFeatureActionButton(QString symbol, QString idleText, QString runningText, QWidget* parent)
    : AiFeatureActionButton(std::move(symbol), std::move(idleText), std::move(runningText), Metrics(), parent)
{
}

// Starts fully present and idle: presence at 1, the running amount at 0. Both values report to
// frame.
AiFeatureActionButton::AiFeatureActionButton(QString symbol, QString idleText, QString runningText, Metrics metrics,
                                             QWidget* parent)
    : PaintedButton([this](QPainter& p, const QRectF&) { paintFace(p); }, parent), symbol_(std::move(symbol)), idleText_(std::move(idleText)),
      runningText_(std::move(runningText)), metrics_(metrics), runningAmount_(std::make_unique<ClockValue>(0, [this] { frame(); })),
      presence_(std::make_unique<ClockValue>(1, [this] { frame(); }))
{
    setObjectName(QStringLiteral("actionButton"));
    // A face of 170 x 48 makes a widget of 194 x 72, with 12 on each side for the shadow.
    setFixedSize(metrics_.face + QSize(2 * kShadowMargin, 2 * kShadowMargin));
    spinner_ = new ActivityIndicator(Qt::white, kSpinnerScale, this);
    spinner_->hide();
}

AiFeatureActionButton::~AiFeatureActionButton() = default;

// Callers think in terms of the face: asking for (95, 300) moves the widget to (83, 288).
// faceGeometry is the reverse.
void AiFeatureActionButton::placeFace(QPoint topLeft) { move(topLeft - QPoint(kShadowMargin, kShadowMargin)); }

QRect AiFeatureActionButton::faceGeometry() const
{
    return QRect(pos() + QPoint(kShadowMargin, kShadowMargin), metrics_.face);
}

QRectF AiFeatureActionButton::face() const { return QRectF(QPointF(kShadowMargin, kShadowMargin), QSizeF(metrics_.face)); }

double AiFeatureActionButton::runningAmount() const { return runningAmount_->value(); }
double AiFeatureActionButton::presence() const { return presence_->value(); }

// The button is disabled immediately, not at the end of the fade, so a second click during the
// fade does nothing.
void AiFeatureActionButton::setRunning(bool running)
{
    setEnabled(!running);
    runningAmount_->animateTo(running ? 1 : 0, AnimationCurve::easeInOut(kSeconds));
    frame();
}

void AiFeatureActionButton::setPresent(bool present, bool animated)
{
    // Compared before the member is overwritten on the next line.
    const bool changed = present != present_;
    present_ = present;
    // Without animation the state is applied even if unchanged, which lets the screen set the
    // starting state outright.
    if (!animated) {
        presence_->set(present ? 1 : 0);
        setVisible(present);
        frame();
        return;
    }
    if (!changed)
        return;
    // A hidden widget is not painted, so it has to be shown before the fade in begins.
    if (present)
        show();
    // The end of the fade reads the member, not the argument it started with: if the button was
    // wanted again meanwhile, it must stay visible.
    presence_->animateTo(present ? 1 : 0, AnimationCurve::easeInOut(kSeconds), [this] {
        if (!present_)
            hide();
    });
    frame();
}

void AiFeatureActionButton::frame()
{
    // The spinner sits left of the running text, the pair centred on the face.
    const double running = runningAmount_->value();
    // The painter's opacity does not reach a child widget, so the spinner gets the product itself:
    // half running and half present gives 0.25.
    const double shown = running * presence_->value();
    const QFont font = runningFont();
    // The same sum as in paintRunning; change both together or spinner and text drift apart. A
    // spinner of 12, a spacing of 8 and a text of 80 make 100, so the pair starts 50 left of the
    // centre.
    const double total = spinner_->width() + metrics_.runningSpacing + textWidth(font, metrics_.runningTracking, Bundle::localizedString(runningText_));
    const QRectF f = face();
    spinner_->move(int(std::lround(f.center().x() - total / 2)), int(std::lround(f.center().y() - spinner_->height() / 2.0)));
    spinner_->setVisible(shown > 0);
    setAlpha(spinner_, shown);
    update();
}

void AiFeatureActionButton::paintIdle(QPainter& p, const QRectF& f, const QPainterPath& shape)
{
    const double dpr = devicePixelRatioF();
    // The shadow is kept between paints and drawn anew only when the device pixel ratio changes,
    // as after a move to another monitor. The widget's size is fixed, so it needs no check.
    if (shadow_.isNull() || shadow_.devicePixelRatio() != dpr) {
        shadow_ = transparentLayer(size(), dpr);
        if (!shadow_.isNull()) {
            QPainter s(&shadow_);
            s.setRenderHint(QPainter::Antialiasing);
            drawDropShadow(s, shape, white(kShadowOpacity), kShadowRadius, QPointF(0, kShadowDrop), size(), dpr);
        }
    }
    p.drawImage(QPointF(0, 0), shadow_);
    QLinearGradient fill(f.topLeft(), f.bottomLeft());
    fill.setColorAt(0, white(1));
    fill.setColorAt(1, white(0.95));
    p.fillPath(shape, fill);

    const QString text = Bundle::localizedString(idleText_);
    const QFont font = idleFont();
    const QImage symbol = Bundle::symbol(symbol_, metrics_.symbolSize, Qt::black);
    const double symbolWidth = symbol.isNull() ? 0 : symbol.width();
    // Without a symbol its spacing is dropped too, leaving the text centred alone. With a symbol
    // of 14, a spacing of 6 and a text of 80, the line is 100 wide.
    const double total = symbolWidth + (symbolWidth > 0 ? metrics_.idleSpacing : 0) + textWidth(font, metrics_.idleTracking, text);
    double x = f.center().x() - total / 2;
    if (symbolWidth > 0) {
        drawSymbol(p, symbol_, metrics_.symbolSize, Qt::black, QPointF(x + symbolWidth / 2, f.center().y()));
        x += symbolWidth + metrics_.idleSpacing;
    }
    drawLine(p, font, text, Qt::black, x, f.center().y());
}

void AiFeatureActionButton::paintRunning(QPainter& p, const QRectF& f, const QPainterPath& shape)
{
    QLinearGradient fill(f.topLeft(), f.bottomLeft());
    fill.setColorAt(0, white(0.3));
    fill.setColorAt(1, white(0.2));
    p.fillPath(shape, fill);
    QPainterPath outline;
    // Inset by half the pen's width, so the outline stays within the face.
    outline.addRoundedRect(f.adjusted(0.5, 0.5, -0.5, -0.5), kCorner, kCorner);
    p.setPen(QPen(white(0.5), 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(outline);
    const QString text = Bundle::localizedString(runningText_);
    const QFont font = runningFont();
    const double total = spinner_->width() + metrics_.runningSpacing + textWidth(font, metrics_.runningTracking, text);
    // Leaves the spinner's width and the spacing free on the left, where frame has put the
    // spinner.
    drawLine(p, font, text, Qt::white, f.center().x() - total / 2 + spinner_->width() + metrics_.runningSpacing, f.center().y());
}

void AiFeatureActionButton::paintFace(QPainter& p)
{
    const QRectF f = face();
    QPainterPath shape;
    shape.addRoundedRect(f, kCorner, kCorner);
    // The two looks cross-fade.
    const double running = runningAmount_->value();
    for (const bool look : {false, true}) {
        // The shares add up to the presence: at presence 1 and running 0.25, idle is drawn at 0.75
        // and running over it at 0.25. At rest one share is 0 and only the other look is drawn.
        const double opacity = presence_->value() * (look ? running : 1 - running);
        if (opacity <= 0)
            continue;
        // Keeps the opacity, pen and font of one look from leaking into the next.
        p.save();
        p.setOpacity(opacity);
        look ? paintRunning(p, f, shape) : paintIdle(p, f, shape);
        p.restore();
    }
}

// Clicks on the shadow margin miss: (5, 30) is outside the face, (20, 30) inside.
bool AiFeatureActionButton::hitButton(const QPoint& pos) const { return face().contains(pos); }

} // namespace kiplo::ai
