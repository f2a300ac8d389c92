/*
 * Checks that photo metadata survives being written into an image and read back, and that bad
 * input is refused or skipped without harm to the photo. A typical test fills an ImageProperties,
 * sends it with a small JPEG through ImageMetadata, in memory or by way of a file, and compares
 * the dictionaries that come back. The helpers supply a full set of capture values, a comparison
 * that allows for rounding, and PNGs with hand-made XMP. Other tests cover the pure conversions
 * beside it: degrees to minutes and seconds, UTC stamps, JSON, and the date and place of a photo.
 * File tests use the per-test home folder, and one of them relies on it holding nothing else.
 */
#include "FileSizeLimit.h"
#include "TestSupport.h"
#include "library_test_files.h"
#include "media/metadata/AssetProperties.h"
#include "media/metadata/GpsCoordinates.h"
#include "media/metadata/ImageMetadata.h"
#include "media/metadata/MetadataJson.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <atomic>
#include <cmath>
#include <exiv2/exiv2.hpp>
#include <nlohmann/json.hpp>
#include <thread>

using namespace kiplo::media;
using kiplo::testing::testJpeg;
using kiplo::testing::writeTestFile;

namespace {

// A small PNG carrying `packet` as its XMP, as another program may have written it.
QByteArray pngWithXmp(const std::string& packet)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    // Exiv2 works on the bytes held by `png` here, so that array has to outlive `exiv`.
    auto exiv = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(png.constData()), long(png.size()));
    exiv->readMetadata();
    exiv->setXmpPacket(packet);
    // Makes writeMetadata() store the packet text as given. Without it Exiv2 would write its own
    // serialisation of the parsed properties, and the reader would not be tested on foreign XMP.
    exiv->writeXmpFromPacket(true);
    exiv->writeMetadata();
    // The rewritten image is in Exiv2's own io object, not in `png`, and its size has changed, so
    // the result is measured and copied from there. The read fills the whole array, which is why
    // it can start uninitialized.
    Exiv2::BasicIo& io = exiv->io();
    io.open();
    QByteArray out(int(io.size()), Qt::Uninitialized);
    io.seek(0, Exiv2::BasicIo::beg);
    io.read(reinterpret_cast<Exiv2::byte*>(out.data()), long(out.size()));
    io.close();
    return out;
}

// An XMP packet whose custom dictionaries hold these JSON texts (attribute-escaped here).
std::string customPacket(const std::vector<std::pair<std::string, std::string>>& dictionaries)
{
    std::string attributes;
    for (const auto& [name, text] : dictionaries) {
        std::string escaped;
        // Only double quotes are replaced, since they would end the attribute: {"a": 1} becomes
        // {&quot;a&quot;: 1}. Texts passed in must therefore contain no ampersand or less-than
        // sign, which would break the XML.
        for (const char c : text)
            escaped += c == '"' ? std::string("&quot;") : std::string(1, c);
        attributes += " k:" + name + "=\"" + escaped + "\"";
    }
    // Each attribute of rdf:Description is one XMP property. The prefix k is arbitrary; what ties
    // the properties to the custom dictionaries is the namespace it is bound to.
    return std::string(R"(<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">)")
         + R"(<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description rdf:about="" xmlns:k=")"
         + ImageMetadata::customNamespace() + "\"" + attributes + R"(/></rdf:RDF></x:xmpmeta><?xpacket end="w"?>)";
}

