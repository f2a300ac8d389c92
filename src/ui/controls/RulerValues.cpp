/*
 * Builds the list of values a ruler shows, finds rows in it, and gives the text and tick shape for
 * a row. The steps are counted in double precision from the decimals the floats were written as,
 * so rounding neither drops nor doubles a row. An unusable range gives an empty list, and validity
 * is judged by building that same list, so the two cannot disagree.
 */
#include "ui/controls/RulerValues.h"

#include "platform/Log.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kiplo {

namespace {

// The decimal a float was written as (0.05f is read as 0.05, not 0.0500000007).
double writtenDecimal(float v)
{
    char text[64];
    // Without a precision this gives the shortest text that reads back as the same float, and that
    // text is then read as a double.
    const auto end = std::to_chars(text, text + sizeof text, v).ptr;
    double d = v;
    std::from_chars(text, end, d);
    return d;
}

// Whole steps from the minimum to the maximum; a quotient a rounding short of a whole number
// counts as that number.
double wholeSteps(double minimum, double maximum, double step)
{
    const double q = (maximum - minimum) / step;
    // 0.3 / 0.1 comes out just under 3 and would lose the last row without the allowance. The
    // allowance grows with the quotient once that passes 1000.
    return std::floor(q + std::max(1e-9, q * 1e-12));
}

// The rows of a range; empty when it is invalid or holds too many rows.
std::vector<float> gridRows(float minimum, float maximum, float step)
{
    std::vector<float> rows;
    if (!std::isfinite(minimum) || !std::isfinite(maximum) || !std::isfinite(step))
        return rows;
    if (!(minimum < maximum) || !(step > 0))
        return rows;
    const double lo = writtenDecimal(minimum), hi = writtenDecimal(maximum), s = writtenDecimal(step);
    const double steps = wholeSteps(lo, hi, s);
    // Checked before the conversion, since a double too large for the integer type has no defined
    // result; the negated form refuses NaN too.
    if (!(steps < double(kMaximumRulerRows)))
        return rows;
    const auto n = std::size_t(steps);
    rows.reserve(n + 2);
    for (std::size_t k = 0; k <= n; ++k)
        rows.push_back(std::min(float(lo + double(k) * s), maximum));
    if (rows.back() < maximum)
        rows.push_back(maximum);
    // Steps finer than a float can hold give equal neighbours. The rows rise, so equal ones are
    // adjacent.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    // The added maximum can take the count one over the limit.
    if (rows.size() > kMaximumRulerRows)
        rows.clear();
    return rows;
}

} // namespace

bool isValidRulerRange(float minimum, float maximum, float step)
{
    return !gridRows(minimum, maximum, step).empty();
}

std::vector<float> rulerRows(float minimum, float maximum, float step)
{
    return gridRows(minimum, maximum, step);
}

std::vector<float> roundedRows(const std::vector<float>& rows, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    std::vector<float> out;
    out.reserve(rows.size());
    // Going through the written decimal matters at halves: 0.35f is slightly below 0.35 and would
    // round to 0.3 at one decimal, but gives 0.4 this way. Rows that become equal, such as 0.12
    // and 0.14, are merged, so indices can differ from those of the input.
    for (const float v : rows)
        out.push_back(float(std::round(double(writtenDecimal(v)) * scale) / scale));
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

int nearestRow(const std::vector<float>& rows, float value)
{
    if (rows.empty() || std::isnan(value))
        return -1;
    // A tie keeps the earlier row: 0.5 between rows 0 and 1 gives index 0.
    int best = 0;
    for (std::size_t i = 1; i < rows.size(); ++i)
        if (std::abs(rows[i] - value) < std::abs(rows[std::size_t(best)] - value))
            best = int(i);
    return best;
}

int rowOf(const std::vector<float>& rows, float value)
{
    // Exact comparison, so the value should be one taken from the rows; a nearby value gives -1.
    const auto it = std::find(rows.begin(), rows.end(), value);
    return it == rows.end() ? -1 : int(it - rows.begin());
}

std::string rowsDescription(const std::vector<float>& rows)
{
    std::string text = "[";
    for (std::size_t i = 0; i < rows.size(); ++i)
        text += (i ? ", " : "") + toText(rows[i]);
    return text + "]";
}

QString unsignedRulerText(float value)
{
    // One trailing zero at most goes, then the zero before the point: 0.25 gives ".25", 1.5 gives
    // "1.5", 2 gives "2.0" and -0.5 gives "-.5".
    QString text = QString::asprintf("%.2f", double(value));
    if (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.startsWith(QLatin1String("0.")))
        text.remove(0, 1);
    else if (text.startsWith(QLatin1String("-0.")))
        text.remove(1, 1);
    return text;
}

QString signedRulerText(float value)
{
    if (value == -1)
        return QStringLiteral("-1.0");
    if (value == 0)
        return QStringLiteral("0.0");
    if (value == 1)
        return QStringLiteral("1.0");
    // Beyond the three values above, just the fraction is shown: 2.3 gives ".3" and -1.5 gives
    // "-.5".
    const double magnitude = std::abs(double(value));
    QString text = QString::asprintf("%.1f", magnitude - std::trunc(magnitude));
    if (text.startsWith(QLatin1Char('0')))
        text.remove(0, 1);
    return value < 0 ? QLatin1Char('-') + text : text;
}

RulerTick rulerTick(const QRectF& row, int index, bool horizontal)
{
    // Every fifth row from index 0 is major. On a horizontal ruler with rows 20 high, a major tick
    // is 2 × 20 at full opacity and a minor one 1 × 14 at half.
    const bool major = index % 5 == 0;
    const double thickness = major ? 2 : 1;
    const double share = major ? 1.0 : 0.7;
    const QPointF c = row.center();
    if (horizontal) {
        const double length = row.height() * share;
        return {QRectF(c.x() - thickness / 2, c.y() - length / 2, thickness, length), major ? 1.0 : 0.5};
    }
    const double length = row.width() * share;
    return {QRectF(c.x() - length / 2, c.y() - thickness / 2, length, thickness), major ? 1.0 : 0.5};
}

} // namespace kiplo
