#pragma once
// Grey maps of the depth effects: a float map scaled to a picture's size as an opaque grey
// bitmap, and the smoothing of a depth map.

#include "gpu/PixelBuffer.h"

#include <QImage>

namespace kiplo::depth {

// `map` (GrayF32, values 0…1; below 0 and NaN read as 0, above 1 as 1) scaled bilinearly to
// width × height as an opaque 32-bit bitmap (Format_RGB32) with equal colour channels, whose
// bytes read the same as R, G, B, A and as B, G, R, A. Null for another format or an empty size.
QImage greyImageFromMap(const gpu::PixelBuffer& map, int width, int height);

// The depth bitmap's red channel (the value the renderer reads) blurred with a Gaussian of
// `sigma`, as a grey bitmap of the same size (see greyImageFromMap). Wide blurs are worked on a
// reduced copy and enlarged, as the image layer does. Null for an empty bitmap or sigma ≤ 0.
QImage smoothDepthMap(const QImage& depth, float sigma);

} // namespace kiplo::depth
