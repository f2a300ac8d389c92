// The blur processor: parameter checks, the kernel cache and the image it hands back.

#include "depth_test_support.h"

#include "depth/MPSBlurProcessor.h"

#include <gtest/gtest.h>

using namespace kiplo;
using namespace kiplo::testing;

TEST(BlurProcessor, ChecksTheParametersOfEachKind)
{
    struct Case {
        const char* name;
        BlurType type;
        bool valid;
    };
    // The rows fix the rules: box and tent sides and the median size must be odd and above zero,
    // and a gaussian sigma must be a number above zero. One bad side is enough to refuse, as with
    // box 5 by 0.
    const Case cases[] = {
        {"box of even width", BlurType::box(4, 3), false},
        {"box 5 × 3", BlurType::box(5, 3), true},
        {"box of zero height", BlurType::box(5, 0), false},
        {"tent 3 × 7", BlurType::tent(3, 7), true},
        {"tent of negative width", BlurType::tent(-3, 7), false},
        {"median 3", BlurType::median(3), true},
        {"median 0", BlurType::median(0), false},
        {"median 4", BlurType::median(4), false},
        {"gaussian 0", BlurType::gaussian(0), false},
        {"gaussian NaN", BlurType::gaussian(std::numeric_limits<float>::quiet_NaN()), false},
        {"gaussian 1.5", BlurType::gaussian(1.5f), true},
    };
    const gpu::PlatformImage image(solid(20, 10, Qt::darkCyan));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new processor for each row keeps kernels of earlier valid rows out of the empty-cache
        // check.
        MPSBlurProcessor processor;
        auto blurred = processor.applyBlur(image, c.type);
        EXPECT_EQ(bool(blurred), c.valid);
        if (!c.valid) {
            EXPECT_EQ(blurred.error(), BlurProcessorError::invalidParameters);
            EXPECT_TRUE(processor.cachedKernels().empty()); // nothing cached for a failed setting
        }
    }
}

TEST(BlurProcessor, MakesOneKernelPerDistinctSetting)
{
    MPSBlurProcessor processor;
    auto a = processor.blurKernel(BlurType::gaussian(2));
    auto b = processor.blurKernel(BlurType::gaussian(2));
    ASSERT_TRUE(a && b);
    // Compares the kernels' addresses: the second request must return the very object made by the
    // first.
    EXPECT_EQ(a->get(), b->get());
    EXPECT_EQ(processor.cachedKernels().size(), 1u);
    auto c = processor.blurKernel(BlurType::gaussian(3));
    ASSERT_TRUE(c);
    EXPECT_NE(a->get(), c->get());
    EXPECT_EQ(processor.cachedKernels().size(), 2u);
    // Same numbers, another kind: another kernel.
    ASSERT_TRUE(processor.blurKernel(BlurType::box(3, 5)));
    ASSERT_TRUE(processor.blurKernel(BlurType::tent(3, 5)));
    // Two gaussians, one box and one tent. Box and tent were both asked for with 3 and 5, so the
    // kind has to be part of what the cache looks up.
    EXPECT_EQ(processor.cachedKernels().size(), 4u);
    EXPECT_EQ(BlurType::gaussian(2).text(), "gaussian(sigma: 2.0)");
    EXPECT_EQ(BlurType::box(3, 5).text(), "box(width: 3, height: 5)");
}

TEST(BlurProcessor, HandsBackTheBitmapSizeUprightAtScaleOne)
{
    MPSBlurProcessor processor;
    // Scale 3 and a turned orientation are both dropped on the way. The bitmap's pixels are not
    // turned to make up for it, so the size stays 60 by 40 and does not become 40 by 60.
    const gpu::PlatformImage turned(solid(60, 40, QColor(200, 30, 90)), 3.0, gpu::ImageOrientation::right);
    auto blurred = processor.applyBlur(turned, BlurType::gaussian(2));
    ASSERT_TRUE(blurred);
    EXPECT_EQ(blurred->bitmap().size(), QSize(60, 40));
    EXPECT_EQ(blurred->scale(), 1.0);
    EXPECT_EQ(blurred->orientation(), gpu::ImageOrientation::up);
    EXPECT_EQ(blurred->bitmap().pixelColor(30, 20), QColor(200, 30, 90)); // a flat colour stays

    // The sigma is valid here, so the error comes from the empty image alone and differs from the
    // one for bad parameters.
    auto none = processor.applyBlur(gpu::PlatformImage(), BlurType::gaussian(2));
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), BlurProcessorError::unsupportedImageFormat);
}

TEST(BlurProcessor, BlursByKind)
{
    // A lone white pixel on black.
    QImage dot = solid(9, 9, Qt::black);
    dot.setPixelColor(4, 4, Qt::white);
    const gpu::PlatformImage image(dot);
    MPSBlurProcessor processor;

    auto median = processor.applyBlur(image, BlurType::median(3));
    ASSERT_TRUE(median);
    // Each 3 by 3 window over the dot holds one white and eight black pixels, so the middle value
    // is black.
    EXPECT_EQ(median->bitmap().pixelColor(4, 4), QColor(Qt::black));

    auto box = processor.applyBlur(image, BlurType::box(3, 1));
    ASSERT_TRUE(box);
    EXPECT_EQ(qRed(box->bitmap().pixel(3, 4)), 85); // 255 / 3 spread along the row only
    EXPECT_EQ(qRed(box->bitmap().pixel(4, 3)), 0);

    auto gaussian = processor.applyBlur(image, BlurType::gaussian(1));
    ASSERT_TRUE(gaussian);
    // Only the order is checked, not exact weights: the centre gives away some light, the pixel
    // below gets some, and the centre stays the brighter of the two.
    EXPECT_GT(qRed(gaussian->bitmap().pixel(4, 5)), 0);
    EXPECT_LT(qRed(gaussian->bitmap().pixel(4, 4)), 255);
    EXPECT_GT(qRed(gaussian->bitmap().pixel(4, 4)), qRed(gaussian->bitmap().pixel(4, 5)));
}
