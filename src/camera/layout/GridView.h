#pragma once
// The rule-of-thirds grid over the preview: four white one-point lines at the thirds of the
// view, at half alpha, on a clear background. The camera screen replaces the view when the
// grid must change.

#include <QLineF>
#include <QWidget>

#include <array>

class QPainter;

namespace kiplo {

class GridView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kAlpha = 0.5;
    static constexpr double kLineWidth = 1;

    explicit GridView(QWidget* parent = nullptr);

    // The two vertical lines, then the two horizontal ones, of a view of `size`.
    static std::array<QLineF, 4> gridLines(QSizeF size);
    // Draws the four lines once (their crossings too).
    void drawGrid(QPainter& painter) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kiplo
