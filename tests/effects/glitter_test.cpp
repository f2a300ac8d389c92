// Glitter: spot detection, the point filter, the kept glints and the texture round trip.

#include "effects_test_support.h"

#include "TestSupport.h"
#include "effects/glitter/MetalGlitterEffect.h"

#include <gtest/gtest.h>

#include <cstring>
#include <variant>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

gpu::Texture textureOf(const gpu::Image& image)
{
    const auto t = GpuTextureManager::shared().makeTexture(image);
    EXPECT_TRUE(t.has_value());
    return t.value_or(gpu::Texture());
}

// Dark grey with white dots at `dots`.
gpu::Image dotted(int w, int h, std::vector<std::pair<int, int>> dots, float value = 1.0f)
{
    return makeImage(w, h, [dots, value](int x, int y) {
        for (auto [dx, dy] : dots)
            if (x == dx && y == dy)
                return Rgba4{value, value, value, 1};
        return Rgba4{0.1f, 0.1f, 0.1f, 1};
    }, true);
}

// Runs only the detection pass and reads the points back.
std::vector<MetalBrightnessPoint> detect(MetalGlitterEffect& effect, const gpu::Texture& texture)
{
    const auto bytes = effect.parameters.bytes();
    const auto params = gpu::DeviceBuffer::of(bytes.data(), bytes.size());
    effect.executeComputePass(texture, *effect.counterBuffer, *effect.brightPointsBuffer, params);
    return effect.readBrightPoints();
}

void writeSlot(gpu::DeviceBuffer& points, size_t slot, float x, float y, float b)
{
    const float v[3] = {x, y, b};
    uint8_t* data = points.data();
    if (data && points.size() >= (slot + 1) * 12)
        std::memcpy(data + slot * 12, v, 12);
}

void setCounter(gpu::DeviceBuffer& counter, uint32_t n) { std::memcpy(counter.data(), &n, 4); }

TEST(GlitterParameters, ThirteenBytesAsTheKernelReadsThem)
{
    const MetalGlitterEffect effect;
    const auto b = effect.parameters.bytes();
    ASSERT_EQ(b.size(), 13u);
    float brightness, minDistance;
    int32_t maxPoints;
    std::memcpy(&brightness, b.data(), 4);
    std::memcpy(&maxPoints, b.data() + 4, 4);
    std::memcpy(&minDistance, b.data() + 8, 4);
    EXPECT_EQ(brightness, 0.8f);
    EXPECT_EQ(maxPoints, 500);
    EXPECT_EQ(minDistance, 5.0f);
    EXPECT_EQ(b[12], 1);
    EXPECT_EQ(effect.brightPointsBuffer->size(), 500u * 16u);
    EXPECT_EQ(effect.counterBuffer->size(), 4u);
}

TEST(GlitterFilter, EdgeCases)
{
    using P = BrightnessPoint;
    struct Case {
        const char* what;
        std::vector<P> in;
        std::vector<P> out;
    };
    const Case cases[] = {
        {"equal brightness: all normalised to 1, slot order kept",
         {{0.1f, 0.1f, 0.7f}, {0.5f, 0.5f, 0.7f}, {0.9f, 0.9f, 0.7f}},
         {{0.1f, 0.1f, 1}, {0.5f, 0.5f, 1}, {0.9f, 0.9f, 1}}},
        {"0.019 apart: the brighter only", {{0.5f, 0.5f, 0.2f}, {0.519f, 0.5f, 0.9f}}, {{0.519f, 0.5f, 1}}},
        {"0.02 apart: both", {{0.0f, 0.5f, 0.2f}, {0.02f, 0.5f, 0.9f}}, {{0.02f, 0.5f, 1}, {0.0f, 0.5f, 0}}},
        {"brightest first, normalised", {{0.1f, 0.1f, 0.5f}, {0.6f, 0.6f, 1.0f}, {0.3f, 0.8f, 0.75f}},
         {{0.6f, 0.6f, 1}, {0.3f, 0.8f, 0.5f}, {0.1f, 0.1f, 0}}},
    };
    for (const Case& c : cases) {
        const auto out = MetalGlitterEffect::filterBrightPoints(c.in, 0.02f);
        ASSERT_TRUE(out) << c.what;
        EXPECT_EQ(*out, c.out) << c.what;
    }
    EXPECT_FALSE(MetalGlitterEffect::filterBrightPoints({}, 0.02f));
}

