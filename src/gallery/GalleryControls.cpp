#include "gallery/GalleryControls.h"

#include "platform/Bundle.h"
#include "ui/style/ViewStyle.h"
#include "ui/theme/KiploTheme.h"

#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace kiplo {

QLabel* makeThemeLabel(const QString& text, double size, double alpha, double tracking, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(style::tracked(KiploViewTheme::font(size), tracking));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, style::white(alpha));
    label->setPalette(p);
    label->setTextFormat(Qt::PlainText);
    return label;
}

SymbolButton::SymbolButton(Look look, QWidget* parent) : QAbstractButton(parent), look_(std::move(look))
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void SymbolButton::setLook(const Look& look)
{
    if (look == look_)
        return;
    look_ = look;
    update();
}

QSize SymbolButton::sizeHint() const
{
    const int side = int(look_.size * 2.75);
    return {side, side};
}

void SymbolButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(look_.outlineWidth / 2, look_.outlineWidth / 2, -look_.outlineWidth / 2,
                                             -look_.outlineWidth / 2);
    QPainterPath shape;
    if (look_.circle)
        shape.addEllipse(r);
    else
        shape.addRoundedRect(r, look_.cornerRadius, look_.cornerRadius);
    if (look_.fill.alpha() > 0)
        p.fillPath(shape, look_.fill);
    if (isDown())
        p.fillPath(shape, style::white(0.06));
    if (look_.outlineWidth > 0 && look_.outline.alpha() > 0) {
        p.setPen(QPen(look_.outline, look_.outlineWidth));
        p.drawPath(shape);
    }
    const double dpr = devicePixelRatioF();
    const QImage symbol = Bundle::symbol(look_.symbol, look_.size, look_.colour, dpr);
    if (symbol.isNull())
        return;
    const QSizeF s = QSizeF(symbol.size()) / dpr;
    p.drawImage(QRectF(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s), symbol);
}

PrintingIndicator::PrintingIndicator(QWidget* parent) : QWidget(parent), timer_(new QTimer(this))
{
    setObjectName(QStringLiteral("printingIndicator"));
    timer_->setInterval(1000 / 12);
    connect(timer_, &QTimer::timeout, this, [this] {
        phase_ = (phase_ + 1) % 8;
        update();
    });
}

void PrintingIndicator::showEvent(QShowEvent*) { timer_->start(); }
void PrintingIndicator::hideEvent(QHideEvent*) { timer_->stop(); }

void PrintingIndicator::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 4, 4);
    p.fillPath(shape, style::white(0.06));

    const QFont font = style::tracked(KiploViewTheme::font(10), 1.2);
    const QFontMetricsF metrics(font);
    // The spinner of the platform is about 20 points; shown at 0.6 of that.
    const double spinner = 20 * 0.6;
    const double total = metrics.height() + 4 + spinner;
    const double top = (height() - total) / 2;
    p.setFont(font);
    p.setPen(style::white(0.6));
    p.drawText(QRectF(0, top, width(), metrics.height()), Qt::AlignCenter, text());

    const QPointF centre(width() / 2.0, top + metrics.height() + 4 + spinner / 2);
    for (int i = 0; i < 8; ++i) {
        const int age = (phase_ - i + 8) % 8;
        QColor c = style::white(0.5);
        c.setAlphaF(c.alphaF() * (1.0 - age / 9.0));
        p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
        const double angle = i * M_PI / 4;
        const QPointF dir(std::sin(angle), -std::cos(angle));
        p.drawLine(centre + dir * (spinner * 0.25), centre + dir * (spinner * 0.5));
    }
}

} // namespace kiplo
