// Smoothing of depth maps before a render: a Gaussian of the red channel, worked on a reduced
// copy for wide sigmas.

#include "depth_test_support.h"

#include "depth/GreyMaps.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// The exact Gaussian of the red channel (edges replicated), 0…255.
cv::Mat exactRed(const QImage& image, double sigma)
{
    cv::Mat red(image.height(), image.width(), CV_32F);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            red.at<float>(y, x) = float(qRed(image.pixel(x, y)));
    cv::Mat out;
    const int size = int(std::lround(sigma * 6 + 1)) | 1;
    cv::GaussianBlur(red, out, cv::Size(size, size), sigma, sigma, cv::BORDER_REPLICATE);
    return out;
}

} // namespace

TEST(DepthSmoothing, IsCloseToTheExactGaussianOfTheRedChannel)
{
    // Near and far halves with a hard edge, and green and blue the renderer never reads.
    const QImage depth = picture(320, 200, [](int x, int y) {
        return QColor(x < 150 || (y > 120 && x < 200) ? 220 : 30, (x * 7) % 256, (y * 13) % 256);
    });
    for (float sigma : {1.5f, 4.8f, 16.128f}) {
        SCOPED_TRACE(sigma);
        const QImage smoothed = depth::smoothDepthMap(depth, sigma);
        ASSERT_EQ(smoothed.size(), depth.size());
        const cv::Mat exact = exactRed(depth, sigma);
        double worst = 0;
        const int margin = int(3 * sigma);
        for (int y = margin; y < depth.height() - margin; ++y)
            for (int x = margin; x < depth.width() - margin; ++x) {
                const QRgb p = smoothed.pixel(x, y);
                ASSERT_EQ(qRed(p), qGreen(p));
                ASSERT_EQ(qRed(p), qBlue(p));
                worst = std::max(worst, std::abs(double(qRed(p)) - double(exact.at<float>(y, x))));
            }
        EXPECT_LE(worst, 2.5); // a mask: coarser reduction than the photo blur, for speed
    }
    EXPECT_TRUE(depth::smoothDepthMap(depth, 0).isNull());
    EXPECT_TRUE(depth::smoothDepthMap(QImage(), 3).isNull());
}
