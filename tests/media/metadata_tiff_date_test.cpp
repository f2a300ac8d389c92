// A DNG's (a TIFF's) date written in by appended directories: read back by exiv2, every byte of
// the file kept where it was, and bad data refused with a reason.
#include "ScopedEnv.h"
#include "TestSupport.h"
#include "library_test_files.h"
#include "media/capture/Dng.h"
#include "media/library/PhotoLibrary.h"
#include "media/metadata/AssetProperties.h"
#include "media/metadata/ImageMetadata.h"
#include "media/metadata/TiffDate.h"

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exiv2/exiv2.hpp>
#include <map>
#include <vector>

using namespace kiplo::media;

namespace {

// A TIFF of one strip and the directories given, laid out as a camera might: header, strip,
// first directory, Exif directory (when it has entries), then the values that do not fit.
struct TiffBuilder {
    // Chooses the header and the byte order of u16 and u32. Set it before adding entries, as their
    // values are stored as finished bytes and do not follow a later change.
    bool little = true;
    // Tag → (type, value bytes in the file's byte order).
    std::map<std::uint16_t, std::pair<std::uint16_t, QByteArray>> first, exif;

    QByteArray u16(std::uint32_t v) const
    {
        QByteArray b(2, '\0');
        b[little ? 0 : 1] = char(v & 0xFF);
        b[little ? 1 : 0] = char((v >> 8) & 0xFF);
        return b;
    }
    QByteArray u32(std::uint32_t v) const
    {
        return little ? u16(v & 0xFFFF) + u16(v >> 16) : u16(v >> 16) + u16(v & 0xFFFF);
    }
    QByteArray ascii(const char* text) const { return QByteArray(text) + '\0'; }

    QByteArray build(const QByteArray& strip) const
    {
        QByteArray out = little ? QByteArray("II*\0", 4) : QByteArray("MM\0*", 4);
        out += u32(0); // the first directory, below
        const std::uint32_t stripAt = std::uint32_t(out.size());
        out += strip;
        // Directories start at even offsets: "pixels!" ends at byte 15, so one zero moves the
        // first directory to 16.
        if (out.size() % 2)
            out += '\0';
        // A copy, so build leaves the builder unchanged. The map keeps the tags ascending, as TIFF
        // requires, even with those added here.
        auto firstEntries = first;
        firstEntries[273] = {4, u32(stripAt)};
        firstEntries[279] = {4, u32(std::uint32_t(strip.size()))};
        const std::uint32_t firstAt = std::uint32_t(out.size());
        // Offsets must be known before the directories are written. A directory takes 2 bytes of
        // count, 12 for each entry and 4 for the next offset, and the Exif pointer is counted
        // before it is added. The big-endian file below has five entries at 16, which puts its
        // Exif directory at 16 + 2 + 60 + 4 = 82 and the values at 112.
        const std::uint32_t exifAt = firstAt + 2 + std::uint32_t(firstEntries.size() + (exif.empty() ? 0 : 1)) * 12 + 4;
        // With no Exif entries, a 0x8769 given in `first` is kept as it is, which lets a test
        // plant a bad pointer.
        if (!exif.empty())
            firstEntries[0x8769] = {4, u32(exifAt)};
        std::uint32_t valuesAt = exifAt + (exif.empty() ? 0 : 2 + std::uint32_t(exif.size()) * 12 + 4);
        QByteArray values;
        // Both calls append to the same `values`, so the offsets of the Exif directory carry on
        // where those of the first end.
        const auto directory = [&](const auto& entries) {
            QByteArray d = u16(std::uint32_t(entries.size()));
            for (const auto& [tag, value] : entries) {
                const auto& [type, bytes] = value;
                const std::uint32_t size = type == 3 ? 2 : type == 4 ? 4 : type == 5 ? 8 : 1;
                // The count is in items, not bytes: the eight bytes of 1/125 are one rational.
                d += u16(tag) + u16(type) + u32(std::uint32_t(bytes.size()) / size);
                if (bytes.size() <= 4) {
                    // Up to four bytes sit in the entry itself, at the left: a big-endian short of
                    // 4 is 00 04 00 00.
                    d += bytes + QByteArray(4 - bytes.size(), '\0');
                } else {
                    // The offset is taken before the value is appended: "Maker" lies at 112 and
                    // the exposure time, after its six bytes, at 118.
                    d += u32(valuesAt + std::uint32_t(values.size()));
                    values += bytes;
                    if (values.size() % 2)
                        values += '\0';
                }
            }
            return d + u32(0);
        };
        out.replace(4, 4, u32(firstAt));
        out += directory(firstEntries);
        if (!exif.empty())
            out += directory(exif);
        return out + values;
    }
};

QByteArray syntheticDng()
{
    kiplo::gpu::PixelBuffer linear(12, 8, kiplo::gpu::PixelFormat::RGBA32F);
    for (int y = 0; y < 8; ++y) {
        auto* row = reinterpret_cast<float*>(linear.row(y));
        for (int x = 0; x < 12 * 4; ++x)
            row[x] = float((x * 3 + y) % 11) / 11.f;
    }
    DngInfo info;
    info.orientation = 6;
    info.iso = 200;
    const auto dng = encodeDng(linear, info);
    return QByteArray(reinterpret_cast<const char*>(dng.data()), qsizetype(dng.size()));
}

// What exiv2 reads of the file: key → text.
std::map<std::string, std::string> exivTags(const QByteArray& data)
{
    std::map<std::string, std::string> out;
    auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte*>(data.constData()), long(data.size()));
    image->readMetadata();
    for (const auto& datum : image->exifData())
        out[datum.key()] = datum.toString();
    return out;
}

} // namespace

