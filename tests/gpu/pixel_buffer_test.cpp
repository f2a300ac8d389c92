// Pixel buffers' memory: a stream of large frames made on one thread and let go on another
// reuses its blocks and leaves the allocator's heaps as they were.
#include "gpu/PixelBuffer.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <cstring>
#include <deque>
#include <thread>

namespace kiplo::gpu {
namespace {

size_t heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.fordblks + info.hblkhd; // the heaps' used and free bytes, and mapped chunks
}

TEST(PixelBufferMemory, LargeBuffersComeBackAndStayOutOfTheHeaps)
{
    constexpr int kW = 1920, kH = 1080;
    const void* first = nullptr;
    {
        PixelBuffer frame = PixelBuffer::uninitialized(kW, kH, PixelFormat::BGRA8);
        ASSERT_FALSE(frame.isNull());
        first = frame.data();
    }
    // The block let go is handed out again for the next frame of that shape.
    const PixelBuffer again(kW, kH, PixelFormat::BGRA8);
    EXPECT_EQ(again.data(), first);
    EXPECT_EQ(again.row(kH - 1)[4 * kW - 1], 0) << "a new buffer is cleared";

    // Frames made here, a few in flight, let go on another thread: the heaps do not grow.
    const size_t before = heapBytes();
    std::deque<PixelBuffer> inFlight;
    for (int i = 0; i < 60; ++i) {
        inFlight.push_back(PixelBuffer::uninitialized(kW, kH, PixelFormat::BGRA8));
        std::memset(inFlight.back().data(), i, inFlight.back().stride() * kH);
        if (inFlight.size() > 4) {
            std::thread([frame = std::move(inFlight.front())] { (void)frame; }).join();
            inFlight.pop_front();
        }
    }
    inFlight.clear();
    EXPECT_LT(heapBytes(), before + (size_t(8) << 20));

    // Small buffers stay ordinary allocations.
    const PixelBuffer small(64, 64, PixelFormat::BGRA8);
    EXPECT_EQ(small.row(63)[4 * 63], 0);
}

} // namespace
} // namespace kiplo::gpu
