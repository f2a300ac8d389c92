/*
 * Reads image metadata into dictionaries of named values and writes such dictionaries back into
 * JPEG files through exiv2. A table links the TIFF, EXIF and GPS entries to their tags, while
 * other dictionaries travel as JSON text in XMP properties under the app's own namespace. Reads
 * pass through readFrom() and writes through writeWhole(); both set exiv2 up first and then hold
 * one process-wide lock while using it. Writing a large photo rewrites just its headers and hands
 * back the position from which the original compressed data continues, so the caller can join the
 * two without encoding the pixels again.
 */
#include "media/metadata/ImageMetadata.h"

#include "media/metadata/GpsCoordinates.h"
#include "media/metadata/JpegSegments.h"
#include "media/metadata/MetadataJson.h"
#include "platform/Log.h"
#include "platform/OwnFiles.h"
#include "platform/ValueJson.h"

#include <cstring>
#include <QDebug>
#include <QFile>
#include <exiv2/exiv2.hpp>
#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <mutex>
#include <numeric>
#include <sstream>
#include <tuple>
#include <cctype>

namespace kiplo::media {

namespace {

// Written files carry this URI, and exiv2 maps it to the registered prefix when it reads them.
// Changing it would leave dictionaries in existing files unfound by readProperties().
constexpr const char* kXmpNamespace = "http://ns.kiplo.app/custom/1.0/";
constexpr const char* kXmpPrefix = "kiplo";

// How a property is stored in its EXIF tag.
enum class Kind {
    Text,       // ASCII
    Int,        // one whole number (byte, short or long)
    IntArray,   // several whole numbers
    Real,       // one unsigned rational
    SignedReal, // one signed rational
    RealArray,  // several rationals
    GpsCoord,   // decimal degrees <-> degrees, minutes, seconds rationals
    GpsTime,    // "HH:mm:ss" <-> hours, minutes, seconds rationals
};

// One row serves both directions: readTag() and tagText() choose their conversion by the same
// kind, so a value read can be written back in the form its tag expects.
struct TagMap {
    const char* dictionary;
    const char* key;
    const char* exivKey;
    Kind kind;
};

// An EXIF tag without a row is not read, and an entry without a row is not written. Adding a row
// also puts the tag under the writer's control: storing that dictionary then deletes the file's
// old value, even when the new dictionary has no such key. Some keys differ in spelling from their
// exiv2 names, so the two columns cannot be derived from each other.
const TagMap kTags[] = {
    // TIFF
    {prop::TIFFDictionary, "Make", "Exif.Image.Make", Kind::Text},
    {prop::TIFFDictionary, "Model", "Exif.Image.Model", Kind::Text},
    {prop::TIFFDictionary, "Software", "Exif.Image.Software", Kind::Text},
    {prop::TIFFDictionary, "DateTime", "Exif.Image.DateTime", Kind::Text},
    {prop::TIFFDictionary, "Artist", "Exif.Image.Artist", Kind::Text},
    {prop::TIFFDictionary, "Copyright", "Exif.Image.Copyright", Kind::Text},
    {prop::TIFFDictionary, "ImageDescription", "Exif.Image.ImageDescription", Kind::Text},
    {prop::TIFFDictionary, "HostComputer", "Exif.Image.HostComputer", Kind::Text},
    {prop::TIFFDictionary, "Orientation", "Exif.Image.Orientation", Kind::Int},
    {prop::TIFFDictionary, "XResolution", "Exif.Image.XResolution", Kind::Real},
    {prop::TIFFDictionary, "YResolution", "Exif.Image.YResolution", Kind::Real},
    {prop::TIFFDictionary, "ResolutionUnit", "Exif.Image.ResolutionUnit", Kind::Int},
    // EXIF
    {prop::ExifDictionary, "ExposureTime", "Exif.Photo.ExposureTime", Kind::Real},
    {prop::ExifDictionary, "FNumber", "Exif.Photo.FNumber", Kind::Real},
    {prop::ExifDictionary, "ExposureProgram", "Exif.Photo.ExposureProgram", Kind::Int},
    {prop::ExifDictionary, "ISOSpeedRatings", "Exif.Photo.ISOSpeedRatings", Kind::IntArray},
    {prop::ExifDictionary, "DateTimeOriginal", "Exif.Photo.DateTimeOriginal", Kind::Text},
    {prop::ExifDictionary, "DateTimeDigitized", "Exif.Photo.DateTimeDigitized", Kind::Text},
    {prop::ExifDictionary, "OffsetTime", "Exif.Photo.OffsetTime", Kind::Text},
    {prop::ExifDictionary, "OffsetTimeOriginal", "Exif.Photo.OffsetTimeOriginal", Kind::Text},
    {prop::ExifDictionary, "OffsetTimeDigitized", "Exif.Photo.OffsetTimeDigitized", Kind::Text},
    {prop::ExifDictionary, "SubsecTimeOriginal", "Exif.Photo.SubSecTimeOriginal", Kind::Text},
    {prop::ExifDictionary, "SubsecTimeDigitized", "Exif.Photo.SubSecTimeDigitized", Kind::Text},
    {prop::ExifDictionary, "ShutterSpeedValue", "Exif.Photo.ShutterSpeedValue", Kind::SignedReal},
    {prop::ExifDictionary, "ApertureValue", "Exif.Photo.ApertureValue", Kind::Real},
    {prop::ExifDictionary, "BrightnessValue", "Exif.Photo.BrightnessValue", Kind::SignedReal},
    {prop::ExifDictionary, "ExposureBiasValue", "Exif.Photo.ExposureBiasValue", Kind::SignedReal},
    {prop::ExifDictionary, "MaxApertureValue", "Exif.Photo.MaxApertureValue", Kind::Real},
    {prop::ExifDictionary, "SubjectDistance", "Exif.Photo.SubjectDistance", Kind::Real},
    {prop::ExifDictionary, "MeteringMode", "Exif.Photo.MeteringMode", Kind::Int},
    {prop::ExifDictionary, "LightSource", "Exif.Photo.LightSource", Kind::Int},
    {prop::ExifDictionary, "Flash", "Exif.Photo.Flash", Kind::Int},
    {prop::ExifDictionary, "FocalLength", "Exif.Photo.FocalLength", Kind::Real},
    {prop::ExifDictionary, "ColorSpace", "Exif.Photo.ColorSpace", Kind::Int},
    {prop::ExifDictionary, "PixelXDimension", "Exif.Photo.PixelXDimension", Kind::Int},
    {prop::ExifDictionary, "PixelYDimension", "Exif.Photo.PixelYDimension", Kind::Int},
    {prop::ExifDictionary, "SensingMethod", "Exif.Photo.SensingMethod", Kind::Int},
    {prop::ExifDictionary, "ExposureMode", "Exif.Photo.ExposureMode", Kind::Int},
    {prop::ExifDictionary, "WhiteBalance", "Exif.Photo.WhiteBalance", Kind::Int},
    {prop::ExifDictionary, "DigitalZoomRatio", "Exif.Photo.DigitalZoomRatio", Kind::Real},
    {prop::ExifDictionary, "FocalLenIn35mmFilm", "Exif.Photo.FocalLengthIn35mmFilm", Kind::Int},
    {prop::ExifDictionary, "SceneCaptureType", "Exif.Photo.SceneCaptureType", Kind::Int},
    {prop::ExifDictionary, "LensMake", "Exif.Photo.LensMake", Kind::Text},
    {prop::ExifDictionary, "LensModel", "Exif.Photo.LensModel", Kind::Text},
    // GPS
    {prop::GPSDictionary, "GPSVersion", "Exif.GPSInfo.GPSVersionID", Kind::IntArray},
    {prop::GPSDictionary, "LatitudeRef", "Exif.GPSInfo.GPSLatitudeRef", Kind::Text},
    {prop::GPSDictionary, "Latitude", "Exif.GPSInfo.GPSLatitude", Kind::GpsCoord},
    {prop::GPSDictionary, "LongitudeRef", "Exif.GPSInfo.GPSLongitudeRef", Kind::Text},
    {prop::GPSDictionary, "Longitude", "Exif.GPSInfo.GPSLongitude", Kind::GpsCoord},
    {prop::GPSDictionary, "AltitudeRef", "Exif.GPSInfo.GPSAltitudeRef", Kind::Int},
    {prop::GPSDictionary, "Altitude", "Exif.GPSInfo.GPSAltitude", Kind::Real},
    {prop::GPSDictionary, "TimeStamp", "Exif.GPSInfo.GPSTimeStamp", Kind::GpsTime},
    {prop::GPSDictionary, "DateStamp", "Exif.GPSInfo.GPSDateStamp", Kind::Text},
    {prop::GPSDictionary, "DOP", "Exif.GPSInfo.GPSDOP", Kind::Real},
    {prop::GPSDictionary, "Speed", "Exif.GPSInfo.GPSSpeed", Kind::Real},
    {prop::GPSDictionary, "SpeedRef", "Exif.GPSInfo.GPSSpeedRef", Kind::Text},
    {prop::GPSDictionary, "ImgDirection", "Exif.GPSInfo.GPSImgDirection", Kind::Real},
    {prop::GPSDictionary, "ImgDirectionRef", "Exif.GPSInfo.GPSImgDirectionRef", Kind::Text},
    {prop::GPSDictionary, "DestBearing", "Exif.GPSInfo.GPSDestBearing", Kind::Real},
    {prop::GPSDictionary, "DestBearingRef", "Exif.GPSInfo.GPSDestBearingRef", Kind::Text},
    {prop::GPSDictionary, "HPositioningError", "Exif.GPSInfo.GPSHPositioningError", Kind::Real},
    {prop::GPSDictionary, "MapDatum", "Exif.GPSInfo.GPSMapDatum", Kind::Text},
};

// Decides the storage route: these three names go to EXIF tags through kTags, other names to an
// XMP property as JSON.
bool isExifDictionary(const std::string& name)
{
    return name == prop::TIFFDictionary || name == prop::ExifDictionary || name == prop::GPSDictionary;
}

const TagMap* findTag(const std::string& dictionary, const std::string& key)
{
    for (const auto& t : kTags)
        if (dictionary == t.dictionary && key == t.key)
            return &t;
    return nullptr;
}

// exiv2's XMP side is not safe for concurrent use: every use of the library runs under this lock.
std::mutex& exivMutex()
{
    // Created on first use, so it does not depend on the order in which global objects are built.
    static std::mutex m;
    return m;
}

// Errors exiv2 reports without throwing (an XMP packet it could not encode is dropped from the
// written file); checked after a write. Guarded by exivMutex().
QString g_exivError;

// Runs inside exiv2 calls, on a thread that already holds exivMutex(), so it must not take that
// lock itself. A later error replaces an earlier one, and writeWhole() reports the last.
void exivLog(int level, const char* message)
{
    if (level >= Exiv2::LogMsg::error) {
        g_exivError = QString::fromUtf8(message).trimmed();
        qWarning().noquote() << "[ImageMetadata] exiv2:" << g_exivError;
    }
}

// exiv2 takes this lock only around the toolkit's own namespace registration, which calls
// nothing back, so it is never taken twice on one thread.
void xmpLock(void* data, bool lock)
{
    auto* m = static_cast<std::mutex*>(data);
    if (lock)
        m->lock();
    else
        m->unlock();
}

// The XMP toolkit and the namespace registry are process-wide and set up once.
void initializeExiv2()
{
    static std::once_flag once;
    // Kept apart from exivMutex(), which the calling thread already holds when exiv2 asks for this
    // lock; locking the same std::mutex twice on one thread would deadlock.
    static std::mutex xmpMutex;
    // Callers run this before they take exivMutex(). Concurrent first callers wait here until the
    // setup is complete.
    std::call_once(once, [] {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::error);
        Exiv2::LogMsg::setHandler(exivLog);
        Exiv2::XmpParser::initialize(xmpLock, &xmpMutex);
        // exiv2 rejects an XMP key whose prefix is not registered, so this has to come before the
        // first custom dictionary is written.
        Exiv2::XmpProperties::registerNs(kXmpNamespace, kXmpPrefix);
    });
}

// Best rational approximation (continued fractions) with a bounded denominator.
std::pair<std::int64_t, std::int64_t> toFraction(double v, std::int64_t maxDen = 1000000)
{
    const bool neg = v < 0;
    double x = std::fabs(v);
    // Starting from 1/0 makes the first pass give the whole part over 1. For 0.008 the first pass
    // gives 0/1 and leaves a remainder of 125; the second gives (125 * 0 + 1) / (125 * 1 + 0) =
    // 1/125.
    std::int64_t h0 = 0, h1 = 1, k0 = 1, k1 = 0; // convergents h/k
    double rest = x;
    for (int i = 0; i < 40; ++i) {
        const double a = std::floor(rest);
        // Tested before the conversion to an integer. After the first pass, so large a term means
        // that the last fraction already matches closely.
        if (a > 4e9)
            break;
        const auto ai = std::int64_t(a);
        const std::int64_t h2 = ai * h1 + h0, k2 = ai * k1 + k0;
        // Stops before storing the step that breaks a bound, so the last fraction within both
        // bounds is returned. The numerator bound lies below 4294967296, the range of an unsigned
        // 32-bit EXIF rational.
        if (k2 > maxDen || h2 > 4000000000LL)
            break;
        h0 = h1; h1 = h2; k0 = k1; k1 = k2;
        const double frac = rest - a;
        // Also keeps a remainder of zero away from the division below. The tolerance grows with
        // the value, because a double holds fewer decimals for large numbers and further terms
        // would only describe rounding noise.
        if (frac < 1e-12 || std::fabs(double(h1) / double(k1) - x) < 1e-12 * std::max(1.0, x))
            break;
        rest = 1.0 / frac;
    }
    // No fraction was accepted because the first whole part was already too large; this avoids
    // returning a zero denominator.
    if (k1 == 0) {
        h1 = std::int64_t(std::llround(x));
        k1 = 1;
    }
    return {neg ? -h1 : h1, k1};
}

// Gives the "numerator/denominator" form that exiv2 parses for rational tags: 0.008 becomes
// "1/125".
std::string rationalText(double v)
{
    auto [n, d] = toFraction(v);
    return std::to_string(n) + "/" + std::to_string(d);
}

// A zero denominator counts as no value, which spares the callers a division that would give
// infinity or NaN.
std::optional<double> rationalAt(const Exiv2::Value& value, long i)
{
    const Exiv2::Rational r = value.toRational(i);
    if (r.second == 0)
        return std::nullopt;
    return double(r.first) / double(r.second);
}

// EXIF text may end in null characters or padding blanks, which would spoil comparisons such as
// the one with "S" for a hemisphere. Leading blanks stay.
std::string trimmedText(std::string s)
{
    while (!s.empty() && (s.back() == '\0' || s.back() == ' '))
        s.pop_back();
    return s;
}

// ---- reading -------------------------------------------------------------------------------

std::optional<MetadataValue> readTag(const Exiv2::Exifdatum& datum, Kind kind)
{
    const Exiv2::Value& value = datum.value();
    const long count = value.count();
    // A tag can be present without components; the conversions below would then read an element
    // that does not exist.
    if (count <= 0)
        return std::nullopt;
    switch (kind) {
    case Kind::Text:
        return MetadataValue(trimmedText(value.toString()));
    case Kind::Int:
        return MetadataValue(std::int64_t(value.toLong(0)));
    // The result is an array even for a single component, so a sensitivity of 100 reads as a list
    // with one element.
    case Kind::IntArray: {
        MetadataValue::Array a;
        for (long i = 0; i < count; ++i)
            a.emplace_back(std::int64_t(value.toLong(i)));
        return MetadataValue(std::move(a));
    }
    case Kind::Real:
    case Kind::SignedReal:
        if (auto d = rationalAt(value, 0))
            return MetadataValue(*d);
        return std::nullopt;
    // One unusable element drops the whole list, as leaving it out would shift the positions of
    // the others.
    case Kind::RealArray: {
        MetadataValue::Array a;
        for (long i = 0; i < count; ++i) {
            auto d = rationalAt(value, i);
            if (!d)
                return std::nullopt;
            a.emplace_back(*d);
        }
        return MetadataValue(std::move(a));
    }
    // Gives a magnitude without a sign: 35, 30 and 36 become 35 + 0.5 + 0.01 = 35.51. The
    // hemisphere stays in the separate reference entry, and a caller that needs signed degrees has
    // to combine the two.
    case Kind::GpsCoord: {
        if (count < 3)
            return std::nullopt;
        auto d = rationalAt(value, 0), m = rationalAt(value, 1), s = rationalAt(value, 2);
        if (!d || !m || !s)
            return std::nullopt;
        return MetadataValue(*d + *m / 60.0 + *s / 3600.0);
    }
    case Kind::GpsTime: {
        if (count < 3)
            return std::nullopt;
        auto h = rationalAt(value, 0), m = rationalAt(value, 1), s = rationalAt(value, 2);
        if (!h || !m || !s)
            return std::nullopt;
        char buf[32];
        // Whole seconds print as two digits, others with two decimals: 5 gives "05" and 5.25 gives
        // "05.25". Rounding can print 59.999 as "60.00", which tagText() still accepts.
        const double whole = std::floor(*s);
        if (*s - whole > 1e-9)
            std::snprintf(buf, sizeof buf, "%02d:%02d:%05.2f", int(*h), int(*m), *s);
        else
            std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", int(*h), int(*m), int(whole));
        return MetadataValue(std::string(buf));
    }
    }
    return std::nullopt;
}

// Needs an opened image and a caller that holds exivMutex(). Problems with single tags or
// dictionaries leave those out, while an exception from exiv2 ends the read and is caught in
// readFrom().
ImageProperties readProperties(Exiv2::Image& image)
{
    // Must come first: the pixel size and the EXIF and XMP data are filled in by this call.
    image.readMetadata();
    ImageProperties props;
    // A size that exiv2 could not find is left out instead of being reported as zero.
    if (image.pixelWidth() > 0 && image.pixelHeight() > 0) {
        props.root[prop::PixelWidth] = std::int64_t(image.pixelWidth());
        props.root[prop::PixelHeight] = std::int64_t(image.pixelHeight());
    }
    const Exiv2::ExifData& exif = image.exifData();
    for (const auto& t : kTags) {
        auto it = exif.findKey(Exiv2::ExifKey(t.exivKey));
        if (it == exif.end())
            continue;
        if (auto v = readTag(*it, t.kind)) {
            props.dictionaries[t.dictionary][t.key] = *v;
            // Orientation is kept twice, in the TIFF dictionary and at the root, where
            // assetPropertiesParts() looks for it.
            if (std::string(t.exivKey) == "Exif.Image.Orientation")
                props.root[prop::Orientation] = *v;
        }
    }
    const std::string prefix = std::string("Xmp.") + kXmpPrefix + ".";
    for (const auto& datum : image.xmpData()) {
        const std::string key = datum.key();
        // Matches at the start of the key only, so properties of other namespaces are passed over.
        // "Xmp.kiplo.look" leaves the dictionary name "look".
        if (key.rfind(prefix, 0) != 0)
            continue;
        const std::string name = key.substr(prefix.size());
        std::vector<std::string> refused;
        // Two degrees of failure: text that cannot be parsed skips this one dictionary, while
        // entries nested too deeply are listed in refused and the rest is kept.
        auto dictionary = dictionaryFromJson(datum.toString(), &refused);
        if (!dictionary) {
            qWarning().noquote() << "[ImageMetadata] unreadable custom dictionary" << QString::fromStdString(name);
            continue;
        }
        for (const auto& key : refused)
            kiplo::log("⚠️ [ImageMetadata] " + name + "." + key + " nests deeper than "
                       + std::to_string(kJsonNestingLimit) + " levels; left out");
        props.dictionaries[name] = std::move(*dictionary);
    }
    return props;
}

// ---- writing -------------------------------------------------------------------------------

// A number written as text, when the whole text is that number.
template <class T, class Parse>
std::optional<T> parseNumber(const std::string& s, Parse parse)
{
    // The parse functions throw when there are no digits or the number is out of range; both cases
    // become no value. Requiring the full length refuses "12abc", where just 2 of 5 characters are
    // used.
    try {
        size_t used = 0;
        const T n = parse(s, &used);
        if (used == s.size())
            return n;
    } catch (...) {
    }
    return std::nullopt;
}

std::optional<std::int64_t> wholeNumber(const MetadataValue& v)
{
    if (auto i = v.toInt())
        return *i;
    if (auto d = v.toDouble(); d && std::isfinite(*d))
        return std::int64_t(*d); // toward zero
    // Text has to be a whole number throughout: for "3.7" parsing stops at the dot, one of three
    // characters is used, and there is no result.
    if (auto s = v.toString())
        return parseNumber<std::int64_t>(*s, [](const std::string& t, size_t* used) { return std::stoll(t, used); });
    return std::nullopt;
}

std::optional<double> realNumber(const MetadataValue& v)
{
    if (auto d = v.toDouble(); d && std::isfinite(*d))
        return *d;
    // The finite check is repeated because std::stod accepts texts such as "inf" and "nan".
    if (auto s = v.toString())
        if (auto d = parseNumber<double>(*s, [](const std::string& t, size_t* used) { return std::stod(t, used); });
            d && std::isfinite(*d))
            return d;
    return std::nullopt;
}

// Treats a single value as a list of one, so that joined() can serve tags with several components
// whichever form the entry has.
MetadataValue::Array asArray(const MetadataValue& v)
{
    if (auto a = v.array())
        return *a;
    return {v};
}

// The elements of an array (or a single value) in text form, separated by blanks; none when one
// of them does not convert.
template <class Convert>
std::optional<std::string> joined(const MetadataValue& v, Convert convert)
{
    // The array 2, 2, 0, 0 of a GPS version becomes "2 2 0 0". An empty array gives none, so no
    // tag without content is written.
    std::string out;
    for (const auto& e : asArray(v)) {
        auto text = convert(e);
        if (!text)
            return std::nullopt;
        out += (out.empty() ? "" : " ") + *text;
    }
    return out.empty() ? std::nullopt : std::optional(out);
}

// The value in the text form exiv2 reads for the tag's type; none when it does not fit.
std::optional<std::string> tagText(const MetadataValue& v, Kind kind)
{
    // A refusal here costs one entry: writeExifDictionary() logs it, leaves the tag out and goes
    // on with the next.
    switch (kind) {
    case Kind::Text:
        return v.isArray() ? std::nullopt : std::optional(v.describe());
    case Kind::Int:
        // Negative numbers are refused, as the tags of this kind hold unsigned values.
        if (auto n = wholeNumber(v); n && *n >= 0)
            return std::to_string(*n);
        return std::nullopt;
    case Kind::IntArray:
        return joined(v, [](const MetadataValue& e) -> std::optional<std::string> {
            if (auto n = wholeNumber(e); n && *n >= 0)
                return std::to_string(*n);
            return std::nullopt;
        });
    // These rationals are unsigned, which is why a value with a direction, such as the altitude,
    // needs its own reference entry.
    case Kind::Real:
        if (auto d = realNumber(v); d && *d >= 0)
            return rationalText(*d);
        return std::nullopt;
    case Kind::SignedReal:
        if (auto d = realNumber(v); d && std::fabs(*d) < 2e9)
            return rationalText(*d);
        return std::nullopt;
    case Kind::RealArray:
        return joined(v, [](const MetadataValue& e) -> std::optional<std::string> {
            if (auto d = realNumber(e); d && *d >= 0)
                return rationalText(*d);
            return std::nullopt;
        });
    case Kind::GpsCoord: {
        auto d = realNumber(v);
        if (!d)
            return std::nullopt;
        // The longitude axis is used for latitudes too, because the kind does not tell them apart.
        // The limit of 90 is enforced earlier, in writeExifDictionary(), and the letter found here
        // is not used.
        auto dms = toDegreesMinutesSeconds(*d, GpsAxis::longitude);
        if (!dms)
            return std::nullopt;
        // The seconds are already rounded to 1/10000, so the numerator is exact: 35.51 becomes
        // "35/1 30/1 360000/10000".
        return std::to_string(dms->degrees) + "/1 " + std::to_string(dms->minutes) + "/1 " +
               std::to_string(std::llround(dms->seconds * 10000)) + "/10000";
    }
    case Kind::GpsTime: {
        auto s = v.toString();
        if (!s)
            return std::nullopt;
        int h = -1, m = -1;
        double sec = -1;
        char tail = 0;
        // The extra character catches trailing text: "09:30:05Z" fills four fields instead of
        // three and is refused. Seconds may reach 60 for a leap second, and the negated range test
        // also refuses NaN.
        if (std::sscanf(s->c_str(), "%d:%d:%lf%c", &h, &m, &sec, &tail) != 3 || h < 0 || h > 23 || m < 0 ||
            m > 59 || !(sec >= 0 && sec < 61))
            return std::nullopt;
        // Seconds are kept to a thousandth: 5.25 becomes "5250/1000".
        return std::to_string(h) + "/1 " + std::to_string(m) + "/1 " + std::to_string(std::llround(sec * 1000)) +
               "/1000";
    }
    }
    return std::nullopt;
}

void writeExifDictionary(Exiv2::ExifData& exif, const std::string& name, const MetadataDictionary& dict)
{
    // The dictionary replaces what the file had under it.
    for (auto it = exif.begin(); it != exif.end();) {
        const std::string key = it->key();
        // For GPS the whole group goes, including tags without a row, so no part of an old
        // position stays beside a new one. For TIFF and EXIF just the mapped tags go, and others,
        // such as maker notes, stay in the file.
        bool owned = name == prop::GPSDictionary ? key.rfind("Exif.GPSInfo.", 0) == 0 : false;
        for (const auto& t : kTags)
            if (name == t.dictionary && key == t.exivKey)
                owned = true;
        // Erasing invalidates the current iterator, so the loop continues from the one that erase
        // returns.
        it = owned ? exif.erase(it) : std::next(it);
    }

    // A copy, because the coordinates and their references are adjusted below and the caller's
    // dictionary is constant.
    MetadataDictionary values = dict;
    if (name == prop::GPSDictionary) {
        // A negative coordinate carries its hemisphere in the sign: store the absolute value
        // with the matching reference.
        const std::tuple<const char*, const char*, const char*, const char*, double> axes[] = {
            {"Latitude", "LatitudeRef", "N", "S", 90.0}, {"Longitude", "LongitudeRef", "E", "W", 180.0}};
        for (auto [key, ref, positive, negative, limit] : axes) {
            auto it = values.find(key);
            if (it == values.end())
                continue;
            // A value that is no number is left in place; tagText() refuses it later and the
            // refusal is logged there.
            auto d = realNumber(it->second);
            if (!d)
                continue;
            // Checked here because tagText() would let a latitude of 95 pass under the wider
            // longitude limit.
            if (std::fabs(*d) > limit) {
                qWarning().noquote() << "[ImageMetadata]" << key << *d << "out of range - not written";
                values.erase(it);
                continue;
            }
            // The sign overrides a given reference: -33.5 is stored as 33.5 with "S". A positive
            // value keeps the reference it came with, so a magnitude read from a southern photo
            // together with its "S" is written back unchanged.
            if (*d < 0) {
                it->second = -*d;
                values[ref] = negative;
            } else if (!values.count(ref)) {
                values[ref] = positive;
            }
        }
    }

    for (const auto& [key, value] : values) {
        // An unknown key is logged and skipped; it does not fail the write.
        const TagMap* tag = findTag(name, key);
        if (!tag) {
            qWarning().noquote() << "[ImageMetadata] no EXIF tag for" << QString::fromStdString(name + "." + key)
                                 << "- not written";
            continue;
        }
        auto text = tagText(value, tag->kind);
        if (!text) {
            qWarning().noquote() << "[ImageMetadata] value" << QString::fromStdString(value.describe()) << "does not fit"
                                 << QString::fromStdString(name + "." + key) << "- not written";
            continue;
        }
        // Indexing creates the tag when it is missing, so if exiv2 cannot parse the text, the new
        // entry has to be removed again or it would remain without a proper value.
        Exiv2::Exifdatum& datum = exif[tag->exivKey];
        if (datum.setValue(*text) != 0)
            exif.erase(exif.findKey(Exiv2::ExifKey(tag->exivKey)));
    }
}

// The name becomes part of an XMP property, which is an XML name: it starts with a letter or
// underscore and has no blanks, dots or colons. "look-2" passes; "2look" and "my look" do not.
bool validCustomName(const std::string& name)
{
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
        return false;
    // Read as unsigned char because the character tests are undefined for negative values, which
    // bytes beyond ASCII may have where char is signed.
    for (unsigned char c : name)
        if (!(std::isalnum(c) || c == '_' || c == '-'))
            return false;
    return true;
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString describeException(const std::exception& e) { return QString::fromLocal8Bit(e.what()); }

// The properties of the image `open` gives, under the library's lock; errors as text.
template <class Open>
std::optional<ImageProperties> readFrom(Open open, QString* error)
{
    // Setup comes before the lock. The image is opened, read and destroyed inside the try block,
    // so exiv2's work on it ends before the lock is released.
    initializeExiv2();
    std::lock_guard lock(exivMutex());
    try {
        auto image = open();
        if (!image.get()) {
            setError(error, QStringLiteral("Unknown image type"));
            return std::nullopt;
        }
        return readProperties(*image);
    } catch (const std::exception& e) {
        // Exceptions from exiv2 end here; callers see an empty result and, if they passed a
        // string, the reason.
        setError(error, QStringLiteral("Unreadable image metadata: ") + describeException(e));
    } catch (...) {
        setError(error, QStringLiteral("Unreadable image metadata"));
    }
    return std::nullopt;
}

} // namespace

const char* ImageMetadata::customNamespace() { return kXmpNamespace; }

std::optional<ImageProperties> ImageMetadata::readData(const QByteArray& data, QString* error)
{
    if (data.isEmpty()) {
        setError(error, QStringLiteral("No image data"));
        return std::nullopt;
    }
    // The lambda refers to the caller's bytes without copying them itself. It runs before
    // readFrom() returns, so the data need last no longer than this call.
    return readFrom(
        [&] { return Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(data.constData()), long(data.size())); },
        error);
}

