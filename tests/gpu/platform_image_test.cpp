// PlatformImage: orientation numberings, upright pixels, decoding with EXIF orientation,
// encoding round trips, refusal of damaged data, canvas drawing.
#include "gpu/PlatformImage.h"
#include "gpu/PlatformImageRenderer.h"

#include <gtest/gtest.h>

#include "HostilePhotos.h"

#include <QBuffer>
#include <QImageWriter>
#include <QPainter>

#include <cmath>

using namespace kiplo::gpu;

namespace {

// A small picture whose every pixel differs, so any misplaced pixel shows.
QImage numberedImage(int w, int h, QImage::Format format)
{
    QImage img(w, h, format);
    // For the 3 × 2 pictures of the orientation test, red takes the values 10, 50 and 90 and green
    // 20 and 80, so each of the six pixels has its own pair.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelColor(x, y, QColor(40 * x + 10, 60 * y + 20, 90));
    return img;
}

// Where stored pixel (x, y) of a w × h image lands when shown, per EXIF orientation.
QPoint shownPosition(int exif, int x, int y, int w, int h)
{
    // Written out by hand so the library is not checked against its own arithmetic. Cases 5 to 8
    // swap the axes, so their results lie in an h × w image. With a 3 × 2 image and case 6, stored
    // (0, 0) lands at (1, 0) and stored (0, 1) at (0, 0): the bottom left corner moves to the top
    // left, a clockwise turn.
    switch (exif) {
    case 1: return {x, y};
    case 2: return {w - 1 - x, y};
    case 3: return {w - 1 - x, h - 1 - y};
    case 4: return {x, h - 1 - y};
    case 5: return {y, x};
    case 6: return {h - 1 - y, x};
    case 7: return {h - 1 - y, w - 1 - x};
    case 8: return {y, w - 1 - x};
    }
    // Lies outside any image; the callers pass only 1 to 8.
    return {-1, -1};
}

// Goes through Qt's writer and not PlatformImage's own encoders, so the decoding tests do not
// depend on them. A failed write is recorded as a test failure, but the bytes written so far are
// still returned.
QByteArray encode(const QImage& image, const char* format, int quality = 95)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(image));
    return out;
}

// Inserts an EXIF segment holding only the orientation tag right after the JPEG's start marker.
QByteArray withExifOrientation(const QByteArray& jpeg, int orientation, bool bigEndian)
{
    QByteArray tiff;
    // Appends two bytes in the chosen order: 0x0112 becomes 01 12 for MM and 12 01 for II.
    auto u16 = [&](int v) {
        const char hi = char((v >> 8) & 0xFF), lo = char(v & 0xFF);
        tiff.append(bigEndian ? hi : lo);
        tiff.append(bigEndian ? lo : hi);
    };
    // The two halves must follow the byte order as well as the bytes inside them: 8 becomes 00 00
    // 00 08 for MM and 08 00 00 00 for II.
    auto u32 = [&](int v) {
        if (bigEndian) {
            u16(v >> 16);
            u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
    };
    tiff.append(bigEndian ? "MM" : "II");
    // TIFF's fixed check number, itself stored in the byte order just announced.
    u16(42);
    // Offsets count from the byte order mark, not from the start of the JPEG. The header is 2 + 2
    // + 4 bytes long, so the directory follows it directly.
    u32(8);          // first IFD offset
    u16(1);          // one entry
    u16(0x0112);     // Orientation
    u16(3);          // SHORT
    u32(1);          // count
    // A SHORT sits in the first two bytes of the four-byte value field in both byte orders, so the
    // padding comes after it.
    u16(orientation);
    u16(0);          // value padding
    u32(0);          // no next IFD
    // The explicit length of 6 keeps the two zero bytes, at which a plain string constructor would
    // stop.
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1", 2);
    // The length counts its own two bytes but not the marker. The TIFF part is 26 bytes and the
    // payload 32, so it is 34. It is written high byte first even when the TIFF part is
    // little-endian, because JPEG lengths are big-endian.
    const int len = int(payload.size()) + 2;
    segment.append(char(len >> 8));
    segment.append(char(len & 0xFF));
    segment.append(payload);
    QByteArray out = jpeg;
    // Offset 2 is just behind the two-byte start marker. Inserting detaches the copy, so the
    // caller's JPEG can be reused for the next orientation.
    out.insert(2, segment);
    return out;
}

} // namespace

