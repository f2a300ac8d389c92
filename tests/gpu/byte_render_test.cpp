// 8-bit renders of stored 8-bit pictures work on bytes: stored pixels are copied (channels swapped
// where the orders differ), blends settle clear and opaque foreground pixels on the bytes, and
// composites go through floats only where a layer lies. Each case here holds such a render to the
// float path: the same image rendered to floats and rounded as a render rounds.

#include "gpu_test_support.h"

#include "gpu/Filters.h"
#include "gpu/detail/Graph.h"

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace kiplo::gpu;
using namespace kiplo::gpu::test;

namespace {

uint8_t rounded(float v)
{
    if (!(v > 0.0f))
        return 0; // NaN too
    return v >= 1.0f ? 255 : uint8_t(std::lrint(v * 255.0f));
}

// The float path's 8-bit pixels (R G B A).
std::vector<Rgba8> viaFloats(const Image& image)
{
    std::vector<Rgba8> out;
    for (const RgbaF& p : renderF(image))
        out.push_back({rounded(p[0]), rounded(p[1]), rounded(p[2]), rounded(p[3])});
    return out;
}

// An 8-bit render in `format`, read back as R G B A, and whether it took the byte path.
std::pair<std::vector<Rgba8>, bool> viaBytes(const Image& image, PixelFormat format)
{
    const size_t before = context()->stats().byteRenders;
    const PixelBuffer b = context()->render(image, format, AlphaType::AlphaIsOne);
    std::vector<Rgba8> px = pixels8(b);
    if (format == PixelFormat::BGRA8)
        for (Rgba8& p : px)
            std::swap(p[0], p[2]);
    return {px, context()->stats().byteRenders > before};
}

// Expects the 8-bit renders (both channel orders) of `image` to equal the float path's and,
// when `bytes`, to have taken the byte path.
void expectSameAsFloats(const Image& image, bool bytes = true)
{
    const std::vector<Rgba8> want = viaFloats(image);
    for (const PixelFormat f : {PixelFormat::RGBA8, PixelFormat::BGRA8}) {
        SCOPED_TRACE(f == PixelFormat::RGBA8 ? "RGBA8" : "BGRA8");
        const auto [got, tookBytes] = viaBytes(image, f);
        EXPECT_EQ(tookBytes, bytes);
        ASSERT_EQ(got.size(), want.size());
        int shown = 0;
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i] != want[i] && shown++ < 5)
                ADD_FAILURE() << "pixel " << i << ": " << int(got[i][0]) << "," << int(got[i][1]) << ","
                              << int(got[i][2]) << "," << int(got[i][3]) << " instead of " << int(want[i][0]) << ","
                              << int(want[i][1]) << "," << int(want[i][2]) << "," << int(want[i][3]);
    }
}

// A stored 8-bit picture whose alpha runs through clear, opaque and partial pixels in groups
// that start at every offset: alpha = alphas[(x + shift·y) % size].
Image storedPicture(int w, int h, const std::vector<uint8_t>& alphas, int shift, PixelFormat format, AlphaType alpha,
                    int seed)
{
    std::vector<Rgba8> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px.push_back({uint8_t((x * 37 + y * 11 + seed) % 256), uint8_t((x * 5 + y * 53 + 17 * seed) % 256),
                          uint8_t((x * y * 7 + 101 + seed) % 256), alphas[size_t(x + shift * y) % alphas.size()]});
    return Image::fromBufferCopy(bufferOf(w, h, px, format), alpha == AlphaType::AlphaIsOne, alpha);
}

constexpr BlendMode kModes[] = {
    BlendMode::Normal,     BlendMode::Multiply,  BlendMode::Screen,     BlendMode::Overlay,
    BlendMode::SoftLight,  BlendMode::HardLight, BlendMode::Darken,     BlendMode::Lighten,
    BlendMode::ColorDodge, BlendMode::ColorBurn, BlendMode::Difference, BlendMode::Exclusion,
    BlendMode::Add,        BlendMode::Subtract,
};

} // namespace

