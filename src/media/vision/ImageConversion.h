#pragma once
// Internal to the media layer: images and pixel buffers as 8-bit RGB OpenCV matrices for the
// detectors and models. Not for wide inclusion (pulls in OpenCV).

#include "gpu/PixelBuffer.h"

#include <QImage>
#include <opencv2/core.hpp>

namespace kiplo::media::detail {

// A deep copy as 8-bit RGB; empty for a null image or buffer.
cv::Mat rgb8(const QImage& image);
cv::Mat rgb8(const gpu::PixelBuffer& buffer);

} // namespace kiplo::media::detail
