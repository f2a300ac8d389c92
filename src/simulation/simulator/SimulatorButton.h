#pragma once
// The simulator's small drawn buttons: a fixed size and a painter for the face. The screen's
// test-photo, close and tab buttons, the previewer's compare button and the chooser's close
// button are all of this kind.

#include <QAbstractButton>
#include <QString>

#include <functional>

namespace kiplo {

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

// Draws a symbol image of `pointSize` in `colour`, centred in `frame`, sharp at `dpr`.
void drawSymbolCentred(QPainter& painter, const QRectF& frame, const QString& name, double pointSize,
                       const QColor& colour, double dpr);

} // namespace kiplo