TEST(ByteRenderTest, StoredPicturesAreCopiedInEitherChannelOrder)
{
    for (const PixelFormat stored : {PixelFormat::RGBA8, PixelFormat::BGRA8}) {
        const Image photo = storedPicture(19, 5, {255, 0, 7, 128}, 3, stored, AlphaType::Unpremultiplied, 1);
        expectSameAsFloats(photo);
        expectSameAsFloats(photo.cropped({3, 1, 11, 3}));
    }
}

TEST(ByteRenderTest, BlendsOfStoredPicturesMatchTheFloatBlend)
{
    // Foreground alpha in runs of clear and opaque groups of four with partial and edge values
    // between them, shifted on each row so that every group boundary falls at every offset;
    // background opaque (a photo) or with clear and partial pixels.
    const std::vector<uint8_t> fgAlpha = {0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 1, 128, 254, 0, 0, 0, 0};
    struct Background {
        const char* name;
        std::vector<uint8_t> alpha;
        AlphaType type;
    };
    const Background backgrounds[] = {
        {"photo", {255}, AlphaType::AlphaIsOne},
        {"straight", {255, 255, 0, 90, 255, 1, 255}, AlphaType::Unpremultiplied},
    };
    for (const Background& back : backgrounds)
        for (const PixelFormat bgStored : {PixelFormat::RGBA8, PixelFormat::BGRA8})
            for (const PixelFormat fgStored : {PixelFormat::RGBA8, PixelFormat::BGRA8}) {
                const Image bg = storedPicture(29, 6, back.alpha, 2, bgStored, back.type, 3);
                const Image fg = storedPicture(29, 6, fgAlpha, 5, fgStored, AlphaType::Unpremultiplied, 7);
                for (const BlendMode mode : kModes)
                    for (const float k : {1.0f, 0.5f, 1.7f}) {
                        SCOPED_TRACE(std::string(back.name) + " " + blendModeName(mode) + " " + std::to_string(k) +
                                     (bgStored == PixelFormat::BGRA8 ? " bg BGRA" : " bg RGBA") +
                                     (fgStored == PixelFormat::BGRA8 ? " fg BGRA" : " fg RGBA"));
                        expectSameAsFloats(blend(fg, bg, mode, k));
                    }
            }
}

TEST(ByteRenderTest, BlendsOverCropsAndOfOtherInputs)
{
    const std::vector<uint8_t> fgAlpha = {0, 0, 0, 0, 255, 255, 255, 255, 40};
    const Image photo = storedPicture(40, 12, {255}, 0, PixelFormat::BGRA8, AlphaType::AlphaIsOne, 2);
    const Image frame = storedPicture(23, 7, fgAlpha, 3, PixelFormat::RGBA8, AlphaType::Unpremultiplied, 4);
    // A frame over a crop of the photo (the crop's rows start inside the stored rows).
    expectSameAsFloats(blend(frame, photo.cropped({9, 3, 23, 7}), BlendMode::Normal));
    // A frame stretched to the photo (resized to stored bytes first).
    expectSameAsFloats(blend(frame, photo, BlendMode::Normal));
    // Inputs that are not stored bytes (a premultiplied frame, a float picture) take the float path.
    const Image premultiplied = storedPicture(40, 12, fgAlpha, 1, PixelFormat::RGBA8, AlphaType::Premultiplied, 5);
    expectSameAsFloats(blend(premultiplied, photo, BlendMode::Screen), false);
    expectSameAsFloats(blend(imageOf(std::vector<RgbaF>(480, {0.3f, 0.6f, 0.9f, 0.5f}), 40, 12), photo, BlendMode::Normal),
                       false);
}

