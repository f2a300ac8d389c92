/*
 * Builds, converts, adds and orders rational times. Sums and differences first bring both operands
 * to one common timescale, while comparison skips that step and cross-multiplies, so it never
 * rounds. Invalid operands are turned away before their zero timescale could become a divisor.
 */
#include "media/video/MediaTime.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>

namespace kiplo::media {

namespace {

// value · num / den rounded to nearest, in 128-bit so that large timescales do not overflow.
int64_t rescale(int64_t value, int64_t num, int64_t den)
{
    const __int128 p = __int128(value) * num;
    const __int128 half = den / 2;
    // Halves round away from zero on both sides, because a negative product is negated before the
    // truncating division: 5 · 1 / 2 gives (5 + 1) / 2 = 3, and -5 gives -3.
    const __int128 q = p >= 0 ? (p + half) / den : -((-p + half) / den);
    if (q > std::numeric_limits<int64_t>::max())
        return std::numeric_limits<int64_t>::max();
    if (q < std::numeric_limits<int64_t>::min())
        return std::numeric_limits<int64_t>::min();
    return int64_t(q);
}

int32_t commonScale(int32_t a, int32_t b)
{
    if (a == b)
        return a;
    // Timescales 24 and 30 meet at 120, where both convert exactly. When the multiple exceeds
    // int32_t the larger scale is taken, and the other operand may be rounded.
    const int64_t l = std::lcm(int64_t(a), int64_t(b));
    if (l <= std::numeric_limits<int32_t>::max())
        return int32_t(l);
    return std::max(a, b);
}

} // namespace

MediaTime MediaTime::fromSeconds(double seconds, int32_t timescale)
{
    const double ticks = seconds * timescale;
    // The limit lies below 2^63, about 9.22e18, so llround gets a value that fits int64_t.
    if (timescale <= 0 || !std::isfinite(ticks) || std::abs(ticks) > 9.0e18)
        return invalid();
    return {int64_t(std::llround(ticks)), timescale};
}

MediaTime MediaTime::convertedTo(int32_t scale) const
{
    if (!isValid() || scale <= 0)
        return invalid();
    if (scale == timescale)
        return *this;
    return {rescale(value, scale, timescale), scale};
}

std::string MediaTime::toString() const
{
    return std::to_string(value) + "/" + std::to_string(timescale);
}

MediaTime operator+(MediaTime a, MediaTime b)
{
    if (!a.isValid() || !b.isValid())
        return MediaTime::invalid();
    const int32_t s = commonScale(a.timescale, b.timescale);
    return {a.convertedTo(s).value + b.convertedTo(s).value, s};
}

MediaTime operator-(MediaTime a, MediaTime b)
{
    if (!a.isValid() || !b.isValid())
        return MediaTime::invalid();
    const int32_t s = commonScale(a.timescale, b.timescale);
    return {a.convertedTo(s).value - b.convertedTo(s).value, s};
}

std::strong_ordering operator<=>(MediaTime a, MediaTime b)
{
    if (!a.isValid() || !b.isValid())
        return a.isValid() <=> b.isValid();
    // Cross-multiplied exactly in 128 bits.
    const __int128 l = __int128(a.value) * b.timescale;
    const __int128 r = __int128(b.value) * a.timescale;
    return l <=> r;
}

bool operator==(MediaTime a, MediaTime b)
{
    // Equality goes by instant, not by fields: 1/30 equals 20/600, as both cross products are 600.
    return (a <=> b) == std::strong_ordering::equal;
}

} // namespace kiplo::media
