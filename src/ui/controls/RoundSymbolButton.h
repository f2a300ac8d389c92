#pragma once
// A small button showing one system symbol over a rounded-rectangle or round fill with an
// optional outline inside its edge, as the screens draw their toolbar, overlay and bar buttons.
// The look can be scaled about the centre and faded without changing the button's frame.

#include "ui/controls/PaintedButton.h"

#include <QColor>
#include <QString>

namespace kiplo {

struct RoundSymbolButtonStyle {
    QString symbol;
    double symbolSize = 16; // points (the symbol's height)
    QColor symbolColor = Qt::white;
    QColor fill = Qt::transparent;
    QColor outline = Qt::transparent;
    double outlineWidth = 0;
    double cornerRadius = 0;
    bool circle = false;                    // an ellipse in the frame instead of the rounded rectangle
    QColor pressedFill = Qt::transparent;   // laid over the fill while the button is held down
    QSize size{36, 36};                     // the fixed size (a caller may loosen it afterwards)
    bool operator==(const RoundSymbolButtonStyle&) const = default;

    // The look of a button over a picture: black at 60 % with a 0.5-point white outline at 20 %,
    // the symbol in white.
    static RoundSymbolButtonStyle overlay(const QString& symbol, double symbolSize, QSize size, double cornerRadius = 0);
};

class RoundSymbolButton : public PaintedButton {
    Q_OBJECT
public:
    explicit RoundSymbolButton(RoundSymbolButtonStyle style, QWidget* parent = nullptr);

    const RoundSymbolButtonStyle& style() const { return style_; }
    // Repaints with the new style; the size is fixed anew only when the style's size changes.
    void setStyle(const RoundSymbolButtonStyle& style);
    void setFill(const QColor& fill);
    // The drawing's scale about the centre (1 by default) and its opacity (1 by default).
    double visualScale() const { return scale_; }
    void setVisualScale(double scale);
    double visualOpacity() const { return opacity_; }
    void setVisualOpacity(double opacity);

    QSize sizeHint() const override { return style_.size; }

private:
    void paint(QPainter& p, const QRectF& frame) const;

    RoundSymbolButtonStyle style_;
    double scale_ = 1;
    double opacity_ = 1;
};

} // namespace kiplo
