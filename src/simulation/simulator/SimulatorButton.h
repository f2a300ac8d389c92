#pragma once
// The simulator's small drawn buttons: a fixed size and a painter for the face, for faces that
// are more than a symbol on a fill (the screen's tab buttons show the tab's picture).

#include <QAbstractButton>
#include <QString>

#include <functional>

namespace kiplo {

class RoundSymbolButton;

class SimulatorButton : public QAbstractButton {
    Q_OBJECT
public:
    using Painter = std::function<void(QPainter&, const QRectF&)>;
    SimulatorButton(QSize size, QString accessibleName, Painter painter, QWidget* parent = nullptr);
    void setPainter(Painter painter);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Painter painter_;
};

// A 40 × 40 symbol button over the preview: black at 60 % with a 0.5-point white border at 20 %,
// the symbol in white.
RoundSymbolButton* makeOverlayButton(const QString& symbol, double symbolSize, const QString& accessibleName,
                                     QWidget* parent);

// Draws a symbol image of `pointSize` in `colour`, centred in `frame`, sharp at `dpr`.
void drawSymbolCentred(QPainter& painter, const QRectF& frame, const QString& name, double pointSize,
                       const QColor& colour, double dpr);

} // namespace kiplo
