// Every per-pixel step with a planar form gives on planar pieces exactly what its interleaved
// form gives, on every vector width: chains switch between the two by their source, and 8-bit
// renders must equal the float renders rounded.

#include "gpu/Filters.h"
#include "gpu/Kernel.h"
#include "gpu/VectorTarget.h"
#include "gpu/detail/Graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace kiplo::gpu;

namespace {

// Runs `check` with the planar steps narrowed to each vector width the processor runs, then widens
// them again.
void onEveryWidth(const std::function<void(int lanes)>& check)
{
    struct Widest {
        ~Widest() { planarLanes(0); }
    } widest;
    for (const int lanes : {16, 8, 4})
        if (lanes <= widestVectorLanes()) {
            planarLanes(lanes);
            check(lanes);
        }
}

} // namespace

TEST(PixelStepsPlanar, PlanarFormsEqualTheInterleavedForms)
{
    const Image src = Image::solid({0.2f, 0.5f, 0.7f, 1}, {300, 40});
    const Kernel grain = Kernel::named("VideoEditFilmGrain");
    const Params grainParams{{"time", int64_t(9)}, {"radius", 0.8f}, {"width", uint64_t(300)}, {"height", uint64_t(40)}};
    const std::vector<std::pair<std::string, std::function<Image(const Image&)>>> steps = {
        {"saturation", [](const Image& i) { return saturation(i, 1.4f); }},
        {"brightness", [](const Image& i) { return brightness(i, -0.07f); }},
        {"exposure", [](const Image& i) { return exposure(i, 0.6f); }},
        {"contrast", [](const Image& i) { return contrast(i, 1.3f); }},
        {"vibrance", [](const Image& i) { return vibrance(i, 0.8f); }},
        {"grain", [&](const Image& i) { return grain.apply(i, grainParams); }},
        {"fine grain", [&](const Image& i) { return grain.apply(i, {{"time", int64_t(3)}, {"radius", 0.01f}}); }},
        {"grain to half", [&](const Image& i) { return grain.apply(i, grainParams, PixelFormat::RGBA16F); }},
        {"grain to 8 bits", [&](const Image& i) { return grain.apply(i, grainParams, PixelFormat::BGRA8); }},
    };
    // Values in and out of 0..1, grey, saturated, not numbers; 203 pixels leave partial vectors.
    const int n = 203;
    std::vector<float> rgba(size_t(n) * 4);
    for (int i = 0; i < n; ++i) {
        const float t = float(i) / float(n - 1);
        rgba[size_t(i) * 4 + 0] = i % 50 == 7 ? NAN : 1.3f * t - 0.1f;
        rgba[size_t(i) * 4 + 1] = i % 3 == 0 ? 1.3f * t - 0.1f : 0.5f + 0.5f * std::sin(9.0f * t);
        rgba[size_t(i) * 4 + 2] = 1.0f - t;
        rgba[size_t(i) * 4 + 3] = i % 5 == 0 ? 0.5f : 1.0f;
    }
    // On every vector width the processor runs.
    onEveryWidth([&](int lanes) {
        for (const auto& [name, step] : steps) {
            SCOPED_TRACE(::testing::Message() << name << ", " << lanes << " lanes");
            const Image stepped = step(src);
            const detail::Node* node = detail::nodeOf(stepped);
            ASSERT_TRUE(node && !node->ops.empty());
            for (const detail::PixelOp& op : node->ops) {
                ASSERT_TRUE(op.planar) << op.name;
                for (const int x0 : {0, 37}) {
                    std::vector<float> interleaved = rgba, planar(rgba.size());
                    const PlanarPixels px{{planar.data(), planar.data() + n, planar.data() + 2 * n, planar.data() + 3 * n}};
                    rgbaToPlanar(rgba.data(), px, n);
                    op.run(11, x0, n, interleaved.data());
                    op.planar(11, x0, n, px);
                    std::vector<float> back(rgba.size());
                    planarToRgba(px, back.data(), n);
                    for (size_t i = 0; i < back.size(); ++i) {
                        if (!(std::isnan(back[i]) && std::isnan(interleaved[i]))) {
                            ASSERT_EQ(back[i], interleaved[i]) << op.name << " value " << i << " from column " << x0;
                        }
                    }
                }
            }
        }
    });
}

