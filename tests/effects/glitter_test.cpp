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

// Drives MetalGlitterEffect stage by stage and then as a whole, on synthetic images whose bright
// pixels are known. An image becomes a texture, detect runs only the compute pass into the
// effect's own counter and point buffers, and readBrightPoints turns those into a list. writeSlot
// and setCounter fill the same two buffers by hand, so the read-back can be checked without a
// detection. The filter is tested on plain vectors, the run tests catch the completion callback,
// and the kernel tests pass packed floats straight to "MetalGlitter".
gpu::Texture textureOf(const gpu::Image& image)
{
    const auto t = GpuTextureManager::shared().makeTexture(image);
    // EXPECT and not ASSERT, because gtest's ASSERT macros need a function returning void; the
    // empty texture below lets the caller continue after a failure.
    EXPECT_TRUE(t.has_value());
    return t.value_or(gpu::Texture());
}

// Dark grey with white dots at `dots`.
gpu::Image dotted(int w, int h, std::vector<std::pair<int, int>> dots, float value = 1.0f)
{
    // A dot matches one exact pixel, so every spot is a single pixel wide. The default value 1
    // lies above the 0.8 brightness threshold; passing 0.7 gives a dot below it.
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
    // Packed anew on each call, so a test may change effect.parameters between two detections and
    // the second one uses the new values. Both buffers of the effect must be set, since they are
    // dereferenced here.
    const auto bytes = effect.parameters.bytes();
    const auto params = gpu::DeviceBuffer::of(bytes.data(), bytes.size());
    effect.executeComputePass(texture, *effect.counterBuffer, *effect.brightPointsBuffer, params);
    return effect.readBrightPoints();
}

void writeSlot(gpu::DeviceBuffer& points, size_t slot, float x, float y, float b)
{
    // Slots lie 12 bytes apart, three floats without padding, so slot 3 starts at byte 36. This
    // differs from the 16-byte stride of the points that run hands to the glint kernel.
    const float v[3] = {x, y, b};
    uint8_t* data = points.data();
    // A slot that does not fit is dropped silently. With the default buffer of 8000 bytes, the 500
    // slots used here end at byte 6000.
    if (data && points.size() >= (slot + 1) * 12)
        std::memcpy(data + slot * 12, v, 12);
}

// The value may exceed the number of slots, which is how a test imitates a detection that found
// more than it could store.
void setCounter(gpu::DeviceBuffer& counter, uint32_t n) { std::memcpy(counter.data(), &n, 4); }

TEST(GlitterParameters, ThirteenBytesAsTheKernelReadsThem)
{
    const MetalGlitterEffect effect;
    const auto b = effect.parameters.bytes();
    // Two floats, one int32 and a one-byte flag without tail padding. A plain struct of these
    // members would normally take 16 bytes, so the size shows that the fields are packed one by
    // one.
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
    // The point buffer is sized from maxPoints, 500 × 16 = 8000 bytes; the counter is a single
    // 32-bit number.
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
    // Brightness is rescaled as (b - min) / (max - min): 0.75 between 0.5 and 1.0 becomes 0.5.
    // With equal values that range is zero, and 1 is expected in place of a division by zero. In
    // the 0.02 case one point sits at x = 0, so the difference is exactly 0.02f and the limit
    // itself is tested without rounding.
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
    // No points give an empty optional, not an empty list, so a caller must test the result before
    // dereferencing it.
    EXPECT_FALSE(MetalGlitterEffect::filterBrightPoints({}, 0.02f));
}

TEST(GlitterReadBack, CountsSlotsAndSkipsNegativeCoordinates)
{
    MetalGlitterEffect effect;
    auto& points = *effect.brightPointsBuffer;
    // Each x encodes its slot number, so the order of the list can be checked after some slots are
    // left out.
    for (size_t i = 0; i < 500; ++i)
        writeSlot(points, i, 0.001f * float(i), 0.5f, 0.9f);
    // One negative coordinate is enough to drop a slot: here x in slot 3, y in slot 4.
    writeSlot(points, 3, -1, 0.5f, 0.9f);
    writeSlot(points, 4, 0.5f, -0.25f, 0.9f);
    // 600 is more than the 500 slots, so the count has to be clamped before reading; 500 less the
    // two negative slots gives 498.
    setCounter(*effect.counterBuffer, 600);
    const auto read = effect.readBrightPoints();
    EXPECT_EQ(read.size(), 498u);
    // The list closes up over skipped slots: entries 0 to 2 are slots 0 to 2, and entry 3 is slot
    // 5.
    EXPECT_FLOAT_EQ(read[3].x, 0.001f * 5.0f);
    EXPECT_EQ(read[0].radius, 1.0f);

    // The old slots still hold valid points, so only the counter can limit the result to two.
    setCounter(*effect.counterBuffer, 2);
    EXPECT_EQ(effect.readBrightPoints().size(), 2u);
}