// The dictionaries a capture writes: every kind of value the mapping handles.
ImageProperties captureProperties()
{
    ImageProperties p;
    p.dictionaries[prop::TIFFDictionary] = {
        {prop::TIFFMake, "Apple"},
        {prop::TIFFModel, "iPhone"},
        {prop::TIFFSoftware, "Kiplo"},
        {prop::TIFFDateTime, "2024:05:01 14:03:59"},
    };
    // ISO speed is given as a one-element list because that is how it reads back; a plain 99 would
    // fail the exact comparison. The thirds and 1/125 exercise the rounding of stored fractions,
    // and the negative bias needs a signed one.
    p.dictionaries[prop::ExifDictionary] = {
        {prop::ExifISOSpeedRatings, MetadataValue::Array{MetadataValue(99)}},
        {prop::ExifExposureTime, 1.0 / 125},
        {prop::ExifFNumber, 1.8},
        {prop::ExifExposureBiasValue, -1.0 / 3},
        {prop::ExifDateTimeOriginal, "2024:05:01 14:03:59"},
        {prop::ExifDateTimeDigitized, "2024:05:01 14:03:59"},
        {prop::ExifFocalLength, 6.86},
        {prop::ExifFocalLenIn35mmFilm, 26},
        {prop::ExifWhiteBalance, 0},
        {prop::ExifFlash, 16},
        {prop::ExifLensModel, "Back Camera 6.86mm f/1.78"},
    };
    // Latitude is already in its stored form, a positive number with "S" beside it. A value of
    // -33.86 would come back as 33.86 and not compare equal.
    p.dictionaries[prop::GPSDictionary] = {
        {prop::GPSLatitude, 33.86},
        {prop::GPSLatitudeRef, "S"},
        {prop::GPSLongitude, 151.21},
        {prop::GPSLongitudeRef, "E"},
        {prop::GPSAltitude, 58.5},
        {prop::GPSAltitudeRef, 0},
        {prop::GPSDateStamp, "2024:05:01"},
        {prop::GPSTimeStamp, "04:03:58"},
        {prop::GPSDOP, 6.5},
    };
    // The custom dictionary takes free keys and mixed types, so this one has text, a real number,
    // and a list holding both an integer and a string.
    p.dictionaries[prop::FilmRollCustomData] = {
        {"FilterClass", "KD Ektar 100"},
        {"EffectRecipe", "Halation"},
        {"Strength", 0.75},
        {"Frames", MetadataValue::Array{MetadataValue(1), MetadataValue("two")}},
    };
    return p;
}

// Equal dictionaries; real numbers may differ by the rounding of their stored fractions.
void expectSameDictionary(const MetadataDictionary& expected, const MetadataDictionary& actual,
                          const std::string& name)
{
    // Equal sizes, together with every expected key being found below, mean that no extra key came
    // back either. An ASSERT here leaves just this helper; the calling test goes on.
    ASSERT_EQ(expected.size(), actual.size()) << name;
    for (const auto& [key, value] : expected) {
        auto it = actual.find(key);
        ASSERT_NE(it, actual.end()) << name << "." << key;
        if (value.isDouble()) {
            // The type is asserted before the value is dereferenced, and it also catches a real
            // number that came back as an integer or as text.
            ASSERT_TRUE(it->second.isDouble()) << name << "." << key << " = " << it->second.describe();
            EXPECT_NEAR(*value.toDouble(), *it->second.toDouble(), 1e-7) << name << "." << key;
        } else {
            EXPECT_EQ(value, it->second) << name << "." << key << ": " << value.describe() << " vs "
                                         << it->second.describe();
        }
    }
}

} // namespace

TEST(ImageMetadata, WrittenDictionariesReadBackUnchanged)
{
    const ImageProperties written = captureProperties();
    const QString path = writeTestFile("photo.jpg", testJpeg());
    QString error;
    ASSERT_TRUE(ImageMetadata::write(path, written, &error)) << error.toStdString();

    auto read = ImageMetadata::read(path, &error);
    ASSERT_TRUE(read) << error.toStdString();
    for (const auto& [name, dict] : written.dictionaries) {
        const MetadataDictionary* got = read->dictionary(name);
        ASSERT_NE(got, nullptr) << name;
        expectSameDictionary(dict, *got, name);
    }
    // The size was never in `written`, whose root is empty; the reader takes it from the 64 × 48
    // JPEG itself.
    EXPECT_EQ(read->root.at(prop::PixelWidth), MetadataValue(64));
    EXPECT_EQ(read->root.at(prop::PixelHeight), MetadataValue(48));

    // The pixels survive the metadata write.
    QImage img(path);
    EXPECT_EQ(img.size(), QSize(64, 48));
}

