// Platform images to GPU images and back.
#include "gpu/Context.h"
#include "gpu/PlatformImageConversions.h"

#include <gtest/gtest.h>

using namespace kiplo::gpu;

TEST(PlatformImageConversions, GpuImagesShowThePictureUprightAndRenderBack)
{
    auto context = Context::create();
    ASSERT_TRUE(context);

    QImage stored(2, 1, QImage::Format_ARGB32);
    stored.setPixelColor(0, 0, QColor(255, 0, 0));
    stored.setPixelColor(1, 0, QColor(0, 0, 255));
    const PlatformImage turned(stored, 2.0, ImageOrientation::right); // shown 1 × 2, red on top

    const Image gpu = imageFromPlatformImage(turned, true);
    // The stored 2 × 1 picture has its sides swapped, which shows that the turn was applied to the
    // pixels.
    EXPECT_EQ(gpu.pixelWidth(), 1);
    EXPECT_EQ(gpu.pixelHeight(), 2);

    const PlatformImage back = renderPlatformImage(*context, gpu, 3.0);
    ASSERT_FALSE(back.isNull());
    // Since the turn is already in the pixels, the result is marked up; turning it again would be
    // wrong. Its scale is the 3.0 passed in, not the source's 2.0.
    EXPECT_EQ(back.orientation(), ImageOrientation::up);
    EXPECT_EQ(back.scale(), 3.0);
    EXPECT_EQ(back.bitmap().pixelColor(0, 0), QColor(255, 0, 0));
    EXPECT_EQ(back.bitmap().pixelColor(0, 1), QColor(0, 0, 255));

    // Translucent pixels keep their straight colour through the round trip.
    QImage glass(1, 1, QImage::Format_ARGB32);
    // Eight-bit premultiplied storage rounds at this alpha: 200 becomes 100 and comes back as 199.
    // The tolerance of 2 below leaves room for that.
    glass.setPixelColor(0, 0, QColor(200, 100, 50, 128));
    const QColor c = renderPlatformImage(*context, imageFromPlatformImage(PlatformImage(glass)))
                         .bitmap()
                         .convertToFormat(QImage::Format_ARGB32)
                         .pixelColor(0, 0);
    EXPECT_EQ(c.alpha(), 128);
    EXPECT_NEAR(c.red(), 200, 2);
    EXPECT_NEAR(c.green(), 100, 2);
    EXPECT_NEAR(c.blue(), 50, 2);

    EXPECT_TRUE(imageFromPlatformImage(PlatformImage()).isEmpty());
    // A failed render must return a null image and also fill in the reason.
    std::string error;
    EXPECT_TRUE(renderPlatformImage(*context, Image(), 1.0, &error).isNull());
    EXPECT_FALSE(error.empty());
}
