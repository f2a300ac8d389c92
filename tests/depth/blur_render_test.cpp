// The depth-of-field renderer: radii, the blur and mix, the dark blur, mask smoothing, the
// pipeline cache and where completions run.

#include "CallRecorder.h"
#include "EndGate.h"
#include "depth_test_support.h"

#include "depth/DepthBlurEffect.h"
#include "platform/Dispatch.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

using namespace kiplo;
using namespace kiplo::testing;

namespace {

// What a completion delivered, plus the thread it ran on, so that a test can tell a call from the
// queue from one made on its own thread.
struct Rendered {
    QImage result, blurred;
    std::thread::id thread;
};

// Runs a pair-form render and waits for its completion.
template <class Start>
std::optional<Rendered> waitFor(Start start)
{
    // A promise cannot be copied, but a completion may have to be, so the lambda shares it through
    // a pointer. That also keeps it alive for a completion that comes after the wait has given up.
    // A second call of the same completion would make set_value throw.
    auto promise = std::make_shared<std::promise<Rendered>>();
    auto future = promise->get_future();
    start([promise](QImage result, QImage blurred) {
        promise->set_value({std::move(result), std::move(blurred), std::this_thread::get_id()});
    });
    // The limit turns a completion that never comes into an empty result, which callers assert on,
    // instead of a test run that hangs.
    if (future.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        return std::nullopt;
    return future.get();
}

// A detailed photo: stripes and a gradient, opaque.
QImage stripes(int w, int h)
{
    return picture(w, h, [w, h](int x, int y) {
        // Red flips between 30 and 220 every 4 columns and every 3 rows: at (0, 0) the sum is 0
        // and gives 30, at (4, 0) it is 1 and gives 220. Such hard edges make even a small blur
        // measurable. The max below keeps a picture one pixel wide or high from dividing by zero.
        const int v = ((x / 4 + y / 3) % 2) ? 220 : 30;
        return QColor(v, (x * 255) / std::max(1, w - 1), (y * 255) / std::max(1, h - 1));
    });
}

int maxDifference(const QImage& a, const QImage& b)
{
    // Both pictures go to one format of four bytes a pixel, so the loop can compare bytes, alpha
    // included, whatever formats came in. Only width × 4 bytes of each row are read, which leaves
    // out padding.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Bytes differ by 255 at most, so 1000 fails each upper limit the tests set and stands out as
    // a size mismatch.
    if (x.size() != y.size())
        return 1000;
    int worst = 0;
    for (int r = 0; r < x.height(); ++r)
        for (int k = 0; k < x.width() * 4; ++k)
            worst = std::max(worst, std::abs(int(x.constScanLine(r)[k]) - int(y.constScanLine(r)[k])));
    return worst;
}

// The blur the renderer prefers, done directly.
QImage deviceBlur(const QImage& photo, float sigma)
{
    auto effect = DepthBlurEffect::create();
    gpu::Texture src = effect->makeTexture(photo);
    // The target takes its size and format from the source, as the device's blur requires of its
    // textures.
    gpu::Texture dst = gpu::Texture::wrap(gpu::PixelBuffer(src.width(), src.height(), src.format()));
    EXPECT_TRUE(gpu::blurTexture(src, dst, gpu::TextureBlur{gpu::TextureBlurKind::Gaussian, sigma}));
    // copy() gives the returned picture pixels of its own, independent of the texture that goes
    // away here.
    return DepthBlurEffect::makeCGImage(dst).copy();
}

// A renderer whose overridable steps can be made to fail or be counted.
class ScriptedEffect : public DepthBlurEffect {
public:
    explicit ScriptedEffect(Parts parts) : DepthBlurEffect(std::move(parts)) {}
    // The two switches are set before a render starts. A refused blur sends the renderer to its
    // custom blur; a refused texture makes the whole render fail.
    bool refuseMps = false;
    bool refuseTextures = false;
    // The counters are atomic so that steps on another thread can raise them while the test reads
    // or resets them.
    std::atomic<int> textures{0};
    std::atomic<int> darkened{0};
    bool applyMPSGaussianBlur(const gpu::Texture& s, gpu::Texture& d, CommandBuffer& b, float r) override
    {
        return refuseMps ? false : DepthBlurEffect::applyMPSGaussianBlur(s, d, b, r);
    }
    gpu::Texture makeTexture(const QImage& bitmap) override
    {
        // Counted before the refusal, so failed attempts are included.
        ++textures;
        return refuseTextures ? gpu::Texture() : DepthBlurEffect::makeTexture(bitmap);
    }
    QImage darkenImage(const QImage& bitmap, float brightness) override
    {
        ++darkened;
        return DepthBlurEffect::darkenImage(bitmap, brightness);
    }
};

// Owner of a renderer for the mask-smoothing render.
class Owner : public DepthBlurOwner {
public:
    // Holds the renderer strongly, while the render with mask smoothing is also given an owner by
    // weak pointer in one test, to see what happens once the owner is gone.
    explicit Owner(std::shared_ptr<DepthBlurEffect> effect) : effect_(std::move(effect)) {}
    std::shared_ptr<DepthBlurEffect> depthBlurEffect() const override { return effect_; }

private:
    std::shared_ptr<DepthBlurEffect> effect_;
};

} // namespace

TEST(DepthBlurRadius, GrowsWithTheSquareRootOfTheSmallerSide)
{
    struct Case {
        int w, h;
        float base, expected;
    };
    // The radii agree with base × sqrt(smaller side / 1000), fraction dropped: 5 × sqrt(3.024) is
    // about 8.7 and gives 8, 5 × sqrt(0.392) is about 3.1 and gives 3. Swapping width and height
    // changes nothing, and a base of 0 stays 0.
    for (const Case& c : {Case{1500, 1000, 5, 5}, Case{4032, 3024, 5, 8}, Case{1200, 900, 5, 4},
                          Case{518, 392, 5, 3}, Case{4032, 3024, 0, 0}, Case{3024, 4032, 5, 8}}) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        EXPECT_EQ(DepthBlurEffect::adaptiveRadius(c.w, c.h, c.base), c.expected);
    }
    // The smoothing sigma follows the longer side and grows in step with it: 4 × 4032 / 1000 =
    // 16.128. It is not cut to a whole number.
    EXPECT_FLOAT_EQ(DepthBlurEffect::smoothingSigma(4032, 3024, 4), 16.128f);
    EXPECT_EQ(DepthBlurEffect::smoothingSigma(4032, 3024, 0), 0.0f);
}

