#pragma once
// Decimal degrees to and from degrees, minutes and seconds with their N/S/E/W references,
// and the UTC date and time stamps of a GPS dictionary.

#include <QDateTime>
#include <optional>
#include <string>

namespace kiplo::media {

enum class GpsAxis { latitude, longitude };

struct DegreesMinutesSeconds {
    int degrees = 0;
    int minutes = 0;
    double seconds = 0; // rounded to 1/10000 of a second
    char reference = 'N'; // 'N' or 'S' for a latitude, 'E' or 'W' for a longitude

    bool operator==(const DegreesMinutesSeconds&) const = default;
};

// Signed decimal degrees (south and west negative) to DMS; none when the value is not finite
// or out of range (|latitude| > 90, |longitude| > 180).
std::optional<DegreesMinutesSeconds> toDegreesMinutesSeconds(double decimalDegrees, GpsAxis axis);

// The "DateStamp" ("yyyy:MM:dd") and "TimeStamp" ("HH:mm:ss") of a GPS dictionary. GPS stamps
// are always in UTC, whatever the time zone of `when`.
struct GpsStamps {
    std::string dateStamp;
    std::string timeStamp;
};
GpsStamps gpsStamps(const QDateTime& when);

} // namespace kiplo::media
