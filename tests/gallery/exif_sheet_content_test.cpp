// What the EXIF sheet shows: the formatters and which sections and rows a dictionary gives.
#include "gallery/exif/ExifSheetContent.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace kiplo;

namespace {

// The one instant behind every sheet in these tests. Its digits are spelled out again in the time
// zone test and in the CAPTURED row of the empty dictionary, so a change here has to be carried
// into those texts.
const QDateTime kCreated(QDate(2024, 5, 17), QTime(5, 3, 21), QTimeZone::utc());

// Passing UTC keeps the expected texts independent of the zone of the machine that runs the tests.
// The argument is always a dictionary, so the case without metadata has to call
// makeExifSheetContent itself.
ExifSheetContent contentOf(const Dict& metadata) { return makeExifSheetContent(metadata, kCreated, QTimeZone::utc()); }

// The rows of the section titled `title` (wherever it is); none when the section is absent.
std::optional<std::vector<WideExifRowContent>> section(const ExifSheetContent& c, const std::string& title)
{
    // The left column is searched first and the first match wins, so the result does not tell
    // which column held the section. Tests that care about placement look at leftColumn or
    // rightColumn directly.
    for (const auto* column : {&c.leftColumn, &c.rightColumn})
        for (const auto& s : *column)
            if (s.title == title)
                return s.rows;
    // An absent section differs from one with an empty row list; the EFFECTS cases depend on that
    // difference.
    return std::nullopt;
}

// Gives no value both when the section is missing and when only the label is, so an expected
// nullopt does not prove that the section was there.
std::optional<std::string> row(const ExifSheetContent& c, const std::string& title, const std::string& label)
{
    if (auto rows = section(c, title))
        for (const auto& r : *rows)
            if (r.label == label)
                return r.value;
    return std::nullopt;
}

// Sends a single "{Exif}" member through the whole sheet and reads back one CAPTURE row. Key and
// label are separate because they differ, as with "FNumber" and "Aperture".
std::optional<std::string> captureRow(const char* key, Value value, const char* label)
{
    return row(contentOf(Dict{{"{Exif}", Dict{{key, std::move(value)}}}}), "CAPTURE", label);
}

Dict gps(Dict members) { return Dict{{"{GPS}", std::move(members)}}; }

Dict position(double latitude, const char* latitudeRef, double longitude, const char* longitudeRef)
{
    // Latitude and longitude are meant as magnitudes, with the direction in the references. Tests
    // change or erase single members of the result to break one condition at a time.
    return Dict{{"Latitude", latitude}, {"LatitudeRef", latitudeRef}, {"Longitude", longitude}, {"LongitudeRef", longitudeRef}};
}

} // namespace

TEST(ExifFormatting, ShutterSpeed)
{
    // From one second up the text has one decimal; below that it is 1/n with the fraction of the
    // reciprocal dropped, not rounded: 1/0.016666667 is 59.9999988 and gives "1/59s". Zero, NaN,
    // infinity and 1e-300, whose reciprocal is far beyond any 64-bit integer, give no text. A
    // negative time is still formatted.
    const std::pair<double, std::optional<std::string>> cases[] = {
        {2, "2.0s"},         {1, "1.0s"},          {0.008, "1/125s"}, {0.3, "1/3s"},
        {0.016666667, "1/59s"}, {0, std::nullopt}, {1e-300, std::nullopt}, {NAN, std::nullopt},
        {INFINITY, std::nullopt}, {-0.5, "1/-2s"},
    };
    for (const auto& [t, text] : cases)
        EXPECT_EQ(formatShutterSpeed(t), text) << t;
}

TEST(ExifFormatting, ExposureBiasAndFlash)
{
    // Only an exact zero loses its sign and decimal. Otherwise the sign is that of the value
    // before rounding, so 0.04 becomes "+0.0 EV" and -0.04 becomes "-0.0 EV".
    const std::pair<double, const char*> bias[] = {
        {0, "0 EV"}, {0.7, "+0.7 EV"}, {0.04, "+0.0 EV"}, {-1.33, "-1.3 EV"}, {-0.04, "-0.0 EV"},
    };
    for (const auto& [e, text] : bias)
        EXPECT_EQ(formatExposureBias(e), text) << e;
    // The lowest bit alone does not decide the text: 9 has it set, like 1 and 25, yet gives
    // "Unknown", as does a negative code.
    const std::pair<std::int64_t, const char*> flash[] = {
        {0, "No Flash"}, {1, "Fired"},  {5, "Fired, No Return"}, {7, "Fired, Return Detected"},
        {16, "Off"},     {24, "Auto, Did Not Fire"}, {25, "Auto, Fired"}, {9, "Unknown"}, {-1, "Unknown"},
    };
    for (const auto& [code, text] : flash)
        EXPECT_EQ(flashDescription(code), text) << code;
}