TEST(DepthBlurRender, BlursAwayFromTheFocusDepthAndKeepsItSharp)
{
    auto effect = DepthBlurEffect::create();
    ASSERT_TRUE(effect);
    LogCapture log;
    // Left half at the focus depth, right half far from it.
    const QImage photo = stripes(120, 80);
    // With the focus at 128/255 and a range of 0.4, the left half is at distance 0 and stays
    // sharp. The right half is at (250 - 128) / 255, about 0.48, which is beyond the range and so
    // takes the blurred layer in full.
    const QImage depth = depthMap(120, 80, [](int x, int) { return x < 60 ? 128 : 250; });
    auto r = waitFor([&](auto done) { effect->renderDepthBlur(photo, depth, false, 5, 128.0f / 255.0f, 0.4f, done); });
    ASSERT_TRUE(r);
    ASSERT_FALSE(r->result.isNull());
    EXPECT_EQ(r->result.size(), photo.size());
    // Blurring directly with the same radius gives the exact bytes to expect, so the differences
    // below can be required to be 0.
    const QImage expectedBlur = deviceBlur(photo, DepthBlurEffect::adaptiveRadius(120, 80, 5));
    EXPECT_EQ(maxDifference(r->blurred, expectedBlur), 0);
    EXPECT_EQ(maxDifference(r->result.copy(0, 0, 60, 80), photo.copy(0, 0, 60, 80)), 0);
    EXPECT_EQ(maxDifference(r->result.copy(60, 0, 60, 80), expectedBlur.copy(60, 0, 60, 80)), 0);

    EXPECT_TRUE(log.contains("📊 [DepthBlurEffect] Image size: 120x80"));
    // For a smaller side of 80 the square-root rule alone gives about 1.4 at base 5, yet the
    // radius used is 2.0: small photos do not go below that here.
    EXPECT_TRUE(log.contains("📊 [DepthBlurEffect] Base blur radius: 5.0, Adaptive blur radius: 2.0"));
    EXPECT_TRUE(log.contains("📊 [DepthBlurEffect] Using blur method: MPS Gaussian"));
    EXPECT_TRUE(log.contains("📊 [DepthBlurEffect] MPS Gaussian blur - radius: 2.0, sigma: 2.0"));
    EXPECT_TRUE(log.contains("!!! sizeRatio: 0.12"));
    EXPECT_TRUE(log.contains("!!! darkBlur: false"));
    EXPECT_TRUE(log.contains("========================================"));
    // The darkness lines belong to the dark blur and must not appear without it.
    EXPECT_FALSE(log.contains("darknessFactor"));
}

