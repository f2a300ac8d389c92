#pragma once
// The values of the rulers and value pickers: rows on an even grid between two ends, the row
// nearest to a value, and the value texts the rulers write.

#include <QRectF>
#include <QString>

#include <cstddef>
#include <string>
#include <vector>

namespace kiplo {

// Ranges of more rows than this are refused like an invalid one.
inline constexpr std::size_t kMaximumRulerRows = 10001;

// True for finite numbers with minimum < maximum and step > 0 giving at most kMaximumRulerRows
// rows.
bool isValidRulerRange(float minimum, float maximum, float step);

// The floats nearest to minimum + k·step for k = 0, 1, … (the ends and the step taken as the
// decimals they were written as, so 0.15 is the float of 0.15), ascending, the maximum always
// last: both ends are rows. Empty for an invalid range.
std::vector<float> rulerRows(float minimum, float maximum, float step);

// The rows nearest to each of `rows` rounded to `decimals` decimals, repeats dropped.
std::vector<float> roundedRows(const std::vector<float>& rows, int decimals);

// The row holding the value nearest to `value`: walking from row 0, a later row wins only when
// strictly nearer (of two equally near rows the earlier one). −1 for no rows or a value that is
// not a number.
int nearestRow(const std::vector<float>& rows, float value);

// The first row holding exactly `value`; −1 when none does.
int rowOf(const std::vector<float>& rows, float value);

// A list as the log prints one: "[0.0, 0.05, 1.0]".
std::string rowsDescription(const std::vector<float>& rows);

// Ruler texts. Unsigned: a value of 1 or more with one or two fraction digits ("1.0", "1.5",
// "4.25"); below 1 its one or two fraction digits without the leading zero (".5", ".05", ".0").
QString unsignedRulerText(float value);
// Signed, one decimal: −1, 0 and 1 as "-1.0", "0.0", "1.0"; any other value as the fraction of
// its magnitude to one digit, without the leading zero, signed ("-.3", ".5").
QString signedRulerText(float value);

// The tick a ruler draws in row `index`, given the row's frame as shown (upright): across the
// ruler, every fifth row (0, 5, 10 …) a major tick over the whole row 2 points thick at full
// opacity, the others 70 % as long, 1 point thick, at half opacity; centred in the row.
struct RulerTick {
    QRectF rect;
    double opacity = 1;
};
RulerTick rulerTick(const QRectF& row, int index, bool horizontal);

} // namespace kiplo
