#include "ui/controls/ColorWell.h"

#include <QColorDialog>
#include <QConicalGradient>
#include <QPainter>
#include <QTimer>

#include <utility>

namespace kiplo {

ColorWell::ColorWell(QSize size, ColorWellOptions options, QWidget* parent)
    : PaintedButton(size, [this](QPainter& p, const QRectF& frame) { paintFace(p, frame); }, parent), options_(options)
{
    connect(this, &QAbstractButton::clicked, this, [this] {
        dialog()->show();
        dialog()->raise();
    });
}

QColorDialog* ColorWell::dialog()
{
    if (dialog_)
        return dialog_;
    dialog_ = new QColorDialog(color_, window());
    dialog_->setOption(QColorDialog::ShowAlphaChannel, options_.showsAlpha);
    dialog_->setWindowTitle("Colour");
    if (options_.reportsOnAcceptOnly) {
        connect(dialog_, &QColorDialog::colorSelected, this, [this](const QColor& c) {
            color_ = c;
            update();
            emit colorChosen(c);
        });
        // Cancel or Escape: the dialog opens on the well's colour next time.
        connect(dialog_, &QDialog::rejected, this, [this] { setColor(color_); });
        return dialog_;
    }
    connect(dialog_, &QColorDialog::currentColorChanged, this, [this](const QColor& c) {
        if (!quiet_)
            choose(c);
    });
    return dialog_;
}

void ColorWell::choose(const QColor& color)
{
    color_ = color;
    update();
    // The dialog reports one choice in steps (the colour, then its opacity): the last one of a
    // turn of the event loop is the choice.
    if (!std::exchange(reportPending_, true))
        QTimer::singleShot(0, this, [this] {
            reportPending_ = false;
            emit colorChosen(color_);
        });
}

void ColorWell::setColor(const QColor& color)
{
    color_ = color;
    // Not written back to a dialog that shows it already (the well's own report coming back):
    // setting it anew ends the edit of the field being typed in, the focus going to the swatch
    // of a standard colour with the same red, green and blue.
    if (dialog_ && dialog_->currentColor() != color) {
        quiet_ = true;
        dialog_->setCurrentColor(color);
        quiet_ = false;
    }
    update();
}

void ColorWell::paintFace(QPainter& p, const QRectF& frame) const
{
    // Drawn for a 40-point well and scaled to the well's size.
    const double k = std::min(frame.width(), frame.height()) / 40.0;
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.drawRoundedRect(frame, 6 * k, 6 * k);
    // A ring of hues around the chosen colour, as a colour well is drawn.
    const QRectF well = frame.adjusted(8 * k, 8 * k, -8 * k, -8 * k);
    QConicalGradient hues(well.center(), 90);
    for (int i = 0; i <= 6; ++i)
        hues.setColorAt(i / 6.0, QColor::fromHsvF(float(i % 6) / 6.0f, 1, 1));
    p.setBrush(hues);
    p.drawEllipse(well);
    p.setBrush(Qt::black);
    p.drawEllipse(well.adjusted(2.5 * k, 2.5 * k, -2.5 * k, -2.5 * k));
    p.setBrush(color_);
    p.drawEllipse(well.adjusted(4 * k, 4 * k, -4 * k, -4 * k));
}

} // namespace kiplo