TEST(ByteRenderTest, BlendsOfRenderedFramesMatchTheFloatBlend)
{
    // A rendered frame keeps the runs of clear and opaque pixels of its rows: long clear and
    // opaque stretches, partial pixels and runs too short to keep between them, shifted on each
    // row, on a frame wider than one render piece so that pieces begin inside runs.
    std::vector<uint8_t> fgAlpha(95, 0);
    for (int x = 21; x < 45; ++x)
        fgAlpha[size_t(x)] = 255;
    fgAlpha[45] = 128;
    for (int x = 46; x < 52; ++x)
        fgAlpha[size_t(x)] = 255;
    fgAlpha[60] = 3;
    for (int x = 71; x < 93; ++x) // a long stretch of one partial value: neither clear nor opaque
        fgAlpha[size_t(x)] = 200;
    std::string error;
    const Image frame = context()->flatten(
        storedPicture(1100, 6, fgAlpha, 13, PixelFormat::RGBA8, AlphaType::Unpremultiplied, 7), &error);
    ASSERT_FALSE(frame.isEmpty()) << error;
    const std::pair<const char*, Image> backgrounds[] = {
        {"photo", storedPicture(1100, 6, {255}, 0, PixelFormat::BGRA8, AlphaType::AlphaIsOne, 3)},
        {"straight", storedPicture(1100, 6, {255, 255, 0, 90, 255, 1, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
                                             255, 0},
                                   3, PixelFormat::RGBA8, AlphaType::Unpremultiplied, 4)},
    };
    for (const auto& [name, bg] : backgrounds)
        for (const BlendMode mode : {BlendMode::Normal, BlendMode::Screen, BlendMode::Add})
            for (const float k : {1.0f, 0.5f}) {
                SCOPED_TRACE(std::string(name) + " " + blendModeName(mode) + " " + std::to_string(k));
                expectSameAsFloats(blend(frame, bg, mode, k));
            }
    // Over a crop of a wider photo: the background's rows begin inside its stored rows.
    const Image wide = storedPicture(1130, 9, {255}, 0, PixelFormat::RGBA8, AlphaType::AlphaIsOne, 5);
    expectSameAsFloats(blend(frame, wide.cropped({17, 2, 1100, 6}), BlendMode::Normal));
}

TEST(ByteRenderTest, CompositesDrawOnlyWhereTheirLayersLie)
{
    const Image photo = storedPicture(41, 23, {255}, 0, PixelFormat::RGBA8, AlphaType::AlphaIsOne, 6);
    const Image stamp = storedPicture(9, 4, {0, 0, 200, 255, 255, 0, 30}, 2, PixelFormat::RGBA8,
                                      AlphaType::Unpremultiplied, 8);
    struct Case {
        const char* name;
        Layer layer;
    };
    const Case cases[] = {
        {"inside", Layer{stamp, {20, 11}}},
        {"fractional and scaled", Layer{stamp, {17.3, 9.6}, {19.5, 7.2}}},
        {"over the left and top edges", Layer{stamp, {1.2, 0.7}, {12, 6}}},
        {"over the right and bottom edges", Layer{stamp, {40.5, 22.2}, {14, 5}}},
        {"turned", Layer{stamp, {20, 11}, {24, 9}, 0.3f}},
        {"quarter turn", Layer{stamp, {6, 11}, {20, 4}, float(M_PI / 2)}},
        {"reduced", Layer{stamp, {30, 5}, {4, 1.5}}},
        {"faint", Layer{stamp, {12, 15}, {18, 8}, 0, 0.6f}},
        {"far away", Layer{stamp, {400, -300}}},
    };
    for (const Case& c : cases)
        for (const BlendMode mode : {BlendMode::Normal, BlendMode::Add, BlendMode::Multiply, BlendMode::Overlay}) {
            SCOPED_TRACE(std::string(c.name) + " " + blendModeName(mode));
            Layer layer = c.layer;
            layer.blendMode = mode;
            expectSameAsFloats(multilayerComposite(photo, {layer}));
        }
    // Two layers on the same rows, apart, and a composite over a blend.
    Layer add{stamp, {8, 12}, {10, 6}};
    add.blendMode = BlendMode::Add;
    const std::vector<Layer> two = {add, Layer{stamp, {33, 13}, {9, 9}, 0.2f}};
    expectSameAsFloats(multilayerComposite(photo, two));
    const Image frame = storedPicture(41, 23, {0, 0, 0, 0, 255, 255, 255, 255, 17}, 1, PixelFormat::BGRA8,
                                      AlphaType::Unpremultiplied, 9);
    expectSameAsFloats(multilayerComposite(blend(frame, photo, BlendMode::Normal), two));
    // A background of colour steps over stored bytes gives its rows as bytes too; one without
    // 8-bit rows renders through floats.
    expectSameAsFloats(multilayerComposite(brightness(photo, 0.1f), two));
    expectSameAsFloats(multilayerComposite(colorMatrix(photo, ColorMatrix::diagonal(0.9f, 1, 1)), two), false);
}