TEST(ImageMetadata, DataRoundTripMatchesFileRoundTrip)
{
    QString error;
    auto data = ImageMetadata::writeData(testJpeg(), captureProperties(), &error);
    ASSERT_TRUE(data) << error.toStdString();
    auto read = ImageMetadata::readData(*data, &error);
    ASSERT_TRUE(read) << error.toStdString();
    expectSameDictionary(captureProperties().dictionaries.at(prop::FilmRollCustomData),
                         *read->dictionary(prop::FilmRollCustomData), "custom");
    EXPECT_EQ(read->dictionary(prop::TIFFDictionary)->at(prop::TIFFSoftware), MetadataValue("Kiplo"));
}

TEST(ImageMetadata, APhotosPixelsAndCompressedDataPassThroughAWriteUntouched)
{
    // Photos of every size, baseline and progressive (several scans), with metadata already in
    // them: what is written reads back, and the compressed data is the photo's own, byte for byte.
    struct Case {
        int side;
        bool progressive;
    };
    for (const Case c : {Case{40, false}, Case{600, false}, Case{600, true}}) {
        // The trace number names the failing case: 400 is side 40 baseline, 6000 is side 600
        // baseline and 6001 is side 600 progressive.
        SCOPED_TRACE(c.side * 10 + c.progressive);
        QImage noise(c.side, c.side, QImage::Format_RGB32);
        // A fixed seed gives the same noise on each run, with the unsigned multiplication wrapping
        // at 32 bits. Noise compresses badly, so the larger photos carry a long stretch of
        // compressed data.
        uint32_t seed = 7;
        for (int y = 0; y < c.side; ++y)
            for (int x = 0; x < c.side; ++x)
                noise.setPixel(x, y, (seed = seed * 1664525u + 1013904223u) >> 8);
        QByteArray plain;
        QBuffer buffer(&plain);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setQuality(95);
        writer.setProgressiveScanWrite(c.progressive);
        ASSERT_TRUE(writer.write(noise));
        QString error;
        // The first write goes into a bare JPEG, the second into one that already has metadata.
        // The second passes just a TIFF dictionary, so the custom one checked below must have been
        // carried over from the first.
        const auto first = ImageMetadata::writeData(plain, captureProperties(), &error);
        ASSERT_TRUE(first) << error.toStdString();
        ImageProperties more;
        more.dictionaries[prop::TIFFDictionary][prop::TIFFSoftware] = MetadataValue("Again");
        const auto second = ImageMetadata::writeData(*first, more, &error);
        ASSERT_TRUE(second) << error.toStdString();
        const auto read = ImageMetadata::readData(*second, &error);
        ASSERT_TRUE(read) << error.toStdString();
        EXPECT_EQ(read->dictionary(prop::TIFFDictionary)->at(prop::TIFFSoftware), MetadataValue("Again"));
        expectSameDictionary(captureProperties().dictionaries.at(prop::FilmRollCustomData),
                             *read->dictionary(prop::FilmRollCustomData), "custom");
        EXPECT_EQ(QImage::fromData(*second), QImage::fromData(plain));
        // FF DA marks the start of the first scan. What precedes it may change, since the metadata
        // segments go there.
        const qsizetype scan = plain.indexOf("\xFF\xDA");
        ASSERT_GT(scan, 0);
        // The two bytes after the marker are the big-endian length of the scan header, counting
        // themselves. With a length of 00 0C the compressed data starts at scan + 2 + 12, that is
        // scan + 14. Comparing from there to the end also covers the later scans of a progressive
        // photo and shows that nothing was appended.
        EXPECT_TRUE(second->endsWith(plain.mid(scan + 2 + ((uchar(plain[scan + 2]) << 8) | uchar(plain[scan + 3])))));
    }
}

