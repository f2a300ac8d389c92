#include "gpu_test_support.h"

#include "gpu/Filters.h"
#include "gpu/Kernel.h"
#include "gpu/detail/Graph.h"

#include <QImage>
#include <cmath>
#include <atomic>
#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace kiplo::gpu;
using namespace kiplo::gpu::test;

namespace {

// A whole-image step that counts its evaluations and passes its input on.
Image counted(const Image& in, std::shared_ptr<std::atomic<int>> count)
{
    return detail::makeProcess(
        {in}, in.size(), in.alphaType(),
        [count](const std::vector<cv::Mat>& m, int, int) {
            ++*count;
            return m[0].clone();
        },
        "counted");
}

} // namespace

TEST(ContextTest, CreationCanFail)
{
    EXPECT_NE(Context::create(), nullptr);
    ContextOptions bad;
    bad.maxSide = 0;
    EXPECT_EQ(Context::create(bad), nullptr);
}

TEST(ContextTest, OutputFormats)
{
    const Image px = imageOf({{1.0f, 0.5f, 0.0f, 1}, {0.2f, 0.2f, 0.2f, 1}}, 2, 1, AlphaType::AlphaIsOne);
    auto ctx = context();
    const PixelBuffer bgra = ctx->render(px, PixelFormat::BGRA8);
    EXPECT_EQ(bgra.row(0)[0], 0);
    EXPECT_EQ(bgra.row(0)[1], 128);
    EXPECT_EQ(bgra.row(0)[2], 255);
    const PixelBuffer gray = ctx->render(px, PixelFormat::Gray8);
    EXPECT_EQ(gray.row(0)[1], 51);
    const PixelBuffer half = ctx->render(px, PixelFormat::RGBA16F);
    EXPECT_FLOAT_EQ(float(reinterpret_cast<const cv::float16_t*>(half.row(0))[1]), 0.5f);
    const PixelBuffer grayF = ctx->render(px, PixelFormat::GrayF32);
    EXPECT_NEAR(reinterpret_cast<const float*>(grayF.row(0))[0], 0.2125f + 0.7154f * 0.5f, 1e-6);
    // Out-of-range values clamp in 8 bits and survive in float.
    const Image bright = brightness(px, 0.5f);
    EXPECT_EQ(render8(bright)[0][0], 255);
    EXPECT_FLOAT_EQ(renderF(bright)[0][0], 1.5f);
}

TEST(ContextTest, RenderIntoChecksTheTarget)
{
    const Image img = Image::solid({0, 1, 0, 1}, {4, 4});
    PixelBuffer wrong(3, 4, PixelFormat::RGBA8);
    std::string error;
    EXPECT_FALSE(context()->renderInto(img, wrong, AlphaType::AlphaIsOne, &error));
    EXPECT_FALSE(error.empty());
    PixelBuffer right(4, 4, PixelFormat::BGRA8);
    EXPECT_TRUE(context()->renderInto(img, right));
    EXPECT_EQ(right.row(3)[3 * 4 + 1], 255);
}

TEST(ContextTest, TooLargeImagesFailCleanly)
{
    ContextOptions small;
    small.maxSide = 64;
    auto ctx = Context::create(small);
    std::string error;
    EXPECT_TRUE(ctx->render(Image::solid({1, 1, 1, 1}, {65, 10}), PixelFormat::RGBA8, AlphaType::AlphaIsOne, &error).isNull());
    EXPECT_NE(error.find("large"), std::string::npos);
    // A large intermediate inside a small result fails too.
    const Image big = Image::solid({1, 1, 1, 1}, {100, 100});
    EXPECT_TRUE(ctx->render(gaussianBlur(big, 2).cropped({0, 0, 10, 10})).isNull());
}

TEST(ContextTest, SharedStepsRunOncePerRender)
{
    auto count = std::make_shared<std::atomic<int>>(0);
    const Image src = Image::fromBuffer(pattern(8, 8), true);
    const Image shared = counted(saturation(src, 0.5f), count);
    // The shared step feeds both sides of a blend and a layer.
    const Image out = multilayerComposite(blend(shared, contrast(shared, 1.2f), BlendMode::Overlay, 0.5f),
                                          {Layer{shared, {4, 4}}});
    ASSERT_FALSE(context()->render(out).isNull());
    EXPECT_EQ(count->load(), 1);
    ASSERT_FALSE(context()->render(out).isNull());
    EXPECT_EQ(count->load(), 2);
}

