/*
 * Turns a photo's metadata dictionary and creation date into the titled rows and location text of
 * a sheet. The last functions pick the nested dictionaries and hand them to one builder per
 * section. The builders read through typed lookups that give nothing for an absent key or a value
 * of the wrong kind, so a row is added only when its value could be read. Numbers then pass
 * through the formatters, some of which can refuse a value and so drop its row or the whole
 * location. Nothing is kept between calls but one constant empty dictionary.
 */
#include "gallery/exif/ExifSheetContent.h"

#include "gallery/store/Photo.h"

#include <QString>

#include <cmath>

namespace kiplo {

namespace {

// The largest magnitude a double may have to convert to a 64-bit whole number.
constexpr double kInt64Limit = 9223372036854775808.0; // 2^63

std::optional<std::int64_t> truncated(double v)
{
    // The check must come before the cast, because converting a double outside the 64-bit range is
    // undefined behaviour. The upper bound is excluded since the largest value is 2^63 - 1, while
    // -2^63 itself fits.
    if (!std::isfinite(v) || v >= kInt64Limit || v < -kInt64Limit)
        return std::nullopt;
    return static_cast<std::int64_t>(v);
}

// The format must take exactly one double; as it arrives as a plain pointer, a mismatch would be
// undefined behaviour.
std::string printf1(const char* format, double v) { return QString::asprintf(format, v).toStdString(); }

// Null stands both for an absent key and for a value that is not a dictionary; callers treat the
// two alike.
const Dict* dictAt(const Dict& dict, std::string_view key)
{
    const Value* v = find(dict, key);
    return v ? v->asDict() : nullptr;
}

std::optional<double> number(const Dict& dict, std::string_view key)
{
    const Value* v = find(dict, key);
    if (!v || !v->isNumber())
        return std::nullopt;
    // Past the isNumber check the value is an integer or a double, so when asInt gives null the
    // asDouble below can be dereferenced.
    if (const auto* i = v->asInt())
        return double(*i);
    return *v->asDouble();
}

std::optional<std::int64_t> wholeNumber(const Dict& dict, std::string_view key)
{
    const Value* v = find(dict, key);
    if (!v || !v->isNumber())
        return std::nullopt;
    return v->toInt();
}

std::optional<std::string> text(const Dict& dict, std::string_view key)
{
    const Value* v = find(dict, key);
    if (!v || !v->isString())
        return std::nullopt;
    return *v->asString();
}

std::optional<std::vector<double>> numberList(const Dict& dict, std::string_view key)
{
    const Value* v = find(dict, key);
    if (!v || !v->isArray())
        return std::nullopt;
    std::vector<double> out;
    for (const Value& e : *v->asArray()) {
        // One element of another kind voids the whole list, so a caller that takes the first entry
        // never gets one that has moved up from a later place.
        if (!e.isNumber())
            return std::nullopt;
        out.push_back(e.asInt() ? double(*e.asInt()) : *e.asDouble());
    }
    return out;
}

// The search resumes at the place of the cut, because the text after it has moved down there. The
// string to remove must not be empty: it would match at the same place forever.
std::string removeAll(std::string s, const std::string& what)
{
    for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at))
        s.erase(at, what.size());
    return s;
}

ExifSectionContent effectsSection(const Dict& custom)
{
    ExifSectionContent s{"EFFECTS", {}};
    // An empty filter name gives no row, while an empty recipe still gives one. Both spellings of
    // the extension are cut wherever they occur, so "A.jpg" shows as "A"; a mixed-case ".Jpg"
    // stays.
    if (auto filter = text(custom, "FilterClass"); filter && !filter->empty())
        s.rows.push_back({"Filter", removeAll(removeAll(*filter, ".jpg"), ".JPG")});
    if (auto lens = text(custom, "EffectRecipe"))
        s.rows.push_back({"Lens", *lens});
    return s;
}