TEST(DepthBlurRender, ABaseRadiusOfZeroGivesThePhoto)
{
    auto effect = DepthBlurEffect::create();
    const QImage photo = stripes(64, 48);
    // The depth runs from 0 to 252 across the width, so many pixels lie far from the focus. They
    // still match the photo, because at radius 0 the blurred layer is the photo itself.
    const QImage depth = depthMap(64, 48, [](int x, int) { return x * 4; });
    auto r = waitFor([&](auto done) { effect->renderDepthBlur(photo, depth, false, 0, 0.5f, 0.3f, done); });
    ASSERT_TRUE(r);
    EXPECT_EQ(maxDifference(r->result, photo), 0);
    EXPECT_EQ(maxDifference(r->blurred, photo), 0);
}

TEST(DepthBlurRender, TheDarkBlurDarkensTheBlurredLayerOnly)
{
    auto effect = DepthBlurEffect::create();
    LogCapture log;
    // Blurring a flat grey leaves it as it was, so a change in the result can only come from the
    // darkening.
    const QImage photo = solid(90, 60, QColor(150, 150, 150));
    const QImage depth = depthMap(90, 60, [](int x, int) { return x < 45 ? 128 : 255; });
    auto dark = waitFor([&](auto done) { effect->renderDepthBlur(photo, depth, true, 5, 128.0f / 255.0f, 0.4f, done); });
    ASSERT_TRUE(dark);
    EXPECT_TRUE(log.contains("!!! darkBlur: true"));
    EXPECT_TRUE(log.contains("!!! darknessFactor: 0.025"));
    EXPECT_TRUE(log.contains("!!! brightnessAdjustment: -0.025"));
    // The blurred bitmap handed back is the undarkened one; the far half of the result is
    // darker by about 0.025 × 255, the focused half untouched.
    EXPECT_EQ(maxDifference(dark->blurred, photo), 0);
    EXPECT_EQ(qRed(dark->result.pixel(10, 30)), 150);
    // 150 - 0.025 × 255 is about 143.6; the tolerance of 1 accepts rounding either way.
    EXPECT_NEAR(qRed(dark->result.pixel(80, 30)), 150 - 6, 1);
}

TEST(DepthBlurRender, MaskSmoothingBlursTheDepthMapFirst)
{
    auto effect = DepthBlurEffect::createAs<ScriptedEffect>();
    auto owner = std::make_shared<Owner>(effect);
    LogCapture log;
    const QImage photo = stripes(100, 60);
    // A hard depth edge: smoothing spreads it, so pixels near the edge get part of the blur.
    const QImage depth = depthMap(100, 60, [](int x, int) { return x < 50 ? 128 : 255; });
    const float focus = 128.0f / 255.0f;

    // Smoothness 0 comes before the base radius of 8 in the arguments. It leaves the depth edge
    // hard and gives the picture the smoothed render is compared with.
    auto plain = waitFor([&](auto done) {
        effect->renderWithMaskSmoothing(depth, owner, false, photo, 0, 8, 0.4f, focus, done);
    });
    ASSERT_TRUE(plain);
    EXPECT_EQ(effect->textures.load(), 2); // photo and depth: no smoothing pass
    EXPECT_TRUE(log.contains("!!! adjustedDepthRange: 0.4"));
    EXPECT_TRUE(log.contains("!!! parameters.darkBlur: false"));

    // Cleared so that the next count covers the second render alone.
    effect->textures = 0;
    // Smoothness 40 on a photo 100 wide comes to a sigma of 4 by the longer-side rule, enough to
    // reach the strip checked below, which lies 2 to 6 pixels left of the edge.
    auto smoothed = waitFor([&](auto done) {
        effect->renderWithMaskSmoothing(depth, owner, false, photo, 40, 8, 0.4f, focus, done);
    });
    ASSERT_TRUE(smoothed);
    EXPECT_EQ(effect->textures.load(), 3); // the depth map once more, for smoothing
    // Just left of the edge the plain render is sharp, the smoothed one partly blurred.
    EXPECT_EQ(maxDifference(plain->result.copy(44, 0, 5, 60), photo.copy(44, 0, 5, 60)), 0);
    // More than 10 rules out mere rounding as the cause of the difference.
    EXPECT_GT(maxDifference(smoothed->result.copy(44, 0, 5, 60), photo.copy(44, 0, 5, 60)), 10);
    // The outermost columns are some 45 pixels from the edge, too far for the smoothing to reach,
    // and stay sharp.
    EXPECT_EQ(maxDifference(smoothed->result.copy(0, 0, 5, 60), photo.copy(0, 0, 5, 60)), 0);
}

