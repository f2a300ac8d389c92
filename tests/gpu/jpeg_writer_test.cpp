// writeJpeg: a picture encoded in bands joined by restart markers reads back as the same picture
// as the one-band encoding and Qt's writer, in every orientation and layout, as a standard file.
#include "gpu/JpegWriter.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cstdlib>

using namespace kiplo::gpu;

namespace {

// A photo-like picture: smooth gradients with fine detail, so every block carries coefficients
// and a misplaced band or row shows.
QImage detailedPicture(int w, int h, QImage::Format format)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x)
            row[x] = qRgb((x * 255) / w, (y * 255) / h, ((x * 7 + y * 13) ^ (x * y)) & 0xFF);
    }
    return img.convertToFormat(format);
}

QImage decoded(const QByteArray& jpeg)
{
    QImage img = QImage::fromData(jpeg, "JPEG");
    return img.isNull() ? img : img.convertToFormat(QImage::Format_RGB32);
}

int largestDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 256;
    int most = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x)
            most = std::max({most, std::abs(qRed(p[x]) - qRed(q[x])), std::abs(qGreen(p[x]) - qGreen(q[x])),
                             std::abs(qBlue(p[x]) - qBlue(q[x]))});
    }
    return most;
}

// The markers of a JPEG's entropy-coded data: restart markers RST0…RST7 found in order.
int restartMarkers(const QByteArray& jpeg)
{
    int n = 0;
    for (qsizetype i = 0; i + 1 < jpeg.size(); ++i)
        if (uchar(jpeg[i]) == 0xFF && (uchar(jpeg[i + 1]) & 0xF8) == 0xD0) {
            EXPECT_EQ(uchar(jpeg[i + 1]), 0xD0 + n % 8) << "restart marker " << n;
            ++n;
        }
    return n;
}

QByteArray qtJpeg(const QImage& picture, int quality)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    return writer.write(picture) ? out : QByteArray();
}

} // namespace

// Bands of a picture whose sides are no multiple of the MCU, forced and chosen: the file is one
// standard JPEG of the whole size with a restart marker between bands, and decodes to exactly the
// pixels of the one-band encoding, which decodes as Qt's own writer's file does.
TEST(JpegWriter, BandsJoinedByRestartMarkersDecodeAsTheOneBandEncoding)
{
    const QImage picture = detailedPicture(1203, 1001, QImage::Format_RGB32);
    const QByteArray single = writeJpeg(picture, ImageOrientation::up, 99, 1);
    ASSERT_FALSE(single.isEmpty());
    EXPECT_EQ(restartMarkers(single), 0);
    const QImage reference = decoded(single);
    ASSERT_EQ(reference.size(), picture.size());
    EXPECT_LE(largestDifference(reference, decoded(qtJpeg(picture, 99))), 1) << "as Qt's writer encodes it";
    for (const int bands : {2, 5, 9, 63, 0}) {
        SCOPED_TRACE(bands);
        const QByteArray banded = writeJpeg(picture, ImageOrientation::up, 99, bands);
        ASSERT_FALSE(banded.isEmpty());
        QBuffer in(const_cast<QByteArray*>(&banded));
        QImageReader reader(&in, "jpeg");
        EXPECT_EQ(reader.size(), picture.size());
        const int expected = bands == 0 ? -1 : std::min(bands, (1001 + 15) / 16) - 1;
        const int found = restartMarkers(banded);
        if (expected >= 0)
            EXPECT_EQ(found, expected);
        else
            EXPECT_GE(found, 1); // a megapixel picture is cut into bands of its own accord
        EXPECT_EQ(largestDifference(decoded(banded), reference), 0);
    }
}

