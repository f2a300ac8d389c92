// The depth-of-field raw kernels: the mix by depth and the custom Gaussian blur.

#include "gpu/Device.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

using namespace kiplo;
using namespace kiplo::gpu;

namespace {

// Writes the bytes that fn returns in memory order, so the caller has to know the channel order of
// the format. Just the first bpp bytes of the four are copied: a Gray8 pixel takes v[0] and drops
// the rest. The format must not be wider than four bytes per pixel, the length of the array.
Texture filled(int w, int h, PixelFormat format, const std::function<std::array<uint8_t, 4>(int, int)>& fn)
{
    Texture t = Texture::wrap(PixelBuffer(w, h, format));
    const int bpp = int(bytesPerPixel(format));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const auto v = fn(x, y);
            std::memcpy(t.buffer().row(y) + x * bpp, v.data(), size_t(bpp));
        }
    return t;
}

// The three colours are equal, so a test may read whichever colour byte it likes without minding
// the BGRA order.
Texture constant(int w, int h, uint8_t v)
{
    return filled(w, h, PixelFormat::BGRA8, [v](int, int) { return std::array<uint8_t, 4>{v, v, v, 255}; });
}

// The kernel takes its textures by position: sharp, blurred, depth, then the output. Focus and
// range travel as two packed floats in that order. The grid is the size of the sharp picture,
// which lets the depth map be smaller. False means a missing pipeline or a refused dispatch, so
// callers assert on it before reading out.
bool runMix(const Texture& sharp, const Texture& blurred, const Texture& depth, Texture& out, float focus, float range)
{
    auto pipeline = Device::shared().pipeline("depthBlurKernel");
    if (!pipeline)
        return false;
    const float params[2] = {focus, range};
    RawBindings b{{sharp, blurred, depth, out}, {DeviceBuffer::of(params, sizeof params)}};
    return pipeline->dispatch(b, sharp.width(), sharp.height());
}

bool runGaussian(const Texture& src, Texture& dst, float radius)
{
    auto pipeline = Device::shared().pipeline("gaussianBlurKernel");
    if (!pipeline)
        return false;
    RawBindings b{{src, dst}, {DeviceBuffer::of(&radius, sizeof radius)}};
    return pipeline->dispatch(b, src.width(), src.height());
}

// Largest gap between bytes at the same place, alpha included. Both textures need four bytes per
// pixel, and b must be at least as large as a, since a alone sets the bounds.
int maxDifference(const Texture& a, const Texture& b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int k = 0; k < a.width() * 4; ++k)
            worst = std::max(worst, std::abs(int(a.buffer().row(y)[k]) - int(b.buffer().row(y)[k])));
    return worst;
}

} // namespace

TEST(DepthBlurKernel, MixesSharpAndBlurredByDistanceFromTheFocusDepth)
{
    // One pixel per depth value; sharp 40, blurred 200.
    const uint8_t depths[] = {128, 230, 26, 153, 103};
    // Against a focus of 128, depths 230 and 26 lie 102 levels away (0.4 of full scale), while 153
    // and 103 lie 25 levels away, inside the blend.
    const int n = int(std::size(depths));
    const Texture sharp = constant(n, 1, 40), blurred = constant(n, 1, 200);
    const Texture depth = filled(n, 1, PixelFormat::BGRA8, [&](int x, int) {
        return std::array<uint8_t, 4>{0, 0, depths[x], 255}; // only red counts
    });
    Texture out = constant(n, 1, 0);
    // A focus of 128/255 equals the first depth exactly, so its distance is zero. The blend ends
    // at half the range, 0.2, or 51 levels.
    ASSERT_TRUE(runMix(sharp, blurred, depth, out, 128.0f / 255.0f, 0.4f));
    // Reads through a reference to out, so after the second dispatch below the same lambda gives
    // the new result.
    auto value = [&](int x) { return int(out.buffer().row(0)[x * 4]); };
    EXPECT_EQ(value(0), 40);  // at the focus depth: sharp
    EXPECT_EQ(value(1), 200); // 0.4 away, beyond half the range: blurred
    EXPECT_EQ(value(2), 200);
    EXPECT_EQ(value(3), value(4)); // equally far on either side
    EXPECT_GT(value(3), 40);
    EXPECT_LT(value(3), 200);
    // smoothstep(0, 0.2, 25/255) = 0.4853…: 40 + 160 × that.
    EXPECT_EQ(value(3), 118);
    EXPECT_EQ(int(out.buffer().row(0)[3]), 255);

    // Rounded to the nearest level: 0 + 207 × 0.4853 = 100.46 gives 100.
    Texture black = constant(n, 1, 0), light = constant(n, 1, 207);
    // Together the two runs pin the rounding: 117.65 had to go up to 118, which truncation would
    // miss, and 100.46 has to go down to 100.
    ASSERT_TRUE(runMix(black, light, depth, out, 128.0f / 255.0f, 0.4f));
    EXPECT_EQ(value(3), 100);
}