TEST(TiffDateTest, TheDateIsReadBackAndEveryByteOfTheFileStaysWhereItWas)
{
    // A moment of a zone ahead of UTC, written as its local time with its offset.
    const kiplo::testing::ScopedTimeZone zone("Asia/Seoul");
    // Made after the zone is set, as local time is read in it. The 589 milliseconds have no place
    // in the expected text, so the instant is later compared in whole seconds.
    const QDateTime created(QDate(2025, 3, 14), QTime(9, 26, 53, 589), Qt::LocalTime);
    const std::string date = "2025:03:14 09:26:53";
    // Seoul is 540 minutes ahead, giving "+09:00". The sign is printed on its own and the rest
    // from absolute values, so a zone behind UTC would not show a second minus.
    const int minutes = created.offsetFromUtc() / 60;
    char offset[16];
    std::snprintf(offset, sizeof offset, "%c%02d:%02d", minutes < 0 ? '-' : '+', std::abs(minutes) / 60,
                  std::abs(minutes) % 60);

    TiffBuilder bigEndian;
    bigEndian.little = false;
    bigEndian.first[256] = {3, bigEndian.u16(4)};
    bigEndian.first[271] = {2, bigEndian.ascii("Maker")};
    bigEndian.exif[0x829A] = {5, bigEndian.u32(1) + bigEndian.u32(125)}; // ExposureTime 1/125
    bigEndian.exif[0x9003] = {2, bigEndian.ascii("2001:01:01 01:01:01")};

    TiffBuilder tiffEp; // DateTimeOriginal in the first directory, as TIFF/EP allows
    tiffEp.first[256] = {3, tiffEp.u16(4)};
    tiffEp.first[0x9003] = {2, tiffEp.ascii("2001:01:01 01:01:01")};

    struct Case {
        const char* name;
        QByteArray file;
        std::vector<std::string> kept; // exiv2 keys whose values stay
    };
    const Case cases[] = {
        {"a camera's DNG without an Exif directory", syntheticDng(),
         {"Exif.Image.Make", "Exif.Image.Orientation", "Exif.Image.ISOSpeedRatings", "Exif.Image.DNGVersion",
          "Exif.Image.AsShotNeutral"}},
        {"a big-endian TIFF with an Exif directory of its own", bigEndian.build("pixels!"),
         {"Exif.Image.Make", "Exif.Photo.ExposureTime"}},
        {"a TIFF/EP file dated in its first directory", tiffEp.build("px"), {"Exif.Image.ImageWidth"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        const auto dated = withTiffDateTimeOriginal(c.file, created, &error);
        ASSERT_TRUE(dated) << error.toStdString();
        // Everything given is still there, at the same place: only the header's pointer changed.
        ASSERT_GT(dated->size(), c.file.size());
        // Bytes 0 to 3 are the byte order and the number 42; bytes 4 to 7 hold the offset of the
        // first directory, the one field left out of the comparison.
        EXPECT_EQ(dated->left(4), c.file.left(4));
        EXPECT_EQ(dated->mid(8, c.file.size() - 8), c.file.mid(8));
        EXPECT_EQ(withTiffDateTimeOriginal(c.file, created), dated) << "the same data and date give the same bytes";

        const auto before = exivTags(c.file);
        const auto after = exivTags(*dated);
        EXPECT_EQ(after.at("Exif.Photo.DateTimeOriginal"), date);
        EXPECT_EQ(after.at("Exif.Photo.OffsetTimeOriginal"), offset);
        // An old date in the first directory must change too, or the file would carry two dates
        // that disagree.
        if (before.count("Exif.Image.DateTimeOriginal")) {
            EXPECT_EQ(after.at("Exif.Image.DateTimeOriginal"), date);
        }
        // `at` throws when exiv2 did not find the key, so a value missing from both sides cannot
        // pass as kept.
        for (const std::string& key : c.kept)
            EXPECT_EQ(after.at(key), before.at(key)) << key;
        // Our own reader takes the date with its offset, as a library JPEG's.
        const auto properties = ImageMetadata::readData(*dated);
        ASSERT_TRUE(properties);
        const auto origin = photoOrigin(*properties);
        ASSERT_TRUE(origin.creationDate);
        // The instant is compared, not the text: an offset read with the wrong sign would move it
        // by 18 hours.
        EXPECT_EQ(origin.creationDate->toSecsSinceEpoch(), created.toSecsSinceEpoch());
    }

    // The DNG still is one, and develops to the same picture.
    const QByteArray dng = syntheticDng();
    const QByteArray dated = *withTiffDateTimeOriginal(dng, created);
    EXPECT_EQ(PhotoLibrary::imageExtension(dated), "dng");
    const auto plain = decodeDng(std::vector<std::uint8_t>(dng.begin(), dng.end()));
    const auto developed = decodeDng(std::vector<std::uint8_t>(dated.begin(), dated.end()));
    ASSERT_TRUE(plain && developed);
    ASSERT_EQ(developed->image.width(), plain->image.width());
    for (int y = 0; y < plain->image.height(); ++y)
        EXPECT_EQ(0, std::memcmp(developed->image.row(y), plain->image.row(y), std::size_t(plain->image.width()) * 4));
    EXPECT_EQ(developed->info.orientation, 6);
}

TEST(TiffDateTest, DataWhoseDirectoriesCannotBeReadIsRefusedWithItsReason)
{
    const QDateTime created = QDateTime::currentDateTime();
    const QByteArray dng = syntheticDng();
    // Writes the low byte first, so it takes the DNG to be little-endian.
    const auto withPointer = [&](std::uint32_t ifd) {
        QByteArray d = dng;
        for (int i = 0; i < 4; ++i)
            d[4 + i] = char((ifd >> (8 * i)) & 0xFF);
        return d;
    };
    TiffBuilder exifOutside;
    exifOutside.first[256] = {3, exifOutside.u16(4)};
    // The offset lies almost two gigabytes in, far past this small file. `exif` is left empty, so
    // build does not replace the pointer.
    exifOutside.first[0x8769] = {4, exifOutside.u32(0x7FFFFFF0)};
    TiffBuilder exifAsText;
    // "abc" with its zero fills the four bytes of an entry, so only the type, text in place of a
    // long, is wrong.
    exifAsText.first[0x8769] = {2, exifAsText.ascii("abc")};
    struct Case {
        const char* name;
        QByteArray data;
        const char* reason;
    };
    // The cuts at 4 and 7 leave the four-byte pointer missing or short, and 8 keeps it whole with
    // nothing behind it. Blanking bytes 8 and 9 takes the first directory to start right after the
    // header; with its two-byte count, 50 bytes then leave room for only three whole entries of
    // 12.
    const Case cases[] = {
        {"a JPEG", kiplo::testing::testJpeg(8, 8), "it is not a TIFF file"},
        {"a BigTIFF", QByteArray("II+\0\x08\0\0\0", 8) + QByteArray(32, '\0'), "it is not a TIFF file"},
        {"a header cut short", dng.left(4), "its header is cut short"},
        {"a header cut in its pointer", dng.left(7), "its header is cut short"},
        {"a header alone", dng.left(8), "its first directory lies outside the data"},
        {"a first directory past the end", withPointer(std::uint32_t(dng.size()) + 2), "its first directory lies outside the data"},
        {"a first directory inside the header", withPointer(2), "its first directory lies outside the data"},
        {"a first directory cut short", dng.left(50), "its first directory is cut short or empty"},
        {"an empty first directory", QByteArray(dng).replace(8, 2, QByteArray(2, '\0')),
         "its first directory is cut short or empty"},
        {"an Exif directory outside the data", exifOutside.build("px"), "its Exif directory lies outside the data"},
        {"an Exif pointer of text", exifAsText.build("px"), "its Exif pointer is malformed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QString error;
        EXPECT_FALSE(withTiffDateTimeOriginal(c.data, created, &error));
        // The whole message is compared, so a refusal for another reason does not pass.
        EXPECT_EQ(error.toStdString(), std::string("The file's date cannot be written: ") + c.reason);
    }
}