TEST(ImageMetadata, NegativeCoordinatesAreStoredWithTheirHemisphere)
{
    struct Case {
        double lat, lon;
        const char *latRef, *lonRef;
    };
    // The sign becomes the reference letter and the magnitude is stored: -33.86 is kept as 33.86
    // with "S". Zero counts as north and east.
    const Case cases[] = {
        {-33.86, 151.21, "S", "E"},
        {40.7128, -74.006, "N", "W"},
        {-22.9068, -43.1729, "S", "W"},
        {0.0, 0.0, "N", "E"},
    };
    for (const auto& c : cases) {
        ImageProperties p;
        // No reference is passed, so the letters checked below must have been worked out by the
        // writer.
        p.dictionaries[prop::GPSDictionary] = {{prop::GPSLatitude, c.lat}, {prop::GPSLongitude, c.lon}};
        QString error;
        auto data = ImageMetadata::writeData(testJpeg(), p, &error);
        ASSERT_TRUE(data) << error.toStdString();
        // The dictionary is copied, not referenced, because the result of readData() is a
        // temporary that ends with this statement.
        auto gps = *ImageMetadata::readData(*data)->dictionary(prop::GPSDictionary);
        EXPECT_NEAR(*gps.at(prop::GPSLatitude).toDouble(), std::fabs(c.lat), 1e-7);
        EXPECT_NEAR(*gps.at(prop::GPSLongitude).toDouble(), std::fabs(c.lon), 1e-7);
        EXPECT_EQ(gps.at(prop::GPSLatitudeRef), MetadataValue(c.latRef)) << c.lat;
        EXPECT_EQ(gps.at(prop::GPSLongitudeRef), MetadataValue(c.lonRef)) << c.lon;
    }
}

TEST(ImageMetadata, DegreesMinutesSecondsTable)
{
    struct Case {
        double decimal;
        GpsAxis axis;
        DegreesMinutesSeconds dms;
    };
    // For -33.86 the sign gives S and the whole part 33 degrees; 0.86 × 60 = 51.6 gives 51
    // minutes, and 0.6 × 60 gives 36 seconds. The values -180 and 90 show that the ends of each
    // range are accepted.
    const Case cases[] = {
        {-33.86, GpsAxis::latitude, {33, 51, 36.0, 'S'}},
        {151.21, GpsAxis::longitude, {151, 12, 36.0, 'E'}},
        {37.5665, GpsAxis::latitude, {37, 33, 59.4, 'N'}},
        {-0.5, GpsAxis::longitude, {0, 30, 0.0, 'W'}},
        {-180.0, GpsAxis::longitude, {180, 0, 0.0, 'W'}},
        {90.0, GpsAxis::latitude, {90, 0, 0.0, 'N'}},
        {0.0, GpsAxis::latitude, {0, 0, 0.0, 'N'}},
        // seconds that round up carry into minutes and degrees
        {12.99999999999, GpsAxis::latitude, {13, 0, 0.0, 'N'}},
    };
    for (const auto& c : cases) {
        auto dms = toDegreesMinutesSeconds(c.decimal, c.axis);
        ASSERT_TRUE(dms) << c.decimal;
        EXPECT_EQ(dms->degrees, c.dms.degrees) << c.decimal;
        EXPECT_EQ(dms->minutes, c.dms.minutes) << c.decimal;
        // Without the carry, 12.99999999999 would give 12 degrees, 59 minutes and 59.999999964
        // seconds, so all three fields would differ from the table.
        EXPECT_NEAR(dms->seconds, c.dms.seconds, 1e-9) << c.decimal;
        EXPECT_EQ(dms->reference, c.dms.reference) << c.decimal;
    }

    // Values just outside an axis's range give no result. NaN has its own check because it
    // compares false with every bound, so a plain "greater than 90" test would let it through.
    EXPECT_FALSE(toDegreesMinutesSeconds(90.0001, GpsAxis::latitude));
    EXPECT_FALSE(toDegreesMinutesSeconds(-180.5, GpsAxis::longitude));
    EXPECT_FALSE(toDegreesMinutesSeconds(std::nan(""), GpsAxis::latitude));
}

TEST(ImageMetadata, GpsStampsAreUtc)
{
    // 08:30:05 at nine hours ahead of UTC is 23:30:05 on the day before, here also in the previous
    // month and year. The date stamp must therefore be taken after the conversion, not from the
    // local date.
    const QDateTime seoul(QDate(2024, 1, 1), QTime(8, 30, 5), QTimeZone(9 * 3600));
    const GpsStamps s = gpsStamps(seoul);
    EXPECT_EQ(s.dateStamp, "2023:12:31");
    EXPECT_EQ(s.timeStamp, "23:30:05");

    const QDateTime utc(QDate(2024, 6, 30), QTime(23, 59, 59), QTimeZone::utc());
    EXPECT_EQ(gpsStamps(utc).dateStamp, "2024:06:30");
    EXPECT_EQ(gpsStamps(utc).timeStamp, "23:59:59");
}

