// The metadata dictionary of a capture: names, value kinds, GPS rules and date texts.
#include "capture/CaptureMetadata.h"
#include "core/settings/CameraSettings.h"
#include "gallery/store/GalleryManager.h"
#include "lens/LensEffectModel.h"
#include "media/metadata/MetadataValue.h"
#include "platform/UserDefaults.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ScopedEnv.h"
#include "capture_test_support.h"

using namespace kiplo;
namespace prop = media::prop;

namespace {

// Returns a nested dictionary by name. A missing name, or a value of another kind, gives one
// shared empty dictionary, so a caller can go straight on to entry() without a check. The result
// refers into root, so root must outlive it.
const AnyDictionary& part(const AnyDictionary& root, const char* name)
{
    static const AnyDictionary none;
    const auto it = root.find(name);
    if (it == root.end() || !it->second.get<AnyDictionary>())
        return none;
    return *it->second.get<AnyDictionary>();
}

// Null means the key is absent, which lets the tests tell a left-out entry from one holding zero
// or an empty text. The pointer refers into dict and is valid as long as dict is unchanged.
const AnyValue* entry(const AnyDictionary& dict, const char* key)
{
    const auto it = dict.find(key);
    return it == dict.end() ? nullptr : &it->second;
}

// A record with location tagging on, no camera screen.
CaptureSettings recordAt(std::optional<Location> where, QDateTime when = QDateTime::currentDateTime())
{
    capture::CaptureChoices choices;
    choices.filmFilterName = "FJ Provia 400.jpg";
    choices.locationTagging = true;
    return CaptureSettings(choices, std::move(where), std::nullopt, std::move(when));
}

// A fix with a valid timestamp and no usable altitude. The timestamp counts seconds since the
// epoch, as the date test below shows when it sets the field from toSecsSinceEpoch(). Tests that
// need an altitude add it, with its accuracy, to the returned copy.
Location at(double lat, double lon)
{
    Location l;
    l.coordinate = {lat, lon};
    l.verticalAccuracy = -1; // no altitude
    l.timestamp = 1715922200;
    return l;
}

} // namespace

TEST(PhotoMetadataTest, FilmAndLensNames)
{
    // The result is the first non-empty piece between dots, not the name minus its last extension:
    // "a.b.c" gives "a", and ".x.jpg" skips the empty piece before its leading dot and gives "x".
    // A name of dots alone gives an empty text.
    const std::pair<const char*, const char*> films[] = {
        {"FJ Provia 400.jpg", "FJ Provia 400"}, {"Nature.png", "Nature"}, {"KD Ektar 100.jpg", "KD Ektar 100"},
        {"NoExtension", "NoExtension"},         {"", ""},                 {".x.jpg", "x"},
        {"...", ""},                            {"a.b.c", "a"},
    };
    for (const auto& [file, filterClass] : films)
        EXPECT_EQ(capture::filterClassName(file), filterClass) << file;

    // The effects are registered before the list is built, and that one list then serves each
    // lookup below.
    registerLensEffects();
    const auto lenses = makeAllLensEffects();
    // Index 0 and indexes outside the list share the name "None". The values -1 and 11 sit just
    // beyond the lowest and highest named rows, so an unchecked access into the list would show
    // here.
    const std::pair<std::int64_t, const char*> recipes[] = {
        {0, "None"}, {1, "ND"}, {3, "Focus"}, {6, "Barrel"}, {10, "Halation"}, {-1, "None"}, {11, "None"}, {99, "None"},
    };
    for (const auto& [index, name] : recipes)
        EXPECT_EQ(capture::effectRecipeName(index, lenses), name) << index;
}

