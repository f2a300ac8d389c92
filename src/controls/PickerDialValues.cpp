/*
 * Holds the fixed value tables of the dials and the arithmetic that picks rows, writes texts and
 * places ticks, labels and frames. The functions keep no state besides the constant tables, so a
 * result depends on the arguments alone. Row positions in a table matter to callers: the default
 * rows are plain indices, so inserting a value before one changes what it selects.
 */
#include "controls/PickerDialValues.h"

#include "platform/Log.h"

#include <QString>

namespace kiplo::controls {

const std::vector<double>& shutterDenominators()
{
    static const std::vector<double> values = {4,   8,   12,  15,  20,  24,  30,   40,   48,   60,   80,   100,
                                               125, 180, 250, 380, 500, 640, 860, 1000, 2000, 3000, 4000, 5000};
    return values;
}

const std::vector<int>& isoValues()
{
    static const std::vector<int> values = {10,  40,  80,  100,  200,  300,  400,  500,  600, 700,
                                            800, 1000, 1200, 1400, 1600, 1800, 2000, 2200, 2600};
    return values;
}

std::vector<float> whiteBalanceKelvins()
{
    std::vector<float> values;
    // Both ends are included, which gives 81 rows; row 20 is 1800 + 100 · 20 = 3800.
    for (int k = 0; k <= 80; ++k)
        values.push_back(float(1800 + 100 * k));
    return values;
}

const std::vector<double>& zoomSteps()
{
    static const std::vector<double> values = {1.0, 1.1, 1.2, 1.3};
    return values;
}

std::vector<int> isoValuesInside(float minISO, float maxISO)
{
    std::vector<int> inside;
    if (!std::isfinite(minISO) || !std::isfinite(maxISO))
        return inside;
    // The limits are truncated first and then excluded themselves: a range of 33.6 to 2200.8
    // becomes 33 to 2200 and yields 40 up to 2000, without 2200.
    const double lo = std::trunc(double(minISO));
    const double hi = std::trunc(double(maxISO));
    for (int v : isoValues())
        if (v < hi && v > lo)
            inside.push_back(v);
    return inside;
}

int shutterRowForDuration(double seconds)
{
    // Written as a negation so that a NaN, which fails every comparison, also ends at row 0.
    if (!(seconds > 0) || !std::isfinite(seconds))
        return 0;
    // For 0.02 s the target is 50, and 48 (2 away) beats 60 (10 away), so row 8 is returned.
    return nearestRow(shutterDenominators(), 1.0 / seconds);
}

std::string shutterText(double denominator)
{
    return "1 / " + std::to_string(static_cast<long long>(denominator));
}

std::string zoomStepText(double value)
{
    return toText(value) + " x";
}

std::string isoText(int iso)
{
    return "ISO " + std::to_string(iso);
}

QRectF turnedRowRect(const QRectF& row, const QRectF& local)
{
    // The turned picker's x runs up from the bottom of the strip; its y runs along the strip.
    return QRectF(row.x() + local.y(), row.bottom() - local.x() - local.width(), local.height(), local.width());
}

QRectF shutterTick(const QRectF& row, int index)
{
    // The 20-point row view sits centred on its 18-point row.
    const QPointF view(row.x(), row.y() + (kShutterRowHeight - 20) / 2);
    // With the view shifted up by 1, both ticks centre on the row's middle: 9 + 2/2 − 1 = 9 and
    // 9.5 + 1/2 − 1 = 9.
    const QRectF tick = index % 5 == 0 ? QRectF(0, 9, 16.5, 2) : QRectF(0, 9.5, 11, 1);
    return tick.translated(view);
}

QRectF zoomStepTick(const QRectF& row, int index)
{
    const QRectF tick = index % 2 == 0 ? QRectF(8, 9, 10, 2) : QRectF(8, 9.5, 5, 1);
    return tick.translated(row.topLeft());
}

QRectF whiteBalanceTick(const QRectF& row, int index)
{
    // The row view is the strip's height across and 2 points along, centred on its row.
    const double across = row.height();
    const double along = (kWhiteBalanceRowWidth - 2) / 2;
    const QRectF tick = index % 2 == 1 ? QRectF(0, along, across, 1) : QRectF(3, along, across - 6, 2);
    return turnedRowRect(row, tick);
}

QRectF isoRowLabel(const QRectF& row)
{
    return QRectF(row.center().x() - 35, row.center().y() - 15, 70, 30);
}

QRectF shutterLabelFrame(double height)
{
    return QRectF(28, height / 2 + 1 - 10, 100, 20);
}

QRectF shutterCentreMark(double height)
{
    return QRectF(-1, height / 2 - 1.5, 24, 3);
}

QRectF isoPickerFrame(double width, double height)
{
    return QRectF(-10, -15, width + 20, height);
}

QRectF isoSelectionBox(double width, double height)
{
    // Follows the picker's centre, not the dial's: for a 300 × 60 dial that is (150, 15), which
    // puts the box at (114, −1).
    const QPointF c = isoPickerFrame(width, height).center();
    return QRectF(c.x() - 36, c.y() - 1 - 15, 72, 30);
}

QRectF zoomStepLabelFrame(double height)
{
    return QRectF(20, 0, 80, height);
}

QRectF zoomStepPickerFrame(double height)
{
    return QRectF(0, 0, 50, height);
}

} // namespace kiplo::controls