TEST(ByteRenderTest, LayersOnThePixelGridDrawWithinALevelOfTheLayerAndOnBytesAsInFloats)
{
    // A stamp with every alpha value, drawn as stamps and strips are: scaled, at fractional
    // places, turned, faint, in the modes the prints use; laid on the grid, rendered to 8 bits and
    // drawn again, it must come within a level of the layer drawn directly, and its 8-bit render
    // must take the byte path and equal the float path.
    std::vector<Rgba8> px;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            px.push_back({uint8_t(x * 16 + y), uint8_t(255 - x * 13), uint8_t(y * 16 + 3), uint8_t(y * 16 + x)});
    const Image stamp = Image::fromBufferCopy(bufferOf(16, 16, px), false, AlphaType::Unpremultiplied);
    const Image photo = storedPicture(61, 47, {255}, 0, PixelFormat::BGRA8, AlphaType::AlphaIsOne, 11);
    const Image straight = storedPicture(61, 47, {255, 0, 128, 255, 3}, 1, PixelFormat::RGBA8,
                                         AlphaType::Unpremultiplied, 12);
    struct Case {
        const char* name;
        Layer layer;
    };
    const Case cases[] = {
        {"own size on whole pixels", Layer{stamp, {20, 18}}},
        {"scaled at a fractional place", Layer{stamp, {30.3, 20.6}, {37.6, 24.2}}},
        {"a strip along the bottom", Layer{stamp, {30.5, 44.65}, {61, 4.7}}},
        {"turned a quarter", Layer{stamp, {3.5, 23.5}, {47, 7}, float(M_PI / 2)}},
        {"turned", Layer{stamp, {40, 15}, {20, 12}, 0.4f}},
        {"faint, over the corner", Layer{stamp, {58, 44}, {14, 14}, 0, 0.45f}},
    };
    auto context8 = context();
    for (const Case& c : cases)
        for (const BlendMode mode : {BlendMode::Normal, BlendMode::Add, BlendMode::Multiply})
            for (const Image& back : {photo, straight}) {
                SCOPED_TRACE(std::string(c.name) + " " + blendModeName(mode) + (&back == &photo ? " photo" : " straight"));
                Layer layer = c.layer;
                layer.blendMode = mode;
                GridLayer grid = layerOnPixelGrid(layer, back.size());
                ASSERT_FALSE(grid.content.isEmpty());
                grid.layer.content = context8->flatten(grid.content);
                const Image laid = multilayerComposite(back, {grid.layer});
                expectSameAsFloats(laid);
                const std::vector<Rgba8> direct = viaFloats(multilayerComposite(back, {layer}));
                const std::vector<Rgba8> again = viaFloats(laid);
                // Compared as they show, colour times alpha (under an all but clear pixel the
                // straight colour means nothing): a level of colour and a level of alpha at most.
                double worstColour = 0;
                int worstAlpha = 0;
                for (size_t i = 0; i < direct.size(); ++i) {
                    const Rgba8 &p = direct[i], &q = again[i];
                    worstAlpha = std::max(worstAlpha, std::abs(int(p[3]) - int(q[3])));
                    for (size_t k = 0; k < 3; ++k)
                        worstColour = std::max(worstColour, std::abs(p[k] * p[3] - q[k] * q[3]) / 255.0);
                }
                EXPECT_LE(worstAlpha, 1);
                EXPECT_LE(worstColour, 2.0);
            }
    // A layer that misses the background lays nothing.
    EXPECT_TRUE(layerOnPixelGrid(Layer{stamp, {-100, 20}}, photo.size()).content.isEmpty());
    // Two grid layers on the same rows are drawn in floats between them.
    GridLayer a = layerOnPixelGrid(Layer{stamp, {20, 20}, {30, 10}}, photo.size());
    GridLayer b = layerOnPixelGrid(Layer{stamp, {30, 22}, {30, 10}}, photo.size());
    a.layer.content = context8->flatten(a.content);
    b.layer.content = context8->flatten(b.content);
    expectSameAsFloats(multilayerComposite(photo, {a.layer, b.layer}));
}