TEST(GlitterReadBack, CountsSlotsAndSkipsNegativeCoordinates)
{
    MetalGlitterEffect effect;
    auto& points = *effect.brightPointsBuffer;
    for (size_t i = 0; i < 500; ++i)
        writeSlot(points, i, 0.001f * float(i), 0.5f, 0.9f);
    writeSlot(points, 3, -1, 0.5f, 0.9f);
    writeSlot(points, 4, 0.5f, -0.25f, 0.9f);
    setCounter(*effect.counterBuffer, 600);
    const auto read = effect.readBrightPoints();
    EXPECT_EQ(read.size(), 498u);
    EXPECT_FLOAT_EQ(read[3].x, 0.001f * 5.0f);
    EXPECT_EQ(read[0].radius, 1.0f);

    setCounter(*effect.counterBuffer, 2);
    EXPECT_EQ(effect.readBrightPoints().size(), 2u);
}

TEST(GlitterDetection, FindsEachDotOnceInRowMajorOrder)
{
    MetalGlitterEffect effect;
    const auto texture = textureOf(dotted(100, 80, {{70, 10}, {20, 10}, {50, 60}}));
    const auto points = detect(effect, texture);
    ASSERT_EQ(points.size(), 3u);
    EXPECT_FLOAT_EQ(points[0].x, 20.5f / 100);
    EXPECT_FLOAT_EQ(points[0].y, 10.5f / 80);
    EXPECT_FLOAT_EQ(points[1].x, 70.5f / 100);
    EXPECT_FLOAT_EQ(points[2].y, 60.5f / 80);
    EXPECT_NEAR(points[0].brightness, 1.0f, 1e-3f);
}

TEST(GlitterDetection, TheSamePhotoGivesTheSamePoints)
{
    // Many spots, more than the slots: which ones are kept must not depend on the threads.
    const auto photo = makeImage(400, 300, [](int x, int y) {
        const bool spot = x % 7 == 3 && y % 7 == 3;
        return spot ? Rgba4{0.85f + 0.0001f * float(x), 0.95f, 0.9f, 1} : Rgba4{0.05f, 0.05f, 0.05f, 1};
    }, true);
    const auto texture = textureOf(photo);
    MetalGlitterEffect first, second;
    const auto a = detect(first, texture), b = detect(second, texture);
    ASSERT_EQ(a.size(), 500u);
    EXPECT_EQ(a, b);
    uint32_t counter;
    std::memcpy(&counter, first.counterBuffer->data(), 4);
    EXPECT_GT(counter, 500u);
}

TEST(GlitterDetection, NeitherBlackNorEvenlyBrightAreasHaveSpots)
{
    MetalGlitterEffect effect;
    EXPECT_TRUE(detect(effect, textureOf(flatImage(64, 48, {0, 0, 0, 1}))).empty());
    // A large white square: bright, but not a spot.
    const auto square = makeImage(120, 120, [](int x, int y) {
        const bool inside = x >= 20 && x < 100 && y >= 20 && y < 100;
        return inside ? Rgba4{1, 1, 1, 1} : Rgba4{0.1f, 0.1f, 0.1f, 1};
    }, true);
    for (const auto& p : detect(effect, textureOf(square))) {
        // Only its corners and edges may stand out; nothing from the flat inside.
        const float x = p.x * 120, y = p.y * 120;
        EXPECT_TRUE(x < 31 || x > 89 || y < 31 || y > 89) << x << "," << y;
    }
    // Without the adaptive test a dimmer dot below the threshold still does not count.
    effect.parameters.adaptiveThreshold = false;
    EXPECT_TRUE(detect(effect, textureOf(dotted(40, 40, {{10, 10}}, 0.7f))).empty());
}

TEST(GlitterRun, ABlackPhotoAnswersWithTheInputTexture)
{
    MetalGlitterEffect effect;
    const auto texture = textureOf(flatImage(32, 32, {0, 0, 0, 1}));
    LogCapture logs;
    int answers = 0;
    gpu::Texture got;
    effect.run(texture, 1.0f, 0.75f, [&](const gpu::Texture& t) {
        ++answers;
        got = t;
    });
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(got.buffer().sharesMemoryWith(texture.buffer()));
    EXPECT_TRUE(logs.contains("brightPoints is nil"));
}