TEST(ImageMetadata, WritingReplacesOnlyTheGivenDictionaries)
{
    const QString path = writeTestFile("photo.jpg", testJpeg());
    ASSERT_TRUE(ImageMetadata::write(path, captureProperties()));

    ImageProperties update;
    // A given dictionary replaces the old one as a whole instead of being merged key by key, so
    // the altitude from the first write has to disappear. References are left out and come from
    // the signs.
    update.dictionaries[prop::GPSDictionary] = {{prop::GPSLatitude, 10.0}, {prop::GPSLongitude, 20.0}};
    update.dictionaries[prop::FilmRollCustomData] = {{"FilterClass", "Nature"}};
    QString error;
    ASSERT_TRUE(ImageMetadata::write(path, update, &error)) << error.toStdString();

    auto read = *ImageMetadata::read(path);
    const auto& gps = *read.dictionary(prop::GPSDictionary);
    EXPECT_EQ(gps.count(prop::GPSAltitude), 0u) << "the old GPS entries are replaced";
    EXPECT_EQ(gps.at(prop::GPSLatitudeRef), MetadataValue("N"));
    EXPECT_EQ(read.dictionary(prop::FilmRollCustomData)->size(), 1u);
    EXPECT_EQ(read.dictionary(prop::FilmRollCustomData)->at("FilterClass"), MetadataValue("Nature"));
    // TIFF and Exif are absent from `update`, which means "leave as they are", not "remove".
    expectSameDictionary(captureProperties().dictionaries.at(prop::TIFFDictionary),
                         *read.dictionary(prop::TIFFDictionary), "TIFF kept");
    EXPECT_EQ(read.dictionary(prop::ExifDictionary)->at(prop::ExifLensModel), MetadataValue("Back Camera 6.86mm f/1.78"));
}

TEST(ImageMetadata, ValuesThatDoNotFitAreSkippedAndTheRestWritten)
{
    ImageProperties p;
    // An entry that cannot be converted or has no EXIF tag is dropped by itself; it neither fails
    // the write nor affects its neighbours.
    p.dictionaries[prop::ExifDictionary] = {
        {prop::ExifFNumber, "wide open"},
        {"NotAnExifKey", 3},
        {prop::ExifExposureTime, 0.5},
        {prop::ExifISOSpeedRatings, 400}, // a single number is written as a one-element list
    };
    // Latitude 123 is beyond 90, so it is dropped along with its reference letter, while the valid
    // longitude in the same dictionary is still written.
    p.dictionaries[prop::GPSDictionary] = {{prop::GPSLatitude, 123.0}, {prop::GPSLongitude, -74.5}};
    p.root[prop::Orientation] = 6;
    QString error;
    auto data = ImageMetadata::writeData(testJpeg(), p, &error);
    ASSERT_TRUE(data) << error.toStdString();
    auto read = *ImageMetadata::readData(*data);
    const auto& exif = *read.dictionary(prop::ExifDictionary);
    EXPECT_EQ(exif.count(prop::ExifFNumber), 0u);
    EXPECT_EQ(exif.count("NotAnExifKey"), 0u);
    // Exact equality is possible here, unlike with 1/3, because 0.5 is stored as a fraction
    // without rounding.
    EXPECT_DOUBLE_EQ(*exif.at(prop::ExifExposureTime).toDouble(), 0.5);
    EXPECT_EQ(exif.at(prop::ExifISOSpeedRatings), MetadataValue(MetadataValue::Array{MetadataValue(400)}));
    EXPECT_EQ(read.root.at(prop::Orientation), MetadataValue(6));
    const auto& gps = *read.dictionary(prop::GPSDictionary);
    EXPECT_EQ(gps.count(prop::GPSLatitude), 0u) << "out of range";
    EXPECT_EQ(gps.count(prop::GPSLatitudeRef), 0u);
    EXPECT_EQ(gps.at(prop::GPSLongitudeRef), MetadataValue("W"));
}