TEST(PhotoMetadataTest, PartsAndValueKindsAsTheGalleryKeepsThem)
{
    // Southern latitude and eastern longitude: the first must lose its sign and gain "S", the
    // second stays as it is with "E".
    CaptureSettings s = recordAt(at(-33.86, 151.21));
    s.iso = 99.7f;
    // 1/250 of a second, expected below as the double 0.004.
    s.exposureDuration = media::MediaTime(1, 250);
    s.lensAperture = 1.8f;
    s.exposureTargetBias = -0.7f;
    s.cameraName = "Back Camera";
    const AnyDictionary root = capture::makePhotoMetadata(s, std::string("Barrel"), "FJ Provia 400");

    const auto& custom = part(root, prop::FilmRollCustomData);
    EXPECT_EQ(*entry(custom, "FilterClass"), AnyValue("FJ Provia 400"));
    EXPECT_EQ(*entry(custom, "EffectRecipe"), AnyValue("Barrel"));

    const auto& tiff = part(root, prop::TIFFDictionary);
    EXPECT_EQ(*entry(tiff, prop::TIFFMake), AnyValue("Kiplo"));
    EXPECT_EQ(*entry(tiff, prop::TIFFModel), AnyValue("Back Camera"));
    EXPECT_EQ(*entry(tiff, prop::TIFFSoftware), AnyValue("Kiplo"));
    // The record took the current time, so the expected text is made from the record's own
    // timestamp. The TIFF date and both Exif dates must all equal it.
    const std::string date = capture::exifDateText(s.timestamp);
    EXPECT_EQ(*entry(tiff, prop::TIFFDateTime), AnyValue(date));

    const auto& exif = part(root, prop::ExifDictionary);
    // The ISO is stored as an array holding one whole number, so 99.7 becomes {99}; rounding would
    // give 100.
    EXPECT_EQ(*entry(exif, prop::ExifISOSpeedRatings), AnyValue(AnyArray{AnyValue(99)})) << "cut toward zero";
    EXPECT_EQ(*entry(exif, prop::ExifExposureTime), AnyValue(0.004));
    EXPECT_EQ(*entry(exif, prop::ExifFNumber), AnyValue(1.8f)) << "single precision, as recorded";
    EXPECT_EQ(*entry(exif, prop::ExifExposureBiasValue), AnyValue(-0.7f));
    EXPECT_EQ(*entry(exif, prop::ExifDateTimeOriginal), AnyValue(date));
    EXPECT_EQ(*entry(exif, prop::ExifDateTimeDigitized), AnyValue(date));

    const auto& gps = part(root, prop::GPSDictionary);
    EXPECT_EQ(*entry(gps, prop::GPSLatitude), AnyValue(33.86));
    EXPECT_EQ(*entry(gps, prop::GPSLatitudeRef), AnyValue("S"));
    EXPECT_EQ(*entry(gps, prop::GPSLongitude), AnyValue(151.21));
    EXPECT_EQ(*entry(gps, prop::GPSLongitudeRef), AnyValue("E"));
    EXPECT_FALSE(entry(gps, prop::GPSAltitude)) << "the fix has no vertical accuracy";

    // The JSON-safe form the gallery stores keeps the kinds its fixture documents.
    const Dict safe = GalleryManager::makeJSONSafe(root);
    // From here on the keys are spelled out as text, which also pins the names under which the
    // stored form can be read back.
    const Dict& storedExif = *find(safe, "{Exif}")->asDict();
    // The whole number 99 inside the array comes back as the double 99.0, since the expected
    // stored value is a double.
    EXPECT_EQ(*find(storedExif, "ISOSpeedRatings"), Value(Array{Value(99.0)}));
    // Widening 1.8f gives about 1.79999995, not 1.8, so the expected value has to pass through
    // float as well. Comparing with the literal 1.8 would fail.
    EXPECT_EQ(*find(storedExif, "FNumber"), Value(double(1.8f)));
}

