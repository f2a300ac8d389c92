/*
 * Paints the hold-to-compare button and the "Original" label, both over the same kind of rounded
 * dark veil, and turns a press into callbacks. The button's state is one flag, set before
 * `changed` runs and cleared before `ended` runs, so a callback that asks isHeld() gets the new
 * answer. Both widgets derive their size from content plus padding and take it on in the
 * constructor. Nothing here links the two: showing the label during a hold is up to the callbacks'
 * owner.
 */
#include "editor/kit/EditorCompare.h"

#include "platform/Bundle.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/PaintedButton.h"
#include "ui/theme/KiploTheme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kiplo {

namespace {

// Black at `opacity` over the widget's rectangle with rounded corners.
void paintVeil(QPainter& p, const QWidget& w, double radius, double opacity)
{
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(w.rect()), radius, radius);
    p.fillPath(shape, QColor::fromRgbF(0, 0, 0, float(opacity)));
}

} // namespace

EditorCompareButton::EditorCompareButton(std::function<void()> changed, std::function<void()> ended, QWidget* parent)
    : QWidget(parent), changed_(std::move(changed)), ended_(std::move(ended))
{
    setAccessibleName(QStringLiteral("Compare"));
    resize(sizeHint());
    DragTrackerOptions options;
    options.threshold = 0; // the hold starts with the press
    options.axis = DragAxis::free;
    DragHandlers handlers;
    handlers.translated = [this](QPointF) {
        held_ = true;
        if (changed_)
            changed_();
    };
    handlers.translationEnded = [this](QPointF) {
        held_ = false;
        if (ended_)
            ended_();
    };
    GestureWatcher::of(this).trackDrags(options, std::move(handlers));
}

QSize EditorCompareButton::sizeHint() const
{
    // 20 + 2 × 8 gives a square of 36, which leaves the padding around the symbol centred in
    // paintEvent.
    const int side = int(std::lround(kSymbolSize + 2 * kPadding));
    return {side, side};
}

void EditorCompareButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintVeil(p, *this, kCornerRadius, kOpacity);
    drawSymbol(p, QStringLiteral("square.slash"), kSymbolSize, Qt::white, QRectF(rect()).center());
}

EditorOriginalLabel::EditorOriginalLabel(QWidget* parent) : QWidget(parent)
{
    // Mouse events go to whatever lies beneath, so the label does not block the picture.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    resize(sizeHint());
}

QString EditorOriginalLabel::text() const { return Bundle::localizedString("Original"); }

QSize EditorOriginalLabel::sizeHint() const
{
    const QFontMetricsF metrics(KiploUITheme::font(kFontSize));
    // Rounded up so that a fraction cannot clip the text: an advance of 51.2 plus 20 of padding
    // gives 72.
    return {int(std::ceil(metrics.horizontalAdvance(text()) + 2 * kPaddingH)),
            int(std::ceil(metrics.height() + 2 * kPaddingV))};
}

void EditorOriginalLabel::placeIn(const QRect& area)
{
    // Measured anew on each call, so the width fits the current text. In an area at x = 100 and
    // 400 wide, a label 72 wide starts at 100 + 164 = 264.
    const QSize size = sizeHint();
    setGeometry(QRect(QPoint(area.x() + (area.width() - size.width()) / 2, area.y() + kTopInset), size));
}

void EditorOriginalLabel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    paintVeil(p, *this, kCornerRadius, kOpacity);
    p.setPen(Qt::white);
    p.setFont(KiploUITheme::font(kFontSize));
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

} // namespace kiplo
