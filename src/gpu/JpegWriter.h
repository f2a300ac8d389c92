#pragma once
// Baseline JPEG files written with libjpeg from 32- and 24-bit pictures as they lie in memory
// (no conversion copy), turned upright on the way in, small strips at a time. A large picture is
// cut into horizontal bands of whole MCU rows, encoded at once on the row pool, and the bands are
// joined with restart markers: one standard JPEG (every baseline decoder reads restart markers),
// its entropy-coded data the same bytes a one-thread encoding with that restart interval writes.

#include "gpu/PlatformImage.h"

#include <QByteArray>

class QImage;

namespace kiplo::gpu {

struct JpegBands {
    // Pictures below this many pixels are written in one band.
    static constexpr long long kBandedFrom = 1'000'000;
    // At most this many bands (each at least one MCU row).
    static constexpr int kMostBands = 24;
};

// The JPEG (4:2:0, quality 1…100) of `stored` shown as `orientation` makes it upright; `bands`
// forces a band count (0: chosen by size). Empty for a format it does not take (it takes RGB32,
// ARGB32 and their premultiplied form, RGBX8888, RGBA8888 and its premultiplied form, RGB888 and
// BGR888; alpha is not written: the colour bytes are) or when libjpeg fails.
QByteArray writeJpeg(const QImage& stored, ImageOrientation orientation, int quality, int bands = 0);

} // namespace kiplo::gpu