ExifSectionContent cameraSection(const Dict& tiff, const Dict& exif)
{
    ExifSectionContent s{"CAMERA", {}};
    // The order of this table is the order of the rows. The lens comes from the Exif dictionary,
    // the others from TIFF. With no values the section is still returned, with its title and no
    // rows.
    const std::pair<const char*, std::optional<std::string>> rows[] = {
        {"Make", text(tiff, "Make")},
        {"Model", text(tiff, "Model")},
        {"Lens", text(exif, "LensModel")},
        {"Software", text(tiff, "Software")},
    };
    for (const auto& [label, value] : rows)
        if (value)
            s.rows.push_back({label, *value});
    return s;
}

ExifSectionContent captureSection(const Dict& exif)
{
    ExifSectionContent s{"CAPTURE", {}};
    if (auto f = number(exif, "FNumber"))
        s.rows.push_back({"Aperture", "f/" + printf1("%.1f", *f)});
    if (auto t = number(exif, "ExposureTime"))
        if (auto shutter = formatShutterSpeed(*t))
            s.rows.push_back({"Shutter", *shutter});
    // The ratings are a list and only the first is shown; its fraction is cut, so 400.0 reads "ISO
    // 400".
    if (auto iso = numberList(exif, "ISOSpeedRatings"); iso && !iso->empty())
        if (auto first = truncated(iso->front()))
            s.rows.push_back({"ISO", "ISO " + std::to_string(*first)});
    if (auto focal = number(exif, "FocalLength"))
        s.rows.push_back({"Focal Length", printf1("%.0f", *focal) + "mm"});
    if (auto equivalent = wholeNumber(exif, "FocalLenIn35mmFilm"))
        s.rows.push_back({"35mm Equiv", std::to_string(*equivalent) + "mm"});
    if (auto bias = number(exif, "ExposureBiasValue"))
        s.rows.push_back({"Exposure", formatExposureBias(*bias)});
    // Zero alone means automatic here; any other whole number reads "Manual".
    if (auto wb = wholeNumber(exif, "WhiteBalance"))
        s.rows.push_back({"WB", *wb == 0 ? "Auto" : "Manual"});
    if (auto flash = wholeNumber(exif, "Flash"))
        s.rows.push_back({"Flash", flashDescription(*flash)});
    return s;
}

std::optional<ExifLocationContent> locationContent(const Dict& gps)
{
    if (gps.empty())
        return std::nullopt;
    auto latitude = number(gps, "Latitude");
    auto latitudeRef = text(gps, "LatitudeRef");
    auto longitude = number(gps, "Longitude");
    auto longitudeRef = text(gps, "LongitudeRef");
    // A position needs both values and both references, since without a reference the hemisphere
    // would be unknown.
    if (!latitude || !latitudeRef || !longitude || !longitudeRef)
        return std::nullopt;
    ExifLocationContent l;
    // The reference supplies the sign: 33.5 with "S" becomes -33.5. Any other text than "S" or "W"
    // leaves the stored value as it is.
    l.latitude = *latitudeRef == "S" ? -*latitude : *latitude;
    l.longitude = *longitudeRef == "W" ? -*longitude : *longitude;
    auto latitudeText = formatCoordinate(l.latitude, true);
    auto longitudeText = formatCoordinate(l.longitude, false);
    // The formatters double as the range check: a latitude of 95 has no text, so the whole
    // location is dropped and no map position remains.
    if (!latitudeText || !longitudeText)
        return std::nullopt;
    l.latitudeText = *latitudeText;
    l.longitudeText = *longitudeText;
    // A missing or non-numeric reference does not compare equal to 1, so the altitude then keeps
    // its stored sign. With reference 1, both 12 and -12 give "-12.0m".
    if (auto altitude = number(gps, "Altitude")) {
        // Stored as a magnitude; the reference 1 puts it below sea level.
        const double height = wholeNumber(gps, "AltitudeRef") == 1 ? -std::abs(*altitude) : *altitude;
        l.altitude = printf1("%.1f", height) + "m";
    }
    if (auto speed = number(gps, "Speed"))
        l.speed = printf1("%.1f", *speed) + " km/h";
    if (auto direction = number(gps, "ImgDirection"))
        l.direction = printf1("%.0f", *direction) + "°";
    return l;
}

} // namespace