TEST(PhotoMetadataTest, GpsPartFollowsTheFix)
{
    struct Case {
        const char* name;
        Location location;
        std::optional<std::pair<const char*, const char*>> refs; // none: no GPS part
        // Height without its sign, then the reference: 0 for above sea level, 1 for below. None
        // means that neither altitude key may be present.
        std::optional<std::pair<double, std::int64_t>> altitude;
    };
    // Takes the location by value, so each row changes its own copy.
    const auto with = [](Location l, double altitude, double verticalAccuracy) {
        l.altitude = altitude;
        l.verticalAccuracy = verticalAccuracy;
        return l;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Zero degrees counts as north and east. An altitude needs a usable vertical accuracy: 5 and 3
    // keep it, while 0, -1 and NaN drop it and leave the rest of the GPS part in place. A height
    // of -430.5 is stored as 430.5 with reference 1. A coordinate beyond 90 or 180 degrees, or one
    // that is not finite, drops the whole part.
    const Case cases[] = {
        {"equator and meridian", with(at(0, 0), 0, 0), std::pair{"N", "E"}, std::nullopt},
        {"north west", with(at(51.5, -0.12), 11, 5), std::pair{"N", "W"}, std::pair{11.0, std::int64_t(0)}},
        {"below sea level", with(at(31.5, 35.5), -430.5, 3), std::pair{"N", "E"}, std::pair{430.5, std::int64_t(1)}},
        {"vertical accuracy not a number", with(at(10, 10), 100, nan), std::pair{"N", "E"}, std::nullopt},
        {"negative vertical accuracy", with(at(10, 10), 100, -1), std::pair{"N", "E"}, std::nullopt},
        {"latitude out of range", at(91, 10), std::nullopt, std::nullopt},
        {"longitude out of range", at(10, -180.5), std::nullopt, std::nullopt},
        {"latitude not a number", at(nan, 10), std::nullopt, std::nullopt},
        {"longitude infinite", at(10, std::numeric_limits<double>::infinity()), std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CaptureSettings record = recordAt(c.location);
        // Starts after the record is built and anew for each row, so the line count below covers
        // makePhotoMetadata() and nothing earlier.
        kiplo::testing::LogCapture logs;
        const AnyDictionary root = capture::makePhotoMetadata(record, std::nullopt, "x");
        if (!c.refs) {
            EXPECT_FALSE(root.count(prop::GPSDictionary));
            // A refused fix is reported by exactly one line.
            EXPECT_EQ(logs.lines().size(), 1u);
            continue;
        }
        const auto& gps = part(root, prop::GPSDictionary);
        EXPECT_EQ(*entry(gps, prop::GPSLatitudeRef), AnyValue(c.refs->first));
        EXPECT_EQ(*entry(gps, prop::GPSLongitudeRef), AnyValue(c.refs->second));
        // The hemisphere letter carries the sign, so the number itself is the absolute value:
        // -0.12 is stored as 0.12 with "W".
        EXPECT_EQ(*entry(gps, prop::GPSLatitude), AnyValue(std::abs(c.location.coordinate.latitude)));
        EXPECT_EQ(*entry(gps, prop::GPSLongitude), AnyValue(std::abs(c.location.coordinate.longitude)));
        if (c.altitude) {
            EXPECT_EQ(*entry(gps, prop::GPSAltitude), AnyValue(c.altitude->first));
            EXPECT_EQ(*entry(gps, prop::GPSAltitudeRef), AnyValue(c.altitude->second));
        } else {
            EXPECT_FALSE(entry(gps, prop::GPSAltitude) || entry(gps, prop::GPSAltitudeRef));
        }
        EXPECT_TRUE(logs.contains("📍 [CaptureProcessingQueue] Added GPS data to metadata"));
        // Searching for any digit is stricter than searching for the coordinates and also catches
        // rounded ones. A new log line that contains a number, whatever it counts, would fail
        // here.
        for (const auto& line : logs.lines())
            EXPECT_EQ(line.find_first_of("0123456789"), std::string::npos) << "no coordinates in the log: " << line;
    }
}

TEST(PhotoMetadataTest, WithoutFactsOrLocationOnlyTheDatesAndNamesAreThere)
{
    // Tagging must be off when the switch is absent, when it is false, and when it holds a text
    // such as "yes", which must not pass for a true value.
    const std::optional<Value> switches[] = {std::nullopt, Value(false), Value("yes")};
    for (const auto& stored : switches) {
        SCOPED_TRACE(stored ? stored->describe() : "absent");
        // The defaults are shared state, so each pass sets or removes the key before the record
        // below is built.
        if (stored)
            UserDefaults::standard().set(camera_settings::kLocationKey, *stored);
        else
            UserDefaults::standard().removeObject(camera_settings::kLocationKey);
        // The live form: location tagging off at the press.
        const CaptureSettings s(at(37.5, 127.0));
        const AnyDictionary root = capture::makePhotoMetadata(s, std::nullopt, capture::filterClassName(s.filmFilterName));
        // The three parts are the custom data, TIFF and Exif. A location was supplied, yet no GPS
        // part may appear.
        EXPECT_EQ(root.size(), 3u);
        EXPECT_FALSE(root.count(prop::GPSDictionary));
        const auto& exif = part(root, prop::ExifDictionary);
        // With no exposure facts recorded, Exif holds the two dates and no zero placeholders.
        EXPECT_EQ(exif.size(), 2u);
        EXPECT_TRUE(entry(exif, prop::ExifDateTimeOriginal) && entry(exif, prop::ExifDateTimeDigitized));
        // The names fall back when nothing was recorded: a default camera model, "None" for the
        // missing recipe, and the film name the record starts with.
        EXPECT_EQ(*entry(part(root, prop::TIFFDictionary), prop::TIFFModel), AnyValue("Kiplo Camera"));
        EXPECT_EQ(*entry(part(root, prop::FilmRollCustomData), "EffectRecipe"), AnyValue("None"));
        EXPECT_EQ(*entry(part(root, prop::FilmRollCustomData), "FilterClass"), AnyValue("Nature"));
    }
}

TEST(PhotoMetadataTest, DatesUseAsciiDigitsLocalTimeForTheCaptureAndUtcForTheFix)
{
    // Has to come before the local date is built and last until the texts are made, as both depend
    // on the process's time zone.
    const kiplo::testing::ScopedTimeZone seoul("Asia/Seoul");
    // A default-constructed QLocale takes the current default, so this must be read before the
    // next line replaces it.
    const QLocale previous;
    // This locale writes numbers with Arabic-Indic digits, so a date formatted through the default
    // locale would not match the ASCII texts below.
    QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));

    const QDateTime captured(QDate(2024, 5, 17), QTime(0, 30, 0), Qt::LocalTime);
    Location fix = at(37.5665, 126.978);
    fix.timestamp = double(captured.toSecsSinceEpoch()); // the fix at 00:30 local time
    const AnyDictionary root = capture::makePhotoMetadata(recordAt(fix, captured), std::nullopt, "x");
    // Put back before the checks, since the default locale is shared by the whole process.
    QLocale::setDefault(previous);

    EXPECT_EQ(*entry(part(root, prop::TIFFDictionary), prop::TIFFDateTime), AnyValue("2024:05:17 00:30:00"));
    EXPECT_EQ(*entry(part(root, prop::ExifDictionary), prop::ExifDateTimeOriginal), AnyValue("2024:05:17 00:30:00"));
    const auto& gps = part(root, prop::GPSDictionary);
    // Seoul is nine hours ahead of UTC, so 00:30 there is 15:30 on the previous day. The hour near
    // midnight makes the date differ as well, which a midday time would not show.
    EXPECT_EQ(*entry(gps, prop::GPSDateStamp), AnyValue("2024:05:16"));
    EXPECT_EQ(*entry(gps, prop::GPSTimeStamp), AnyValue("15:30:00"));
}

