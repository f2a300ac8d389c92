#pragma once
// PlatformImage: the application's image value in place of the phone's image type. A bitmap
// plus a scale (pixels per point) plus an orientation that says how the stored pixels must be
// turned to show the right way up. Immutable and cheap to copy (the bitmap is shared).
//
// Orientation has two numberings: the platform's raw values 0–7 (up, down, left, right,
// upMirrored, downMirrored, leftMirrored, rightMirrored) and the EXIF values 1–8 found in files.

#include "gpu/PixelBuffer.h"

#include <QByteArray>
#include <QImage>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>

class QPainter;
class QPointF;
class QRectF;

namespace kiplo::gpu {

enum class ImageOrientation : uint8_t {
    up = 0,
    down = 1,          // rotated 180°
    left = 2,          // shown after turning the pixels 90° counter-clockwise
    right = 3,         // shown after turning the pixels 90° clockwise
    upMirrored = 4,    // mirrored left-right
    downMirrored = 5,  // mirrored top-bottom
    leftMirrored = 6,  // transposed
    rightMirrored = 7, // transversed
};

// Raw platform value (0–7) and back; nullopt outside the range.
int rawValue(ImageOrientation o);
std::optional<ImageOrientation> orientationFromRaw(int raw);
// EXIF value (1–8) and back; nullopt outside the range.
int exifValue(ImageOrientation o);
std::optional<ImageOrientation> orientationFromExif(int exif);
// True for the four left/right orientations, whose upright size swaps width and height.
bool swapsAxes(ImageOrientation o);
bool isMirrored(ImageOrientation o);
// Turns `bitmap` the right way up for orientation `o` (exact pixel moves, no resampling).
QImage orientedUpright(const QImage& bitmap, ImageOrientation o);

class PlatformImage {
public:
    // The empty image.
    PlatformImage() = default;
    // Wraps a bitmap (shared, not copied). A null bitmap or a scale <= 0 gives the empty image.
    explicit PlatformImage(QImage bitmap, double scale = 1.0, ImageOrientation orientation = ImageOrientation::up);

    // Decodes JPEG, PNG, GIF or BMP data through gpu::PhotoReader (which says why it fails). The
    // EXIF orientation is kept as the image's orientation; the bitmap stays as stored. Empty for
    // corrupt, truncated or too large data.
    static PlatformImage decode(const QByteArray& data, double scale = 1.0);
    // Reads and decodes a file the same way; empty when it cannot be read or decoded.
    static PlatformImage fromFile(const QString& path, double scale = 1.0);
    // Copies a BGRA8, RGBA8 or Gray8 pixel buffer (BGRA/RGBA taken as premultiplied unless
    // `premultiplied` is false). Empty for other formats.
    static PlatformImage fromPixelBuffer(const PixelBuffer& buffer, double scale = 1.0,
                                         ImageOrientation orientation = ImageOrientation::up,
                                         bool premultiplied = true);

    bool isNull() const { return bitmap_.isNull(); }
    explicit operator bool() const { return !isNull(); }

    // The bitmap as stored (not turned upright).
    const QImage& bitmap() const { return bitmap_; }
    double scale() const { return scale_; }
    ImageOrientation orientation() const { return orientation_; }

    // Size in points as shown (upright), i.e. pixel size / scale, axes swapped for left/right.
    QSizeF size() const;
    // Upright size in pixels.
    QSize pixelSize() const;

    // The bitmap turned the right way up.
    QImage uprightBitmap() const;
    // The same picture with orientation up (the pixels moved), same scale.
    PlatformImage upright() const;
    PlatformImage withOrientation(ImageOrientation orientation) const;
    PlatformImage withScale(double scale) const;

    // Encodings of the upright picture. quality is 0..1 (clamped). Empty on failure.
    // JPEG has no alpha: transparent areas become black.
    QByteArray jpegData(double quality) const;
    QByteArray pngData() const;

    // The upright pixels in a new buffer: BGRA8 or RGBA8 (premultiplied alpha) or Gray8.
    // Null buffer for an empty image or another format.
    PixelBuffer toPixelBuffer(PixelFormat format = PixelFormat::BGRA8) const;

    // Draws the upright picture into `rect` (points of the painter's coordinate system).
    void draw(QPainter& painter, const QRectF& rect, double opacity = 1.0) const;
    // Draws at its own size in points with its top left at `topLeft`.
    void draw(QPainter& painter, const QPointF& topLeft, double opacity = 1.0) const;

private:
    QImage bitmap_;
    double scale_ = 1.0;
    ImageOrientation orientation_ = ImageOrientation::up;
};

} // namespace kiplo::gpu
