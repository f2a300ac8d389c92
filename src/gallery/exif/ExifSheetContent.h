#pragma once
// What the EXIF sheet shows for one photo, worked out from its metadata dictionary and creation
// date, and the five formatters it uses. Pure functions: the sheet's widgets only draw this.
//
// Value kinds: a number is an integer or a double (a Bool is not); a whole number is a number
// with an integral value (26.0 counts); a list of numbers holds numbers only. A value of another
// kind leaves its row out. Values that have no text (an exposure time of 0, a coordinate beyond
// the globe) leave their row, or the whole location section, out.

#include "platform/Value.h"

#include <QDateTime>
#include <QTimeZone>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kiplo {

class Photo;

struct WideExifRowContent {
    std::string label;
    std::string value;
    bool operator==(const WideExifRowContent&) const = default;
};

struct ExifSectionContent {
    std::string title;
    std::vector<WideExifRowContent> rows;
    bool operator==(const ExifSectionContent&) const = default;
};

struct ExifLocationContent {
    double latitude = 0;  // signed: south negative
    double longitude = 0; // signed: west negative
    std::string latitudeText;
    std::string longitudeText;
    std::optional<std::string> altitude;
    std::optional<std::string> speed;
    std::optional<std::string> direction;
};

struct ExifSheetContent {
    // False: the empty state (no metadata, or metadata that cannot be read).
    bool hasMetadata = false;
    std::vector<ExifSectionContent> leftColumn;  // EFFECTS (when there is a custom dictionary), CAMERA
    std::vector<ExifSectionContent> rightColumn; // CAPTURE, CAPTURED
    std::optional<ExifLocationContent> location;
};

// "2.0s", "1/125s"; nothing for 0, a time that is not finite or whose reciprocal has no 64-bit
// whole number.
std::optional<std::string> formatShutterSpeed(double seconds);
// "0 EV", "+0.7 EV", "-1.3 EV".
std::string formatExposureBias(double ev);
// The flash code's text ("Unknown" for codes without one).
std::string flashDescription(std::int64_t code);
// 37°33'59.40"N; nothing for a value that is not finite or beyond ±90° (latitude) or ±180°.
std::optional<std::string> formatCoordinate(double degrees, bool isLatitude);
// The "Date & Time" row: the record's creation date in `zone`, "yyyy-MM-dd HH:mm:ss".
WideExifRowContent formatCaptureDate(const QDateTime& createdDate, const QTimeZone& zone = QTimeZone::systemTimeZone());

ExifSheetContent makeExifSheetContent(const std::optional<Dict>& metadata, const QDateTime& createdDate,
                                      const QTimeZone& zone = QTimeZone::systemTimeZone());
ExifSheetContent makeExifSheetContent(Photo& photo, const QTimeZone& zone = QTimeZone::systemTimeZone());

} // namespace kiplo
