#pragma once
// Values and dictionaries of image properties: the TIFF, EXIF and GPS dictionaries and the
// application's own dictionaries, keyed by the property names the rest of the system uses.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kiplo::media {

// One property value: text, a whole number, a real number or an array of values.
class MetadataValue {
public:
    using Array = std::vector<MetadataValue>;

    MetadataValue() : v_(std::string()) {}
    MetadataValue(std::string s) : v_(std::move(s)) {}
    MetadataValue(const char* s) : v_(std::string(s)) {}
    MetadataValue(int i) : v_(std::int64_t(i)) {}
    MetadataValue(std::int64_t i) : v_(i) {}
    MetadataValue(double d) : v_(d) {}
    MetadataValue(Array a) : v_(std::move(a)) {}

    bool isInt() const { return std::holds_alternative<std::int64_t>(v_); }
    bool isDouble() const { return std::holds_alternative<double>(v_); }
    bool isArray() const { return std::holds_alternative<Array>(v_); }

    // The value when it has that kind, else none. toDouble() also accepts whole numbers.
    std::optional<std::string> toString() const;
    std::optional<std::int64_t> toInt() const;
    std::optional<double> toDouble() const;
    const Array* array() const { return std::get_if<Array>(&v_); }

    // Readable form for logs: text as is, numbers in their shortest form, arrays as "[a, b]".
    std::string describe() const;

    bool operator==(const MetadataValue& o) const { return v_ == o.v_; }

private:
    std::variant<std::string, std::int64_t, double, Array> v_;
};

using MetadataDictionary = std::map<std::string, MetadataValue>;

// The properties of one image: top-level entries (orientation, pixel size) and named dictionaries.
struct ImageProperties {
    MetadataDictionary root;
    std::map<std::string, MetadataDictionary> dictionaries;

    const MetadataDictionary* dictionary(const std::string& name) const;
    bool operator==(const ImageProperties& o) const = default;
};

// Property names, spelled as the stored photo metadata spells them.
namespace prop {
// dictionaries
inline constexpr const char* TIFFDictionary = "{TIFF}";
inline constexpr const char* ExifDictionary = "{Exif}";
inline constexpr const char* GPSDictionary = "{GPS}";
inline constexpr const char* FilmRollCustomData = "FilmRollCustomData";
// top level
inline constexpr const char* Orientation = "Orientation";
inline constexpr const char* PixelWidth = "PixelWidth";
inline constexpr const char* PixelHeight = "PixelHeight";
// TIFF
inline constexpr const char* TIFFMake = "Make";
inline constexpr const char* TIFFModel = "Model";
inline constexpr const char* TIFFSoftware = "Software";
inline constexpr const char* TIFFDateTime = "DateTime";
inline constexpr const char* TIFFOrientation = "Orientation";
// EXIF
inline constexpr const char* ExifISOSpeedRatings = "ISOSpeedRatings";
inline constexpr const char* ExifExposureTime = "ExposureTime";
inline constexpr const char* ExifFNumber = "FNumber";
inline constexpr const char* ExifExposureBiasValue = "ExposureBiasValue";
inline constexpr const char* ExifDateTimeOriginal = "DateTimeOriginal";
inline constexpr const char* ExifDateTimeDigitized = "DateTimeDigitized";
inline constexpr const char* ExifFocalLength = "FocalLength";
inline constexpr const char* ExifFocalLenIn35mmFilm = "FocalLenIn35mmFilm";
inline constexpr const char* ExifLensModel = "LensModel";
inline constexpr const char* ExifWhiteBalance = "WhiteBalance";
inline constexpr const char* ExifFlash = "Flash";
// GPS
inline constexpr const char* GPSLatitude = "Latitude";
inline constexpr const char* GPSLatitudeRef = "LatitudeRef";
inline constexpr const char* GPSLongitude = "Longitude";
inline constexpr const char* GPSLongitudeRef = "LongitudeRef";
inline constexpr const char* GPSAltitude = "Altitude";
inline constexpr const char* GPSAltitudeRef = "AltitudeRef";
inline constexpr const char* GPSTimeStamp = "TimeStamp";
inline constexpr const char* GPSDateStamp = "DateStamp";
inline constexpr const char* GPSDOP = "DOP";
} // namespace prop

} // namespace kiplo::media
