/*
 * Shows a failure as a card: a symbol, a title and an optional wrapped message stacked from the
 * top. One function, layoutAt(), computes the places for a given width, and painting, the size
 * hints' height and the rect getters all go through it, so they agree. Text is laid out anew on
 * each call by a shared helper that measures, splits or draws it, so a height holds only for the
 * width it was measured at.
 */
#include "ai/screens/widgets/ConversionFailureView.h"

#include "platform/Bundle.h"
#include "ui/controls/PaintedButton.h"
#include "ui/style/ViewStyle.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {

const QString kSymbol = QStringLiteral("exclamationmark.triangle.fill");

// Runs `each` over the text's lines at `width` (a huge width: as the text itself breaks).
template <class Each>
void layOut(const QString& text, const QFont& font, double width, Each each)
{
    // QTextLayout does not break at '\n' but does at a line separator. The swap is one character
    // for one, so positions in the layout remain valid in the original text.
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(shown, font);
    QTextOption option(Qt::AlignHCenter);
    // Breaks between words where it can and inside a word where it must, so a long unbroken
    // message cannot run past the width.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    double y = 0;
    // The layout does not stack lines itself: each is placed at the sum of the heights above it. A
    // width below 1 is raised to 1.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    // The layout is local, so `each` must take what it needs during the call.
    each(layout);
}

} // namespace

WrappedText::WrappedText(QString text, QFont font) : text_(std::move(text)), font_(std::move(font)) {}

std::vector<QString> WrappedText::lines(double width) const
{
    std::vector<QString> out;
    layOut(text_, font_, width, [&](const QTextLayout& layout) {
        for (int i = 0; i < layout.lineCount(); ++i) {
            const QTextLine line = layout.lineAt(i);
            // Cut from the original text rather than the copy with replaced breaks.
            out.push_back(text_.mid(line.textStart(), line.textLength()));
        }
    });
    return out;
}

double WrappedText::height(double width) const
{
    if (text_.isEmpty())
        return 0;
    double h = 0;
    layOut(text_, font_, width, [&](const QTextLayout& layout) { h = layout.boundingRect().height(); });
    return std::ceil(h);
}

// The widest line when only the text's own breaks count, as 1e9 leaves nothing to wrap. Rounded
// up, so that a frame of this width does not wrap the line for want of a fraction.
double WrappedText::naturalWidth() const
{
    if (text_.isEmpty())
        return 0;
    double w = 0;
    layOut(text_, font_, 1e9, [&](const QTextLayout& layout) {
        for (int i = 0; i < layout.lineCount(); ++i)
            w = std::max(w, layout.lineAt(i).naturalTextWidth());
    });
    return std::ceil(w);
}

void WrappedText::draw(QPainter& painter, const QRectF& frame, const QColor& colour) const
{
    if (text_.isEmpty())
        return;
    painter.save();
    painter.setPen(colour);
    // Wraps at the frame's width, so the frame must be as wide as the one its height was measured
    // for. The colour comes from the painter's pen.
    layOut(text_, font_, frame.width(), [&](const QTextLayout& layout) { layout.draw(&painter, frame.topLeft()); });
    painter.restore();
}

ConversionFailureView::ConversionFailureView(QString errorMessage, QWidget* parent)
    : QWidget(parent), errorMessage_(errorMessage), title_(Bundle::localizedString(QStringLiteral("Failed"))),
      titleFont_(style::systemFont(kTitleSize, QFont::Medium)),
      message_(std::move(errorMessage), style::systemFont(kMessageSize))
{
    setObjectName(QStringLiteral("ConversionFailureView"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells parent layouts to ask heightForWidth(), as a narrower card needs more lines and so
    // more height.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    const QImage symbol = Bundle::symbol(kSymbol, kSymbolSize, symbolColour());
    // Falls back to a square of the nominal size, so the title keeps its place when the symbol
    // cannot be loaded.
    symbolSize_ = symbol.isNull() ? QSizeF(kSymbolSize, kSymbolSize) : QSizeF(symbol.size());
}

// Walks down from the top padding, adding each part's height and the spacing before the next.
// Symbol and title are centred at their own widths and never wrapped; only the message gets the
// padded inner width.
ConversionFailureView::Layout ConversionFailureView::layoutAt(double width) const
{
    Layout l;
    const double inner = std::max(1.0, width - 2 * kPadding);
    const QFontMetricsF title(titleFont_);
    double y = kPadding;
    l.symbol = QRectF((width - symbolSize_.width()) / 2, y, symbolSize_.width(), symbolSize_.height());
    y += symbolSize_.height() + kSpacing;
    const double titleWidth = title.horizontalAdvance(title_);
    l.title = QRectF((width - titleWidth) / 2, y, titleWidth, title.height());
    y += title.height();
    // Without a message its spacing is left out too, and l.message stays an empty rectangle.
    if (!errorMessage_.isEmpty()) {
        y += kSpacing;
        l.message = QRectF(kPadding, y, inner, message_.height(inner));
        y += l.message.height();
    }
    l.height = std::ceil(y + kPadding);
    return l;
}

int ConversionFailureView::heightForWidth(int width) const { return int(layoutAt(width).height); }

// Wide enough for the message unwrapped, so a long one asks for a wide card; the height is the one
// that belongs to that width.
QSize ConversionFailureView::sizeHint() const
{
    const double content = std::max({symbolSize_.width(), QFontMetricsF(titleFont_).horizontalAdvance(title_),
                                     message_.naturalWidth()});
    const int width = int(std::ceil(content + 2 * kPadding));
    return QSize(width, heightForWidth(width));
}

QSize ConversionFailureView::minimumSizeHint() const
{
    // The message wraps to any width; the height follows the width (heightForWidth), so a scroll
    // area holding the view measures it at its own width.
    const double content = std::max(symbolSize_.width(), QFontMetricsF(titleFont_).horizontalAdvance(title_));
    return QSize(int(std::ceil(content + 2 * kPadding)), 0);
}

std::vector<QString> ConversionFailureView::messageLines() const
{
    // Splits at the width paintEvent uses, so these are the lines on screen. The empty case is
    // answered first because its rectangle has no width to wrap at.
    return errorMessage_.isEmpty() ? std::vector<QString>() : message_.lines(layoutAt(width()).message.width());
}

QRectF ConversionFailureView::symbolRect() const { return layoutAt(width()).symbol; }
QRectF ConversionFailureView::titleRect() const { return layoutAt(width()).title; }
QRectF ConversionFailureView::messageRect() const { return layoutAt(width()).message; }

void ConversionFailureView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Layout l = layoutAt(width());
    QPainterPath card;
    // The card is as high as its content, not as the widget: extra height given by a parent stays
    // unpainted below it.
    card.addRoundedRect(QRectF(0, 0, width(), l.height), kCorner, kCorner);
    p.fillPath(card, background());
    drawSymbol(p, kSymbol, kSymbolSize, symbolColour(), l.symbol.center());
    p.setFont(titleFont_);
    p.setPen(titleColour());
    const QFontMetricsF title(titleFont_);
    // drawText wants the baseline, hence the ascent added to the top of the title's box.
    p.drawText(QPointF(l.title.left(), l.title.top() + title.ascent()), title_);
    message_.draw(p, l.message, messageColour());
}

} // namespace kiplo
