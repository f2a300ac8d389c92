// Conversions between images, pixel buffers and raw bytes: the top row comes first, byte arrays
// are read exactly as long as their rows, and bad sizes give nothing; the delivered photo's
// pixels are wrapped without a copy.
#include "capture/ImageConversions.h"
#include "gpu/Context.h"

#include <gtest/gtest.h>

#include <QImage>

#include <array>
#include <limits>
#include <vector>

#include "capture_test_support.h"

using namespace kiplo;
using namespace kiplo::capture;

namespace {

// Red over blue, two pixels wide.
gpu::PlatformImage redOverBlue()
{
    // The rows differ and the columns match, so a picture turned upside down shows in the tests
    // below, while one mirrored left to right does not.
    QImage img(2, 2, QImage::Format_RGB32);
    img.setPixel(0, 0, qRgb(255, 0, 0));
    img.setPixel(1, 0, qRgb(255, 0, 0));
    img.setPixel(0, 1, qRgb(0, 0, 255));
    img.setPixel(1, 1, qRgb(0, 0, 255));
    return gpu::PlatformImage(img);
}

} // namespace

TEST(CaptureImageConversions, BuffersHoldTheTopRowFirst)
{
    const auto rgb = pixelBufferRGB(redOverBlue(), 2, 2);
    ASSERT_TRUE(rgb);
    // The byte positions read below mean blue, green, red and a spare byte only in this format, so
    // another format ends the test here.
    ASSERT_EQ(rgb->format(), gpu::PixelFormat::BGRA8);
    // B G R X: the top row red, the bottom row blue, the skipped byte 255.
    EXPECT_EQ((std::array<int, 4>{rgb->row(0)[0], rgb->row(0)[1], rgb->row(0)[2], rgb->row(0)[3]}),
              (std::array<int, 4>{0, 0, 255, 255}));
    // Bytes 4 to 7 are the second pixel of the bottom row, at x = 1 with four bytes a pixel.
    EXPECT_EQ((std::array<int, 4>{rgb->row(1)[4], rgb->row(1)[5], rgb->row(1)[6], rgb->row(1)[7]}),
              (std::array<int, 4>{255, 0, 0, 255}));

    const auto gray = pixelBufferGray(redOverBlue(), 2, 2);
    ASSERT_TRUE(gray);
    ASSERT_EQ(gray->format(), gpu::PixelFormat::Gray8);
    // Only the order of the two grays is compared, so the test does not depend on exact luminance
    // weights.
    EXPECT_GT(gray->row(0)[0], gray->row(1)[0]) << "red is lighter than blue";

    // Drawn to fill the asked size.
    const auto wide = pixelBufferRGB(redOverBlue(), 8, 4);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->width(), 8);
    // The square source is stretched to 8 × 4, so each source pixel covers about 4 × 2. Fitting it
    // with its shape kept would fill only 4 × 4 and could leave this corner unpainted. Rows 0 and
    // 3 lie farthest from the seam, where smoothing could mix red and blue.
    EXPECT_EQ(wide->row(0)[2], 255);
    EXPECT_EQ(wide->row(3)[0], 255);
}

TEST(CaptureImageConversions, BytesAreReadRowByRow)
{
    // Gray 3 × 2: six bytes, rows of three; a seventh byte is never read.
    const std::vector<std::uint8_t> six = {10, 20, 30, 40, 50, 60, 99};
    const auto gray = imageFromGrayBytes(six, 3, 2, 2.0, gpu::ImageOrientation::up);
    ASSERT_TRUE(gray);
    EXPECT_EQ(gray->bitmap().size(), QSize(3, 2));
    EXPECT_EQ(gray->scale(), 2.0);
    EXPECT_EQ(qGray(gray->bitmap().pixel(2, 0)), 30);
    // Pixel (0, 1) is byte 1 × 3 + 0 = 3, which holds 40. Rows padded to four bytes would give 50
    // here.
    EXPECT_EQ(qGray(gray->bitmap().pixel(0, 1)), 40);
    EXPECT_EQ(qGray(gray->bitmap().pixel(2, 1)), 60);

    // RGBA 2 × 1, premultiplied alpha last, tagged as given.
    const std::vector<std::uint8_t> rgba = {255, 0, 0, 255, 0, 128, 0, 128};
    const auto colour = imageFromRGBABytes(rgba, 2, 1, 1.0, gpu::ImageOrientation::down);
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->orientation(), gpu::ImageOrientation::down);
    // The orientation is only a tag: the first pixel given stays at (0, 0). Had the bitmap itself
    // been turned, the half-transparent green pixel would be here, with no red.
    EXPECT_EQ(colour->bitmap().pixelColor(0, 0).red(), 255);
    EXPECT_EQ(colour->bitmap().pixelColor(1, 0).alpha(), 128);
}

