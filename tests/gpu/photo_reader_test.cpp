// The one road of user photos: sniffed formats, cut files refused as incomplete (a camera JPEG's
// thumbnail no longer passes for the picture), the size limit checked on the header, files read
// through the decoder rather than whole.
#include "gpu/PhotoReader.h"

#include "HostilePhotos.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <unistd.h>

using namespace kiplo::gpu;
namespace kt = kiplo::testing;

namespace {

// Puts the bytes in the test home directory and returns the path. WriteOnly truncates an existing
// file, so the loop below can reuse the name "cut" for each case, and the QFile's destructor
// flushes and closes before the caller opens the path.
QString writeFile(const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(kt::homeDir()).filePath(name);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return path;
}

QByteArray bmpOf(const QImage& image) { return kt::encodedPhoto(image, "bmp"); }

} // namespace

TEST(PhotoReader, TheFirstBytesNameTheFormat)
{
    const QImage picture = kt::scenePicture(QSize(16, 12));
    const struct {
        const char* what;
        QByteArray head;
        // An empty optional marks data that must be refused, and the loop branches on it.
        std::optional<PhotoFormat> format;
    } cases[] = {
        {"jpeg", kt::encodedPhoto(picture, "jpeg"), PhotoFormat::jpeg},
        {"png", kt::encodedPhoto(picture, "png"), PhotoFormat::png},
        {"gif", kt::gifOf(picture), PhotoFormat::gif},
        {"bmp", bmpOf(picture), PhotoFormat::bmp},
        {"text", QByteArray("just some words, no picture"), std::nullopt},
        {"svg", QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"9\"/>"), std::nullopt},
        {"icon", kt::encodedPhoto(picture, "ico"), std::nullopt},
        {"tiff", QByteArray("II*\0\x08\0\0\0", 8), std::nullopt},
        {"BM and nothing more", QByteArray("BM"), std::nullopt},
        {"two bytes of a JPEG", QByteArray("\xFF\xD8", 2), std::nullopt},
        {"empty", QByteArray(), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The sniffer gets at most 32 bytes. left() returns shorter arrays whole, so the two-byte
        // and empty cases reach it as they are.
        EXPECT_EQ(sniffPhotoFormat(c.head.left(32)), c.format);
        if (!c.format) {
            // The refusal must be notAPicture even for the first two bytes of a JPEG: data too
            // short to be recognised does not count as a cut photo.
            EXPECT_EQ(decodePhoto(c.head).error().problem, PhotoProblem::notAPicture);
        } else {
            const auto decoded = decodePhoto(c.head);
            ASSERT_TRUE(decoded) << decoded.error().message;
            EXPECT_EQ(decoded->bitmap().size(), QSize(16, 12));
        }
    }
}