TEST(PhotoMetadataTest, FactsThatAreNotNumbersAreLeftOut)
{
    CaptureSettings s = recordAt(std::nullopt);
    s.iso = std::numeric_limits<float>::infinity();
    s.exposureDuration = media::MediaTime::invalid();
    s.lensAperture = std::numeric_limits<float>::quiet_NaN();
    // Zero is a real exposure bias, so it must be kept; a check that treats zero as missing would
    // fail below.
    s.exposureTargetBias = 0.f;
    const AnyDictionary root = capture::makePhotoMetadata(s, std::nullopt, "x");
    const auto& exif = part(root, prop::ExifDictionary);
    EXPECT_FALSE(entry(exif, prop::ExifISOSpeedRatings) || entry(exif, prop::ExifExposureTime)
                 || entry(exif, prop::ExifFNumber));
    EXPECT_EQ(*entry(exif, prop::ExifExposureBiasValue), AnyValue(0.f));

    // An ISO too large for a whole number is left out too; the largest that fits is kept.
    for (const auto& [iso, kept] : {std::pair{1e19f, false}, std::pair{9e18f, true}, std::pair{-3.9f, true}}) {
        // The same record is reused with a new ISO, while its other facts stay as set above.
        s.iso = iso;
        const AnyDictionary withIso = capture::makePhotoMetadata(s, std::nullopt, "x");
        const AnyValue* stored = entry(part(withIso, prop::ExifDictionary), prop::ExifISOSpeedRatings);
        EXPECT_EQ(stored != nullptr, kept) << iso;
        if (stored && kept) {
            // The cast is reached only for values that fit: 9e18 is below the 64-bit limit of
            // about 9.22e18, while converting 1e19 would be undefined. Truncation is toward zero,
            // so -3.9 gives -3.
            EXPECT_EQ(*stored, AnyValue(AnyArray{AnyValue(static_cast<long long>(std::trunc(iso)))}));
        }
    }
}
