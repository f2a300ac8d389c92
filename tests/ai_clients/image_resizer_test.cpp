// The upload downscaler: the longer side within the limit, the upright pixel size, scale 1.
#include "ai_clients_test_support.h"

#include "ai/clients/ImageResizer.h"

#include <cmath>
#include <limits>

namespace kiplo {

// Every case gets its own log capture, so the image size, the scale and the single log line are
// checked together.
TEST(ImageResizer, ShrinksTheLongerSideToTheLimit)
{
    struct Case {
        QSize size;
        double limit;
        QSize expected;
        const char* line;
    };
    // Both sides are multiplied by limit over longer side. The image rounds the shorter side and
    // keeps at least 1 pixel, while the log text drops the fraction: 667 at 0.8 is 533.6, so 534
    // pixels but 533 in the log, and 1 at 0.02 gives 1 pixel but 0 in the log.
    const Case cases[] = {
        {{4032, 3024}, 800, {800, 600}, "4032x3024 to 800x600"},
        {{3024, 4032}, 1200, {900, 1200}, "3024x4032 to 900x1200"},
        {{4000, 4000}, 2000, {2000, 2000}, "4000x4000 to 2000x2000"},
        {{6000, 1000}, 2000, {2000, 333}, "6000x1000 to 2000x333"},
        {{1000, 667}, 800, {800, 534}, "1000x667 to 800x533"},
        {{1, 5000}, 100, {1, 100}, "1x5000 to 0x100"},
        {{2500, 1001}, 1000, {1000, 400}, "2500x1001 to 1000x400"},
    };
    for (const Case& c : cases) {
        testing::LogCapture log;
        const gpu::PlatformImage out = ImageResizer::resize(testing::scenePhoto(c.size.width(), c.size.height()), c.limit);
        EXPECT_EQ(out.pixelSize(), c.expected) << c.line;
        EXPECT_EQ(out.scale(), 1.0);
        EXPECT_TRUE(log.contains(std::string("[ImageResizer] Resized ") + c.line)) << c.line;
        EXPECT_EQ(log.lines().size(), 1u);
    }
}

TEST(ImageResizer, KeepsTheSameImageWithinTheLimitOrWithoutOne)
{
    const gpu::PlatformImage photo = testing::scenePhoto(2000, 1500);
    // A limit equal to the longer side still fits; zero, a negative, NaN and infinity count as no
    // limit.
    const double limits[] = {2000, 0, -5, std::numeric_limits<double>::quiet_NaN(), INFINITY};
    for (double limit : limits) {
        testing::LogCapture log;
        const gpu::PlatformImage out = ImageResizer::resize(photo, limit);
        // Equal cache keys show that the same QImage data came back, not a copy redrawn at the
        // same size.
        EXPECT_EQ(out.bitmap().cacheKey(), photo.bitmap().cacheKey()) << limit;
        EXPECT_EQ(log.lines().size(), 1u);
    }
    testing::LogCapture log;
    EXPECT_TRUE(ImageResizer::resize(testing::scenePhoto(2000, 1500), 2000).isNull() == false);
    EXPECT_TRUE(log.contains("[ImageResizer] Image already within limits: 2000x1500"));
    EXPECT_TRUE(ImageResizer::resize(gpu::PlatformImage(), 800).isNull());
}

TEST(ImageResizer, LimitsTheUprightPixelsAtScaleOne)
{
    // 1000 × 800 points at scale 2: its 2000 × 1600 pixels are what would be sent.
    const gpu::PlatformImage retina = testing::scenePhoto(2000, 1600, 2.0);
    // In points the photo would already fit, 1000 against 1200. In pixels 2000 shrinks by 0.6 to
    // 1200, and 1600 to 960.
    EXPECT_EQ(ImageResizer::resize(retina, 1200).pixelSize(), QSize(1200, 960));
    EXPECT_EQ(ImageResizer::resize(retina, 1200).scale(), 1.0);

    // Stored landscape, shown portrait.
    const gpu::PlatformImage turned =
        testing::scenePhoto(4032, 3024).withOrientation(gpu::ImageOrientation::right);
    // Upright the photo is 3024x4032, so the limit applies to 4032 and 3024 becomes 900. The turn
    // ends up in the pixels, hence the orientation up.
    const gpu::PlatformImage out = ImageResizer::resize(turned, 1200);
    EXPECT_EQ(out.pixelSize(), QSize(900, 1200));
    EXPECT_EQ(out.orientation(), gpu::ImageOrientation::up);
}

TEST(ImageResizer, AveragesTheAreaEachPixelCovers)
{
    // A one-pixel checkerboard halved is an even grey, not one of its colours.
    QImage board(400, 300, QImage::Format_RGB32);
    for (int y = 0; y < board.height(); ++y)
        for (int x = 0; x < board.width(); ++x)
            board.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    // Each output pixel covers two black and two white pixels, which average 127.5; picking a
    // single source pixel would give 0 or 255.
    const QImage out = web::shrinkToLimit(gpu::PlatformImage(board), 200).uprightBitmap();
    ASSERT_EQ(out.size(), QSize(200, 150));
    for (const QPoint p : {QPoint(0, 0), QPoint(99, 70), QPoint(199, 149)})
        EXPECT_NEAR(qGreen(out.pixel(p)), 128, 1);
}

} // namespace kiplo