TEST(GlitterRun, MissingBuffersAnswerWithTheInputTexture)
{
    MetalGlitterEffect effect;
    effect.counterBuffer.reset();
    const auto texture = textureOf(dotted(32, 32, {{10, 10}}));
    LogCapture logs;
    int answers = 0;
    effect.run(texture, 1, 1, [&](const gpu::Texture& t) {
        ++answers;
        EXPECT_TRUE(t.buffer().sharesMemoryWith(texture.buffer()));
    });
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(logs.contains("Buffers are not initialized"));
}

TEST(GlitterRun, OnlyTheTwentyBrightestReachTheGlintsBrightestFirst)
{
    // 35 well-separated dots of rising brightness.
    std::vector<std::pair<int, int>> dots;
    for (int i = 0; i < 35; ++i)
        dots.push_back({10 + (i % 7) * 40, 10 + (i / 7) * 40});
    const auto photo = makeImage(290, 210, [dots](int x, int y) {
        for (size_t i = 0; i < dots.size(); ++i)
            if (x == dots[i].first && y == dots[i].second)
                return Rgba4{0.82f + 0.005f * float(i), 0.82f + 0.005f * float(i), 0.82f + 0.005f * float(i), 1};
        return Rgba4{0.05f, 0.05f, 0.05f, 1};
    }, true);
    MetalGlitterEffect effect;
    KernelCalls calls;
    effect.run(textureOf(photo), 1.0f, 0.75f, [](const gpu::Texture&) {});
    const auto runs = calls.of("MetalGlitter");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(std::get<int64_t>(runs[0].params.at("pointCount")), 20);
    const auto& bytes = std::get<gpu::Bytes>(runs[0].params.at("brightPoints"));
    ASSERT_EQ(bytes.data.size(), 20u * 16u);
    float previous = 2;
    for (size_t i = 0; i < 20; ++i) {
        const float b = *bytes.floatAt(i * 16 + 8);
        EXPECT_LE(b, previous);
        previous = b;
    }
    // The brightest is the last dot.
    EXPECT_NEAR(*bytes.floatAt(0), (dots[34].first + 0.5f) / 290, 1e-5f);
    EXPECT_EQ(*bytes.floatAt(8), 1.0f);
}

TEST(GlitterKernel, NoPointsLeaveThePhotoAndAPointLightsItsSurroundings)
{
    const auto photo = flatImage(400, 300, {0.2f, 0.2f, 0.2f, 1});
    const auto kernel = gpu::Kernel::named("MetalGlitter");
    ASSERT_TRUE(kernel);
    const gpu::Bytes params = gpu::Bytes::of(std::vector<float>{1.0f, 0.75f});
    const Pixels none = render(kernel.apply(photo, {{"brightPoints", gpu::Bytes{}}, {"pointCount", int64_t(0)}, {"params", params}}));
    EXPECT_LT(none.maxDifference(render(photo)), 1e-3f);

    // One point in the middle (rays reach 0.06 of the shorter side, 18 pixels, at p0 = 1).
    const gpu::Bytes one = gpu::Bytes::of(std::vector<float>{0.5f, 0.5f, 1.0f, 0.0f});
    const Pixels lit = render(kernel.apply(photo, {{"brightPoints", one}, {"pointCount", int64_t(1)}, {"params", params}}));
    EXPECT_GT(lit.luma(200, 150), 0.9f);             // the core
    EXPECT_GT(lit.luma(204, 150), lit.luma(204, 154)); // a ray outshines the space between rays
    EXPECT_GT(lit.luma(204, 150), 0.25f);
    EXPECT_NEAR(lit.luma(230, 150), 0.2f, 1e-3f);    // beyond the ray's reach: untouched
    // Stronger parameters give a stronger, longer ray.
    const gpu::Bytes strong = gpu::Bytes::of(std::vector<float>{1.6f, 1.5f});
    const Pixels lit2 = render(kernel.apply(photo, {{"brightPoints", one}, {"pointCount", int64_t(1)}, {"params", strong}}));
    EXPECT_GT(lit2.luma(206, 150), lit.luma(206, 150));
    EXPECT_GT(lit2.luma(222, 150), 0.21f);
    EXPECT_NEAR(lit.luma(222, 150), 0.2f, 1e-3f);
}

} // namespace