TEST(PixelStepsPlanar, PlanarPiecesRoundToTheBytesOfTheirFloats)
{
    // Ties, values out of 0..1 and of 32-bit range, not numbers; 203 pixels leave partial vectors.
    const float odd[] = {NAN, -1e10f, 1e10f, -0.3f, 1.7f, 0.5f / 255, 1.5f / 255, 254.5f / 255, -0.0f, 1.0f};
    const int n = 203;
    std::vector<float> rgba(size_t(n) * 4);
    for (size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = i % 7 == 3 ? odd[(i / 7) % std::size(odd)] : float(i % 256) / 255.0f + float(i % 3) * 0.0007f;
    std::vector<float> planar(rgba.size());
    const PlanarPixels px{{planar.data(), planar.data() + n, planar.data() + 2 * n, planar.data() + 3 * n}};
    rgbaToPlanar(rgba.data(), px, n);
    onEveryWidth([&](int lanes) {
        for (const bool bgr : {false, true}) {
            std::vector<uint8_t> want(rgba.size()), got(rgba.size());
            detail::floatsToBytes(rgba.data(), want.data(), n, bgr);
            detail::planarToBytes(px, got.data(), n, bgr);
            EXPECT_EQ(got, want) << lanes << " lanes, bgr " << bgr;
        }
    });
}

namespace {

// Copies n pixels with copyVisibleBytes and copyBytes, cached and streamed, with the target 0, 3
// and 9 pixels past a 64-byte line, swapped or not, with the clear pixel at each of `clears`
// (-1: none).
void copiesOf(int n, const std::vector<int>& clears)
{
    std::vector<uint8_t> in(size_t(n) * 4);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = uint8_t(i % 4 == 3 ? 1 + (i * 7) % 255 : (i * 31) % 256);
    std::vector<uint8_t> space(in.size() + 128);
    uint8_t* const line = space.data() + (64 - reinterpret_cast<uintptr_t>(space.data()) % 64) % 64;
    onEveryWidth([&](int lanes) {
        for (const bool streamed : {false, true})
            for (const int past : {0, 3, 9})
                for (const bool swap : {false, true})
                    for (const int clear : clears) {
                        SCOPED_TRACE(::testing::Message() << n << " pixels, " << lanes << " lanes, streamed " << streamed << " " << past
                                                          << " pixels past a line, swap " << swap << ", clear pixel " << clear);
                        std::vector<uint8_t> src = in, want(in.size());
                        if (clear >= 0)
                            src[size_t(clear) * 4 + 3] = 0;
                        for (int i = 0; i < n; ++i)
                            for (int c = 0; c < 4; ++c)
                                want[size_t(i) * 4 + size_t(c)] =
                                    src[size_t(i) * 4 + size_t(swap && c != 1 && c != 3 ? 2 - c : c)];
                        uint8_t* const got = line + past * 4;
                        auto result = [&] { return std::vector<uint8_t>(got, got + in.size()); };
                        const detail::StreamedCopies around(streamed);
                        std::fill(space.begin(), space.end(), uint8_t(0));
                        EXPECT_EQ(detail::copyVisibleBytes(src.data(), got, n, swap), clear < 0);
                        EXPECT_EQ(result(), want);
                        std::fill(space.begin(), space.end(), uint8_t(0));
                        detail::copyBytes(src.data(), got, n, swap);
                        EXPECT_EQ(result(), want);
                    }
    });
}

} // namespace

TEST(PixelStepsPlanar, ByteCopiesSwapAndFindClearPixelsOnEveryWidth)
{
    // 203 pixels: whole vectors of each width and a tail; one clear pixel in a vector or in the
    // tail. Runs as long as kStreamedRun into a large render's target go around the caches from the
    // target's first whole 64-byte line on: there (n below, 19 pixels more), with the target 0, 3 or
    // 9 pixels past a line, the clear pixel lies before that line, after it or in the tail.
    for (const int n : {203, detail::kStreamedRun + 19})
        copiesOf(n, {-1, 5, 150, n - 3});
}