TEST(ContextTest, EqualGeometricStepsBuiltApartRunOnce)
{
    const PixelBuffer px = pattern(32, 32);
    auto stepsFor = [&](bool sameNode) {
        auto ctx = Context::create();
        const Image src = Image::fromBuffer(px, true);
        const Image a = src.resized({64, 48}).oriented(6).cropped({2, 2, 40, 50});
        // The second copy is built again from a second image over the same pixels.
        const Image b = sameNode ? a : Image::fromBuffer(px, true).resized({64, 48}).oriented(6).cropped({2, 2, 40, 50});
        const Image out = blend(a, contrast(b, 1.1f), BlendMode::Screen, 0.5f);
        EXPECT_FALSE(ctx->render(out).isNull());
        return std::pair{ctx->stats().stepsComputed, pixels8(ctx->render(out))};
    };
    const auto [shared, sharedPx] = stepsFor(true);
    const auto [apart, apartPx] = stepsFor(false);
    EXPECT_EQ(apart, shared);
    EXPECT_EQ(apartPx, sharedPx);
    // Different parameters are not merged.
    auto steps = [&](const Image& other) {
        auto ctx = Context::create();
        const Image src = Image::fromBuffer(px, true);
        ctx->render(blend(src.resized({64, 48}), other, BlendMode::Normal, 0.5f));
        return ctx->stats().stepsComputed;
    };
    const Image again = Image::fromBuffer(px, true);
    EXPECT_GT(steps(again.resized({64, 49}).resized({64, 48})), steps(again.resized({64, 48})));
}

TEST(ContextTest, PersistentImagesAreKeptBetweenRenders)
{
    auto ctx = Context::create();
    auto count = std::make_shared<std::atomic<int>>(0);
    const Image src = Image::fromBuffer(pattern(8, 8), true);
    const Image transient = counted(src, count);
    EXPECT_EQ(transient.cachePolicy(), CachePolicy::Transient);
    ctx->render(transient);
    ctx->render(transient);
    EXPECT_EQ(count->load(), 2);

    const Image persistent = counted(src, count).withCachePolicy(CachePolicy::Persistent);
    EXPECT_EQ(persistent.cachePolicy(), CachePolicy::Persistent);
    const auto first = pixels8(ctx->render(saturation(persistent, 0.5f)));
    EXPECT_EQ(pixels8(ctx->render(saturation(persistent, 0.5f))), first);
    EXPECT_EQ(count->load(), 3);
    ctx->clearCaches();
    ctx->render(persistent);
    EXPECT_EQ(count->load(), 4);
    // Another context keeps its own cache.
    Context::create()->render(persistent);
    EXPECT_EQ(count->load(), 5);
}

TEST(ContextTest, ResizedSourcesAreCachedUntilCleared)
{
    auto ctx = Context::create();
    const Image texture = Image::fromBuffer(pattern(64, 32), true);
    const Image overlay = texture.resized({128, 64});
    const Image frame1 = blend(overlay, Image::solid({0.1f, 0.1f, 0.1f, 1}, {128, 64}), BlendMode::Screen, 0.5f);
    const Image frame2 = blend(overlay, Image::solid({0.2f, 0.2f, 0.2f, 1}, {128, 64}), BlendMode::Screen, 0.5f);
    const auto first = pixels8(ctx->render(frame1));
    EXPECT_EQ(ctx->stats().cacheHits, 0u);
    EXPECT_GT(ctx->stats().cachedBytes, 0u);
    ctx->render(frame2);
    EXPECT_EQ(ctx->stats().cacheHits, 1u);
    EXPECT_EQ(pixels8(ctx->render(frame1)), first);
    ctx->clearCaches();
    EXPECT_EQ(ctx->stats().cachedBytes, 0u);
    EXPECT_EQ(pixels8(ctx->render(frame1)), first);
}

TEST(ContextTest, CacheStaysWithinItsLimit)
{
    ContextOptions opts;
    opts.cacheLimitBytes = 64 * 64 * 4 * 3; // room for about two resized 64 × 64 sources
    auto ctx = Context::create(opts);
    const Image src = Image::fromBuffer(pattern(32, 32), true);
    for (int i = 0; i < 6; ++i) {
        const Image r = src.resized({64.0 + i, 64});
        ctx->render(r);
        EXPECT_LE(ctx->stats().cachedBytes, opts.cacheLimitBytes);
    }
}

