// The capture record's JSON form: what it writes reads back equal; reading goes through the
// bounded JSON reader, so text from a recovery entry cannot crash a start.
#include "capture/CaptureSettings.h"

#include "platform/ValueJson.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <limits>

namespace kiplo {

namespace {

using nlohmann::json;

// JSON has no NaN or infinities: they are written as null and read back as NaN.
json number(double v)
{
    if (!std::isfinite(v))
        return nullptr;
    return v;
}

// An empty optional becomes null, which readOptional turns back into an empty optional; the key
// itself is still written.
template <class T>
json optionalNumber(const std::optional<T>& v)
{
    if (!v)
        return nullptr;
    // Widening a float to double is exact, so asFloat gets the very same float back: 0.1f is
    // written as its double value, about 0.10000000149, and narrows to 0.1f again.
    return number(double(*v));
}

// A number member (null reads as NaN); none when absent or of another kind.
std::optional<double> readNumber(const json& j, const char* key)
{
    const auto it = j.find(key);
    if (it == j.end())
        return std::nullopt;
    // A null counts as a value here, unlike in readOptional, where it means that the optional is
    // empty.
    if (it->is_null())
        return std::numeric_limits<double>::quiet_NaN();
    if (!it->is_number())
        return std::nullopt;
    return it->get<double>();
}

// Reads a whole number that fits the signed 64-bit range. The text 5.0 is refused because the
// parser stores it as floating point, and so is 9223372036854775808, one past the largest signed
// value.
std::optional<std::int64_t> readInteger(const json& j, const char* key)
{
    const auto it = j.find(key);
    if (it == j.end() || !it->is_number_integer())
        return std::nullopt;
    // Past the signed range a number would read as another one.
    if (it->is_number_unsigned() && it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
        return std::nullopt;
    // The library keeps non-negative numbers as unsigned, so this conversion is exact only because
    // the range check above has passed.
    return it->get<std::int64_t>();
}

std::optional<std::string> readString(const json& j, const char* key)
{
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

// An optional member: `present` false when it holds null; false overall when it is malformed.
template <class T, class Read>
bool readOptional(const json& j, const char* key, std::optional<T>& out, Read read)
{
    // toJson writes the key even for an empty optional, so an absent key marks a malformed record
    // rather than an empty value.
    const auto it = j.find(key);
    if (it == j.end())
        return false;
    if (it->is_null()) {
        out.reset();
        return true;
    }
    // `read` gets the member's own value, not the object around it, and never sees a null. The
    // readers passed here set `out` only when they succeed.
    return read(*it, out);
}

// The keys must match the list in readLocation, which refuses a location when one of them is
// absent.
json locationJson(const Location& l)
{
    return json{{"latitude", number(l.coordinate.latitude)},
                {"longitude", number(l.coordinate.longitude)},
                {"altitude", number(l.altitude)},
                {"horizontalAccuracy", number(l.horizontalAccuracy)},
                {"verticalAccuracy", number(l.verticalAccuracy)},
                {"course", number(l.course)},
                {"speed", number(l.speed)},
                {"timestamp", number(l.timestamp)}};
}

bool readLocation(const json& j, std::optional<Location>& out)
{
    if (!j.is_object())
        return false;
    Location l;
    // The two arrays are paired by index: keys[2], "altitude", fills fields[2], &l.altitude. A new
    // field needs an entry at the same place in both, or values land in the wrong members.
    double* fields[] = {&l.coordinate.latitude, &l.coordinate.longitude, &l.altitude, &l.horizontalAccuracy,
                        &l.verticalAccuracy, &l.course, &l.speed, &l.timestamp};
    const char* keys[] = {"latitude", "longitude", "altitude", "horizontalAccuracy",
                          "verticalAccuracy", "course", "speed", "timestamp"};
    for (size_t i = 0; i < std::size(keys); ++i) {
        // A null coordinate or accuracy is accepted and becomes NaN; only an absent or non-numeric
        // one refuses the location.
        const auto v = readNumber(j, keys[i]);
        if (!v)
            return false;
        *fields[i] = *v;
    }
    // Assigned once every field has been read, so a failure leaves `out` as it was.
    out = l;
    return true;
}

// A float's value: a number past the float range would read as an infinity, be written as null
// and read back as no value, so the record is refused instead.
std::optional<float> asFloat(double v)
{
    // Only finite numbers are checked: 1e39 lies past the float maximum of about 3.4e38 and is
    // refused, while a NaN that readNumber made from null passes and stays NaN.
    if (std::isfinite(v) && std::abs(v) > double(std::numeric_limits<float>::max()))
        return std::nullopt;
    return float(v);
}

// Takes whole and fractional numbers alike, so both 100 and 100.0 read as 100.0f.
bool readFloat(const json& j, std::optional<float>& out)
{
    if (!j.is_number())
        return false;
    const auto v = asFloat(j.get<double>());
    if (!v)
        return false;
    out = *v;
    return true;
}

bool readTime(const json& j, std::optional<media::MediaTime>& out)
{
    if (!j.is_object())
        return false;
    const auto value = readInteger(j, "value");
    const auto scale = readInteger(j, "timescale");
    // The scale must lie between 1 and 2147483647, so the cast to 32 bits below cannot change it:
    // 3000000000 is refused here instead of wrapping to a negative scale.
    if (!value || !scale || *scale <= 0 || *scale > std::numeric_limits<std::int32_t>::max())
        return false;
    out = media::MediaTime(*value, std::int32_t(*scale));
    return true;
}

// NaN never equals itself under ==, so without the second test a record holding one would differ
// from its own copy.
bool sameNumber(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

template <class T>
bool sameOptional(const std::optional<T>& a, const std::optional<T>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    // Both sides are empty or both hold a value by now, so testing `a` alone is enough before
    // reading the two.
    return !a || sameNumber(double(*a), double(*b));
}

// Compares field by field through sameNumber, so locations with an unknown (NaN) altitude can
// still be equal. A field added to the JSON has to be added here too.
bool sameLocation(const std::optional<Location>& a, const std::optional<Location>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    if (!a)
        return true;
    return sameNumber(a->coordinate.latitude, b->coordinate.latitude)
        && sameNumber(a->coordinate.longitude, b->coordinate.longitude) && sameNumber(a->altitude, b->altitude)
        && sameNumber(a->horizontalAccuracy, b->horizontalAccuracy)
        && sameNumber(a->verticalAccuracy, b->verticalAccuracy) && sameNumber(a->course, b->course)
        && sameNumber(a->speed, b->speed) && sameNumber(a->timestamp, b->timestamp);
}

} // namespace

// Every key is written, with null for what is empty, because fromJson refuses a record that lacks
// one. Floating-point values go through number() or optionalNumber(), which decide how non-finite
// ones are stored.
std::string CaptureSettings::toJson() const
{
    json j{{"filmFilterName", filmFilterName},
           {"filmOpacity", number(filmOpacity)},
           {"filmRadius", number(filmRadius)},
           {"filmBloom", number(filmBloom)},
           {"lensEffectIndex", lensEffectIndex},
           {"lensIntensity", number(lensIntensity)},
           {"filmGrainStrength", number(filmGrainStrength)},
           {"filmBeauty", number(filmBeauty)},
           {"filmBurn", number(filmBurn)},
           {"printEffectIndex", printEffectIndex},
           {"cameraPosition", cameraPosition},
           {"screenSize", screenSize},
           {"location", location ? locationJson(*location) : json(nullptr)},
           {"iso", optionalNumber(iso)},
           {"exposureDuration", exposureDuration ? json{{"value", exposureDuration->value},
                                                        {"timescale", exposureDuration->timescale}}
                                                 : json(nullptr)},
           {"lensAperture", optionalNumber(lensAperture)},
           {"exposureTargetBias", optionalNumber(exposureTargetBias)},
           {"timestamp", timestamp.toMSecsSinceEpoch()},
           {"selfieFlip", selfieFlip},
           {"cameraName", cameraName ? json(*cameraName) : json(nullptr)}};
    // Called without arguments, dump() gives compact text and throws if a string is not valid
    // UTF-8.
    return j.dump();
}

// All or nothing: one missing, mistyped or out-of-range member gives none, never a partly filled
// record. Keys it does not know are ignored.
std::optional<CaptureSettings> CaptureSettings::fromJson(const std::string& text)
{
    const auto document = readJsonDocument(text);
    if (!document || !document->is_object())
        return std::nullopt;
    const json& j = *document;
    CaptureSettings s;
    // The required members are all looked up first and tested together, so nothing is dereferenced
    // or copied into `s` until each is known to be there.
    const auto name = readString(j, "filmFilterName");
    const auto position = readString(j, "cameraPosition");
    const auto lensIndex = readInteger(j, "lensEffectIndex");
    const auto printIndex = readInteger(j, "printEffectIndex");
    const auto screen = readInteger(j, "screenSize");
    const auto stamp = readInteger(j, "timestamp");
    const auto flip = j.find("selfieFlip");
    if (!name || !position || !lensIndex || !printIndex || !screen || !stamp || flip == j.end() || !flip->is_boolean())
        return std::nullopt;
    s.filmFilterName = *name;
    s.cameraPosition = *position;
    s.lensEffectIndex = *lensIndex;
    s.printEffectIndex = *printIndex;
    s.screenSize = *screen;
    // Only the instant is stored, in milliseconds; the result is in local time, whatever time zone
    // the written value had.
    s.timestamp = QDateTime::fromMSecsSinceEpoch(*stamp);
    s.selfieFlip = flip->get<bool>();

    struct FloatField {
        const char* key;
        float* out;
    };
    // Each key is paired with the member it fills. A null gives NaN and is accepted; an absent
    // key, a non-number or a value past the float range refuses the record.
    for (const FloatField& f : {FloatField{"filmOpacity", &s.filmOpacity}, FloatField{"filmRadius", &s.filmRadius},
                                FloatField{"filmBloom", &s.filmBloom}, FloatField{"lensIntensity", &s.lensIntensity}}) {
        const auto v = readNumber(j, f.key);
        const auto value = v ? asFloat(*v) : std::nullopt;
        if (!value)
            return std::nullopt;
        *f.out = *value;
    }
    struct DoubleField {
        const char* key;
        double* out;
    };
    // These members are doubles, so they need no range check and skip asFloat.
    for (const DoubleField& f : {DoubleField{"filmGrainStrength", &s.filmGrainStrength},
                                 DoubleField{"filmBeauty", &s.filmBeauty}, DoubleField{"filmBurn", &s.filmBurn}}) {
        const auto v = readNumber(j, f.key);
        if (!v)
            return std::nullopt;
        *f.out = *v;
    }
    // The chain stops at the first malformed member. Members read before it are already set in
    // `s`, which does no harm because `s` is then dropped.
    const bool ok = readOptional(j, "location", s.location, readLocation)
                 && readOptional(j, "iso", s.iso, readFloat)
                 && readOptional(j, "exposureDuration", s.exposureDuration, readTime)
                 && readOptional(j, "lensAperture", s.lensAperture, readFloat)
                 && readOptional(j, "exposureTargetBias", s.exposureTargetBias, readFloat)
                 && readOptional(j, "cameraName", s.cameraName, [](const json& v, std::optional<std::string>& out) {
                        if (!v.is_string())
                            return false;
                        out = v.get<std::string>();
                        return true;
                    });
    if (!ok)
        return std::nullopt;
    return s;
}

// Equality matches what the JSON keeps: timestamps compare by their milliseconds, so time zones do
// not matter, and the floating-point members treat two NaNs as equal. Plain == on those would make
// a record with a null number differ from its reread form.
bool operator==(const CaptureSettings& a, const CaptureSettings& b)
{
    return a.filmFilterName == b.filmFilterName && sameNumber(a.filmOpacity, b.filmOpacity)
        && sameNumber(a.filmRadius, b.filmRadius) && sameNumber(a.filmBloom, b.filmBloom)
        && a.lensEffectIndex == b.lensEffectIndex && sameNumber(a.lensIntensity, b.lensIntensity)
        && sameNumber(a.filmGrainStrength, b.filmGrainStrength) && sameNumber(a.filmBeauty, b.filmBeauty)
        && sameNumber(a.filmBurn, b.filmBurn) && a.printEffectIndex == b.printEffectIndex
        && a.cameraPosition == b.cameraPosition && a.screenSize == b.screenSize
        && sameLocation(a.location, b.location) && sameOptional(a.iso, b.iso)
        && a.exposureDuration == b.exposureDuration && sameOptional(a.lensAperture, b.lensAperture)
        && sameOptional(a.exposureTargetBias, b.exposureTargetBias)
        && a.timestamp.toMSecsSinceEpoch() == b.timestamp.toMSecsSinceEpoch() && a.selfieFlip == b.selfieFlip
        && a.cameraName == b.cameraName;
}

} // namespace kiplo
