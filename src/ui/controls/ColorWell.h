#pragma once
// The colour well: the chosen colour inside a ring of hues on a small black rounded square; a
// click opens the colour dialog over the window. As options, the dialog offers the opacity too,
// and it reports either every colour it moves to (one report per turn of the event loop: the
// dialog moves in steps, the colour and then its opacity) or only the colour accepted with OK
// (Cancel and Escape keep the colour as it was).

#include "ui/controls/PaintedButton.h"

#include <QColor>

class QColorDialog;

namespace kiplo {

struct ColorWellOptions {
    // The dialog edits the opacity too.
    bool showsAlpha = false;
    // Only a colour accepted with OK is shown and reported; else every colour the dialog moves to.
    bool reportsOnAcceptOnly = false;
};

class ColorWell : public PaintedButton {
    Q_OBJECT
public:
    explicit ColorWell(QSize size = QSize(40, 40), ColorWellOptions options = {}, QWidget* parent = nullptr);

    QColor color() const { return color_; }
    const ColorWellOptions& options() const { return options_; }
    // Shows `color` (and moves an open dialog to it) without reporting it.
    void setColor(const QColor& color);
    // The dialog, made on the first click (or here).
    QColorDialog* dialog();

signals:
    void colorChosen(const QColor& color);

private:
    void paintFace(QPainter& painter, const QRectF& frame) const;
    void choose(const QColor& color);

    ColorWellOptions options_;
    QColor color_ = Qt::white;
    QColorDialog* dialog_ = nullptr;
    bool quiet_ = false;
    bool reportPending_ = false;
};

} // namespace kiplo