TEST(ImageMetadata, BadInputGivesErrorsAndLeavesFilesAlone)
{
    const QByteArray jpeg = testJpeg();
    QString error;

    EXPECT_FALSE(ImageMetadata::readData(QByteArray(), &error));
    EXPECT_FALSE(error.isEmpty());

    // The message is cleared before each call so that one left from an earlier failure cannot
    // satisfy the next check.
    error.clear();
    EXPECT_FALSE(ImageMetadata::readData(QByteArray(5000, '\x5a'), &error));
    EXPECT_FALSE(error.isEmpty());

    error.clear();
    EXPECT_FALSE(ImageMetadata::read(kiplo::testing::homeDir() + "/missing.jpg", &error));
    EXPECT_FALSE(error.isEmpty());

    // Truncated and damaged JPEGs: an error or an empty result, never a crash.
    for (int cut : {2, 20, 200, int(jpeg.size()) / 2}) {
        // The results are ignored on purpose, as either outcome is acceptable. A cut of 2 leaves
        // just the start-of-image marker, and the others end further into the file.
        QByteArray broken = jpeg.left(cut);
        ImageMetadata::readData(broken, &error);
        ImageMetadata::writeData(broken, captureProperties(), &error);
    }
    QByteArray damaged = *ImageMetadata::writeData(jpeg, captureProperties());
    // Changes every seventh byte from 20 up to 400, where headers and metadata lie. XOR with a
    // non-zero value always alters the byte, and the first 20 stay intact so the data still begins
    // as a JPEG. The pattern is fixed, so a failure can be repeated.
    for (int i = 20; i < 400 && i < damaged.size(); i += 7)
        damaged[i] = char(damaged[i] ^ 0x5a);
    ImageMetadata::readData(damaged, &error);

    // A PNG cannot take the dictionaries.
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    QImage(8, 8, QImage::Format_RGB32).save(&buf, "PNG");
    error.clear();
    // Writing refuses a PNG as a whole, although reading one works, as the test with nested XMP
    // shows.
    EXPECT_FALSE(ImageMetadata::writeData(png, captureProperties(), &error));
    EXPECT_FALSE(error.isEmpty());

    // A custom dictionary name that cannot be stored fails the write before the file is touched.
    const QString path = writeTestFile("keep.jpg", jpeg);
    ImageProperties bad = captureProperties();
    // Custom dictionary names become XMP property names, and this one has spaces and a slash.
    // Unlike an unfit value, it is not skipped: the valid dictionaries beside it are not written
    // either.
    bad.dictionaries["not a name/"] = {{"a", 1}};
    error.clear();
    EXPECT_FALSE(ImageMetadata::write(path, bad, &error));
    EXPECT_FALSE(error.isEmpty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), jpeg);
    f.close();

    // A disk that takes none of the rewritten photo fails the write and leaves the photo whole.
    error.clear();
    {
        // The limit object lives in its own block so that it is gone before the file is checked
        // again.
        kiplo::testing::FileSizeLimit full(0);
        EXPECT_FALSE(ImageMetadata::write(path, captureProperties(), &error));
    }
    // "File too large" is the system's text for the error a write gets at the file size limit, so
    // the real cause reaches the caller.
    EXPECT_TRUE(error.contains("File too large")) << error.toStdString();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), jpeg);
    // Hidden files are listed too, so a temporary file left behind by the failed write would show
    // up here.
    EXPECT_EQ(QDir(kiplo::testing::homeDir()).entryList(QDir::Files | QDir::Hidden), QStringList{"keep.jpg"});
}