TEST(GlitterDetection, FindsEachDotOnceInRowMajorOrder)
{
    MetalGlitterEffect effect;
    // The dots are listed with 70 before 20 on the same row, so a result in row-major order cannot
    // come from the order of this list.
    const auto texture = textureOf(dotted(100, 80, {{70, 10}, {20, 10}, {50, 60}}));
    const auto points = detect(effect, texture);
    ASSERT_EQ(points.size(), 3u);
    // Positions are pixel centres divided by the image size: column 20 of 100 gives 20.5 / 100 =
    // 0.205.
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
        // 57 columns by 43 rows match, 2451 spots for 500 slots.
        const bool spot = x % 7 == 3 && y % 7 == 3;
        return spot ? Rgba4{0.85f + 0.0001f * float(x), 0.95f, 0.9f, 1} : Rgba4{0.05f, 0.05f, 0.05f, 1};
    }, true);
    const auto texture = textureOf(photo);
    // Two effects, so that each detection has its own buffers and neither can reuse what the other
    // left.
    MetalGlitterEffect first, second;
    const auto a = detect(first, texture), b = detect(second, texture);
    ASSERT_EQ(a.size(), 500u);
    EXPECT_EQ(a, b);
    uint32_t counter;
    std::memcpy(&counter, first.counterBuffer->data(), 4);
    // The counter goes on past the last slot, so it tells how many spots were found and not how
    // many were stored.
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
        // The ring reaches 10 pixels at the default minDistance. From the pixel centre 31.5 it
        // extends to 21.5, still inside the square that starts at 20, so all its samples are as
        // white as the pixel itself.
        EXPECT_TRUE(x < 31 || x > 89 || y < 31 || y > 89) << x << "," << y;
    }
    // Without the adaptive test a dimmer dot below the threshold still does not count.
    effect.parameters.adaptiveThreshold = false;
    // The dot is 0.6 brighter than its ground and would pass the comparison with its surroundings;
    // the 0.8 threshold alone has to reject it.
    EXPECT_TRUE(detect(effect, textureOf(dotted(40, 40, {{10, 10}}, 0.7f))).empty());
}

TEST(GlitterDetection, SpotLumaIsTheSameInEveryTextureFormat)
{
    // One orange dot, luma about 0.816.
    const float expected = 0.2125f * 1.0f + 0.7154f * (210.0f / 255.0f) + 0.0721f * (51.0f / 255.0f);
    auto texture = [](gpu::PixelFormat format) {
        gpu::PixelBuffer b(40, 30, format);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x) {
                const bool dot = x == 12 && y == 9;
                // The dot's channels are whole multiples of 1/255, so the byte formats lose
                // nothing against the float format and one tight tolerance serves all three.
                const float rgb[3] = {dot ? 1.0f : 0.1f, dot ? 210.0f / 255.0f : 0.1f, dot ? 51.0f / 255.0f : 0.1f};
                if (format == gpu::PixelFormat::RGBA32F) {
                    // The cast comes before the offset: x * 4 counts floats here, but bytes in the
                    // branch below.
                    float* p = reinterpret_cast<float*>(b.row(y)) + x * 4;
                    p[0] = rgb[0], p[1] = rgb[1], p[2] = rgb[2], p[3] = 1;
                } else {
                    uint8_t* p = b.row(y) + x * 4;
                    const bool bgr = format == gpu::PixelFormat::BGRA8;
                    p[bgr ? 2 : 0] = uint8_t(std::lround(rgb[0] * 255));
                    p[1] = uint8_t(std::lround(rgb[1] * 255));
                    p[bgr ? 0 : 2] = uint8_t(std::lround(rgb[2] * 255));
                    p[3] = 255;
                }
            }
        return gpu::Texture::wrap(b);
    };
    for (const auto format : {gpu::PixelFormat::RGBA8, gpu::PixelFormat::BGRA8, gpu::PixelFormat::RGBA32F}) {
        MetalGlitterEffect effect;
        const auto points = detect(effect, texture(format));
        ASSERT_EQ(points.size(), 1u) << gpu::pixelFormatName(format);
        EXPECT_NEAR(points[0].brightness, expected, 1e-5f) << gpu::pixelFormatName(format);
        EXPECT_FLOAT_EQ(points[0].x, 12.5f / 40);
    }
}

