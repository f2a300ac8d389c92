/*
 * Turns signed decimal degrees into whole degrees and minutes, seconds and a hemisphere letter,
 * and turns a moment into UTC date and time text for GPS tags.
 */
#include "media/metadata/GpsCoordinates.h"

#include <QTimeZone>
#include <cmath>
#include <cstdint>

namespace kiplo::media {

namespace {
constexpr double kSecondSteps = 10000.0; // DMS seconds are kept to 1/10000 s

double axisLimit(GpsAxis axis) { return axis == GpsAxis::latitude ? 90.0 : 180.0; }
} // namespace

std::optional<DegreesMinutesSeconds> toDegreesMinutesSeconds(double decimalDegrees, GpsAxis axis)
{
    if (!std::isfinite(decimalDegrees) || std::fabs(decimalDegrees) > axisLimit(axis))
        return std::nullopt;
    // Work in whole steps so that rounding the seconds carries into minutes and degrees.
    const auto steps = std::int64_t(std::llround(std::fabs(decimalDegrees) * 3600.0 * kSecondSteps));
    // The remainders are taken on integers, so seconds stay below 60. For 10.99999999 degrees the
    // product 395999999.64 rounds to 396000000 steps, and dividing by 36000000 gives exactly 11
    // degrees, 0 minutes, 0 seconds.
    const std::int64_t perDegree = std::int64_t(3600 * kSecondSteps);
    const std::int64_t perMinute = std::int64_t(60 * kSecondSteps);
    DegreesMinutesSeconds dms;
    dms.degrees = int(steps / perDegree);
    dms.minutes = int((steps % perDegree) / perMinute);
    dms.seconds = double(steps % perMinute) / kSecondSteps;
    // A tiny negative value that rounds to zero steps, such as -0.00000001, is given N or E.
    const bool negative = decimalDegrees < 0 && steps != 0;
    if (axis == GpsAxis::latitude)
        dms.reference = negative ? 'S' : 'N';
    else
        dms.reference = negative ? 'W' : 'E';
    return dms;
}

GpsStamps gpsStamps(const QDateTime& when)
{
    const QDateTime utc = when.toTimeZone(QTimeZone::utc());
    return {utc.toString(QStringLiteral("yyyy:MM:dd")).toStdString(),
            utc.toString(QStringLiteral("HH:mm:ss")).toStdString()};
}

} // namespace kiplo::media
