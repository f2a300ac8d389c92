// The camcorder's buffer services: camera buffers wrapped as textures without a copy, the
// camcorder's own render context, and images rendered into pooled buffers that always have the
// image's size.

#include "camera/camcorder/BufferManager.h"
#include "camera/camcorder/CamcorderGpuContext.h"
#include "camera/camcorder/MetalImageToPixelBuffer.h"
#include "gpu/Kiplo_GpuContextHelper.h"

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace kiplo {
namespace {

using kiplo::testing::LogCapture;

// Fills row by row through row(y), writing just width times bytesPerPixel bytes of each, so
// nothing is assumed about the distance between rows. A BGRA8 row 1080 pixels wide gets 4320
// bytes.
gpu::PixelBuffer filled(int width, int height, gpu::PixelFormat format, uint8_t value)
{
    gpu::PixelBuffer b(width, height, format);
    for (int y = 0; y < height; ++y)
        std::fill(b.row(y), b.row(y) + size_t(width) * gpu::bytesPerPixel(format), value);
    return b;
}

TEST(CamcorderBufferManager, WrapsBgraBuffersWithoutACopyAndRefusesOthers)
{
    BufferManager manager;
    const auto frame = filled(1080, 1920, gpu::PixelFormat::BGRA8, 7);
    LogCapture log;
    const auto texture = manager.makeTexture(frame);
    ASSERT_TRUE(texture);
    // Equal width and height would hold for a copy too; shared memory is what proves the frame was
    // wrapped.
    EXPECT_TRUE(texture->buffer().sharesMemoryWith(frame));
    EXPECT_EQ(texture->width(), 1080);
    EXPECT_EQ(texture->height(), 1920);
    EXPECT_TRUE(manager.textureCache) << "made on first use";
    EXPECT_TRUE(log.lines().empty());

    // Two wrong formats and a null buffer must be refused alike. The log is cleared for each, so
    // that each refusal has to write exactly one line of its own.
    for (const auto& bad : {filled(8, 8, gpu::PixelFormat::RGBA8, 1), filled(8, 8, gpu::PixelFormat::Gray8, 1), gpu::PixelBuffer()}) {
        log.clear();
        EXPECT_FALSE(manager.makeTexture(bad));
        EXPECT_EQ(log.lines(), std::vector<std::string>{"Failed to create preview texture"});
    }

    // With a null device, even an explicit makeTextureCache() leaves no cache. makeTexture() then
    // returns nothing and stays silent, unlike a refused buffer, which is logged.
    BufferManager deviceless(nullptr);
    deviceless.makeTextureCache();
    log.clear();
    EXPECT_FALSE(deviceless.textureCache);
    EXPECT_FALSE(deviceless.makeTexture(frame)) << "no cache, no texture";
    EXPECT_TRUE(log.lines().empty());
}

TEST(CamcorderGpuContexts, HasAContextOfItsOwnOrLogsWhyNot)
{
    auto& shared = CamcorderGpuContext::shared();
    ASSERT_TRUE(shared.context);
    EXPECT_NE(shared.context, Kiplo_GpuContextHelper::shared().context());
    EXPECT_EQ(shared.label, "MyOptimizedContext");
    EXPECT_EQ(shared.device, &gpu::Device::shared());

    LogCapture log;
    // The missing device is reported even though the context factory passed here is empty as well.
    // Construction and the explicit makeContext() below may leave just one log line between them,
    // since the whole log is compared at the end.
    CamcorderGpuContext noDevice(nullptr, {});
    EXPECT_FALSE(noDevice.context);
    EXPECT_EQ(noDevice.device, nullptr);
    const auto again = noDevice.makeContext();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), (Error{"Metal is not supported on this device.", CamcorderGpuContext::kNoDeviceCode}));

    // Here the device exists and the factory returns null, which has to give a different message
    // from a missing device.
    CamcorderGpuContext failing(&gpu::Device::shared(), [](const gpu::ContextOptions&) { return nullptr; });
    EXPECT_FALSE(failing.context);
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"❌ [CamcorderGpuContext] Metal is not supported on this device.",
                                                     "❌ [CamcorderGpuContext] The render context could not be created."}));
}

// Records the sizes a renderer asks its pool factory for and makes chosen sizes fail. The factory
// captures this, so a PoolCalls must outlive the renderer that uses it; the tests declare it first
// for that reason.
struct PoolCalls {
    std::vector<std::pair<int, int>> asked;
    std::set<std::pair<int, int>> failing;
    camcorder::PoolFactory factory()
    {
        return [this](int w, int h) -> Expected<std::shared_ptr<gpu::PixelBufferPool>, int> {
            // Noted before the failure check, so refused requests count as well.
            asked.emplace_back(w, h);
            if (failing.count({w, h}))
                return unexpected(camcorder::poolstatus::allocationFailed);
            return camcorder::makeBgraPool(w, h, 3, 5);
        };
    }
};

// The size is in doubles so that a test can ask for a fraction of a pixel, such as a height of
// 0.4.
gpu::Image solidImage(double width, double height)
{
    return gpu::Image::solid({0.2f, 0.4f, 0.6f, 1}, {width, height});
}

