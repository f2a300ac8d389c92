/*
 * Averages camera frames through one running sum, so memory does not grow with the length of the
 * exposure. begin() makes a fresh sum, add() accumulates into it, and finish() moves it into a
 * Frames, whose mean() divides by the count. The exposure's lock guards which sum is current, the
 * sum's lock its pixels; where both are held, the exposure's is taken first, an order new code
 * must keep to avoid a deadlock.
 */
#include "capture/LongExposure.h"

#include "platform/Log.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

namespace kiplo::capture {

struct LongExposure::Frames::Sum {
    std::mutex mutex;
    // A float holds whole numbers exactly up to 2^24, so a channel stays exact for 65793 frames of
    // 255.
    cv::Mat total; // CV_32FC4, the size of the first frame
    int count = 0;
    bool sizeWarned = false;
};

int LongExposure::Frames::count() const
{
    if (!sum_)
        return 0;
    // Frames sees the sum as const, but locking changes the mutex; begin() makes the sum
    // non-const, so the cast is allowed.
    std::lock_guard lock(const_cast<Sum&>(*sum_).mutex);
    return sum_->count;
}

std::optional<gpu::PixelBuffer> LongExposure::Frames::mean() const
{
    if (!sum_)
        return std::nullopt;
    auto& sum = const_cast<Sum&>(*sum_);
    std::lock_guard lock(sum.mutex);
    if (sum.count == 0 || sum.total.empty())
        return std::nullopt;
    gpu::PixelBuffer out(sum.total.cols, sum.total.rows, gpu::PixelFormat::BGRA8);
    // Wraps the buffer's own memory; size and type match, so convertTo() writes there instead of
    // allocating.
    cv::Mat target(out.height(), out.width(), CV_8UC4, out.data(), out.stride());
    // Rounded to the nearest level: the mean of 0 and 255 is 128.
    sum.total.convertTo(target, CV_8UC4, 1.0 / sum.count);
    // Opaque, whatever the frames carried.
    cv::Mat alpha(target.rows, target.cols, CV_8UC1, cv::Scalar(255));
    const int toAlpha[] = {0, 3};
    cv::mixChannels(&alpha, 1, &target, 1, toAlpha, 1);
    return out;
}

LongExposure::LongExposure() = default;
LongExposure::~LongExposure() = default;

void LongExposure::begin()
{
    std::lock_guard lock(mutex_);
    collecting_ = true;
    // A new sum instead of a cleared one: a frame still being added to the previous exposure
    // cannot leak into this one.
    sum_ = std::make_shared<Frames::Sum>();
    firstFrame_ = nullptr;
}

bool LongExposure::isCollecting() const
{
    std::lock_guard lock(mutex_);
    return collecting_;
}

void LongExposure::add(const gpu::PixelBuffer& frame)
{
    std::shared_ptr<Frames::Sum> sum;
    {
        std::lock_guard lock(mutex_);
        if (!collecting_)
            return;
        // This copy keeps the sum alive if finish() moves the member away meanwhile.
        sum = sum_;
    }
    if (frame.isNull() || frame.format() != gpu::PixelFormat::BGRA8 || frame.width() <= 0 || frame.height() <= 0)
        return;
    const cv::Mat pixels(frame.height(), frame.width(), CV_8UC4, const_cast<std::uint8_t*>(frame.data()), frame.stride());
    {
        std::lock_guard lock(sum->mutex);
        if (sum->total.empty()) {
            sum->total = cv::Mat::zeros(pixels.rows, pixels.cols, CV_32FC4);
        } else if (sum->total.rows != pixels.rows || sum->total.cols != pixels.cols) {
            if (!std::exchange(sum->sizeWarned, true))
                log("⚠️ [LongExposure] A frame of another size is left out of the exposure");
            return;
        }
        cv::accumulate(pixels, sum->total);
        ++sum->count;
    }
    // Taken only from the exposure this frame went into.
    std::function<void()> firstFrame;
    {
        std::lock_guard lock(mutex_);
        // begin() or finish() may have run since; a call waiting now would belong to another
        // exposure. The exchange makes it run once at most.
        if (sum_ == sum)
            firstFrame = std::exchange(firstFrame_, nullptr);
    }
    if (firstFrame)
        firstFrame();
}

bool LongExposure::endWithFirstFrame(std::function<void()> firstFrame)
{
    std::lock_guard lock(mutex_);
    if (!collecting_ || !sum_)
        return false;
    {
        // A frame counted here has already looked for a waiting call: the caller ends at once.
        std::lock_guard sumLock(sum_->mutex);
        if (sum_->count > 0)
            return false;
    }
    // Stored under the same lock as the check: a frame counted after it must take this lock to
    // look for the call, and so finds it.
    firstFrame_ = std::move(firstFrame);
    return true;
}

LongExposure::Frames LongExposure::finish()
{
    Frames frames;
    std::lock_guard lock(mutex_);
    collecting_ = false;
    // Without a begin() the pointer is null, and the Frames reports 0 frames and no mean.
    frames.sum_ = std::move(sum_);
    firstFrame_ = nullptr;
    return frames;
}

} // namespace kiplo::capture