TEST(ContextTest, OldContextLivesUntilItsRenderEnds)
{
    ContextHolder current(Context::create());
    std::weak_ptr<Context> old = current.get();

    // A step that waits until the test lets it go.
    std::mutex m;
    std::condition_variable cv;
    bool started = false, release = false;
    const Image slow = detail::makeProcess(
        {Image::solid({0.5f, 0.5f, 0.5f, 1}, {8, 8})}, {8, 8}, AlphaType::AlphaIsOne,
        [&](const std::vector<cv::Mat>& in, int, int) {
            std::unique_lock lock(m);
            started = true;
            cv.notify_all();
            cv.wait(lock, [&] { return release; });
            return in[0].clone();
        },
        "slow");

    PixelBuffer result;
    std::thread renderer([&] {
        std::shared_ptr<Context> ctx = current.get();
        result = ctx->render(slow);
    });
    {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return started; });
    }
    // Reset while the render runs: the old context is still alive.
    current.set(Context::create());
    EXPECT_FALSE(old.expired());
    {
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    renderer.join();
    EXPECT_FALSE(result.isNull());
    EXPECT_EQ(result.row(7)[7 * 4], 128);
    EXPECT_TRUE(old.expired());
}

TEST(ContextTest, ResetWhileOtherThreadsRenderIsSafe)
{
    ContextHolder current(Context::create());
    const Image src = Image::fromBuffer(pattern(48, 36), true);
    const Image look = saturation(colorLookup(src.resized({64, 48}), ColorLookupTable::identity(), 0.8f), 1.2f);
    const Image blurred = gaussianBlur(look, 2).cropped({4, 4, 40, 30});
    const auto expectedLook = pixels8(current.get()->render(look));
    const auto expectedBlur = pixels8(current.get()->render(blurred));

    std::atomic<bool> stop{false};
    std::atomic<int> renders{0}, wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            while (!stop.load()) {
                std::shared_ptr<Context> ctx = current.get();
                const Image& img = t % 2 ? look : blurred;
                const auto got = pixels8(ctx->render(img));
                if (got != (t % 2 ? expectedLook : expectedBlur))
                    ++wrong;
                ++renders;
            }
        });
    }
    for (int i = 0; i < 200; ++i) {
        auto fresh = Context::create();
        ASSERT_NE(fresh, nullptr);
        current.set(fresh);
        if (i % 3 == 0)
            current.get()->clearCaches();
        std::this_thread::yield();
    }
    // Let every thread finish at least a few renders on the last context.
    const int target = renders.load() + 8;
    while (renders.load() < target)
        std::this_thread::yield();
    stop = true;
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_GT(renders.load(), 0);
}

TEST(ContextTest, FlattenAndQImage)
{
    const Image src = saturation(Image::fromBuffer(pattern(6, 5), true), 0.3f);
    const Image flat = context()->flatten(src);
    EXPECT_TRUE(flat.isBitmap());
    EXPECT_EQ(render8(flat), render8(src));
    const QImage q = context()->renderQImage(src);
    ASSERT_FALSE(q.isNull());
    EXPECT_EQ(q.size(), QSize(6, 5));
    const auto px = render8(src);
    EXPECT_EQ(qRed(q.pixel(2, 1)), px[1 * 6 + 2][0]);
    EXPECT_TRUE(context()->renderQImage(Image()).isNull());
}