std::optional<ImageProperties> ImageMetadata::read(const QString& path, QString* error)
{
    // Opened to tell a missing or unreadable file apart; exiv2 then reads the header and the
    // metadata it names from the file, never the whole file.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    file.close();
    // A file, never a URL, whatever the path looks like.
    return readFrom(
        [&] {
            // The path is passed in the file system's own encoding, so names beyond ASCII are
            // found. Ownership of the file object moves to exiv2 with the call below.
            Exiv2::BasicIo::AutoPtr io(new Exiv2::FileIo(QFile::encodeName(path).toStdString()));
            return Exiv2::ImageFactory::open(io);
        },
        error);
}

namespace {

// Where a JPEG's compressed data begins; 0 when its headers do not lead to it.
qsizetype scanDataStart(const QByteArray& jpeg)
{
    const auto at = jpegScanDataStart(
        std::span(reinterpret_cast<const std::uint8_t*>(jpeg.constData()), std::size_t(jpeg.size())));
    // Zero can stand for "not found" because a JPEG starts with a marker, so its compressed data
    // cannot begin at offset 0.
    return at ? qsizetype(*at) : 0;
}

// Below this much compressed data a photo is written whole.
constexpr qsizetype kSplicedFrom = qsizetype(64) << 10;

} // namespace