TEST(GlitterDetection, ASpotMustStandOutOfItsSurroundingsByATenth)
{
    struct Case {
        float ground;
        bool spot;
    };
    // A dot of luma 0.9 on an even ground; its ring (eight pixels at twice minDistance) must lie
    // at least 0.1 below it.
    for (const Case c : {Case{0.78f, true}, Case{0.795f, true}, Case{0.81f, false}, Case{0.85f, false}}) {
        MetalGlitterEffect effect;
        const auto photo = makeImage(60, 60, [c](int x, int y) {
            const float v = x == 30 && y == 30 ? 0.9f : c.ground;
            return Rgba4{v, v, v, 1};
        }, true);
        const auto points = detect(effect, textureOf(photo));
        EXPECT_EQ(points.size(), c.spot ? 1u : 0u) << c.ground;
    }
    // The ring's diagonal samples sit at (±7, ±7) for minDistance 5: bright pixels there hide the
    // dot, pixels just beyond them do not.
    for (const int offset : {7, 9}) {
        MetalGlitterEffect effect;
        const auto photo = makeImage(60, 60, [offset](int x, int y) {
            const int dx = std::abs(x - 30), dy = std::abs(y - 30);
            // At offset 7 the four diagonal samples are 1.0 and the other four 0.85, a mean of
            // 0.925 and only 0.075 below the dot. At offset 9 the samples all read 0.85, which
            // leaves 0.15.
            const float v = dx == 0 && dy == 0 ? 1.0f : (dx == offset && dy == offset ? 1.0f : 0.85f);
            return Rgba4{v, v, v, 1};
        }, true);
        // The four outer pixels are as bright as the middle one and may be reported too, so the
        // test looks for the centre's position and not at the number of points.
        bool centre = false;
        for (const auto& p : detect(effect, textureOf(photo)))
            centre = centre || (std::abs(p.x - 30.5f / 60) < 1e-6f && std::abs(p.y - 30.5f / 60) < 1e-6f);
        EXPECT_EQ(centre, offset != 7) << offset;
    }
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
    // Nothing is pumped between run and this check, so the callback must have come before run
    // returned, and exactly once.
    EXPECT_EQ(answers, 1);
    EXPECT_TRUE(got.buffer().sharesMemoryWith(texture.buffer()));
    EXPECT_TRUE(logs.contains("brightPoints is nil"));
}

TEST(GlitterRun, MissingBuffersAnswerWithTheInputTexture)
{
    MetalGlitterEffect effect;
    effect.counterBuffer.reset();
    // The photo has a clear dot, so the unchanged answer can only be due to the missing buffer.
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
    // Seven columns and five rows, 40 pixels apart; the last dot is at (250, 170).
    for (int i = 0; i < 35; ++i)
        dots.push_back({10 + (i % 7) * 40, 10 + (i / 7) * 40});
    const auto photo = makeImage(290, 210, [dots](int x, int y) {
        for (size_t i = 0; i < dots.size(); ++i)
            if (x == dots[i].first && y == dots[i].second)
                return Rgba4{0.82f + 0.005f * float(i), 0.82f + 0.005f * float(i), 0.82f + 0.005f * float(i), 1};
        return Rgba4{0.05f, 0.05f, 0.05f, 1};
    }, true);
    MetalGlitterEffect effect;
    // Created before run so that it can record the kernel calls made there.
    KernelCalls calls;
    effect.run(textureOf(photo), 1.0f, 0.75f, [](const gpu::Texture&) {});
    const auto runs = calls.of("MetalGlitter");
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(std::get<int64_t>(runs[0].params.at("pointCount")), 20);
    const auto& bytes = std::get<gpu::Bytes>(runs[0].params.at("brightPoints"));
    ASSERT_EQ(bytes.data.size(), 20u * 16u);
    // Above any normalised brightness, so the first comparison holds.
    float previous = 2;
    for (size_t i = 0; i < 20; ++i) {
        // Each point takes 16 bytes, with x at offset 0 and brightness at offset 8.
        const float b = *bytes.floatAt(i * 16 + 8);
        EXPECT_LE(b, previous);
        previous = b;
    }
    // The brightest is the last dot.
    EXPECT_NEAR(*bytes.floatAt(0), (dots[34].first + 0.5f) / 290, 1e-5f);
    // Exactly 1 although the dot was drawn at 0.99: the values reaching the kernel are already
    // normalised.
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
    // Pixel 222 is 22 pixels from the centre, past the 18-pixel reach of the first parameters but
    // within that of the stronger ones.
    EXPECT_GT(lit2.luma(222, 150), 0.21f);
    EXPECT_NEAR(lit.luma(222, 150), 0.2f, 1e-3f);
}

