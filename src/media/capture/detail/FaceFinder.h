#pragma once
// Internal: faces in frames of cameras that do not know their scene (a picture or video file,
// a computer's camera), for face metadata. Detection runs on a reduced copy and, to bound the
// cost per frame, only on every few frames; the faces found last stand in between.

#include "media/capture/detail/DeviceBackend.h"

#include <memory>
#include <mutex>

namespace kiplo::media::vision {
class FaceDetector;
}

namespace kiplo::media::detail {

class FaceFinder {
public:
    explicit FaceFinder(int every = 3);
    ~FaceFinder();
    // False when the face cascades are not installed.
    bool available();
    std::vector<FaceObservation> find(const gpu::PixelBuffer& bgra);

private:
    std::mutex mutex_;
    std::unique_ptr<vision::FaceDetector> detector_;
    int every_;
    int counter_ = 0;
    std::vector<FaceObservation> last_;
};

} // namespace kiplo::media::detail