TEST(ContextTest, GreyBuffersRoundTrip)
{
    // Depth maps and masks: one channel in, one channel out, values kept.
    PixelBuffer gray(5, 3, PixelFormat::Gray8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            gray.row(y)[x] = uint8_t(x * 50 + y * 7);
    const Image img = Image::fromBuffer(gray);
    EXPECT_EQ(img.alphaType(), AlphaType::AlphaIsOne);
    const PixelBuffer back = context()->render(img.oriented(3).oriented(3), PixelFormat::Gray8);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(back.row(y)[x], gray.row(y)[x]);
    PixelBuffer depth(2, 1, PixelFormat::GrayF32);
    reinterpret_cast<float*>(depth.row(0))[0] = 0.25f;
    reinterpret_cast<float*>(depth.row(0))[1] = 3.5f;
    const PixelBuffer f = context()->render(Image::fromBuffer(depth).resized({4, 1}), PixelFormat::GrayF32);
    EXPECT_NEAR(reinterpret_cast<const float*>(f.row(0))[0], 0.25f, 1e-5);
    EXPECT_NEAR(reinterpret_cast<const float*>(f.row(0))[3], 3.5f, 1e-5);
}

TEST(ContextTest, GreyAndStraightRendersRoundClampAndDivideByAlpha)
{
    // A grey render rounds to the nearest code and clamps what lies outside 0…1 (NaN to 0).
    struct Grey {
        float value;
        int code;
    };
    for (const Grey g : {Grey{100.4f / 255, 100}, Grey{100.6f / 255, 101}, Grey{1.1f, 255}, Grey{1.5f, 255}, Grey{-0.2f, 0},
                         Grey{std::nanf(""), 0}}) {
        SCOPED_TRACE(g.value);
        PixelBuffer in(2, 1, PixelFormat::RGBA32F); // floats, so values past 1 reach the render
        std::fill_n(reinterpret_cast<float*>(in.row(0)), 8, g.value);
        const PixelBuffer out = context()->render(Image::fromBuffer(in), PixelFormat::Gray8);
        EXPECT_EQ(out.row(0)[0], g.code);
    }
    // Premultiplied pixels rendered straight are divided by their alpha, however small (a solid
    // of premultiplied pixels holds its colour times its alpha).
    for (const float alpha : {0.5f, 0.05f}) {
        SCOPED_TRACE(alpha);
        const Image premultiplied = Image::solid({0.4f, 0.4f, 0.4f, alpha}, {2, 1}).withAlphaType(AlphaType::Premultiplied);
        const PixelBuffer held = context()->render(premultiplied, PixelFormat::RGBA32F, AlphaType::Premultiplied);
        ASSERT_NEAR(reinterpret_cast<const float*>(held.row(0))[0], 0.4f * alpha, 1e-6);
        const PixelBuffer out = context()->render(premultiplied, PixelFormat::RGBA32F, AlphaType::Unpremultiplied);
        const float* px = reinterpret_cast<const float*>(out.row(0));
        EXPECT_NEAR(px[0], 0.4f, 1e-5);
        EXPECT_NEAR(px[3], alpha, 1e-6);
    }
}

TEST(ContextTest, SharedLazyStepsGiveTheSameResultAsSeparateOnes)
{
    const Image a = Image::fromBuffer(pattern(20, 10), true);
    const Image b = Image::solid({0.3f, 0.6f, 0.9f, 1}, {20, 10});
    // One blend node feeding two consumers, against two separately built equal blends.
    const Image shared = blend(a, b, BlendMode::Overlay, 0.7f);
    const Image once = blend(shared, contrast(shared, 1.3f), BlendMode::Multiply, 0.5f);
    const Image twice = blend(blend(a, b, BlendMode::Overlay, 0.7f),
                              contrast(blend(a, b, BlendMode::Overlay, 0.7f), 1.3f), BlendMode::Multiply, 0.5f);
    EXPECT_EQ(renderF(once), renderF(twice));
    EXPECT_EQ(render8(once.cropped({3, 2, 9, 5})), render8(twice.cropped({3, 2, 9, 5})));
}

TEST(ContextTest, AChainOverATurnedSourceMatchesTheTurnRenderedFirst)
{
    // A chain of per-pixel steps over a turned camera picture (B G R A, odd sizes) is rendered
    // with the turn written straight into the output: for every turn and every output layout the
    // bytes equal those of the chain over the turn rendered on its own, and the source is left
    // as it was.
    const PixelBuffer src = pattern(37, 23, PixelFormat::BGRA8);
    const auto before = pixels8(src);
    for (int o = 2; o <= 8; ++o) {
        SCOPED_TRACE(o);
        const Image turned = Image::fromBuffer(src, true).oriented(o);
        const auto chain = [](const Image& in) { return contrast(saturation(in, 0.4f), 1.2f); };
        const PixelBuffer upright = context()->render(turned, PixelFormat::BGRA8);
        const Image expected = chain(Image::fromBuffer(upright, true));
        for (const PixelFormat f : {PixelFormat::RGBA8, PixelFormat::BGRA8}) {
            const PixelBuffer want = context()->render(expected, f);
            const PixelBuffer got = context()->render(chain(turned), f);
            ASSERT_EQ(got.width(), want.width());
            EXPECT_EQ(pixels8(got), pixels8(want));
        }
        const QImage q = context()->renderQImage(chain(turned));
        const auto want = render8(expected);
        ASSERT_EQ(q.width(), upright.width());
        for (int y = 0; y < q.height(); ++y)
            EXPECT_EQ(std::memcmp(q.constScanLine(y), want.data() + size_t(y) * q.width(), size_t(q.width()) * 4), 0);
        EXPECT_EQ(pixels8(src), before);
    }
}

TEST(ContextTest, LayersOverAChainOverATurnedSourceMatchTheTurnRenderedFirst)
{
    // Layers drawn over a chain over a turned picture (a print's stamp over a film): the turn is
    // written into the output and each row read whole before it is written, so the layers' rows,
    // which read the chain again, see the picture and not what was written over it. Layers of
    // stored pixels and of drawn ones, over and beside each other, at the picture's edges.
    const PixelBuffer src = pattern(61, 43, PixelFormat::BGRA8);
    const PixelBuffer stamp = pattern(9, 5, PixelFormat::RGBA8);
    const auto layered = [&](const Image& background) {
        Layer onGrid;
        onGrid.content = Image::fromBuffer(stamp, false);
        onGrid.position = {10.5, 7.5};
        onGrid.size = {9, 5};
        Layer turned = onGrid;
        turned.position = {12, 9};
        turned.rotation = 0.3f;
        turned.opacity = 0.6f;
        Layer edge = onGrid;
        edge.position = {41, 59};
        edge.blendMode = BlendMode::Multiply;
        return multilayerComposite(contrast(saturation(background, 0.4f), 1.2f), {onGrid, turned, edge});
    };
    for (int o : {5, 6, 7, 8}) {
        SCOPED_TRACE(o);
        const Image turned = Image::fromBuffer(src, true).oriented(o);
        const PixelBuffer upright = context()->render(turned, PixelFormat::BGRA8);
        for (const PixelFormat f : {PixelFormat::RGBA8, PixelFormat::BGRA8}) {
            const PixelBuffer want = context()->render(layered(Image::fromBuffer(upright, true)), f);
            const PixelBuffer got = context()->render(layered(turned), f);
            ASSERT_EQ(got.width(), want.width());
            EXPECT_EQ(pixels8(got), pixels8(want));
        }
    }
}

TEST(ContextTest, AChainOverATurnedPictureNeedsNoPictureBesideItsOutput)
{
    // The render of a turned 12 MB picture through a chain holds no block of the picture's size
    // beyond the source and the output.
    const PixelBuffer src = pattern(2000, 1500, PixelFormat::BGRA8);
    PixelBuffer out = PixelBuffer::uninitialized(1500, 2000, PixelFormat::RGBA8);
    const Image image = saturation(Image::fromBuffer(src, true).oriented(6), 0.5f);
    detail::trimPool();
    const size_t held = detail::poolWorkingSet();
    ASSERT_TRUE(context()->renderInto(image, out));
    EXPECT_LT(detail::poolWorkingSet() - held, size_t(2000) * 1500 * 4);
    // The same render with the turn used twice needs it whole, and is still right.
    const Image twice = blend(image, Image::fromBuffer(src, true).oriented(6), BlendMode::Normal, 1.0f);
    PixelBuffer out2 = PixelBuffer::uninitialized(1500, 2000, PixelFormat::RGBA8);
    ASSERT_TRUE(context()->renderInto(twice, out2));
    EXPECT_EQ(pixels8(out2), pixels8(out));
    // Nor with a layer drawn over the chain.
    Layer stamp;
    stamp.content = Image::fromBuffer(pattern(90, 40, PixelFormat::RGBA8), false);
    stamp.position = {300, 1800};
    stamp.size = {90, 40};
    detail::trimPool();
    const size_t before = detail::poolWorkingSet();
    ASSERT_TRUE(context()->renderInto(multilayerComposite(image, {stamp}), out2));
    EXPECT_LT(detail::poolWorkingSet() - before, size_t(2000) * 1500 * 4);
}

TEST(ContextTest, PicturesOfAMegabyteOrMoreReuseTheirMemory)
{
    // A burst of renders of one size: the next picture is written into the block the last one
    // gave back, and a copy of a picture keeps its pixels after the picture and the context go.
    const Image image = saturation(Image::fromBuffer(pattern(1024, 768), true), 0.5f);
    auto ctx = Context::create();
    const uchar* first = nullptr;
    {
        const QImage a = ctx->renderQImage(image);
        ASSERT_FALSE(a.isNull());
        first = a.constBits();
    }
    QImage kept;
    {
        const QImage b = ctx->renderQImage(image);
        EXPECT_EQ(b.constBits(), first);
        kept = b;
    }
    ctx.reset();
    const auto want = render8(image);
    for (int y : {0, 383, 767})
        EXPECT_EQ(std::memcmp(kept.constScanLine(y), want.data() + size_t(y) * 1024, 1024 * 4), 0);
}
