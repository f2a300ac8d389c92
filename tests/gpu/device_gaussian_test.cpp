// The device's Gaussian blur of 8-bit textures: exact for small sigmas, close for wide ones
// (worked on a reduced copy), and the same however its rows are split among threads.

#include "gpu/Device.h"

#include <gtest/gtest.h>
#include <opencv2/imgproc.hpp>

#include <cstdint>
#include <cstring>

using namespace kiplo::gpu;

namespace {

// Hard-edged blocks in one channel, ramps in the others.
Texture blocks(int w, int h, int block)
{
    Texture t = Texture::wrap(PixelBuffer(w, h, PixelFormat::BGRA8));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = t.buffer().row(y) + x * 4;
            p[0] = ((x / block + y / block) % 2) ? 235 : 15;
            p[1] = uint8_t(x * 255 / (w - 1));
            p[2] = uint8_t(y * 255 / (h - 1));
            p[3] = 255;
        }
    return t;
}

// Seeded noise in every channel: each edge pixel far from its neighbours, so a blur that stands
// a reduced block in for the repeated edge pixel shows there.
Texture noise(int w, int h)
{
    Texture t = Texture::wrap(PixelBuffer(w, h, PixelFormat::BGRA8));
    std::uint32_t state = 12345;
    for (int y = 0; y < h; ++y)
        for (int k = 0; k < w * 4; ++k) {
            state = state * 1664525u + 1013904223u;
            t.buffer().row(y)[k] = uint8_t(state >> 24);
        }
    return t;
}

// The exact Gaussian (three sigmas each way, edges replicated), in floats.
cv::Mat exactGaussian(const Texture& t, double sigma)
{
    cv::Mat in(t.height(), t.width(), CV_8UC4, const_cast<uint8_t*>(t.buffer().data()), t.buffer().stride());
    cv::Mat f, out;
    in.convertTo(f, CV_32F);
    const int size = int(std::lround(sigma * 6 + 1)) | 1;
    cv::GaussianBlur(f, out, cv::Size(size, size), sigma, sigma, cv::BORDER_REPLICATE);
    return out;
}

// The largest difference anywhere, edges included.
double worstDifference(const Texture& t, const cv::Mat& reference)
{
    double worst = 0;
    for (int y = 0; y < t.height(); ++y)
        for (int k = 0; k < t.width() * 4; ++k)
            worst = std::max(worst, std::abs(double(t.buffer().row(y)[k]) - double(reference.ptr<float>(y)[k])));
    return worst;
}

} // namespace

TEST(DeviceGaussian, MatchesTheExactGaussian)
{
    struct Case {
        float sigma;
        int block; // 0: noise
        double tolerance; // levels, edges included
    };
    // Up to sigma 6 the blur is exact (rounding only). Wider ones are worked at a reduced size
    // and stay close everywhere, the edges too: the border repeats the edge pixels, not the
    // reduced blocks beside them.
    for (const Case& c : {Case{1.0f, 5, 0.51}, Case{3.5f, 9, 0.51}, Case{6.0f, 9, 0.51}, Case{8.0f, 9, 1.0},
                          Case{8.0f, 40, 1.0}, Case{16.0f, 40, 2.0}, Case{30.0f, 7, 0.75}, Case{8.0f, 0, 1.5},
                          Case{30.0f, 0, 1.25}, Case{96.0f, 0, 1.0}}) {
        SCOPED_TRACE("sigma " + std::to_string(c.sigma) + " blocks " + std::to_string(c.block));
        const Texture src = c.block ? blocks(403, 357, c.block) : noise(403, 357);
        Texture dst = Texture::wrap(PixelBuffer(403, 357, PixelFormat::BGRA8));
        ASSERT_TRUE(blurTexture(src, dst, TextureBlur{TextureBlurKind::Gaussian, c.sigma}));
        EXPECT_LE(worstDifference(dst, exactGaussian(src, c.sigma)), c.tolerance);
    }
}

TEST(DeviceGaussian, RowsGiveTheSameResultHoweverTheyAreSplit)
{
    const Texture src = blocks(150, 97, 6);
    for (float sigma : {2.5f, 9.0f, 20.0f}) {
        SCOPED_TRACE(sigma);
        Texture whole = Texture::wrap(PixelBuffer(150, 97, PixelFormat::BGRA8));
        Texture pieces = Texture::wrap(PixelBuffer(150, 97, PixelFormat::BGRA8));
        ASSERT_TRUE(gaussianBlurRows(src.buffer(), whole.buffer(), sigma, 0, 97));
        for (auto [y0, y1] : {std::pair{0, 1}, {1, 13}, {13, 14}, {14, 60}, {60, 96}, {96, 97}})
            ASSERT_TRUE(gaussianBlurRows(src.buffer(), pieces.buffer(), sigma, y0, y1));
        for (int y = 0; y < 97; ++y)
            ASSERT_EQ(std::memcmp(whole.buffer().row(y), pieces.buffer().row(y), 150 * 4), 0) << "row " << y;
    }
    // Other formats, shapes and sigmas are refused.
    PixelBuffer floats(150, 97, PixelFormat::RGBA32F), narrow(149, 97, PixelFormat::BGRA8), out(150, 97, PixelFormat::BGRA8);
    EXPECT_FALSE(gaussianBlurRows(floats, floats, 2, 0, 97));
    EXPECT_FALSE(gaussianBlurRows(src.buffer(), narrow, 2, 0, 97));
    EXPECT_FALSE(gaussianBlurRows(src.buffer(), out, 0, 0, 97));
}
