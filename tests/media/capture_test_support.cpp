/*
 * Runs a capture session against a chosen device and lets a test wait for, fetch and measure the
 * frames it delivers. Frames arrive through a delegate on the camera's dispatch queue and land in
 * a short mutex-guarded history, while the test thread polls that history or the atomic counters.
 * A test calls start first, then waits for frames, and may average the channels of a buffer over a
 * normalised rectangle.
 */
#include "capture_test_support.h"

#include "TestSupport.h"

#include <algorithm>

namespace kiplo::media::testing {

ChannelMeans channelMeans(const gpu::PixelBuffer& bgra, RectF area)
{
    ChannelMeans m;
    const int x0 = std::clamp(int(area.x * bgra.width()), 0, bgra.width() - 1);
    const int y0 = std::clamp(int(area.y * bgra.height()), 0, bgra.height() - 1);
    // The lower bound of x0 + 1 keeps at least one column, so n is never zero below. With width
    // 640 and area.x = 1, x0 is clamped to 639 and x1 becomes 640. The buffer itself must not be
    // empty, since std::clamp needs ordered bounds.
    const int x1 = std::clamp(int((area.x + area.width) * bgra.width()), x0 + 1, bgra.width());
    const int y1 = std::clamp(int((area.y + area.height) * bgra.height()), y0 + 1, bgra.height());
    double n = 0;
    for (int y = y0; y < y1; ++y) {
        const uint8_t* p = bgra.row(y);
        for (int x = x0; x < x1; ++x) {
            m.b += p[x * 4];
            m.g += p[x * 4 + 1];
            m.r += p[x * 4 + 2];
            ++n;
        }
    }
    m.b /= n;
    m.g /= n;
    m.r /= n;
    return m;
}

std::shared_ptr<SampleBufferDelegate> FrameCollector::delegate()
{
    struct Delegate final : SampleBufferDelegate {
        FrameCollector* c;
        explicit Delegate(FrameCollector* collector) : c(collector) {}
        void didOutput(CaptureOutput&, const SampleBuffer& b, CaptureConnection&) override
        {
            {
                std::lock_guard lock(c->mutex);
                c->frames.push_back(b);
                // Keeps the eight newest frames, oldest first, so back() is the latest arrival.
                if (c->frames.size() > 8)
                    c->frames.erase(c->frames.begin());
            }
            // Raised after the frame is stored, so a waiter that sees the new count also finds a
            // frame in last(). It keeps growing past the eight frames held.
            ++c->count;
        }
        void didDrop(CaptureOutput&, MediaTime, CaptureConnection&) override { ++c->drops; }
        Dimensions neededFrameSize(Dimensions full) override
        {
            std::lock_guard lock(c->mutex);
            return c->needed.isEmpty() ? full : c->needed;
        }
    };
    // The delegate keeps a plain pointer, so the collector must outlive every callback.
    return std::make_shared<Delegate>(this);
}

void FrameCollector::setNeeded(Dimensions size)
{
    std::lock_guard lock(mutex);
    needed = size;
}

SampleBuffer FrameCollector::last()
{
    std::lock_guard lock(mutex);
    return frames.empty() ? SampleBuffer() : frames.back();
}

bool RunningCamera::start(const std::shared_ptr<CaptureDevice>& dev, SessionPreset preset)
{
    device = dev;
    if (!device)
        return false;
    auto input = CaptureDeviceInput::create(device);
    if (!input)
        return false;
    session.beginConfiguration();
    session.setSessionPreset(preset);
    session.addInput(input);
    output->setSampleBufferDelegate(collector.delegate(), deliverOn(queue));
    session.addOutput(output);
    session.commitConfiguration();
    session.startRunning();
    return session.isRunning();
}

bool RunningCamera::waitFrames(int n)
{
    // The target is relative to arrivals so far: with 5 counted and n = 3, the wait ends at 8.
    const int target = collector.count + n;
    return kiplo::testing::pumpUntil([&] { return collector.count >= target; });
}

SampleBuffer RunningCamera::freshFrame()
{
    // A frame is stamped with its tick and reads the device's settings after that tick, so every
    // frame stamped after now reads every change made before this call; automatic exposure follows
    // a change one frame later (it meters a frame after drawing it), so the second such frame shows
    // that too. Counting arrivals instead would take frames still on their way, made before.
    const MediaTime now = captureClockNow();
    SampleBuffer fresh;
    const bool arrived = kiplo::testing::pumpUntil([&] {
        std::lock_guard lock(collector.mutex);
        const auto after = std::count_if(collector.frames.begin(), collector.frames.end(),
                                         [&](const SampleBuffer& frame) { return frame.presentationTime() > now; });
        if (after < 2)
            return false;
        fresh = collector.frames.back();
        return true;
    });
    return arrived ? fresh : SampleBuffer();
}

RunningCamera::~RunningCamera()
{
    // Stop the source first, then drain the queue: collector is declared after queue and so
    // destroyed before it, and a late callback would write into a dead object.
    session.stopRunning();
    queue.waitIdle();
}

} // namespace kiplo::media::testing
