/*
 * Draws one pressable tile and turns its clicks into a call of the stored action. The exact
 * fractional frame is kept beside the widget's whole-pixel geometry; painting, part layout and hit
 * testing all subtract the widget's origin from it and so agree on the same card. Mouse and hide
 * events change the pressed flag, which starts an animation towards 1 or back to 0, and the paint
 * derives scale and fill from the current amount.
 */
#include "ai/screens/hub/FeatureButtonCompact.h"

#include "ai/screens/widgets/ConversionFailureView.h"
#include "ui/controls/ClockValue.h"
#include "ui/controls/PaintedButton.h"
#include "ui/theme/KiploTheme.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace kiplo {

namespace {

QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }

} // namespace

FeatureButtonCompact::FeatureButtonCompact(FeatureButtonData feature, std::function<void()> action, QWidget* parent)
    : PaintedButton([this](QPainter& p, const QRectF&) { paintFace(p); }, parent), feature_(std::move(feature)), action_(std::move(action)),
      press_(std::make_unique<ClockValue>(0, [this] { update(); }))
{
    setObjectName(QString::fromStdString(feature_.viewType));
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_)
            action_();
    });
}

FeatureButtonCompact::~FeatureButtonCompact() = default;

void FeatureButtonCompact::setFrame(const QRectF& frame)
{
    frame_ = frame;
    // Rounded outwards: a frame from x 10.4 to 110.2 gives a widget from 10 to 111, with the card
    // drawn 0.4 inside it.
    setGeometry(frame.toAlignedRect());
    update();
}

double FeatureButtonCompact::pressAmount() const { return press_->value(); }

void FeatureButtonCompact::setPressed(bool pressed)
{
    if (pressed == pressed_)
        return;
    pressed_ = pressed;
    press_->animateTo(pressed ? 1 : 0, AnimationCurve::easeInOut(kPressSeconds));
}

FeatureButtonCompact::Layout FeatureButtonCompact::layout() const
{
    // The frame in the widget's coordinates.
    const QRectF card(frame_.topLeft() - QPointF(geometry().topLeft()), frame_.size());
    const QFont titleFont = KiploViewTheme::font(kTitleSize);
    const double titleHeight = QFontMetricsF(titleFont).height();
    const WrappedText subtitle(QString::fromStdString(feature_.subtitle), KiploViewTheme::font(kSubtitleSize));
    // The subtitle wraps to the card's width, so its height, and with it the top of the whole
    // block, depends on that width. With a title 18 high and a subtitle of 26 the block is 50 + 12
    // + 18 + 4 + 26 = 110 and starts 55 above the card's middle.
    const double subtitleHeight = subtitle.height(card.width());
    const double height = kCircle + kIconGap + titleHeight + kTextSpacing + subtitleHeight;
    const double top = card.center().y() - height / 2;
    Layout l;
    l.circle = QRectF(card.center().x() - kCircle / 2, top, kCircle, kCircle);
    l.title = QRectF(card.left(), l.circle.bottom() + kIconGap, card.width(), titleHeight);
    l.subtitle = QRectF(card.left(), l.title.bottom() + kTextSpacing, card.width(), subtitleHeight);
    return l;
}

QRectF FeatureButtonCompact::circleRect() const { return layout().circle; }
QRectF FeatureButtonCompact::titleRect() const { return layout().title; }
QRectF FeatureButtonCompact::subtitleRect() const { return layout().subtitle; }

void FeatureButtonCompact::paintFace(QPainter& p) const
{
    const double amount = press_->value();
    const QRectF card(frame_.topLeft() - QPointF(geometry().topLeft()), frame_.size());
    const double scale = 1 + (kPressedScale - 1) * amount;
    // Scales about the card's centre: fully held, a card 200 wide is drawn 196 wide, 2 in from
    // either side. The circle and the texts below shrink with it, being drawn under the same
    // transform.
    p.translate(card.center());
    p.scale(scale, scale);
    p.translate(-card.center());

    QPainterPath shape;
    // Inset by half the pen width, 0.25, so the outline's outer edge meets the card's edge instead
    // of spilling over it.
    shape.addRoundedRect(card.adjusted(kOutlineWidth / 2, kOutlineWidth / 2, -kOutlineWidth / 2, -kOutlineWidth / 2),
                         kCorner, kCorner);
    p.fillPath(shape, white(kFill + (kPressedFill - kFill) * amount));
    p.setPen(QPen(white(0.1), kOutlineWidth));
    p.setBrush(Qt::NoBrush);
    p.drawPath(shape);

    const Layout l = layout();
    p.setPen(Qt::NoPen);
    p.setBrush(white(0.1));
    p.drawEllipse(l.circle);
    drawSymbol(p, QString::fromStdString(feature_.iconName), kSymbolSize, white(0.9), l.circle.center());

    const QFont titleFont = KiploViewTheme::font(kTitleSize);
    p.setFont(titleFont);
    p.setPen(Qt::white);
    p.drawText(l.title, Qt::AlignHCenter | Qt::AlignTop, QString::fromStdString(feature_.title));
    const WrappedText subtitle(QString::fromStdString(feature_.subtitle), KiploViewTheme::font(kSubtitleSize));
    subtitle.draw(p, l.subtitle, white(0.6));
}

void FeatureButtonCompact::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        setPressed(true);
    PaintedButton::mousePressEvent(event);
}

void FeatureButtonCompact::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        setPressed(false);
    // Last, because the base handler can emit clicked and so run the action, which may take the
    // tile away.
    PaintedButton::mouseReleaseEvent(event);
}

void FeatureButtonCompact::hideEvent(QHideEvent* event)
{
    // A hidden tile gets no release.
    setPressed(false);
    PaintedButton::hideEvent(event);
}

bool FeatureButtonCompact::hitButton(const QPoint& pos) const
{
    const QRectF card(frame_.topLeft() - QPointF(geometry().topLeft()), frame_.size());
    // The card is tested and not the widget, whose rounding can add a sliver at the edges.
    return card.contains(pos);
}

} // namespace kiplo