TEST(PlatformImageOrientation, BothNumberingsRoundTrip)
{
    // The two numberings run in different orders, so neither can be had by adding one to the
    // other: left is 2 raw but 8 in EXIF, and right is 3 and 6.
    const struct {
        ImageOrientation o;
        int raw, exif;
        bool swaps, mirrored;
    } cases[] = {
        {ImageOrientation::up, 0, 1, false, false},          {ImageOrientation::down, 1, 3, false, false},
        {ImageOrientation::left, 2, 8, true, false},         {ImageOrientation::right, 3, 6, true, false},
        {ImageOrientation::upMirrored, 4, 2, false, true},   {ImageOrientation::downMirrored, 5, 4, false, true},
        {ImageOrientation::leftMirrored, 6, 5, true, true},  {ImageOrientation::rightMirrored, 7, 7, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(rawValue(c.o), c.raw);
        EXPECT_EQ(exifValue(c.o), c.exif);
        EXPECT_EQ(orientationFromRaw(c.raw), c.o);
        EXPECT_EQ(orientationFromExif(c.exif), c.o);
        EXPECT_EQ(orientationFromExif(exifValue(*orientationFromRaw(c.raw))), c.o);
        EXPECT_EQ(swapsAxes(c.o), c.swaps);
        EXPECT_EQ(isMirrored(c.o), c.mirrored);
    }
    // The valid ranges are 0 to 7 raw and 1 to 8 in EXIF. That makes 8 bad only as a raw value and
    // 0 bad only as an EXIF one, which catches a mix-up of the two.
    for (int bad : {-1, 8, 255})
        EXPECT_FALSE(orientationFromRaw(bad).has_value()) << bad;
    for (int bad : {0, 9, -3})
        EXPECT_FALSE(orientationFromExif(bad).has_value()) << bad;
}

TEST(PlatformImageOrientation, UprightMovesEveryPixelWhereTheOrientationSays)
{
    // Unequal sides make a forgotten swap of the axes visible in the size.
    const int w = 3, h = 2;
    // Three, four and one bytes per pixel. Three RGB888 pixels take 9 bytes in a row that QImage
    // pads to 12, so code that ignores the row stride fails here.
    for (auto format : {QImage::Format_RGB888, QImage::Format_ARGB32, QImage::Format_Grayscale8}) {
        const QImage stored = numberedImage(w, h, format);
        for (int exif = 1; exif <= 8; ++exif) {
            SCOPED_TRACE(testing::Message() << "format " << int(format) << " exif " << exif);
            const PlatformImage image(stored, 1.0, *orientationFromExif(exif));
            const QImage shown = image.uprightBitmap();
            // The size has to be right before the loop reads pixels, since its coordinates are
            // computed for the turned image.
            ASSERT_EQ(shown.size(), image.pixelSize());
            ASSERT_EQ(shown.size(), exif >= 5 ? QSize(h, w) : QSize(w, h));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    EXPECT_EQ(shown.pixel(shownPosition(exif, x, y, w, h)), stored.pixel(x, y)) << x << "," << y;
            // upright() must agree with uprightBitmap() and also reset the orientation, or the
            // turn would be applied a second time when shown.
            const PlatformImage up = image.upright();
            EXPECT_EQ(up.orientation(), ImageOrientation::up);
            EXPECT_EQ(up.bitmap(), shown);
        }
    }
}

TEST(PlatformImage, SizeIsInPointsAsShown)
{
    // The stored 400 × 300 pixels are shown as 300 × 400, and a scale of 2 makes that 150 × 200
    // points.
    const PlatformImage image(QImage(400, 300, QImage::Format_RGB32), 2.0, ImageOrientation::right);
    EXPECT_EQ(image.pixelSize(), QSize(300, 400));
    EXPECT_EQ(image.size(), QSizeF(150, 200));
    EXPECT_EQ(image.withScale(1).size(), QSizeF(300, 400));
    // The new orientation replaces the old one and is not combined with it: down keeps the axes,
    // so 400 × 300 pixels at scale 2 are 200 × 150 points.
    EXPECT_EQ(image.withOrientation(ImageOrientation::down).size(), QSizeF(200, 150));
    // A scale of zero makes the image null even though its pixels are valid.
    EXPECT_TRUE(PlatformImage(QImage(4, 4, QImage::Format_RGB32), 0.0).isNull());
    EXPECT_TRUE(PlatformImage(QImage()).isNull());
}

TEST(PlatformImageDecode, KeepsTheExifOrientationAsMetadata)
{
    // Left half red, right half blue: where red ends up tells the turn apart from its mirror.
    QImage stored(32, 16, QImage::Format_RGB32);
    stored.fill(Qt::blue);
    // The temporary painter ends with this statement, so it no longer holds the image when it is
    // encoded.
    QPainter(&stored).fillRect(0, 0, 16, 16, Qt::red);
    const QByteArray jpeg = encode(stored, "jpeg", 95);

    for (bool bigEndian : {false, true})
        for (int exif = 1; exif <= 8; ++exif) {
            SCOPED_TRACE(testing::Message() << "exif " << exif << (bigEndian ? " MM" : " II"));
            const PlatformImage image = PlatformImage::decode(withExifOrientation(jpeg, exif, bigEndian));
            ASSERT_FALSE(image.isNull());
            EXPECT_EQ(image.orientation(), orientationFromExif(exif));
            EXPECT_EQ(image.bitmap().size(), QSize(32, 16)); // stored as it was
            const QImage shown = image.uprightBitmap();
            // Both probes sit well away from the colour edge at x = 16, where JPEG blurs. For EXIF
            // 6 the red one, stored at (4, 8), is looked up at (7, 4) and the blue one at (7, 27).
            const QPoint redProbe = shownPosition(exif, 4, 8, 32, 16);
            const QPoint blueProbe = shownPosition(exif, 27, 8, 32, 16);
            EXPECT_GT(qRed(shown.pixel(redProbe)), 200);
            EXPECT_GT(qBlue(shown.pixel(blueProbe)), 200);
        }

    // Rotated 90° clockwise to show: the stored left (red) becomes the top.
    const QImage right = PlatformImage::decode(withExifOrientation(jpeg, 6, false)).uprightBitmap();
    // Fixed coordinates this time, as a check that does not go through shownPosition.
    EXPECT_EQ(right.size(), QSize(16, 32));
    EXPECT_GT(qRed(right.pixel(8, 4)), 200);
    EXPECT_GT(qBlue(right.pixel(8, 28)), 200);

    // Without EXIF the image is up.
    EXPECT_EQ(PlatformImage::decode(jpeg).orientation(), ImageOrientation::up);
    EXPECT_EQ(PlatformImage::decode(jpeg, 3.0).scale(), 3.0);
}

TEST(PlatformImageEncode, PngIsExactAndJpegIsCloseWithUprightPixels)
{
    QImage argb = numberedImage(5, 4, QImage::Format_ARGB32);
    // A single translucent pixel, so a PNG written without alpha fails the exact comparison.
    argb.setPixelColor(0, 0, QColor(10, 20, 30, 128));
    const PlatformImage image(argb);
    const PlatformImage png = PlatformImage::decode(image.pngData());
    ASSERT_FALSE(png.isNull());
    // The decoded PNG may use another pixel layout, and QImage's comparison takes the format into
    // account, so it is converted first.
    EXPECT_EQ(png.bitmap().convertToFormat(QImage::Format_ARGB32), argb);

    QImage photo(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            photo.setPixel(x, y, qRgb(x * 4, y * 5, 128));
    const PlatformImage oriented(photo, 2.0, ImageOrientation::right);
    const QByteArray high = oriented.jpegData(0.95), low = oriented.jpegData(0.05);
    ASSERT_FALSE(high.isEmpty());
    EXPECT_LT(low.size(), high.size());
    const PlatformImage back = PlatformImage::decode(high);
    ASSERT_FALSE(back.isNull());
    // JPEG data is written with the turn already made, so decoding it must not report another one.
    EXPECT_EQ(back.orientation(), ImageOrientation::up);
    const QImage want = oriented.uprightBitmap();
    ASSERT_EQ(back.bitmap().size(), want.size());
    // Sums the differences of the three channels. The division below makes it a mean per channel,
    // which has to stay under 3 of 255 levels; single pixels may be further off.
    double err = 0;
    for (int y = 0; y < want.height(); ++y)
        for (int x = 0; x < want.width(); ++x) {
            const QRgb a = want.pixel(x, y), b = back.bitmap().pixel(x, y);
            err += std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        }
    EXPECT_LT(err / (want.width() * want.height() * 3), 3.0);

    // No alpha in JPEG: transparent areas come out black.
    QImage clear(16, 16, QImage::Format_ARGB32);
    // White with zero alpha: an encoder that merely dropped the alpha would give 255 here, while
    // blending over black gives 0.
    clear.fill(QColor(255, 255, 255, 0));
    const QImage flat = PlatformImage::decode(PlatformImage(clear).jpegData(1.0)).bitmap();
    EXPECT_LT(qRed(flat.pixel(8, 8)), 8);

    EXPECT_TRUE(PlatformImage().jpegData(0.8).isEmpty());
    EXPECT_TRUE(PlatformImage().pngData().isEmpty());
}

// Every 32-bit layout the renders and the camera give is encoded as its colour over black, read
// in place: no channel swapped, straight alpha not taken for premultiplied, the source untouched.
TEST(PlatformImageEncode, JpegOfEachPixelLayoutIsItsColourOverBlack)
{
    struct Case {
        const char* name;
        QImage::Format format;
        QColor pixel; // straight colour and alpha
    };
    // Red and blue differ by at least 110 in each colour, far beyond the tolerance, so swapped
    // channels cannot pass.
    const Case cases[] = {
        {"RGB32", QImage::Format_RGB32, QColor(200, 40, 90)},
        {"ARGB32 opaque", QImage::Format_ARGB32, QColor(200, 40, 90)},
        {"ARGB32 translucent", QImage::Format_ARGB32, QColor(200, 40, 90, 128)},
        {"ARGB32 premultiplied", QImage::Format_ARGB32_Premultiplied, QColor(200, 40, 90, 128)},
        {"RGBA8888 opaque", QImage::Format_RGBA8888, QColor(30, 160, 220)},
        {"RGBA8888 translucent", QImage::Format_RGBA8888, QColor(30, 160, 220, 64)},
        {"RGBA8888 premultiplied", QImage::Format_RGBA8888_Premultiplied, QColor(30, 160, 220, 192)},
        {"RGBX8888", QImage::Format_RGBX8888, QColor(30, 160, 220)},
        {"RGB888", QImage::Format_RGB888, QColor(120, 220, 10)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture(48, 32, c.format);
        picture.fill(c.pixel);
        // copy() duplicates the pixels. A plain assignment would share them, and a change made in
        // place by the encoder would then show in both and go unnoticed.
        const QImage before = picture.copy();
        const QImage back = PlatformImage::decode(PlatformImage(picture).jpegData(0.95)).bitmap();
        ASSERT_FALSE(back.isNull());
        const double a = c.pixel.alphaF();
        const QRgb got = back.pixel(24, 16);
        // For red 200 at alpha 128 the expected value is about 100. Taking straight colour for
        // premultiplied would give 200, and multiplying premultiplied colour again about 50.
        EXPECT_NEAR(qRed(got), c.pixel.red() * a, 4);
        EXPECT_NEAR(qGreen(got), c.pixel.green() * a, 4);
        EXPECT_NEAR(qBlue(got), c.pixel.blue() * a, 4);
        EXPECT_EQ(picture, before);
    }
    // One translucent pixel among opaque ones is enough to take the picture as translucent.
    QImage mostly(32, 32, QImage::Format_RGBA8888);
    mostly.fill(QColor(250, 250, 250));
    // The transparent pixel is the very last one, so a check for alpha that stops early or only
    // samples the picture misses it.
    mostly.setPixelColor(31, 31, QColor(250, 250, 250, 0));
    const QImage back = PlatformImage::decode(PlatformImage(mostly).jpegData(1.0)).bitmap();
    // Looser than the other bounds because the pixel shares its JPEG block with bright neighbours,
    // which can bleed into it.
    EXPECT_LT(qRed(back.pixel(31, 31)), 40);
    EXPECT_GT(qRed(back.pixel(4, 4)), 240);
}

TEST(PlatformImageDecode, DamagedDataGivesAnEmptyImage)
{
    const QImage picture = numberedImage(48, 32, QImage::Format_RGB32);
    const QByteArray jpeg = encode(picture, "jpeg", 90);
    const QByteArray png = encode(picture, "png");
    QByteArray badCrc = png;
    // XOR with a value other than zero always changes the byte. The write detaches badCrc from
    // png, which must stay intact for the check at the end.
    badCrc[badCrc.size() / 2] = char(badCrc[badCrc.size() / 2] ^ 0x5A);

    const struct {
        const char* what;
        QByteArray data;
    } cases[] = {
        {"empty", QByteArray()},
        {"not an image", QByteArray("definitely not a picture, just some text")},
        {"JPEG cut in half", jpeg.left(jpeg.size() / 2)},
        {"JPEG cut before its end marker", jpeg.left(jpeg.size() - 2)},
        {"JPEG header only", jpeg.left(20)},
        {"PNG cut in half", png.left(png.size() / 2)},
        {"PNG signature only", png.left(8)},
        {"PNG with a damaged chunk", badCrc},
        // Its EXIF thumbnail holds a scan and an end marker of its own.
        {"camera JPEG cut in half", kiplo::testing::cameraJpeg(QSize(320, 240)).left(6000)},
        {"header claiming 60000 × 60000", kiplo::testing::withJpegSize(jpeg, QSize(60000, 60000))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(PlatformImage::decode(c.data).isNull());
    }
    EXPECT_TRUE(PlatformImage::fromFile("/nonexistent/picture.jpg").isNull());
    // The intact data still decodes.
    EXPECT_FALSE(PlatformImage::decode(kiplo::testing::cameraJpeg(QSize(320, 240))).isNull());
    EXPECT_FALSE(PlatformImage::decode(jpeg).isNull());
    EXPECT_FALSE(PlatformImage::decode(png).isNull());
}

TEST(PlatformImage, PixelBuffersCarryUprightPixelsInTheirByteOrder)
{
    QImage stored(2, 1, QImage::Format_ARGB32);
    stored.setPixelColor(0, 0, QColor(255, 0, 0));
    stored.setPixelColor(1, 0, QColor(0, 0, 255));
    const PlatformImage image(stored, 1.0, ImageOrientation::upMirrored); // shown: blue, red

    const PixelBuffer bgra = image.toPixelBuffer(PixelFormat::BGRA8);
    ASSERT_FALSE(bgra.isNull());
    // Blue comes first because the mirroring is already in the pixels. Opaque blue is 255, 0, 0,
    // 255 in BGRA order and 0, 0, 255, 255 in RGBA, so a mixed-up order would show red instead.
    const uint8_t wantBgra[8] = {255, 0, 0, 255, 0, 0, 255, 255};
    EXPECT_EQ(std::memcmp(bgra.row(0), wantBgra, 8), 0);
    const PixelBuffer rgba = image.toPixelBuffer(PixelFormat::RGBA8);
    const uint8_t wantRgba[8] = {0, 0, 255, 255, 255, 0, 0, 255};
    EXPECT_EQ(std::memcmp(rgba.row(0), wantRgba, 8), 0);
    // The float format is refused with a null buffer.
    EXPECT_TRUE(image.toPixelBuffer(PixelFormat::RGBA32F).isNull());

    const PlatformImage back = PlatformImage::fromPixelBuffer(bgra, 2.0, ImageOrientation::down);
    EXPECT_EQ(back.scale(), 2.0);
    EXPECT_EQ(back.orientation(), ImageOrientation::down);
    // The orientation given is only recorded: the bitmap keeps the buffer's order, blue first, and
    // is not turned by down.
    EXPECT_EQ(back.bitmap().pixelColor(0, 0), QColor(0, 0, 255));
    EXPECT_TRUE(PlatformImage::fromPixelBuffer(PixelBuffer()).isNull());
}

TEST(ImageRenderer, DrawsInPointsOnACanvasOfTheScale)
{
    const ImageRenderer renderer(QSizeF(10, 5), 2.0);
    EXPECT_EQ(renderer.pixelSize(), QSize(20, 10));
    // The callback draws in points, and the renderer's scale turns 5 × 5 points into pixels 0 to 9
    // each way. So (9, 9) below is the last pixel painted and (10, 0) the first one left alone.
    const PlatformImage image = renderer.image([](QPainter& p) { p.fillRect(QRectF(0, 0, 5, 5), Qt::red); });
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.scale(), 2.0);
    EXPECT_EQ(image.size(), QSizeF(10, 5));
    EXPECT_EQ(image.bitmap().pixelColor(9, 9), QColor(Qt::red));
    EXPECT_EQ(image.bitmap().pixelColor(10, 0).alpha(), 0); // untouched canvas stays transparent

    // Drawing an oriented image draws it upright.
    QImage stored(2, 1, QImage::Format_RGB32);
    stored.setPixel(0, 0, qRgb(255, 0, 0));
    stored.setPixel(1, 0, qRgb(0, 0, 255));
    const PlatformImage turned(stored, 1.0, ImageOrientation::right); // shown 1 × 2: red on top
    const PlatformImage drawn = ImageRenderer(QSizeF(1, 2), 1.0, true).image([&](QPainter& p) {
        // With smoothing on, the two pixels could blend and the exact comparisons below would
        // fail.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        turned.draw(p, QPointF(0, 0));
    });
    EXPECT_EQ(drawn.bitmap().pixel(0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(drawn.bitmap().pixel(0, 1), qRgb(0, 0, 255));

    // Covers an empty side, a zero scale, an oversized side and NaN. NaN fails ordered
    // comparisons, so a size test written only as "too small" or "too large" would let it through.
    for (const auto& [size, scale] : {std::pair{QSizeF(0, 10), 1.0}, {QSizeF(10, 10), 0.0},
                                      {QSizeF(100000, 10), 1.0}, {QSizeF(NAN, 10), 1.0}})
        EXPECT_TRUE(ImageRenderer(size, scale).image([](QPainter&) {}).isNull());
}