TEST(ImageMetadata, GalleryJsonConvertsToPropertiesAndBack)
{
    const std::string text = R"({
        "FilmRollCustomData": {"FilterClass": "Nature", "EffectRecipe": "None"},
        "{Exif}": {"ISOSpeedRatings": [100], "ExposureTime": 0.01, "Flash": true, "Nested": {"x": 1}},
        "{GPS}": {"Latitude": 33.86, "LatitudeRef": "S"},
        "Orientation": 6,
        "Nothing": null
    })";
    const auto json = nlohmann::json::parse(text);
    // Objects at the top level become dictionaries and plain values go to the root. The null is
    // dropped, which leaves Orientation as the single root entry.
    const ImageProperties p = propertiesFromJson(text);
    EXPECT_EQ(p.root.size(), 1u);
    EXPECT_EQ(p.root.at("Orientation"), MetadataValue(6));
    EXPECT_EQ(p.dictionary("FilmRollCustomData")->at("FilterClass"), MetadataValue("Nature"));
    const auto& exif = *p.dictionary(prop::ExifDictionary);
    EXPECT_EQ(exif.at("ISOSpeedRatings"), MetadataValue(MetadataValue::Array{MetadataValue(100)}));
    // EXIF has no boolean type, so true becomes 1. An object inside a dictionary has no
    // counterpart either and is left out.
    EXPECT_EQ(exif.at("Flash"), MetadataValue(1));
    EXPECT_EQ(exif.count("Nested"), 0u);

    // Written into a JPEG and read back, the metadata gives the same JSON (less what has no
    // EXIF tag).
    auto data = ImageMetadata::writeData(testJpeg(), p);
    ASSERT_TRUE(data);
    auto back = propertiesToJson(*ImageMetadata::readData(*data));
    EXPECT_EQ(back["FilmRollCustomData"], json["FilmRollCustomData"]);
    EXPECT_EQ(back["{GPS}"]["LatitudeRef"], "S");
    EXPECT_NEAR(back["{GPS}"]["Latitude"].get<double>(), 33.86, 1e-7);
    EXPECT_EQ(back["{Exif}"]["ISOSpeedRatings"], nlohmann::json::array({100}));
    EXPECT_EQ(back["Orientation"], 6);
    // Valid JSON that is not an object and text that does not parse both give empty properties
    // instead of an exception.
    EXPECT_TRUE(propertiesFromJson("[]").dictionaries.empty());
    EXPECT_TRUE(propertiesFromJson("{not json").dictionaries.empty());
}

TEST(ImageMetadata, ACustomValueNestingPastTheLimitIsLeftOutAndTheRestIsRead)
{
    // A PNG whose XMP nested 40 000 levels once crashed the import that read it.
    const std::string deep = std::string(40000, '[') + std::string(40000, ']');
    // The brackets balance, so the text is valid JSON and depth is its sole problem. FilterClass
    // shares the dictionary with the deep value to show that just the one key is lost, and "Other"
    // shows that ordinary nesting is kept.
    const QByteArray png = pngWithXmp(customPacket({
        {"FilmRollCustomData", R"({"FilterClass": "KD Ektar 100", "Recipe": )" + deep + "}"},
        {"Other", R"({"a": [1, [2]]})"},
    }));
    // Has to exist before the read, or the warning compared below would not be captured.
    kiplo::testing::LogCapture log;
    const auto read = ImageMetadata::readData(png);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read->dictionary("FilmRollCustomData"), (MetadataDictionary{{"FilterClass", "KD Ektar 100"}}));
    EXPECT_EQ(read->dictionary("Other")->at("a"),
              MetadataValue(MetadataValue::Array{MetadataValue(1), MetadataValue(MetadataValue::Array{MetadataValue(2)})}));
    EXPECT_EQ(read->root.at(prop::PixelWidth), MetadataValue(8));
    // Comparing the whole list also shows that the warning is logged once, not once per level.
    EXPECT_EQ(log.lines(), std::vector<std::string>{"⚠️ [ImageMetadata] FilmRollCustomData.Recipe nests deeper than 64 "
                                                    "levels; left out"});
    // The same file read from disk.
    const QString path = writeTestFile("deep.png", png);
    const auto fromFile = ImageMetadata::read(path);
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(fromFile->dictionaries, read->dictionaries);
}

