#pragma once
// Conversions between platform images and GPU images.

#include "gpu/Image.h"
#include "gpu/PlatformImage.h"

#include <string>

namespace kiplo::gpu {

class Context;

// A GPU image of the picture as shown (the bitmap turned upright), one pixel per bitmap pixel.
// `opaque` marks it alpha-is-one. The empty platform image gives the empty GPU image.
Image imageFromPlatformImage(const PlatformImage& image, bool opaque = false);

// Renders `image` through `context` into a platform image carrying `scale`, orientation up.
// Empty when the render fails, with the reason in `error` when given.
PlatformImage renderPlatformImage(const Context& context, const Image& image, double scale = 1.0,
                                  std::string* error = nullptr);

} // namespace kiplo::gpu
