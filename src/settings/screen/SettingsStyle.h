#pragma once
// What the settings screen's views share: white at an opacity, the rows' font, the rounded
// fills and outlines, and a watch on a settings key delivered on the main thread.

#include "platform/Cancellable.h"

#include <QColor>
#include <QFont>
#include <QRectF>

#include <functional>
#include <string>
#include <utility>

class QObject;
class QPainter;

namespace kiplo::settings_style {

inline constexpr double kCornerRadius = 4;
inline constexpr double kHairline = 0.5;

// White at `opacity`.
QColor white(double opacity);
// "nn1050" at `size` points.
QFont font(double size);
// A rounded rectangle (radius 4) filled with `fill` and, when `stroke` is not transparent,
// outlined with it at 0.5 points.
void roundedBox(QPainter& p, const QRectF& rect, const QColor& fill, const QColor& stroke = Qt::transparent);
// The fill and outline of an option or on/off button, `selected` 0 (clear fill, white at 0.05)
// to 1 (the theme red).
void optionBox(QPainter& p, const QRectF& rect, double selected);
// `a` → `b` by `t` (0 … 1), alpha included.
QColor mix(const QColor& a, const QColor& b, double t);

} // namespace kiplo::settings_style

namespace kiplo::settings_style {

// Two views side by side in `total` points with `spacing` between them, as a row of two
// flexible views shares its width: half each, unless one needs more than half (its
// `required`), which it then gets, the other taking what is left.
std::pair<int, int> shareWidth(int total, int spacing, int requiredA, int requiredB);

} // namespace kiplo::settings_style

#include <QWidget>

namespace kiplo::settings_style {

// A one-point line filled with white at `opacity` (the pages' and the side column's dividers).
class Divider : public QWidget {
    Q_OBJECT
public:
    explicit Divider(double opacity, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double opacity_;
};

} // namespace kiplo::settings_style
