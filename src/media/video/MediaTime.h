#pragma once
// Rational media time: value / timescale seconds, exact for frame steps such as 1/30 s.
// An invalid time (timescale 0) stands for "no time", like an unset presentation time.

#include <compare>
#include <cstdint>
#include <string>

namespace kiplo::media {

struct MediaTime {
    int64_t value = 0;
    int32_t timescale = 0; // 0: invalid

    constexpr MediaTime() = default;
    constexpr MediaTime(int64_t v, int32_t scale) : value(v), timescale(scale) {}

    static constexpr MediaTime zero() { return {0, 1}; }
    static constexpr MediaTime invalid() { return {}; }
    // Nearest time to `seconds` on the given timescale; invalid when it does not fit.
    static MediaTime fromSeconds(double seconds, int32_t timescale = 600);

    constexpr bool isValid() const { return timescale > 0; }
    double seconds() const { return isValid() ? double(value) / double(timescale) : 0.0; }
    // The same instant on another timescale, rounded to nearest.
    MediaTime convertedTo(int32_t timescale) const;
    std::string toString() const; // "value/timescale"
};

// Arithmetic on two valid times is exact while it fits; the result takes the finer timescale
// (or a common multiple). Any invalid operand gives an invalid result.
MediaTime operator+(MediaTime a, MediaTime b);
MediaTime operator-(MediaTime a, MediaTime b);
// Invalid times compare below every valid time and equal to each other.
std::strong_ordering operator<=>(MediaTime a, MediaTime b);
bool operator==(MediaTime a, MediaTime b);

} // namespace kiplo::media