TEST(GlitterKernel, GlintsMatchTheirReferenceRender)
{
    // Three glints of different brightness on a mid grey; probe values of the shape as drawn
    // today (core, rays, diagonals, halo, warm tint), so a change of the glint is seen.
    const auto photo = flatImage(300, 200, {0.3f, 0.3f, 0.3f, 1});
    // Four floats for each point: x, y, brightness and a zero. On 300 × 200 the centres are (90,
    // 80), (210, 120) and (150, 40). The last has brightness 0 and is still drawn, since
    // normalising gives the weakest kept point that value.
    const gpu::Bytes points =
        gpu::Bytes::of(std::vector<float>{0.3f, 0.4f, 1.0f, 0, 0.7f, 0.6f, 0.5f, 0, 0.5f, 0.2f, 0.0f, 0});
    const Pixels out = render(gpu::Kernel::named("MetalGlitter")
                                  .apply(photo, {{"brightPoints", points},
                                                 {"pointCount", int64_t(3)},
                                                 {"params", gpu::Bytes::of(std::vector<float>{1.1f, 0.9f})}}));
    struct Probe {
        int x, y, c;
        float value;
    };
    // (96, 80) and (90, 86) share their values although the photo is not square: six pixels right
    // and six down are equally far, so the shape is measured in pixels and not in fractions of
    // each side.
    const Probe probes[] = {
        {90, 80, 0, 1.0000f},
        {90, 80, 2, 1.0000f},
        {96, 80, 0, 0.4501f},
        {96, 80, 2, 0.4321f},
        {90, 86, 0, 0.4501f},
        {90, 86, 2, 0.4321f},
        {100, 80, 0, 0.3232f},
        {100, 80, 2, 0.3204f},
        {94, 84, 0, 0.3308f},
        {94, 84, 2, 0.3271f},
        {93, 77, 0, 0.3857f},
        {93, 77, 2, 0.3754f},
        {92, 82, 0, 0.4490f},
        {92, 82, 2, 0.4311f},
        {210, 120, 0, 1.0000f},
        {210, 120, 2, 1.0000f},
        {215, 120, 0, 0.3579f},
        {215, 120, 2, 0.3509f},
        {213, 123, 0, 0.3119f},
        {213, 123, 2, 0.3105f},
        {150, 40, 0, 0.9813f},
        {150, 40, 2, 0.8995f},
        {153, 40, 0, 0.3134f},
        {153, 40, 2, 0.3118f},
        {96, 80, 1, 0.4437f}, // the warm tint: green between red and blue
        {150, 150, 0, 0.3f}, // untouched
    };
    for (const Probe& p : probes)
        EXPECT_NEAR(out(p.x, p.y, p.c), p.value, 2e-3f) << p.x << "," << p.y << " channel " << p.c;

    // Brightness above 1 counts as 1.
    const gpu::Bytes over = gpu::Bytes::of(std::vector<float>{0.3f, 0.4f, 1.6f, 0});
    // Same position and parameters as the point above, so the brightness 1.6 against 1.0 is the
    // only difference between the two renders.
    const gpu::Bytes one = gpu::Bytes::of(std::vector<float>{0.3f, 0.4f, 1.0f, 0});
    auto glint = [&](const gpu::Bytes& b) {
        return render(gpu::Kernel::named("MetalGlitter")
                          .apply(photo, {{"brightPoints", b},
                                         {"pointCount", int64_t(1)},
                                         {"params", gpu::Bytes::of(std::vector<float>{1.1f, 0.9f})}}));
    };
    EXPECT_LT(glint(over).maxDifference(glint(one)), 1e-6f);
}

} // namespace