std::optional<QByteArray> ImageMetadata::writeData(const QByteArray& jpeg, const ImageProperties& properties,
                                                   QString* error)
{
    // Shares the path of writeParts(), so the joined bytes and the separate parts describe the
    // same photo.
    const auto parts = writeParts(jpeg, properties, error);
    if (!parts)
        return std::nullopt;
    return parts->joined(jpeg);
}

// Expects the same bytes that were given to writeParts(), since dataFrom is an offset into them.
QByteArray ImageMetadata::Parts::joined(const QByteArray& jpeg) const
{
    // The offset is the full length when writeParts() had the whole photo rewritten; head is then
    // the complete file and nothing is appended.
    if (dataFrom >= jpeg.size())
        return head;
    const qsizetype tail = jpeg.size() - dataFrom;
    // Left unfilled because the two copies below cover it completely: head first, then the tail.
    QByteArray out(head.size() + tail, Qt::Uninitialized);
    std::memcpy(out.data(), head.constData(), size_t(head.size()));
    std::memcpy(out.data() + head.size(), jpeg.constData() + dataFrom, size_t(tail));
    return out;
}

std::optional<ImageMetadata::Parts> ImageMetadata::writeParts(const QByteArray& jpeg, const ImageProperties& properties,
                                                              QString* error)
{
    if (jpeg.isEmpty()) {
        setError(error, QStringLiteral("No image data"));
        return std::nullopt;
    }
    // Names are checked before exiv2 is involved, so one invalid name refuses the whole write
    // instead of leaving out that dictionary.
    for (const auto& [name, dict] : properties.dictionaries)
        if (!isExifDictionary(name) && !validCustomName(name)) {
            setError(error, QStringLiteral("Invalid dictionary name \"%1\"").arg(QString::fromStdString(name)));
            return std::nullopt;
        }
    // Only the headers change: they are written alone (with an end of image after them) and the
    // compressed data follows them as it is, instead of the library's growing buffer of the
    // whole photo and a copy out of that.
    if (const qsizetype scan = scanDataStart(jpeg); scan > 0 && jpeg.size() - scan >= kSplicedFrom) {
        // The marker closes the shortened file so that exiv2 accepts it as a JPEG. For a photo of
        // 5000000 bytes whose data begins at 40000, exiv2 handles 40002 bytes.
        static const QByteArray end("\xFF\xD9", 2);
        auto head = writeWhole(jpeg.left(scan) + end, properties, error);
        if (!head)
            return std::nullopt;
        // The splice is used only if the rewritten headers still lead to the point right before
        // the added marker. Otherwise the original data would not join on correctly, and the whole
        // photo is written below. The marker is cut off because the original data brings its own
        // ending.
        if (head->endsWith(end) && scanDataStart(*head) == head->size() - end.size()) {
            head->chop(end.size());
            return Parts{std::move(*head), scan};
        }
    }
    auto whole = writeWhole(jpeg, properties, error);
    if (!whole)
        return std::nullopt;
    // An offset equal to the length says that nothing of the original is to be appended.
    return Parts{std::move(*whole), jpeg.size()};
}