TEST(ExifFormatting, Coordinates)
{
    // The latitude flag selects both the letter pair, N/S or E/W, and the limit, 90 or 180
    // degrees.
    struct Case {
        double value;
        bool latitude;
        std::optional<std::string> text;
    };
    // Worked through, 37.5665 leaves 0.5665 * 60 = 33.99, so 33 minutes, and 0.99 * 60 = 59.40
    // seconds. The sign goes into the letter only, which is why -0.5 shows "W" although its
    // degrees are 0. The limits are inclusive: 90 and 180 pass, 90.5 and -180.1 give no text.
    const Case cases[] = {
        {37.5665, true, "37°33'59.40\"N"},  {-33.8688, true, "33°52'7.68\"S"}, {126.978, false, "126°58'40.80\"E"},
        {-0.5, false, "0°30'0.00\"W"},     {0, true, "0°0'0.00\"N"},         {90, true, "90°0'0.00\"N"},
        {90.5, true, std::nullopt},        {180, false, "180°0'0.00\"E"},   {-180.1, false, std::nullopt},
        {1e300, true, std::nullopt},       {NAN, false, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatCoordinate(c.value, c.latitude), c.text) << c.value;
}

TEST(ExifFormatting, CaptureDateFollowsTheTimeZone)
{
    // At this instant Seoul is nine hours ahead of UTC and New York, on summer time, four behind,
    // so 05:03:21 becomes 14:03:21 and 01:03:21 on the same day. Both zone names must be known to
    // the system's time zone data.
    const auto seoul = formatCaptureDate(kCreated, QTimeZone("Asia/Seoul"));
    const auto newYork = formatCaptureDate(kCreated, QTimeZone("America/New_York"));
    EXPECT_EQ(seoul.label, "Date & Time");
    EXPECT_EQ(seoul.value, "2024-05-17 14:03:21");
    EXPECT_EQ(newYork.value, "2024-05-17 01:03:21");
}

TEST(ExifSheetContent, NoMetadataIsTheEmptyState)
{
    // A creation date is passed here too, yet no CAPTURED section may appear: without metadata the
    // date alone shows nothing.
    const auto c = makeExifSheetContent(std::nullopt, kCreated, QTimeZone::utc());
    EXPECT_FALSE(c.hasMetadata);
    EXPECT_TRUE(c.leftColumn.empty());
    EXPECT_TRUE(c.rightColumn.empty());
    EXPECT_FALSE(c.location);
}

TEST(ExifSheetContent, AnEmptyDictionaryShowsTheFixedSections)
{
    const auto c = contentOf(Dict{});
    EXPECT_TRUE(c.hasMetadata);
    // The sizes are asserted before indexing, because a missing section would otherwise be read
    // past the end. The count of one also proves that EFFECTS is absent.
    ASSERT_EQ(c.leftColumn.size(), 1u);
    EXPECT_EQ(c.leftColumn[0], (ExifSectionContent{"CAMERA", {}}));
    ASSERT_EQ(c.rightColumn.size(), 2u);
    EXPECT_EQ(c.rightColumn[0], (ExifSectionContent{"CAPTURE", {}}));
    EXPECT_EQ(c.rightColumn[1], (ExifSectionContent{"CAPTURED", {{"Date & Time", "2024-05-17 05:03:21"}}}));
    EXPECT_FALSE(c.location);
    // Dictionaries of another kind count as empty.
    const auto odd = contentOf(Dict{{"{Exif}", "text"}, {"{TIFF}", Array{}}, {"FilmRollCustomData", 3}, {"{GPS}", 1}});
    // Comparing with the empty dictionary's columns covers EFFECTS as well: a "FilmRollCustomData"
    // that is no dictionary gives no section, whereas a dictionary with no usable member gives one
    // without rows.
    EXPECT_EQ(odd.leftColumn, c.leftColumn);
    EXPECT_EQ(odd.rightColumn, c.rightColumn);
    EXPECT_FALSE(odd.location);
}

TEST(ExifSheetContent, EffectsShowTheFilmAndLens)
{
    struct Case {
        Dict custom;
        std::optional<std::vector<WideExifRowContent>> rows; // none: no EFFECTS section
    };
    // ".jpg" is removed in either case and wherever it occurs, so "a.jpgb.jpg.JPG" becomes "ab",
    // while ".png" stays. An empty "FilterClass" drops its row, but an empty "EffectRecipe" keeps
    // a "Lens" row with an empty value. A dictionary with only unusable members still opens the
    // section; an empty one does not.
    const Case cases[] = {
        {Dict{{"FilterClass", "KD Portra 400.jpg"}}, std::vector<WideExifRowContent>{{"Filter", "KD Portra 400"}}},
        {Dict{{"FilterClass", "Nature.png"}}, std::vector<WideExifRowContent>{{"Filter", "Nature.png"}}},
        {Dict{{"FilterClass", "X.JPG"}}, std::vector<WideExifRowContent>{{"Filter", "X"}}},
        {Dict{{"FilterClass", "a.jpgb.jpg.JPG"}}, std::vector<WideExifRowContent>{{"Filter", "ab"}}},
        {Dict{{"FilterClass", ""}, {"EffectRecipe", "None"}}, std::vector<WideExifRowContent>{{"Lens", "None"}}},
        {Dict{{"EffectRecipe", ""}}, std::vector<WideExifRowContent>{{"Lens", ""}}},
        {Dict{{"FilterClass", 3}, {"Other", "x"}}, std::vector<WideExifRowContent>{}},
        {Dict{}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto content = contentOf(Dict{{"FilmRollCustomData", c.custom}});
        EXPECT_EQ(section(content, "EFFECTS"), c.rows);
        // When the section is shown it must come before CAMERA, which is present in either case.
        if (c.rows) {
            ASSERT_EQ(content.leftColumn.size(), 2u);
            EXPECT_EQ(content.leftColumn[0].title, "EFFECTS");
            EXPECT_EQ(content.leftColumn[1].title, "CAMERA");
        }
    }
}

TEST(ExifSheetContent, CameraRowsAreTextsShownAsStored)
{
    // The number under "Model" drops that row instead of being turned into text. The lens comes
    // from "{Exif}", yet its row stands between two rows taken from "{TIFF}".
    const auto c = contentOf(Dict{{"{TIFF}", Dict{{"Make", "Apple"}, {"Model", 15}, {"Software", "Kiplo"}}},
                                  {"{Exif}", Dict{{"LensModel", "back camera 6.86mm f/1.78"}}}});
    EXPECT_EQ(section(c, "CAMERA"), (std::vector<WideExifRowContent>{
                                        {"Make", "Apple"}, {"Lens", "back camera 6.86mm f/1.78"}, {"Software", "Kiplo"}}));
}

TEST(ExifSheetContent, CaptureRowsByKindOfValue)
{
    struct Case {
        const char* key;
        Value value;
        const char* label;
        std::optional<std::string> shown;
    };
    // Booleans and numeric texts do not count as numbers. ISO must be a list made up of numbers
    // only, and its first one is shown without its fraction: 99.9 gives "ISO 99". 9.3e18 exceeds
    // the largest 64-bit integer, about 9.22e18, and gives no row, while -9.2e18 still fits. The
    // 35 mm length must be whole, so 26.0 passes and 26.5 does not, whereas the plain focal length
    // is rounded: 5.96 gives "6mm".
    const Case cases[] = {
        {"FNumber", 1.7999999523162842, "Aperture", "f/1.8"},
        {"FNumber", 2, "Aperture", "f/2.0"},
        {"FNumber", true, "Aperture", std::nullopt},
        {"FNumber", "1.8", "Aperture", std::nullopt},
        {"ExposureTime", 0.008, "Shutter", "1/125s"},
        {"ExposureTime", 0, "Shutter", std::nullopt},
        {"ExposureTime", 1e-300, "Shutter", std::nullopt},
        {"ISOSpeedRatings", Array{Value(100.0), Value(200.0)}, "ISO", "ISO 100"},
        {"ISOSpeedRatings", Array{Value(99.9)}, "ISO", "ISO 99"},
        {"ISOSpeedRatings", Array{}, "ISO", std::nullopt},
        {"ISOSpeedRatings", 100, "ISO", std::nullopt},
        {"ISOSpeedRatings", Array{Value(100), Value("x")}, "ISO", std::nullopt},
        {"ISOSpeedRatings", Array{Value(1e300)}, "ISO", std::nullopt},
        {"ISOSpeedRatings", Array{Value(9.3e18)}, "ISO", std::nullopt},
        {"ISOSpeedRatings", Array{Value(-9.2e18)}, "ISO", "ISO -9200000000000000000"},
        {"FocalLength", 5.96, "Focal Length", "6mm"},
        {"FocalLenIn35mmFilm", 26, "35mm Equiv", "26mm"},
        {"FocalLenIn35mmFilm", 26.0, "35mm Equiv", "26mm"},
        {"FocalLenIn35mmFilm", 26.5, "35mm Equiv", std::nullopt},
        {"ExposureBiasValue", -0.699999988079071, "Exposure", "-0.7 EV"},
        {"WhiteBalance", 0, "WB", "Auto"},
        {"WhiteBalance", 1, "WB", "Manual"},
        {"WhiteBalance", 0.5, "WB", std::nullopt},
        {"Flash", 16, "Flash", "Off"},
        {"Flash", 9, "Flash", "Unknown"},
        {"Flash", false, "Flash", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(captureRow(c.key, c.value, c.label), c.shown) << c.key << " " << c.value.describe();

    // All of them, in the sheet's order.
    const auto all = contentOf(Dict{{"{Exif}", Dict{{"Flash", 0}, {"WhiteBalance", 0}, {"ExposureBiasValue", 0},
                                                    {"FocalLenIn35mmFilm", 26}, {"FocalLength", 6.0},
                                                    {"ISOSpeedRatings", Array{Value(50)}}, {"ExposureTime", 2},
                                                    {"FNumber", 1.8}}}});
    // The dictionary above lists its members in exactly the reverse of the expected order, so the
    // rows cannot simply follow the order in which they were written.
    std::vector<std::string> labels;
    const auto rows = section(all, "CAPTURE");
    ASSERT_TRUE(rows);
    for (const auto& r : *rows)
        labels.push_back(r.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Aperture", "Shutter", "ISO", "Focal Length", "35mm Equiv", "Exposure",
                                                "WB", "Flash"}));
}

TEST(ExifSheetContent, LocationNeedsAllFourPositionValues)
{
    // "S" negates the stored magnitude, giving -33.8688, while the text keeps the magnitude and
    // shows the direction by its letter.
    auto south = contentOf(gps(position(33.8688, "S", 151.2093, "E")));
    ASSERT_TRUE(south.location);
    EXPECT_DOUBLE_EQ(south.location->latitude, -33.8688);
    EXPECT_EQ(south.location->latitudeText, "33°52'7.68\"S");
    EXPECT_EQ(south.location->longitudeText, "151°12'33.48\"E");

    // Only "S" and "W" exactly turn the sign.
    auto lower = contentOf(gps(position(33.8688, "s", 151.2093, "w")));
    ASSERT_TRUE(lower.location);
    EXPECT_GT(lower.location->latitude, 0);
    EXPECT_EQ(lower.location->latitudeText, "33°52'7.68\"N");
    EXPECT_EQ(lower.location->longitudeText, "151°12'33.48\"E");
    EXPECT_DOUBLE_EQ(contentOf(gps(position(1, "N", 2, "W"))).location->longitude, -2);

    // The altitude is added to show that another GPS figure does not make up for the missing
    // reference.
    Dict noRef = position(37.5, "N", 127, "E");
    noRef.erase("LongitudeRef");
    noRef["Altitude"] = 12.3;
    // Each entry fails for its own reason: a missing reference, no members, a latitude stored as
    // text, and a latitude and a longitude out of range. An impossible coordinate hides the whole
    // location, not just its own text.
    const Dict cases[] = {
        noRef,
        Dict{},
        [] { auto d = position(37.5, "N", 127, "E"); d["Latitude"] = "37.5"; return d; }(),
        position(1e300, "N", 127, "E"),
        position(37.5, "N", 181, "E"),
    };
    for (const auto& d : cases)
        EXPECT_FALSE(contentOf(gps(d)).location) << Value(d).describe();
}

TEST(ExifSheetContent, LocationFigures)
{
    // "AltitudeRef" 1 puts a minus before the altitude, speed gets one decimal even for the
    // integer 3, and the direction is rounded to whole degrees, 271.6 to 272.
    Dict d = position(37.5665, "N", 126.978, "E");
    d["Altitude"] = 12.3;
    d["AltitudeRef"] = 1;
    d["Speed"] = 3;
    d["ImgDirection"] = 271.6;
    auto l = contentOf(gps(d)).location;
    ASSERT_TRUE(l);
    EXPECT_EQ(l->altitude, "-12.3m");
    EXPECT_EQ(l->speed, "3.0 km/h");
    EXPECT_EQ(l->direction, "272°");
    // The optional figures fail one by one: a missing speed and a direction stored as text vanish,
    // while the location and its altitude remain.
    d["AltitudeRef"] = 0;
    d.erase("Speed");
    d["ImgDirection"] = "north";
    l = contentOf(gps(d)).location;
    EXPECT_EQ(l->altitude, "12.3m");
    EXPECT_FALSE(l->speed);
    EXPECT_FALSE(l->direction);
}