std::optional<std::string> formatShutterSpeed(double seconds)
{
    if (!std::isfinite(seconds))
        return std::nullopt;
    if (seconds >= 1)
        return printf1("%.1f", seconds) + "s";
    // For 0 the reciprocal is infinite, which truncated refuses. The fraction is cut, not rounded:
    // 0.3 gives 3.33 and so "1/3s".
    auto reciprocal = truncated(1 / seconds);
    if (!reciprocal)
        return std::nullopt;
    return "1/" + std::to_string(*reciprocal) + "s";
}

std::string formatExposureBias(double ev)
{
    if (ev == 0)
        return "0 EV";
    // The format writes a minus by itself but no plus, so only positive values need a sign added.
    if (ev > 0)
        return "+" + printf1("%.1f", ev) + " EV";
    return printf1("%.1f", ev) + " EV";
}

std::string flashDescription(std::int64_t code)
{
    // Codes are matched whole, not bit by bit, so a combination not listed here falls to
    // "Unknown".
    switch (code) {
    case 0: return "No Flash";
    case 1: return "Fired";
    case 5: return "Fired, No Return";
    case 7: return "Fired, Return Detected";
    case 16: return "Off";
    case 24: return "Auto, Did Not Fire";
    case 25: return "Auto, Fired";
    default: return "Unknown";
    }
}

std::optional<std::string> formatCoordinate(double x, bool isLatitude)
{
    const double limit = isLatitude ? 90 : 180;
    if (!std::isfinite(x) || std::abs(x) > limit)
        return std::nullopt;
    const double magnitude = std::abs(x);
    const double degrees = std::trunc(magnitude);
    // For 37.5665 the remainder 0.5665 times 60 is 33.99: 33 minutes, and 0.99 times 60 gives
    // 59.40 seconds. Working on the magnitude leaves the sign to the letter alone; zero counts as
    // N or E.
    const double m = (magnitude - degrees) * 60;
    const double minutes = std::trunc(m);
    const double seconds = (m - minutes) * 60;
    const char* letter = isLatitude ? (x < 0 ? "S" : "N") : (x < 0 ? "W" : "E");
    return std::to_string(std::int64_t(degrees)) + "°" + std::to_string(std::int64_t(minutes)) + "'"
           + printf1("%.2f", seconds) + "\"" + letter;
}

WideExifRowContent formatCaptureDate(const QDateTime& createdDate, const QTimeZone& zone)
{
    // The instant stays the same and only its wall-clock reading changes: 23:30 UTC shows as 01:30
    // of the next day in a zone two hours ahead.
    return {"Date & Time", createdDate.toTimeZone(zone).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString()};
}

ExifSheetContent makeExifSheetContent(const std::optional<Dict>& metadata, const QDateTime& createdDate,
                                      const QTimeZone& zone)
{
    ExifSheetContent content;
    if (!metadata)
        return content;
    content.hasMetadata = true;
    // Stands in for an absent dictionary, so CAMERA and CAPTURE are present whenever there is
    // metadata, if need be without rows.
    static const Dict kEmpty;
    const Dict* exif = dictAt(*metadata, "{Exif}");
    const Dict* tiff = dictAt(*metadata, "{TIFF}");
    const Dict* custom = dictAt(*metadata, "FilmRollCustomData");
    const Dict* gps = dictAt(*metadata, "{GPS}");
    if (custom && !custom->empty())
        content.leftColumn.push_back(effectsSection(*custom));
    content.leftColumn.push_back(cameraSection(tiff ? *tiff : kEmpty, exif ? *exif : kEmpty));
    content.rightColumn.push_back(captureSection(exif ? *exif : kEmpty));
    content.rightColumn.push_back({"CAPTURED", {formatCaptureDate(createdDate, zone)}});
    if (gps)
        content.location = locationContent(*gps);
    return content;
}

ExifSheetContent makeExifSheetContent(Photo& photo, const QTimeZone& zone)
{
    // The result holds copies, so it does not follow later changes of the record; the caller has
    // to build it again.
    return makeExifSheetContent(photo.exifDictionary(), photo.createdDate(), zone);
}

} // namespace kiplo