TEST(ByteRenderTest, LayerEdgesCoverTheFractionOfThePixelTheyCover)
{
    // White over black from x 2.95 to 6.05 and y 1.95 to 4.05: the edge pixels are covered by
    // 0.05 (corners 0.0025), upright and turned half round (drawn through the general path), in
    // 8 bits on bytes as in floats.
    const Image black = Image::fromBufferCopy(bufferOf(9, 6, std::vector<Rgba8>(54, {0, 0, 0, 255})), true);
    for (const float turn : {0.0f, float(M_PI)}) {
        SCOPED_TRACE(turn);
        const Image out = multilayerComposite(black, {Layer{Image::solid({1, 1, 1, 1}, {31, 21}), {4.5, 3}, {3.1, 2.1}, turn}});
        const auto px = renderF(out);
        auto at = [&](int x, int y) { return px[size_t(y * 9 + x)][0]; };
        EXPECT_NEAR(at(2, 3), 0.05f, 2e-3);
        EXPECT_NEAR(at(6, 3), 0.05f, 2e-3);
        EXPECT_NEAR(at(4, 1), 0.05f, 2e-3);
        EXPECT_NEAR(at(4, 4), 0.05f, 2e-3);
        EXPECT_NEAR(at(2, 1), 0.0025f, 1e-3);
        EXPECT_NEAR(at(4, 3), 1.0f, 1e-5);
        EXPECT_EQ(at(1, 3), 0.0f);
        expectSameAsFloats(out);
    }
}

TEST(ByteRenderTest, ConversionsBetweenBytesAndFloatsAreOpenCVs)
{
    // Every byte value in every channel, and floats around every rounding boundary (ties
    // included), below 0, above 1, huge and not numbers; 1023 pixels leave a partial vector.
    const int n = 1023;
    std::vector<uint8_t> bytes(size_t(n) * 4);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t((i * 7 + i / 256) % 256);
    std::vector<float> floats(size_t(n) * 4);
    const float specials[] = {-1.0f, -0.0f, 1.0f, 1.5f, 1e9f, -1e9f, NAN, INFINITY, -INFINITY, 3e38f};
    for (size_t i = 0; i < floats.size(); ++i) {
        const float step = float(i % 512) / 2.0f; // k and k + 0.5 levels
        floats[i] = i % 97 < 10 ? specials[i % 97] : (step + (i % 3 == 0 ? 1e-4f : 0.0f)) / 255.0f;
    }
    for (const bool bgr : {false, true}) {
        std::vector<float> got(floats.size()), want(floats.size());
        detail::bytesToFloats(bytes.data(), got.data(), n, bgr);
        cv::Mat(1, n, CV_8UC4, bytes.data()).convertTo(cv::Mat(1, n, CV_32FC4, want.data()), CV_32F, 1.0 / 255.0);
        if (bgr)
            for (size_t i = 0; i < want.size(); i += 4)
                std::swap(want[i], want[i + 2]);
        EXPECT_EQ(std::memcmp(got.data(), want.data(), got.size() * sizeof(float)), 0) << "bytes to floats, bgr " << bgr;

        std::vector<uint8_t> out(bytes.size()), ref(bytes.size());
        detail::floatsToBytes(floats.data(), out.data(), n, bgr);
        cv::Mat(1, n, CV_32FC4, floats.data()).convertTo(cv::Mat(1, n, CV_8UC4, ref.data()), CV_8U, 255.0);
        if (bgr)
            for (size_t i = 0; i < ref.size(); i += 4)
                std::swap(ref[i], ref[i + 2]);
        for (size_t i = 0; i < out.size(); ++i)
            ASSERT_EQ(int(out[i]), int(ref[i])) << "floats to bytes at " << i << " (" << floats[i] << "), bgr " << bgr;
    }
}