TEST(DepthBlurRender, WithoutAnOwnerTheSmoothedRenderGivesNothing)
{
    auto effect = DepthBlurEffect::create();
    auto owner = std::make_shared<Owner>(effect);
    std::weak_ptr<const DepthBlurOwner> gone = owner;
    // Drops the only strong reference to the owner. The renderer itself lives on in this test, so
    // the empty result is due to the owner alone.
    owner.reset();
    // Zero skips the smoothing pass and 3 asks for it; both ways have to notice the missing owner
    // and still call the completion.
    for (float smoothness : {0.0f, 3.0f}) {
        auto r = waitFor([&](auto done) {
            effect->renderWithMaskSmoothing(solid(8, 8, Qt::gray), gone, false, solid(8, 8, Qt::red), smoothness, 5,
                                            0.5f, 0.5f, done);
        });
        ASSERT_TRUE(r);
        EXPECT_TRUE(r->result.isNull());
        EXPECT_TRUE(r->blurred.isNull());
    }
}

TEST(DepthBlurRender, TheCustomBlurTakesOverWhenTheDevicesBlurRefuses)
{
    auto effect = DepthBlurEffect::createAs<ScriptedEffect>();
    effect->refuseMps = true;
    LogCapture log;
    const QImage photo = stripes(80, 60);
    // White is depth 1 and the focus is 0, so the whole photo is beyond the range of 0.4 and the
    // result can be compared with the pure blur everywhere.
    const QImage depth = solid(80, 60, QColor(255, 255, 255));
    auto r = waitFor([&](auto done) { effect->renderDepthBlur(photo, depth, false, 5, 0.0f, 0.4f, done); });
    ASSERT_TRUE(r);
    EXPECT_TRUE(log.contains("⚠️ [DepthBlurEffect] MPS blur failed, using custom blur fallback"));
    // The custom blur is computed separately from the device's, so it may be off by up to 2 in a
    // byte.
    EXPECT_LE(maxDifference(r->result, deviceBlur(photo, DepthBlurEffect::adaptiveRadius(80, 60, 5))), 2);

    // The custom method skips the device's blur altogether.
    log.clear();
    // The device's blur works again from here on, so its missing log line shows that the chosen
    // method skipped it and not that it refused.
    effect->refuseMps = false;
    effect->setBlurMethod(DepthBlurEffect::BlurMethod::customGaussian);
    auto custom = waitFor([&](auto done) { effect->renderDepthBlur(photo, depth, false, 5, 0.0f, 0.4f, done); });
    ASSERT_TRUE(custom);
    EXPECT_TRUE(log.contains("📊 [DepthBlurEffect] Using blur method: Custom Gaussian"));
    EXPECT_FALSE(log.contains("MPS Gaussian blur - radius"));
    // Falling back to the custom blur and choosing it outright must give the same bytes.
    EXPECT_EQ(maxDifference(custom->result, r->result), 0);
}

TEST(DepthBlurRender, TheDevicesBlurChecksItsTextures)
{
    auto effect = DepthBlurEffect::create();
    auto buffer = effect->deviceManager()->makeCommandBuffer();
    LogCapture log;
    gpu::Texture a = gpu::Texture::wrap(gpu::PixelBuffer(8, 8, gpu::PixelFormat::BGRA8));
    gpu::Texture smaller = gpu::Texture::wrap(gpu::PixelBuffer(8, 7, gpu::PixelFormat::BGRA8));
    gpu::Texture floats = gpu::Texture::wrap(gpu::PixelBuffer(8, 8, gpu::PixelFormat::RGBA32F));
    // One row fewer in the target is enough to refuse. The answer comes back from the call itself,
    // so the buffer is not committed here.
    EXPECT_FALSE(effect->applyMPSGaussianBlur(a, smaller, *buffer, 2));
    EXPECT_TRUE(log.contains("❌ [DepthBlurEffect] Invalid texture dimensions for MPS blur"));
    // Source and target agree in size this time, which leaves the float format as the only reason
    // to refuse.
    EXPECT_FALSE(effect->applyMPSGaussianBlur(floats, floats, *buffer, 2));
    EXPECT_TRUE(log.contains("⚠️ [DepthBlurEffect] Incompatible pixel format for MPS, need custom blur"));
}