TEST(CamcorderPixelBuffers, EachBufferHasItsImagesSizeAndThePoolFollowsEveryChange)
{
    PoolCalls calls;
    MetalImageToPixelBuffer renderer(calls.factory());
    const auto context = CamcorderGpuContext::shared().context;
    std::shared_ptr<gpu::PixelBufferPool> previous;
    // Coming back to 64x48 after 48x64 needs a new pool, because just one pool is kept. The builds
    // are 64x48, 48x64, 64x48 and 33x17, four in all; the two repeats reuse the pool.
    const std::pair<int, int> sizes[] = {{64, 48}, {64, 48}, {48, 64}, {64, 48}, {33, 17}, {33, 17}};
    int builds = 0;
    for (const auto& [w, h] : sizes) {
        const auto buffer = renderer.render(solidImage(w, h), context);
        ASSERT_FALSE(buffer.isNull());
        EXPECT_EQ(buffer.width(), w);
        EXPECT_EQ(buffer.height(), h);
        EXPECT_EQ(buffer.format(), gpu::PixelFormat::BGRA8);
        // The first byte of a BGRA pixel is blue, and 0.6 * 255 = 153. Reading the last row shows
        // that the image was drawn down to the bottom edge.
        EXPECT_EQ(buffer.row(h - 1)[0], 153) << "blue 0.6 of the rendered image";
        // previous starts out null, so the first pool counts as a build.
        builds += renderer.pixelBufferPool != previous;
        previous = renderer.pixelBufferPool;
        EXPECT_EQ(renderer.currentSize, (gpu::Size{double(w), double(h)}));
    }
    EXPECT_EQ(builds, 4) << "a new pool at each change of size, the pool kept otherwise";
    EXPECT_EQ(calls.asked.size(), 4u);
}

TEST(CamcorderPixelBuffers, APoolThatCannotBeMadeGivesNoBufferAndIsTriedAgain)
{
    PoolCalls calls;
    MetalImageToPixelBuffer renderer(calls.factory());
    const auto context = CamcorderGpuContext::shared().context;
    // A first success leaves a 40x30 pool in place, which the failures that follow must not fall
    // back on.
    ASSERT_FALSE(renderer.render(solidImage(40, 30), context).isNull());
    calls.failing = {{80, 60}};
    LogCapture log;
    for (int i = 0; i < 2; ++i)
        EXPECT_TRUE(renderer.render(solidImage(80, 60), context).isNull()) << "never a buffer of the old size";
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"PixelBufferPool 생성에 실패했습니다. 상태: -6662",
                                                     "PixelBufferPool 생성에 실패했습니다. 상태: -6662"}));
    // The 40x30 pool is gone too, so the next render has to ask the factory again even though
    // nothing else has changed.
    EXPECT_FALSE(renderer.pixelBufferPool);
    calls.failing.clear();
    const auto buffer = renderer.render(solidImage(80, 60), context);
    ASSERT_FALSE(buffer.isNull());
    EXPECT_EQ(buffer.width(), 80);
    EXPECT_EQ(calls.asked.size(), 4u) << "the first size, two failures, the success";
}

TEST(CamcorderPixelBuffers, EmptyImagesAFullPoolAndAMissingContextGiveNothing)
{
    MetalImageToPixelBuffer renderer;
    const auto context = CamcorderGpuContext::shared().context;
    LogCapture log;
    // A default image, a zero width and a height of 0.4, which is above zero but less than one
    // pixel, all count as empty.
    for (const gpu::Image& empty : {gpu::Image(), solidImage(0, 10), solidImage(10, 0.4)})
        EXPECT_TRUE(renderer.render(empty, context).isNull());
    EXPECT_EQ(log.lines(), std::vector<std::string>(3, "Invalid image dimensions"));

    log.clear();
    // Holding the buffers keeps them out of the pool; if they were released, the sixth render
    // would succeed by reusing one.
    std::vector<gpu::PixelBuffer> held;
    for (int i = 0; i < 5; ++i)
        held.push_back(renderer.render(solidImage(16, 16), context));
    for (const auto& b : held)
        EXPECT_FALSE(b.isNull());
    EXPECT_TRUE(renderer.render(solidImage(16, 16), context).isNull()) << "five buffers at most";
    EXPECT_TRUE(log.contains("Pool에서 CVPixelBuffer를 가져오지 못했습니다."));
    EXPECT_TRUE(log.contains(">>> Image(size: 16.0 x 16.0, alpha: alphaIsOne, bitmap: false)"));
    held.pop_back();
    EXPECT_FALSE(renderer.render(solidImage(16, 16), context).isNull()) << "a buffer given back is used again";

    // All buffers go back first, so a full pool cannot be the reason for the null result below.
    held.clear();
    log.clear();
    EXPECT_TRUE(renderer.render(solidImage(16, 16), nullptr).isNull());
    EXPECT_TRUE(log.contains("Failed to render image into the pixel buffer: no render context"));
}

TEST(CamcorderPixelBuffers, PoolsRefuseUnusableSizes)
{
    // A zero, a negative and an oversized side: 16385 is refused although the other side is a
    // valid 2.
    for (const auto& [w, h] : {std::pair{0, 10}, std::pair{10, -1}, std::pair{16385, 2}}) {
        const auto pool = camcorder::makeBgraPool(w, h, 3, 5);
        ASSERT_FALSE(pool);
        EXPECT_EQ(pool.error(), camcorder::poolstatus::invalidArgument);
    }
    const auto pool = camcorder::makeBgraPool(4, 4, 3, 5);
    ASSERT_TRUE(pool);
    EXPECT_EQ((*pool)->format(), gpu::PixelFormat::BGRA8);
}

} // namespace
} // namespace kiplo
