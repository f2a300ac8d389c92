/*
 * Builds theme labels and paints the printing indicator. The indicator's timer is started by its
 * show event and stopped by its hide event. Each tick moves phase_ to the next of eight spokes and
 * asks for a repaint, and paintEvent derives the fade of the spokes from phase_ alone.
 */
#include "gallery/GalleryControls.h"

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
    // Keeps Qt from detecting markup in the text and rendering it as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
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
    // Text, gap and spinner are centred as one block: with text 14 high in a height of 60, total
    // is 30 and top is 15.
    const double total = metrics.height() + 4 + spinner;
    const double top = (height() - total) / 2;
    p.setFont(font);
    p.setPen(style::white(0.6));
    p.drawText(QRectF(0, top, width(), metrics.height()), Qt::AlignCenter, text());

    const QPointF centre(width() / 2.0, top + metrics.height() + 4 + spinner / 2);
    for (int i = 0; i < 8; ++i) {
        // Steps since this spoke was the brightest; adding 8 keeps the remainder from going
        // negative. At phase 2, spoke 2 has age 0 and full strength, spoke 3 has age 7 and 2/9 of
        // it.
        const int age = (phase_ - i + 8) % 8;
        QColor c = style::white(0.5);
        c.setAlphaF(c.alphaF() * (1.0 - age / 9.0));
        p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::RoundCap));
        // Spoke 0 points up and the rest follow clockwise, since y grows downward.
        const double angle = i * M_PI / 4;
        const QPointF dir(std::sin(angle), -std::cos(angle));
        p.drawLine(centre + dir * (spinner * 0.25), centre + dir * (spinner * 0.5));
    }
}

} // namespace kiplo
