// The 8-bit rounding step: what an 8-bit render of the picture gives when read back, without
// rendering it apart.

#include "kernels_test_support.h"

#include "gpu/Filters.h"
#include "gpu/Kernel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

using namespace kiplo::gpu;
using namespace kiplo::testing;

namespace {

// Bit for bit: NaN only where the other has NaN.
int differingValues(const Pixels& a, const Pixels& b)
{
    if (a.data.size() != b.data.size())
        return -1;
    int differ = 0;
    for (size_t i = 0; i < a.data.size(); ++i)
        differ += std::memcmp(&a.data[i], &b.data[i], sizeof(float)) != 0;
    return differ;
}

} // namespace

TEST(EightBitRoundingKernel, GivesWhatAnEightBitRenderReadBackGives)
{
    const Kernel k = Kernel::named("Kiplo_RoundTo8Bits");
    ASSERT_FALSE(k.isNull());
    const auto context = Context::create();
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    // Every level and the ties between levels, out of range values, NaN and infinities.
    const Image odd = makeImage(523, 3, [&](int x, int y) {
        const float special[] = {-0.2f, 1.3f, nan, inf, -inf, 3e9f, -3e9f, 0.5f / 255, 1.5f / 255, 254.5f / 255};
        const float v = x < 10 ? special[x] : y == 0 ? float(x - 10) / 512.0f : (float(x - 10) / 2.0f + 0.5f) / 255.0f;
        return Rgba4{v, 1.0f - v, v * 0.37f, y == 2 ? 0.5f : 1.0f};
    });
    // Stored 8-bit pixels through steps with planar forms: the chain runs on planar pieces.
    PixelBuffer bytes(300, 20, PixelFormat::BGRA8);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 300; ++x) {
            uint8_t* p = bytes.row(y) + 4 * x;
            p[0] = uint8_t(x), p[1] = uint8_t(x * 7 + y), p[2] = uint8_t(255 - x), p[3] = 255;
        }
    const Image planar = contrast(exposure(Image::fromBuffer(bytes, true), 0.4f), 1.3f);
    for (const Image& picture : {odd, planar}) {
        const Image flattened = context->flatten(picture);
        ASSERT_FALSE(flattened.isEmpty());
        const Pixels expected = render(flattened), out = render(k.apply(picture));
        ASSERT_EQ(out.width, expected.width);
        EXPECT_EQ(differingValues(out, expected), 0);
        // And the steps after it see the same pixels.
        EXPECT_EQ(differingValues(render(saturation(k.apply(picture), 1.4f)), render(saturation(flattened, 1.4f))), 0);
    }
}
