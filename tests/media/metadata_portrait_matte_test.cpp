// A portrait matte kept inside a JPEG: stored and read back whole over several segments,
// replaced rather than added twice, and every damaged or oversized form refused with its reason;
// the EXIF orientation written beside it as other readers see it.
#include "gpu/PhotoReader.h"
#include "media/metadata/ImageMetadata.h"
#include "media/metadata/PortraitMatteData.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>

#include "TestSupport.h"

using namespace kiplo;
using namespace kiplo::media;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes jpegOf(const QImage& image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 90);
    return Bytes(out.begin(), out.end());
}

Bytes photo()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(90, 140, 60));
    return jpegOf(image);
}

// A grey matte of noise, so its PNG does not compress below one segment.
gpu::PixelBuffer noiseMatte(int w, int h, unsigned seed = 7)
{
    gpu::PixelBuffer matte(w, h, gpu::PixelFormat::Gray8);
    std::mt19937 random(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            matte.row(y)[x] = std::uint8_t(random());
    return matte;
}

bool sameMatte(const gpu::PixelBuffer& a, const gpu::PixelBuffer& b)
{
    // Sizes are compared first so that the row loop cannot read past the smaller buffer.
    if (a.width() != b.width() || a.height() != b.height())
        return false;
    // Rows are compared one at a time and over their pixels only, so padding at a row's end cannot
    // make equal mattes differ. The width serves as the byte count because both are taken to be
    // Gray8.
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), std::size_t(a.width())) != 0)
            return false;
    return true;
}

// Where each matte segment of a JPEG starts (its 0xFF), in order.
std::vector<std::size_t> matteSegments(const Bytes& d)
{
    std::vector<std::size_t> at;
    // The walk starts after the two-byte start marker and stops at 0xDA, the start of scan,
    // because the picture data behind it is not cut into segments with lengths.
    for (std::size_t i = 2; i + 4 < d.size() && d[i] == 0xFF && d[i + 1] != 0xDA;) {
        const std::size_t length = (std::size_t(d[i + 2]) << 8) | d[i + 3];
        // 0xEA is APP10. Eleven bytes are compared to take in the zero that ends the ten letters,
        // so a longer name with the same beginning does not match.
        if (d[i + 1] == 0xEA && std::memcmp(&d[i + 4], "KiploMatte", 11) == 0)
            at.push_back(i);
        // The length counts its own two bytes but not the two of the marker: a length of 16 moves
        // the walk on by 18.
        i += 2 + length;
    }
    return at;
}

// A field of a matte segment's header (offsets after the segment's length field).
constexpr std::size_t kVersionAt = 4 + 11, kIndexAt = kVersionAt + 1, kWidthAt = kIndexAt + 4, kHeightAt = kWidthAt + 4,
                      kPngAt = kHeightAt + 8;
void put32(Bytes& d, std::size_t at, std::uint32_t v)
{
    // The highest byte goes first, so 401 becomes 00 00 01 91. Positions count from the segment's
    // 0xFF: four bytes of marker and length and eleven of name put the version at 15, the width at
    // 20, the height at 24 and the PNG at 32.
    for (int i = 0; i < 4; ++i)
        d[at + std::size_t(i)] = std::uint8_t(v >> (24 - 8 * i));
}

} // namespace