TEST(CaptureImageConversions, BadSizesGiveNothing)
{
    kiplo::testing::LogCapture log;
    const std::vector<std::uint8_t> five(5, 7);
    const std::vector<std::uint8_t> many(64, 7);
    struct Case {
        const char* what;
        std::span<const std::uint8_t> bytes;
        int width, height;
    };
    // The spans borrow from the two vectors above, which must outlive this table. The 64 bytes
    // keep the zero and negative sizes from failing merely for want of data. In the last case
    // 2147483647 × 2 does not fit an int; wrapped to 32 bits it is -2, which a plain length check
    // would let through.
    const std::vector<Case> cases = {
        {"5 bytes for 3 × 2", five, 3, 2},
        {"zero width", many, 0, 2},
        {"negative height", many, 2, -1},
        {"rows overflowing", many, std::numeric_limits<int>::max(), 2},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(imageFromGrayBytes(c.bytes, c.width, c.height, 1, gpu::ImageOrientation::up)) << c.what;
        EXPECT_FALSE(imageFromRGBABytes(c.bytes, c.width, c.height, 1, gpu::ImageOrientation::up)) << c.what;
    }
    // Four bytes a pixel overflow where one does not.
    EXPECT_FALSE(imageFromRGBABytes(many, std::numeric_limits<int>::max() / 2, 1, 1, gpu::ImageOrientation::up));
    for (const auto& [w, h] : std::vector<std::pair<int, int>>{{0, 2}, {2, -3}}) {
        EXPECT_FALSE(pixelBufferRGB(redOverBlue(), w, h));
        EXPECT_FALSE(pixelBufferGray(redOverBlue(), w, h));
    }
    EXPECT_FALSE(pixelBufferRGB(gpu::PlatformImage(), 2, 2)) << "no image";
    EXPECT_FALSE(imageFromPixelBuffer(gpu::PixelBuffer(2, 2, gpu::PixelFormat::GrayF32))) << "not a bitmap format";
    // The gray call of the first case needs 3 × 2 = 6 bytes, and its refusal is logged with both
    // counts.
    EXPECT_TRUE(log.contains("5 bytes for 6"));
}

TEST(CaptureImageConversions, PixelBuffersBecomeImages)
{
    const auto buffer = pixelBufferRGB(redOverBlue(), 2, 2);
    ASSERT_TRUE(buffer);
    const auto copied = imageFromPixelBuffer(*buffer);
    ASSERT_TRUE(copied);
    EXPECT_EQ(QColor(copied->bitmap().pixel(0, 0)), QColor(255, 0, 0));
    const auto context = gpu::Context::create();
    const auto rendered = imageFromPixelBuffer(*buffer, *context);
    ASSERT_TRUE(rendered);
    EXPECT_EQ(rendered->pixelSize(), QSize(2, 2));
    // The corner opposite the one checked above: if rendering through the context flipped the
    // rows, this would be red.
    EXPECT_EQ(QColor(rendered->bitmap().pixel(1, 1)), QColor(0, 0, 255));
}

TEST(CaptureImageConversions, DeliveredPixelsAreWrappedNotCopied)
{
    gpu::PixelBuffer pixels(4, 3, gpu::PixelFormat::BGRA8);
    pixels.row(0)[2] = 200; // red of the top left pixel
    gpu::PlatformImage image = wrapPixelBuffer(pixels, gpu::ImageOrientation::right);
    ASSERT_FALSE(image.isNull());
    // constBits() matters here: bits() on a shared QImage detaches it first, and the addresses
    // would then differ.
    EXPECT_EQ(image.bitmap().constBits(), pixels.data()) << "the photo's own memory";
    EXPECT_EQ(image.orientation(), gpu::ImageOrientation::right);
    EXPECT_EQ(image.pixelSize(), QSize(3, 4)) << "upright, turned right";
    EXPECT_EQ(qRed(image.bitmap().pixel(0, 0)), 200);
    EXPECT_EQ(qAlpha(image.bitmap().pixel(0, 0)), 255) << "opaque whatever the alpha byte holds";

    // The image keeps the pixels alive, and writing to a copy never reaches the photo.
    const std::uint8_t* memory = pixels.data();
    // Drops the test's own hold on the pixels, so the reads below work only if the image shares
    // ownership of them.
    pixels = gpu::PixelBuffer();
    QImage copy = image.bitmap();
    // Copying a QImage shares its data until a write; setPixel detaches the copy first, so the
    // change lands in new memory.
    copy.setPixel(0, 0, qRgb(1, 2, 3));
    EXPECT_EQ(image.bitmap().constBits(), memory);
    EXPECT_EQ(qRed(image.bitmap().pixel(0, 0)), 200);

    EXPECT_TRUE(wrapPixelBuffer(gpu::PixelBuffer(2, 2, gpu::PixelFormat::Gray8), gpu::ImageOrientation::up).isNull());
}

TEST(CaptureImageConversions, RenderedPixelsAreWrappedAsAnOpaqueUprightPhoto)
{
    gpu::PixelBuffer pixels(4, 3, gpu::PixelFormat::RGBA8);
    pixels.row(0)[0] = 200; // red of the top left pixel
    // Red and blue get different values so that swapped channels would show, as (30, 0, 200)
    // instead of (200, 0, 30).
    pixels.row(0)[2] = 30;  // its blue
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            pixels.row(y)[x * 4 + 3] = 255;
    // Taken before the buffer is replaced, since data() would no longer give this address
    // afterwards.
    const std::uint8_t* memory = pixels.data();
    const gpu::PlatformImage image = wrapRenderedPixels(pixels);
    pixels = gpu::PixelBuffer();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.bitmap().constBits(), memory) << "the render's own memory, kept alive by the photo";
    EXPECT_EQ(image.orientation(), gpu::ImageOrientation::up);
    EXPECT_EQ(image.pixelSize(), QSize(4, 3));
    EXPECT_FALSE(image.bitmap().hasAlphaChannel());
    // Green was never written, so the expected 0 also relies on a new buffer starting zeroed.
    EXPECT_EQ(image.bitmap().pixelColor(0, 0), QColor(200, 0, 30));

    // Each wrapper takes its own byte order: BGRA8 is accepted by wrapPixelBuffer and refused
    // here, with a null image as the answer.
    EXPECT_TRUE(wrapRenderedPixels(gpu::PixelBuffer(2, 2, gpu::PixelFormat::BGRA8)).isNull());
    EXPECT_TRUE(wrapRenderedPixels(gpu::PixelBuffer()).isNull());
}