TEST(DepthBlurRender, CompletionsRunOnTheCommandQueueOrAtOnceOnFailure)
{
    auto effect = DepthBlurEffect::createAs<ScriptedEffect>();
    const QImage photo = stripes(40, 30), depth = solid(40, 30, Qt::white);
    auto ok = waitFor([&](auto done) { effect->renderDepthBlur(photo, depth, true, 5, 0.5f, 0.4f, done); });
    ASSERT_TRUE(ok);
    EXPECT_NE(ok->thread, std::this_thread::get_id());
    EXPECT_FALSE(ok->result.isNull());

    // A texture that cannot be made: the completion runs before the render returns.
    LogCapture log;
    effect->refuseTextures = true;
    // A plain flag captured by reference will do, and there is no waiting before it is checked:
    // the failure completion has to run inside the call.
    bool called = false;
    effect->renderDepthBlur(photo, depth, false, 5, 0.5f, 0.4f, [&](QImage result, QImage blurred) {
        called = true;
        EXPECT_TRUE(result.isNull());
        EXPECT_TRUE(blurred.isNull());
    });
    EXPECT_TRUE(called);
    EXPECT_TRUE(log.contains("❌ [DepthBlurEffect] Failed to create textures or command buffer"));

    // So does an empty photo, for the image form too.
    effect->refuseTextures = false;
    // Textures can be made again, so the empty photo alone causes this failure.
    bool imageCalled = false;
    effect->renderDepthBlurImage(QImage(), depth, false, 5, 0.5f, 0.4f, [&](gpu::PlatformImage image) {
        imageCalled = true;
        EXPECT_TRUE(image.isNull());
    });
    EXPECT_TRUE(imageCalled);
}

TEST(DepthBlurRender, TheImageFormHandsAnUprightImageOfTheResult)
{
    auto effect = DepthBlurEffect::create();
    std::promise<gpu::PlatformImage> promise;
    effect->renderDepthBlurImage(stripes(30, 20), solid(30, 20, Qt::white), false, 3, 0.5f, 0.4f,
                                 [&](gpu::PlatformImage image) { promise.set_value(image); });
    // The future may be fetched after the render has started: a promise keeps a value that was set
    // earlier.
    auto future = promise.get_future();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    const gpu::PlatformImage image = future.get();
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.bitmap().size(), QSize(30, 20));
    EXPECT_EQ(image.scale(), 1.0);
    EXPECT_EQ(image.orientation(), gpu::ImageOrientation::up);
}

TEST(DepthBlurRender, AReleasedRendererCompletesWithNothing)
{
    auto effect = DepthBlurEffect::create();
    // Held separately so that the command queue can still be used after the renderer is released.
    auto manager = effect->deviceManager();
    // Hold the command queue until the renderer is gone.
    std::promise<void> gate;
    // Shared because the step's lambda may be copied, which a plain future does not allow.
    auto opened = gate.get_future().share();
    auto blocker = manager->makeCommandBuffer();
    blocker->encode([opened] {
        opened.wait();
        return true;
    });
    // Must be committed before the render: the render's buffer then waits behind it on the same
    // queue.
    blocker->commit();

    auto promise = std::make_shared<std::promise<bool>>();
    auto future = promise->get_future();
    effect->renderDepthBlur(stripes(40, 30), solid(40, 30, Qt::white), false, 5, 0.5f, 0.4f,
                            [promise](QImage result, QImage blurred) {
                                promise->set_value(result.isNull() && blurred.isNull());
                            });
    // The order of these two lines is the point. Opening the gate first could let the render
    // finish with a real picture. The empty result also needs the pending work not to keep the
    // renderer alive.
    effect.reset();
    gate.set_value();
    ASSERT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_TRUE(future.get());
}

TEST(DepthBlurRender, UnusableParametersBecomeSoundOnes)
{
    auto effect = DepthBlurEffect::create();
    LogCapture log;
    const QImage photo = stripes(40, 30);
    // Each value that is not finite gets its own replacement: NaN radius becomes 0, infinite focus
    // 0.5 and minus infinite range 0.0. The render then goes on and does not fail.
    auto r = waitFor([&](auto done) {
        effect->renderDepthBlur(photo, solid(40, 30, Qt::white), false, std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), done);
    });
    ASSERT_TRUE(r);
    EXPECT_TRUE(log.contains("⚠️ [DepthBlurEffect] Blur radius nan is not usable, using 0"));
    EXPECT_TRUE(log.contains("⚠️ [DepthBlurEffect] Focus depth inf is not usable, using 0.5"));
    EXPECT_TRUE(log.contains("⚠️ [DepthBlurEffect] Depth range -inf is not usable, using 0.0"));
    EXPECT_EQ(maxDifference(r->result, photo), 0); // radius 0: nothing to blur
    // A negative radius is finite but no more usable, and is replaced by 0 with the same warning.
    auto negative = waitFor([&](auto done) {
        effect->renderDepthBlur(photo, solid(40, 30, Qt::white), false, -4, 0.5f, 0.5f, done);
    });
    ASSERT_TRUE(negative);
    EXPECT_TRUE(log.contains("⚠️ [DepthBlurEffect] Blur radius -4.0 is not usable, using 0"));
}

