#pragma once
// The long exposure's frames: while an exposure runs the camera's frame path adds every camera
// frame as delivered (before any look), and at its end the frames' mean becomes the photo.
//
// begin(), endWithFirstFrame() and finish() run on the main thread, add() on the frame queue. The
// exposure's lock is held only to hand its sum over; the sum's own lock is held while one frame is
// added to it or its mean is taken, so a frame still being added when the exposure ends is counted
// whole. A camera slower than the exposure (a whole frame takes longer to draw than the exposure
// lasts) is waited for: the exposure then ends with its first frame, never empty.

#include "gpu/PixelBuffer.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

namespace kiplo::capture {

class LongExposure {
public:
    // The frames one exposure collected.
    class Frames {
    public:
        int count() const;
        // The mean of the frames (BGRA8, opaque); none when no frame came. Heavy: off the
        // interface thread.
        std::optional<gpu::PixelBuffer> mean() const;

    private:
        friend class LongExposure;
        struct Sum;
        std::shared_ptr<const Sum> sum_;
    };

    LongExposure();
    ~LongExposure();
    LongExposure(const LongExposure&) = delete;
    LongExposure& operator=(const LongExposure&) = delete;

    // Starts collecting (what an earlier exposure left is dropped).
    void begin();
    bool isCollecting() const;
    // Adds one BGRA8 frame; ignored while not collecting, for other formats, and for a frame
    // whose size differs from the exposure's first.
    void add(const gpu::PixelBuffer& frame);
    // While collecting and no frame is held yet: `firstFrame` runs once the first frame is added
    // (on the adding thread, no lock held), and true is returned. Otherwise false, and nothing
    // will run. finish() and begin() drop a waiting call.
    bool endWithFirstFrame(std::function<void()> firstFrame);
    // Stops collecting and hands the frames over.
    Frames finish();

private:
    mutable std::mutex mutex_;
    bool collecting_ = false;
    std::shared_ptr<Frames::Sum> sum_;
    std::function<void()> firstFrame_;
};

} // namespace kiplo::capture