TEST(ImageMetadata, ConcurrentReadsAndWritesAreIndependent)
{
    // Several threads writing custom dictionaries (XMP) and reading them back at once.
    const QByteArray jpeg = testJpeg();
    std::vector<std::thread> threads;
    std::atomic<int> good{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 10; ++i) {
                ImageProperties p;
                // The text is unique to each thread and round, for example F307 for thread 3,
                // round 7. A value that leaked in from another thread would therefore be noticed.
                p.dictionaries[prop::FilmRollCustomData] = {{"FilterClass", "F" + std::to_string(t * 100 + i)}};
                auto data = ImageMetadata::writeData(jpeg, p);
                auto read = data ? ImageMetadata::readData(*data) : std::nullopt;
                // Failures are counted instead of asserted, since an ASSERT in the lambda would
                // merely end that thread's work.
                if (read && read->dictionary(prop::FilmRollCustomData) &&
                    read->dictionary(prop::FilmRollCustomData)->at("FilterClass") ==
                        MetadataValue("F" + std::to_string(t * 100 + i)))
                    ++good;
            }
        });
    for (auto& th : threads)
        th.join();
    // 8 threads with 10 rounds each. The count is read after the joins, when no thread can still
    // add to it.
    EXPECT_EQ(good.load(), 80);
}

// The date and place a written JPEG gives back: an asset's own properties round-trip, a date
// without its offset is local time, and malformed or partial parts stay empty.
TEST(ImageMetadata, APhotosOriginIsItsDateAndGpsReadBack)
{
    const QDateTime taken(QDate(2021, 3, 14), QTime(1, 59, 26), QTimeZone(9 * 3600));
    kiplo::Location below;
    below.coordinate = {35.6586, 139.7454};
    below.altitude = -12.5;
    kiplo::Location noVertical = below;
    noVertical.coordinate = {-22.9519, -43.2105};
    // A negative vertical accuracy marks the altitude as unknown. The -12.5 copied from `below` is
    // still in the struct, so this checks that it is not written as if it were real.
    noVertical.verticalAccuracy = -1;
    ImageProperties localDate;
    localDate.dictionaries[prop::ExifDictionary] = {{prop::ExifDateTimeOriginal, "2020:02:03 04:05:06"}};
    ImageProperties malformed;
    // Month 13 and hour 99 make the date invalid, and the well-formed offset must not rescue it.
    // The latitude has no longitude beside it, which is not enough for a place.
    malformed.dictionaries[prop::ExifDictionary] = {{prop::ExifDateTimeOriginal, "2020:13:45 99:00:00"},
                                                    {"OffsetTimeOriginal", "+02:00"}};
    malformed.dictionaries[prop::GPSDictionary] = {{prop::GPSLatitude, 10.0}};
    // An empty optional in the table means that the part must be missing from the origin, not that
    // it goes unchecked.
    const struct {
        const char* name;
        ImageProperties written;
        std::optional<QDateTime> date;
        std::optional<kiplo::Coordinate> place;
        std::optional<double> altitude;
    } cases[] = {
        {"asset below sea level", assetProperties(taken, below), taken, below.coordinate, -12.5},
        {"southern and western, no altitude", assetProperties(taken, noVertical), taken, noVertical.coordinate, {}},
        {"date without offset", localDate, QDateTime(QDate(2020, 2, 3), QTime(4, 5, 6)), {}, {}},
        {"malformed date, latitude alone", malformed, {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto jpeg = ImageMetadata::writeData(testJpeg(), c.written);
        ASSERT_TRUE(jpeg);
        const auto read = ImageMetadata::readData(*jpeg);
        ASSERT_TRUE(read);
        const PhotoOrigin origin = photoOrigin(*read);
        // QDateTime compares moments in time, so 01:59:26 at +9 hours equals 16:59:26 UTC on the
        // day before, whichever zone the reader returns.
        EXPECT_EQ(origin.creationDate, c.date);
        // Asserting that both sides agree on having a place makes it valid to dereference
        // `c.place` further down.
        ASSERT_EQ(origin.location.has_value(), c.place.has_value());
        if (!origin.location)
            continue;
        EXPECT_NEAR(origin.location->coordinate.latitude, c.place->latitude, 1e-6);
        EXPECT_NEAR(origin.location->coordinate.longitude, c.place->longitude, 1e-6);
        // Positive vertical accuracy is how the origin says that its altitude is known, mirroring
        // the negative value used for writing.
        EXPECT_EQ(origin.location->verticalAccuracy > 0, c.altitude.has_value());
        if (c.altitude) {
            EXPECT_NEAR(origin.location->altitude, *c.altitude, 1e-3);
        }
    }
}