TEST(PortraitMatteData, AMatteRoundTripsOverSeveralSegmentsAndIsReplacedNotAdded)
{
    // This is 120,000 bytes of noise. A JPEG segment's length has 16 bits, so one segment holds
    // less than 65,536 bytes and the PNG needs more than one.
    const gpu::PixelBuffer matte = noiseMatte(400, 300);
    const auto stored = withPortraitMatte(photo(), matte);
    ASSERT_TRUE(stored);
    EXPECT_GE(matteSegments(*stored).size(), 2u) << "split to fit";
    const auto read = readPortraitMatte(*stored);
    ASSERT_TRUE(read) << describe(read.error());
    EXPECT_TRUE(sameMatte(*read, matte));
    // The picture itself is untouched: it decodes as before.
    const auto picture = gpu::decodePhoto(QByteArray(reinterpret_cast<const char*>(stored->data()), qsizetype(stored->size())));
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->bitmap().size(), QSize(40, 30));

    // Stored again: the new matte in place of the old one.
    const gpu::PixelBuffer small = noiseMatte(20, 10, 3);
    // The input already holds several matte segments, so finding just one afterwards shows that
    // all the old ones went, not only the first.
    const auto again = withPortraitMatte(*stored, small);
    ASSERT_TRUE(again);
    EXPECT_EQ(matteSegments(*again).size(), 1u);
    EXPECT_TRUE(sameMatte(*readPortraitMatte(*again), small));

    // From a file too.
    QTemporaryDir dir;
    QFile file(dir.filePath("portrait.jpg"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(reinterpret_cast<const char*>(stored->data()), qsizetype(stored->size()));
    file.close();
    EXPECT_TRUE(sameMatte(*readPortraitMatteFile(file.fileName()), matte));
    // A file that cannot be opened has a reason of its own, apart from notJpeg, which empty data
    // gives.
    EXPECT_EQ(readPortraitMatteFile(dir.filePath("missing.jpg")).error(), MatteReadError::unreadable);
}

TEST(PortraitMatteData, WhatCannotBeStoredIsRefused)
{
    EXPECT_FALSE(withPortraitMatte(Bytes{1, 2, 3, 4}, noiseMatte(4, 4))) << "not a JPEG";
    EXPECT_FALSE(withPortraitMatte(photo(), gpu::PixelBuffer())) << "no matte";
    EXPECT_FALSE(withPortraitMatte(photo(), gpu::PixelBuffer(4, 4, gpu::PixelFormat::BGRA8))) << "not grey";
}

TEST(PortraitMatteData, DamagedOrOversizedMattesAreRefusedWithTheirReason)
{
    const Bytes plain = photo();
    const auto stored = withPortraitMatte(plain, noiseMatte(400, 300));
    ASSERT_TRUE(stored);
    const std::vector<std::size_t> at = matteSegments(*stored);
    ASSERT_GE(at.size(), 2u);
    // The end of the first matte segment is taken to be the start of the second, so the cases
    // below rely on the two being adjacent.
    const std::size_t firstEnd = at[1];

    struct Case {
        const char* what;
        // A function rather than the bytes themselves, so each case damages its own copy and the
        // stored original stays whole for the next.
        std::function<Bytes()> bytes;
        MatteReadError error;
    };
    const std::vector<Case> cases = {
        {"a photo without one", [&] { return plain; }, MatteReadError::noMatte},
        {"not a JPEG", [] { return Bytes{0x89, 'P', 'N', 'G', 0, 0, 0, 0}; }, MatteReadError::notJpeg},
        {"nothing", [] { return Bytes{}; }, MatteReadError::notJpeg},
        {"cut inside the first segment", [&] { return Bytes(stored->begin(), stored->begin() + std::ptrdiff_t(at[0] + 100)); },
         MatteReadError::damaged},
        {"cut after the first segment", [&] { return Bytes(stored->begin(), stored->begin() + std::ptrdiff_t(firstEnd)); },
         MatteReadError::damaged},
        {"a length past the end",
         [&] {
             // A length of 65,535 is claimed while only 1,000 bytes are kept from the segment's
             // start. Without the cut, that length could still end inside the file.
             Bytes d = *stored;
             d[at[0] + 2] = 0xFF;
             d[at[0] + 3] = 0xFF;
             d.resize(at[0] + 1000);
             return d;
         },
         MatteReadError::damaged},
        {"a segment missing",
         [&] {
             Bytes d = *stored;
             d.erase(d.begin() + std::ptrdiff_t(at[0]), d.begin() + std::ptrdiff_t(firstEnd));
             return d;
         },
         MatteReadError::damaged},
        {"a segment twice",
         [&] {
             Bytes d = *stored;
             d.insert(d.begin() + std::ptrdiff_t(firstEnd), stored->begin() + std::ptrdiff_t(at[0]),
                      stored->begin() + std::ptrdiff_t(firstEnd));
             return d;
         },
         MatteReadError::damaged},
        {"an unknown version",
         [&] {
             Bytes d = *stored;
             d[at[0] + kVersionAt] = 9;
             return d;
         },
         MatteReadError::damaged},
        {"segments disagreeing on the size",
         [&] {
             Bytes d = *stored;
             // Only the second segment is changed, to 401 against the 400 in the first, so the
             // headers contradict each other.
             put32(d, at[1] + kWidthAt, 401);
             return d;
         },
         MatteReadError::damaged},
        {"a stated size the PNG does not have",
         [&] {
             Bytes d = *stored;
             // Every segment gets the same wrong width, so they agree among themselves and the
             // mismatch shows only against the PNG, which is still 400 wide.
             for (std::size_t s : at)
                 put32(d, s + kWidthAt, 200);
             return d;
         },
         MatteReadError::wrongSize},
        {"above 100 megapixels",
         [&] {
             Bytes d = *stored;
             for (std::size_t s : at) {
                 // 20,000 × 5,001 is 100,020,000 pixels, one row above the limit. The PNG is still
                 // 400 by 300, so tooLarge instead of wrongSize shows that the stated size is held
                 // against the limit first.
                 put32(d, s + kWidthAt, 20000);
                 put32(d, s + kHeightAt, 5001);
             }
             return d;
         },
         MatteReadError::tooLarge},
        {"PNG data that is not a PNG",
         [&] {
             Bytes d = *stored;
             // Sixteen bytes cover the eight of the PNG signature and the length and type of its
             // first chunk, while the segment headers stay valid.
             std::fill_n(d.begin() + std::ptrdiff_t(at[0] + kPngAt), 16, std::uint8_t(0x41));
             return d;
         },
         MatteReadError::undecodable},
    };
    for (const auto& c : cases) {
        const auto read = readPortraitMatte(c.bytes());
        ASSERT_FALSE(read) << c.what;
        EXPECT_EQ(read.error(), c.error) << c.what << ": " << describe(read.error());
    }
}

TEST(PortraitMatteData, TheOrientationIsReadByOtherReaders)
{
    // These four are the EXIF turns without mirroring: 0, 180, 90 and 270 degrees clockwise.
    for (int exif : {1, 3, 6, 8}) {
        const auto oriented = withExifOrientation(photo(), exif);
        ASSERT_TRUE(oriented) << exif;
        const QByteArray data(reinterpret_cast<const char*>(oriented->data()), qsizetype(oriented->size()));
        const auto header = gpu::PhotoReader::fromData(data).header();
        ASSERT_TRUE(header) << exif;
        EXPECT_EQ(gpu::exifValue(header->orientation), exif);
        const auto properties = ImageMetadata::readData(data);
        ASSERT_TRUE(properties) << exif;
        EXPECT_EQ(properties->root.at("Orientation").toInt(), exif);
        // A matte stored afterwards leaves the orientation as it was.
        const auto both = withPortraitMatte(*oriented, noiseMatte(8, 6));
        ASSERT_TRUE(both);
        EXPECT_EQ(gpu::exifValue(gpu::PhotoReader::fromData(QByteArray(reinterpret_cast<const char*>(both->data()),
                                                                        qsizetype(both->size())))
                                     .header()
                                     ->orientation),
                  exif);
    }
    const auto once = withExifOrientation(photo(), 6);
    // The second call succeeds yet changes nothing: it asks for 3, and the bytes with 6 come back.
    EXPECT_EQ(*withExifOrientation(*once, 3), *once) << "data with EXIF is left as it is";
    // 0 and 9 sit just outside the EXIF range of 1 to 8. The last call has a valid orientation but
    // no JPEG.
    EXPECT_FALSE(withExifOrientation(photo(), 0));
    EXPECT_FALSE(withExifOrientation(photo(), 9));
    EXPECT_FALSE(withExifOrientation(Bytes{1, 2, 3}, 1));
}
