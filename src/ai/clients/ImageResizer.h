#pragma once
// Photos shrunk before they are sent to a web service, so that their longer side keeps within a
// limit. The limit applies to the upright pixel size (the desktop's photos are at scale 1, where
// that is their size in points), and the result is at scale 1: a photo at a higher scale is
// never sent with more pixels than the limit allows.

#include "gpu/PlatformImage.h"

#include <QSize>

namespace kiplo {

class ImageResizer {
public:
    // Within the limit (or empty, or a limit that is not a positive number): the same image.
    // Otherwise the longer side equals the limit, the other keeps the ratio (pixels rounded half
    // up, at least 1), area-averaged, upright, scale 1. One "[ImageResizer]" line per call.
    static gpu::PlatformImage resize(const gpu::PlatformImage& image, double limit);
};

namespace web {

// The same rule without a log line (ReplicateAPI::resizeImage).
gpu::PlatformImage shrinkToLimit(const gpu::PlatformImage& image, double limit);
// The size the rule gives, unrounded: (a × m, m) for a portrait or square, (m, m / a) for a
// landscape, a = w / h; the size itself when it is within.
QSizeF shrunkSize(QSize size, double limit);

} // namespace web

} // namespace kiplo