TEST(DepthBlurKernel, RangesAndDepthMaps)
{
    struct Case {
        const char* name;
        float range;
        uint8_t depthValue;
        int expected;
    };
    // With range 1 the blend ends 0.5 from the focus. Depth 160 is 32/255 = 0.1255 away, so t =
    // 0.251, smoothstep gives 0.157 and 40 + 160 × 0.157 rounds to 65. Depth 255 is 0.498 away,
    // just short of the end, yet still rounds to 200. With no range there is no blend to divide
    // by, and one level off the focus is already fully blurred.
    const Case cases[] = {
        {"no range keeps the focus depth sharp", 0.0f, 128, 40},
        {"no range blurs any other depth", 0.0f, 129, 200},
        {"negative range acts like none", -1.0f, 100, 200},
        {"the Focus lens's range still blurs far depths", 1.0f, 255, 200},
        {"the Focus lens's range blurs a little near the focus", 1.0f, 160, 65},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Texture sharp = constant(3, 2, 40), blurred = constant(3, 2, 200);
        const Texture depth = constant(3, 2, c.depthValue);
        Texture out = constant(3, 2, 0);
        ASSERT_TRUE(runMix(sharp, blurred, depth, out, 128.0f / 255.0f, c.range));
        // Green byte of the last pixel in the second row, so a run that covered just the first row
        // or column would fail.
        EXPECT_EQ(int(out.buffer().row(1)[2 * 4 + 1]), c.expected);
    }
}

TEST(DepthBlurKernel, ReadsASmallerDepthMapAtTheRelativePosition)
{
    // A 2 × 1 depth map (left at the focus depth, right far) under an 8 × 2 photo; the depth may
    // be RGBA, BGRA or grey.
    const Texture sharp = constant(8, 2, 40), blurred = constant(8, 2, 200);
    for (PixelFormat f : {PixelFormat::BGRA8, PixelFormat::RGBA8, PixelFormat::Gray8}) {
        SCOPED_TRACE(pixelFormatName(f));
        // Byte index of red: third in BGRA, first in RGBA, and the single byte of a grey pixel.
        const int red = f == PixelFormat::BGRA8 ? 2 : 0;
        const Texture depth = filled(2, 1, f, [&](int x, int) {
            std::array<uint8_t, 4> v{0, 0, 0, 255};
            v[size_t(red)] = x == 0 ? 128 : 255;
            return v;
        });
        Texture out = constant(8, 2, 0);
        // The blend ends at 0.1 and the right depth is 127/255 = 0.498 away, so its half must be
        // fully blurred.
        ASSERT_TRUE(runMix(sharp, blurred, depth, out, 128.0f / 255.0f, 0.2f));
        // Exact values up to the middle mean that neighbouring depths are not interpolated. Column
        // 3 has its centre at 3.5/8 of the width, which is 0.875 on the two-pixel map and still
        // the left pixel.
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(int(out.buffer().row(1)[x * 4]), x < 4 ? 40 : 200) << x;
    }
}

TEST(DepthBlurKernel, RefusesBindingsThatDoNotFit)
{
    const Texture a = constant(4, 4, 10), b = constant(4, 4, 20), smaller = constant(3, 4, 0);
    Texture out = constant(4, 4, 0);
    auto pipeline = Device::shared().pipeline("depthBlurKernel");
    ASSERT_TRUE(pipeline);
    const float params[2] = {0.5f, 0.5f};
    // Two textures where the mix binds four.
    RawBindings missingDepth{{a, b}, {DeviceBuffer::of(params, sizeof params)}};
    EXPECT_FALSE(pipeline->dispatch(missingDepth, 4, 4));
    // One float where the kernel's parameters are two.
    RawBindings shortBytes{{a, b, a, out}, {DeviceBuffer::of(params, sizeof(float))}};
    EXPECT_FALSE(pipeline->dispatch(shortBytes, 4, 4));
    // The output is three pixels wide under a grid of four.
    RawBindings wrongOutput{{a, b, a, smaller}, {DeviceBuffer::of(params, sizeof params)}};
    EXPECT_FALSE(pipeline->dispatch(wrongOutput, 4, 4));
    Texture dst = constant(4, 4, 0);
    RawBindings float32{{Texture::wrap(PixelBuffer(4, 4, PixelFormat::RGBA32F)), dst}, {DeviceBuffer(4)}};
    EXPECT_FALSE(Device::shared().pipeline("gaussianBlurKernel")->dispatch(float32, 4, 4));
}

TEST(GaussianBlurKernel, StaysWithinTwoLevelsOfTheDevicesBlur)
{
    // Hard edges and fine detail, where two blurs differ most.
    const Texture src = filled(97, 61, PixelFormat::BGRA8, [](int x, int y) {
        // Blue holds hard-edged blocks of 7 × 5 pixels, while green and red are ramps that peak at
        // 192 and 240 and so never wrap within a byte.
        const uint8_t v = ((x / 7 + y / 5) % 2) ? 230 : 20;
        return std::array<uint8_t, 4>{v, uint8_t(x * 2), uint8_t(y * 4), 255};
    });
    for (float radius : {1.0f, 3.0f, 8.0f, 30.0f}) {
        SCOPED_TRACE(radius);
        Texture custom = constant(97, 61, 0), preferred = constant(97, 61, 0);
        ASSERT_TRUE(runGaussian(src, custom, radius));
        ASSERT_TRUE(blurTexture(src, preferred, TextureBlur{TextureBlurKind::Gaussian, radius}));
        EXPECT_LE(maxDifference(custom, preferred), 2);
        // Two plain copies of the source would also agree with each other, so the result must
        // differ from the source as well.
        EXPECT_GT(maxDifference(custom, src), 20); // it did blur
    }
    Texture copy = constant(97, 61, 0);
    // Radius 0 has to be an exact copy, with no tolerance for rounding.
    ASSERT_TRUE(runGaussian(src, copy, 0.0f));
    EXPECT_EQ(maxDifference(copy, src), 0);
}

TEST(RawKernels, AreListedByName)
{
    const auto names = Device::rawKernelNames();
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_NE(std::find(names.begin(), names.end(), "depthBlurKernel"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "gaussianBlurKernel"), names.end());
}