std::optional<QByteArray> ImageMetadata::writeWhole(const QByteArray& jpeg, const ImageProperties& properties,
                                                    QString* error)
{
    initializeExiv2();
    std::lock_guard lock(exivMutex());
    // The message is shared by the process and may be left from an earlier read or write; without
    // clearing it, this write would fail for an old error.
    g_exivError.clear();
    try {
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(jpeg.constData()), long(jpeg.size()));
        // exiv2 opens other formats as well, but the splicing in writeParts() and this function's
        // result are meant for JPEG, so they are refused.
        if (!image.get() || image->mimeType() != "image/jpeg") {
            setError(error, QStringLiteral("Not a JPEG image"));
            return std::nullopt;
        }
        // Loads the existing metadata before changing it, so that the write below puts back the
        // entries that are not replaced.
        image->readMetadata();
        Exiv2::ExifData& exif = image->exifData();
        Exiv2::XmpData& xmp = image->xmpData();
        for (const auto& [name, dict] : properties.dictionaries) {
            if (isExifDictionary(name)) {
                writeExifDictionary(exif, name, dict);
                continue;
            }
            // A custom dictionary is replaced as a whole, with no merging of single keys. Custom
            // dictionaries in the file that are not named in properties stay.
            xmp[std::string("Xmp.") + kXmpPrefix + "." + name] = dictionaryToJson(dict).dump();
        }
        // Done after the dictionaries so that the root's orientation wins over one in the TIFF
        // dictionary, which may also have just removed the tag.
        if (auto it = properties.root.find(prop::Orientation); it != properties.root.end()) {
            auto n = wholeNumber(it->second);
            // EXIF defines the orientations 1 to 8; another number is ignored and the tag stays as
            // it stands. The 16-bit type matches the tag's short format.
            if (n && *n >= 1 && *n <= 8)
                exif["Exif.Image.Orientation"] = std::uint16_t(*n);
        }
        image->writeMetadata();
        // The write call can return normally although the XMP part was dropped; the logged message
        // is then the one sign of it, and the incomplete result is not handed out.
        if (!g_exivError.isEmpty()) {
            setError(error, QStringLiteral("Cannot write image metadata: ") + g_exivError);
            return std::nullopt;
        }

        // The image was opened from memory, so the rewritten file lies in exiv2's own buffer and
        // must be copied out before the image is destroyed.
        Exiv2::BasicIo& io = image->io();
        io.open();
        QByteArray out(int(io.size()), Qt::Uninitialized);
        io.seek(0, Exiv2::BasicIo::beg);
        const long got = io.read(reinterpret_cast<Exiv2::byte*>(out.data()), long(out.size()));
        io.close();
        // The array was created without initial content, so after a short read its end would hold
        // undefined bytes.
        if (got != long(out.size())) {
            setError(error, QStringLiteral("Could not read back the written image"));
            return std::nullopt;
        }
        return out;
    } catch (const std::exception& e) {
        setError(error, QStringLiteral("Cannot write image metadata: ") + describeException(e));
    } catch (...) {
        setError(error, QStringLiteral("Cannot write image metadata"));
    }
    return std::nullopt;
}

bool ImageMetadata::write(const QString& path, const ImageProperties& properties, QString* error)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("Cannot open %1: %2").arg(path, in.errorString()));
        return false;
    }
    // The whole photo is read and the file closed before it is saved to the same path. If building
    // the new bytes fails, the function returns before the file is touched.
    const QByteArray original = in.readAll();
    in.close();
    auto updated = writeData(original, properties, error);
    if (!updated)
        return false;
    if (const auto why = OwnFiles::saveFile(path, *updated)) {
        setError(error, QStringLiteral("Cannot write %1: %2").arg(path, *why));
        return false;
    }
    return true;
}

} // namespace kiplo::media
