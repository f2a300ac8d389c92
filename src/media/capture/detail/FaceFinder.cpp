/*
 * Shrinks a BGRA frame, runs the face detector on it and returns rectangles with a top-left
 * origin; one mutex guards detector, counter and cached result.
 */
#include "media/capture/detail/FaceFinder.h"

#include "media/vision/FaceDetector.h"

#include <opencv2/imgproc.hpp>

namespace kiplo::media::detail {

FaceFinder::FaceFinder(int every) : detector_(std::make_unique<vision::FaceDetector>()), every_(std::max(1, every)) {}

// Defined here because the header only forward-declares the detector that unique_ptr must delete.
FaceFinder::~FaceFinder() = default;

bool FaceFinder::available()
{
    std::lock_guard lock(mutex_);
    return detector_->load();
}

std::vector<FaceObservation> FaceFinder::find(const gpu::PixelBuffer& bgra)
{
    std::lock_guard lock(mutex_);
    if (bgra.isNull() || bgra.format() != gpu::PixelFormat::BGRA8)
        return {};
    // With every_ at 3, calls 0, 3 and 6 detect; rejected frames don't advance the counter.
    if (counter_++ % every_ != 0)
        return last_;
    // A copy at most 480 pixels wide is plenty for faces that matter in a preview.
    const double k = std::min(1.0, 480.0 / bgra.width());
    const int w = std::max(1, int(bgra.width() * k)), h = std::max(1, int(bgra.height() * k));
    gpu::PixelBuffer small(w, h, gpu::PixelFormat::BGRA8);
    cv::Mat src(bgra.height(), bgra.width(), CV_8UC4, const_cast<uint8_t*>(bgra.data()), bgra.stride());
    // Size and type already match, so resize writes into small instead of reallocating.
    cv::Mat dst(h, w, CV_8UC4, small.data(), small.stride());
    cv::resize(src, dst, dst.size(), 0, 0, cv::INTER_AREA);
    last_.clear();
    int id = 1;
    for (const auto& f : detector_->detectFaces(small)) {
        const auto& r = f.boundingBox; // bottom-left origin
        // Flips y: 0.2 with height 0.3 becomes 0.5. Ids restart at 1 each detection, so they don't
        // track a face.
        last_.push_back({id++, RectF{r.x, 1.0 - r.y - r.height, r.width, r.height}, 0.0, 0.0});
    }
    return last_;
}

} // namespace kiplo::media::detail