TEST(DeviceManager, CachesPipelinesAndListsTheLibraryForUnknownNames)
{
    LogCapture log;
    auto first = DepthBlurEffect::create();
    ASSERT_TRUE(first);
    // The first renderer may have built its pipelines or found them cached, depending on what ran
    // earlier in the process. Its lines are dropped so that the checks see the second renderer
    // only.
    log.clear();
    auto second = DepthBlurEffect::create();
    ASSERT_TRUE(second);
    EXPECT_TRUE(log.contains("MetalDeviceManager: Using cached pipeline for depthBlurKernel"));
    EXPECT_TRUE(log.contains("MetalDeviceManager: Using cached pipeline for gaussianBlurKernel"));
    EXPECT_FALSE(log.contains("Successfully created"));

    log.clear();
    // An unknown name gives back nothing, and the log lists the functions the library does have.
    EXPECT_FALSE(MetalDeviceManager::shared()->pipelineState("noSuchKernel"));
    EXPECT_TRUE(log.contains("MetalDeviceManager: Failed to find function 'noSuchKernel' in library"));
    EXPECT_TRUE(log.contains("Available functions: [\""));
    EXPECT_TRUE(log.contains("\"depthBlurKernel\", "));
    EXPECT_TRUE(log.contains("\"gaussianBlurKernel\""));
}

TEST(DeviceManager, ABufferRunsItsStepsInOrderThenItsHandlers)
{
    auto manager = MetalDeviceManager::shared();
    auto buffer = manager->makeCommandBuffer();
    // The steps refer to this recorder from the queue's thread, so it has to outlive them; the
    // wait further down sees to that.
    kiplo::testing::CallRecorder order;
    buffer->encode([&] { order.note("one"); return true; });
    // Returning false ends the buffer's work: later steps are skipped and the status turns to
    // error, but the handlers still run.
    buffer->encode([&] { order.note("fails"); return false; });
    buffer->encode([&] { order.note("skipped"); return true; });
    buffer->addCompletedHandler([&](CommandBuffer& b) {
        // A slow handler: waiting for the buffer waits for its handlers too.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        order.note(b.status() == CommandBuffer::Status::error ? "handler sees the error" : "handler");
    });
    buffer->commit();
    // A second commit has no effect; running the steps again would add entries to the recorded
    // order.
    buffer->commit();
    buffer->waitUntilCompleted();
    // A step added after the commit is dropped, so it does not show in the list below.
    buffer->encode([&] { order.note("after commit"); return true; });
    EXPECT_EQ(order.calls(), (std::vector<std::string>{"one", "fails", "handler sees the error"}));
    EXPECT_EQ(buffer->status(), CommandBuffer::Status::error);
}

namespace {

// In a process of its own: a command buffer waiting at the gate on the device's queue as the
// process ends (EndGate: exits with 6 when it had run before the end's wait returned, else 9).
[[noreturn]] void endWhileACommandBufferRuns()
{
    const EndGate gate;
    auto buffer = MetalDeviceManager::shared()->makeCommandBuffer();
    // The gated work is fetched now and moved into the step, which therefore carries it along
    // without referring to the gate.
    buffer->encode([work = gate.gatedWork()] {
        work();
        return true;
    });
    buffer->commit();
    gate.end(6);
}

} // namespace

TEST(DepthCommandQueueDeathTest, ACommittedBufferHoldsTheProcessEndUntilItHasRun)
{
    // This style starts the child by running the test program afresh. A bare fork copies only the
    // calling thread, and earlier tests may already have started the queue's.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Both parts must hold: exit code 6, which means the buffer had run before the wait returned,
    // and the message on the child's error output.
    EXPECT_EXIT(endWhileACommandBufferRuns(), ::testing::ExitedWithCode(6), "the end's wait returned");
}