TEST(PhotoReader, APhotoCutShortIsIncompleteWhereverTheCutFalls)
{
    const QByteArray camera = kt::cameraJpeg(QSize(320, 240));
    const QImage picture = kt::scenePicture(QSize(64, 48));
    const QByteArray progressive = [&] {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpeg");
        writer.setProgressiveScanWrite(true);
        writer.write(picture);
        return out;
    }();
    const QByteArray png = kt::encodedPhoto(picture, "png");
    const QByteArray gif = kt::gifOf(picture);
    const QByteArray bmp = bmpOf(picture);
    // Offset just past the EXIF segment: two bytes of start marker, two of segment marker, then a
    // big-endian length at 4 and 5 that counts itself. A length of 0x0102 is 258, so the segment
    // would end at 262. Without the uchar casts, bytes from 0x80 up could turn negative.
    const qsizetype exifEnd = 4 + ((uchar(camera[4]) << 8) | uchar(camera[5]));
    // Two of the cuts take off an exact closing piece: 2 bytes are a JPEG's end marker, and 12
    // bytes are PNG's whole IEND chunk (length, type and checksum of four bytes each, with no
    // data).
    const struct {
        const char* what;
        QByteArray whole;
        qsizetype cut; // bytes kept
    } cases[] = {
        // The embedded thumbnail carries a scan and an end marker of its own.
        {"camera JPEG cut in half", camera, camera.size() / 2},
        {"camera JPEG cut inside its EXIF", camera, exifEnd - 40},
        {"camera JPEG cut before its end marker", camera, camera.size() - 2},
        {"progressive JPEG cut between scans", progressive, progressive.size() * 2 / 3},
        {"PNG cut in half", png, png.size() / 2},
        {"PNG without IEND", png, png.size() - 12},
        {"GIF cut in its image", gif, gif.size() - 20},
        {"BMP cut in its rows", bmp, bmp.size() - 100},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray cut = c.whole.left(c.cut);
        const auto decoded = decodePhoto(cut);
        ASSERT_FALSE(decoded);
        // Kind and message are both compared here; the same bytes read from a file are compared by
        // kind alone.
        EXPECT_EQ(decoded.error(), (PhotoError{PhotoProblem::incomplete, "The photo is incomplete"}));
        EXPECT_EQ(readPhoto(writeFile("cut", cut)).error().problem, PhotoProblem::incomplete);
        // Whole, each decodes; data after the end of a JPEG is no harm.
        const auto whole = decodePhoto(c.whole + (c.whole.startsWith("\xFF\xD8") ? QByteArray(64, 'x') : QByteArray()));
        ASSERT_TRUE(whole) << whole.error().message;
        EXPECT_FALSE(whole->isNull());
    }
    const auto photo = readPhoto(writeFile("camera.jpg", camera));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->bitmap().size(), QSize(320, 240));
    // The lower half is the picture's, not the grey a decoder fills in.
    EXPECT_EQ(photo->bitmap().pixelColor(5, 236).red() > 150, kt::scenePicture(QSize(320, 240)).pixelColor(5, 236).red() > 150);
}

TEST(PhotoReader, TheHeaderDecidesTheSizeBeforeAnyPixelMemory)
{
    const QByteArray jpeg = kt::encodedPhoto(kt::scenePicture(QSize(64, 48)), "jpeg");
    const QByteArray png = kt::encodedPhoto(kt::scenePicture(QSize(64, 48)), "png");
    // 16384 × 12801 is 209,731,584 pixels, less than 210 million and still refused, so the 210 in
    // the message is a rounded figure and not the exact limit.
    const struct {
        const char* what;
        QByteArray data;
        const char* message;
    } bombs[] = {
        {"JPEG claiming 60000 × 60000", kt::withJpegSize(jpeg, QSize(60000, 60000)),
         "The photo is too large: 60000 × 60000 pixels (at most 210 megapixels)"},
        {"PNG claiming 60000 × 60000", kt::withPngSize(png, QSize(60000, 60000)),
         "The photo is too large: 60000 × 60000 pixels (at most 210 megapixels)"},
        {"JPEG just past the limit", kt::withJpegSize(jpeg, QSize(16384, 12801)),
         "The photo is too large: 16384 × 12801 pixels (at most 210 megapixels)"},
    };
    for (const auto& c : bombs) {
        SCOPED_TRACE(c.what);
        auto reader = PhotoReader::fromData(c.data);
        EXPECT_EQ(reader.header().error(), (PhotoError{PhotoProblem::tooLarge, c.message}));
        // Asking for the header first must not change the outcome: read() on the same reader still
        // reports the size.
        EXPECT_EQ(reader.read().error().problem, PhotoProblem::tooLarge);
    }
    // A GIF's decoder reads a narrower size from the header than the canvas it then makes: the
    // logical screen counts.
    QByteArray gif = kt::gifOf(kt::scenePicture(QSize(16, 12)));
    // The logical screen's width and height are little-endian 16-bit values at offsets 6 and 8.
    // Here 0xE8 + 0xFD × 256 is 232 + 64768.
    gif[6] = char(0xE8), gif[7] = char(0xFD); // 65000 wide
    gif[8] = char(224), gif[9] = 0;
    auto wide = PhotoReader::fromData(gif);
    // 65000 × 224 is 14,560,000 pixels, within the default limit, so the header is accepted until
    // the limit is lowered below.
    ASSERT_TRUE(wide.header());
    EXPECT_EQ(wide.header()->size, QSize(65000, 224));
    // The new limit of 4,194,304 pixels is set after the header was read and must still hold for
    // read(). The 16 × 12 picture would pass it; the logical screen does not.
    wide.setLargestPixels(1 << 22);
    EXPECT_EQ(wide.read().error().message, "The photo is too large: 65000 × 224 pixels (at most 4 megapixels)");
    // A caller may ask for less.
    auto reader = PhotoReader::fromData(jpeg);
    // The picture has 3072 pixels. A limit this small is printed as a plain pixel count, not in
    // megapixels.
    reader.setLargestPixels(1000);
    EXPECT_EQ(reader.read().error().message, "The photo is too large: 64 × 48 pixels (at most 1000 pixels)");
}

