#pragma once
// gpu::Image: an immutable, lazily evaluated image. Every operation returns a new image that
// refers to its inputs; nothing is computed until a Context renders it. Images are cheap to copy
// and safe to share between threads: a graph holds its inputs (buffers, tables) by value, so
// nothing changed later can reach an image already built.
//
// Extent: width and height are doubles. When an image is realised its pixel size is each side
// rounded half up to a whole number of pixels (floor(x + 0.5)); a side that rounds to 0 makes
// the image empty.
//
// Alpha: every image records how its alpha relates to its colour values:
//   Premultiplied    colour values are multiplied by alpha
//   Unpremultiplied  colour values are straight
//   AlphaIsOne       the values are used as they stand (opaque sources, or values that must not
//                    be converted); converting to either of the others leaves them unchanged
// Colour filters work on straight values and convert their input as needed.

#include "gpu/PixelBuffer.h"

#include <cstdint>
#include <memory>
#include <string>

class QImage;
class QWidget;

namespace kiplo::gpu {

namespace detail {
struct Node;
}

enum class AlphaType : uint8_t { Premultiplied, Unpremultiplied, AlphaIsOne };

// Transient results live for one render; a persistent image's pixels are kept by the context
// that rendered it (within its cache limit) and reused by later renders while the image exists.
enum class CachePolicy : uint8_t { Transient = 0, Persistent = 1 };

struct Size {
    double width = 0;
    double height = 0;
    bool operator==(const Size&) const = default;
};

struct Point {
    double x = 0;
    double y = 0;
    bool operator==(const Point&) const = default;
};

// A rectangle in pixels, origin at the top left.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool operator==(const Rect&) const = default;
};

// Straight (unpremultiplied) RGBA; values are taken as they are, no colour-space conversion.
struct Color {
    float r = 0, g = 0, b = 0, a = 1;
    bool operator==(const Color&) const = default;
};

// The pixel count of a side: rounded half up, never negative.
int pixelsFor(double side);

class Image {
public:
    // The empty image (no pixels). Filters given an empty image yield an empty image.
    Image() = default;

    // --- sources -------------------------------------------------------------------------------
    // A bitmap: the stored values are taken as they are ("sRGB off"). The buffer is shared, not
    // copied; the caller must not write into it while images built on it may still render.
    // `opaque` marks the image AlphaIsOne; otherwise the values carry `alpha`.
    static Image fromBuffer(const PixelBuffer& buffer, bool opaque = false,
                            AlphaType alpha = AlphaType::Premultiplied);
    // Same, copying the buffer first (for buffers that the caller reuses, e.g. pool buffers).
    static Image fromBufferCopy(const PixelBuffer& buffer, bool opaque = false,
                                AlphaType alpha = AlphaType::Premultiplied);
    // A QImage of any format (converted to RGBA8; premultiplied formats keep their values).
    static Image fromQImage(const QImage& image, bool opaque = false);
    // One colour over `size` (straight colour; the image is Unpremultiplied, or AlphaIsOne when
    // the colour's alpha is 1).
    static Image solid(const Color& color, Size size);
    // A widget drawn into a transparent bitmap of its size in whole pixels (truncated), tagged
    // AlphaIsOne so its values are never converted; transparent where the widget draws nothing.
    // GUI thread only. An empty image for a widget of zero size.
    static Image fromWidget(QWidget* widget);

    // --- properties ----------------------------------------------------------------------------
    bool isEmpty() const;
    explicit operator bool() const { return !isEmpty(); }
    Size size() const;
    double width() const { return size().width; }
    double height() const { return size().height; }
    // The realised pixel size (see the rounding rule above).
    int pixelWidth() const;
    int pixelHeight() const;
    AlphaType alphaType() const;
    // True when this is a bitmap source (no processing between it and its pixels).
    bool isBitmap() const;
    CachePolicy cachePolicy() const;
    // The same image with another cache policy.
    Image withCachePolicy(CachePolicy policy) const;

    // --- alpha ---------------------------------------------------------------------------------
    // The un-premultiplied view: straight colour values (same image when already straight or
    // AlphaIsOne).
    Image unpremultiplied() const;
    Image premultiplied() const;
    // The same values tagged with another alpha type (no conversion).
    Image withAlphaType(AlphaType alpha) const;

    // --- geometry ------------------------------------------------------------------------------
    // Scales to `size` (bilinear; area averaging when shrinking by more than half).
    Image resized(Size size) const;
    // The part inside `rect` (pixels, top-left origin), intersected with the extent; its origin
    // becomes (0, 0). Edges are rounded half up to whole pixels when realised.
    Image cropped(const Rect& rect) const;
    // Crop with the rectangle given as fractions of the size (0..1 on each axis).
    Image croppedFractions(const Rect& fractions) const;
    // Re-orients by an EXIF orientation (1 = as stored, 2 = mirrored, 3 = rotated 180°,
    // 4 = flipped vertically, 5 = transposed, 6 = rotated 90° clockwise, 7 = transverse,
    // 8 = rotated 90° counter-clockwise): the result shows the image the right way up.
    // Values outside 1..8 return the image unchanged.
    Image oriented(int exifOrientation) const;
    // Mirrors horizontally (left-right) or vertically.
    Image mirrored(bool horizontally = true) const;

    // Identity of the node: equal for copies of the same image.
    const void* identity() const { return node_.get(); }

    // Internal: the graph node (used by the renderer and filters).
    const std::shared_ptr<const detail::Node>& node() const { return node_; }
    explicit Image(std::shared_ptr<const detail::Node> node) : node_(std::move(node)) {}

private:
    std::shared_ptr<const detail::Node> node_;
};

} // namespace kiplo::gpu