// Each orientation is turned upright as it is encoded: the same file as the upright picture's.
TEST(JpegWriter, EachOrientationIsWrittenUpright)
{
    const QImage stored = detailedPicture(333, 150, QImage::Format_ARGB32_Premultiplied);
    for (const ImageOrientation o :
         {ImageOrientation::up, ImageOrientation::down, ImageOrientation::left, ImageOrientation::right,
          ImageOrientation::upMirrored, ImageOrientation::downMirrored, ImageOrientation::leftMirrored,
          ImageOrientation::rightMirrored}) {
        SCOPED_TRACE(int(o));
        const QImage upright = orientedUpright(stored, o);
        const QByteArray turned = writeJpeg(stored, o, 95, 3);
        ASSERT_FALSE(turned.isEmpty());
        EXPECT_EQ(turned, writeJpeg(upright, ImageOrientation::up, 95, 3));
        EXPECT_LE(largestDifference(decoded(turned), decoded(qtJpeg(upright, 95))), 1);
    }
}

// 32- and 24-bit layouts are read as they lie, in either byte order; others are refused.
TEST(JpegWriter, EachLayoutIsReadAsItLies)
{
    const QImage picture = detailedPicture(97, 64, QImage::Format_RGB32);
    const QImage reference = decoded(writeJpeg(picture, ImageOrientation::up, 90, 2));
    ASSERT_FALSE(reference.isNull());
    for (const QImage::Format f : {QImage::Format_ARGB32, QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBX8888,
                                   QImage::Format_RGBA8888, QImage::Format_RGBA8888_Premultiplied,
                                   QImage::Format_RGB888, QImage::Format_BGR888}) {
        SCOPED_TRACE(int(f));
        EXPECT_EQ(largestDifference(decoded(writeJpeg(picture.convertToFormat(f), ImageOrientation::up, 90, 2)), reference), 0);
    }
    EXPECT_TRUE(writeJpeg(picture.convertToFormat(QImage::Format_Grayscale8), ImageOrientation::up, 90).isEmpty());
    EXPECT_TRUE(writeJpeg(QImage(), ImageOrientation::up, 90).isEmpty());
}

// The picture's resolution is written into the file's header in dots per inch, rounded to the
// nearest, for either axis alone, by the one-band and the banded encoding alike.
TEST(JpegWriter, ThePicturesResolutionIsWrittenInDotsPerInch)
{
    struct Case {
        int dotsPerMeterX, dotsPerMeterY;
        int inchX, inchY;
    };
    const Case cases[] = {
        {2835, 2835, 72, 72},   // 72.009
        {11811, 3780, 300, 96}, // 299.999 and 96.012: each axis its own
        {2968, 2968, 75, 75},   // 75.39 rounds down
        {2992, 2992, 76, 76},   // 75.997 up
    };
    // Where a JFIF header keeps its unit and densities: after FFD8 FFE0, length, "JFIF\0", version.
    const auto field = [](const QByteArray& jpeg, int at, int bytes) {
        int v = 0;
        for (int i = 0; i < bytes; ++i)
            v = v << 8 | uchar(jpeg[13 + at + i]);
        return v;
    };
    QImage picture = detailedPicture(64, 48, QImage::Format_RGB32);
    for (const Case& c : cases) {
        picture.setDotsPerMeterX(c.dotsPerMeterX);
        picture.setDotsPerMeterY(c.dotsPerMeterY);
        for (const int bands : {1, 3}) {
            SCOPED_TRACE(testing::Message() << c.dotsPerMeterX << " x " << c.dotsPerMeterY << ", bands " << bands);
            const QByteArray jpeg = writeJpeg(picture, ImageOrientation::up, 90, bands);
            ASSERT_GT(jpeg.size(), 20);
            ASSERT_EQ(jpeg.mid(6, 5), QByteArray("JFIF\0", 5));
            EXPECT_EQ(field(jpeg, 0, 1), 1) << "dots per inch";
            EXPECT_EQ(field(jpeg, 1, 2), c.inchX);
            EXPECT_EQ(field(jpeg, 3, 2), c.inchY);
        }
    }
}