TEST(PhotoReader, AnOrdinary48MegapixelPhotoDecodes)
{
    // 8064 × 6048 in 32-bit pixels is 195 MB: more than the decoder's own default allows.
    const QImage picture = kt::scenePicture(QSize(8064, 6048));
    const QByteArray jpeg = kt::encodedPhoto(picture, "jpeg", 50);
    const auto photo = decodePhoto(jpeg);
    ASSERT_TRUE(photo) << photo.error().message;
    EXPECT_EQ(photo->bitmap().size(), QSize(8064, 6048));
    // The same bytes must also pass through PlatformImage::decode, so a size limit applied on only
    // one of the two entry points shows up here.
    EXPECT_EQ(PlatformImage::decode(jpeg).bitmap().size(), QSize(8064, 6048));
    // Scaled while decoding, when a caller only needs a small one.
    auto small = PhotoReader::fromData(jpeg);
    // An eighth of each side, so the proportions stay the same. The size has to be set before
    // read().
    small.setDecodeSize(QSize(1008, 756));
    EXPECT_EQ(small.read()->bitmap().size(), QSize(1008, 756));
}

TEST(PhotoReader, FilesThatCannotBeReadSayWhy)
{
    // The text after the colon is the system's own wording for a missing file, so this comparison
    // depends on the platform's message.
    EXPECT_EQ(readPhoto(QDir(kt::homeDir()).filePath("missing.jpg")).error(),
              (PhotoError{PhotoProblem::unreadable, "The file cannot be read: No such file or directory"}));
    const QString locked = writeFile("locked.jpg", kt::encodedPhoto(kt::scenePicture(QSize(8, 8)), "jpeg"));
    QFile::setPermissions(locked, QFileDevice::WriteOwner);
    if (::geteuid() != 0) { // root reads it anyway
        EXPECT_EQ(readPhoto(locked).error().message, "The file cannot be read: Permission denied");
    }
    // A directory exists but has no bytes to sniff, and it must count as unreadable, not as
    // something that is no picture.
    EXPECT_EQ(readPhoto(kt::homeDir()).error().problem, PhotoProblem::unreadable);
}

TEST(PhotoReader, ANonImageIsRefusedByItsFirstBytesWithoutReadingTheRest)
{
    // The process's count of bytes read from files, before and after: a 64 MB file of text costs
    // its first chunk, not 64 MB.
    auto bytesRead = [] {
        QFile io("/proc/self/io");
        if (!io.open(QIODevice::ReadOnly))
            return qint64(-1);
        // rchar counts the bytes returned by read calls even when they come from the page cache,
        // so a cached file cannot hide a full read. mid(6) drops the six characters of the label.
        for (const QByteArray& line : io.readAll().split('\n'))
            if (line.startsWith("rchar:"))
                return line.mid(6).trimmed().toLongLong();
        return qint64(-1);
    };
    // The name says JPEG and the content says text, so only a check of the bytes can refuse it.
    const QString path = writeFile("notes.jpg", QByteArray("plain text, not a picture\n"));
    {
        QFile f(path);
        // ReadWrite keeps the text already written; WriteOnly would truncate it. The inner scope
        // closes the file before it is measured.
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.resize(64LL << 20));
    }
    const qint64 before = bytesRead();
    if (before < 0)
        GTEST_SKIP() << "no /proc/self/io";
    const auto result = readPhoto(path);
    EXPECT_TRUE(PlatformImage::fromFile(path).isNull());
    // The difference covers both attempts on the file and a read of /proc/self/io itself. All of
    // that must stay under 1 MB, a 64th of the file.
    const qint64 read = bytesRead() - before;
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().problem, PhotoProblem::notAPicture);
    EXPECT_LT(read, 1LL << 20);
}
