#pragma once
// Scaling of 8-bit bitmaps without aliasing: each target pixel averages the source area it
// covers (a reduction by any factor, not only whole ones); an enlargement interpolates
// bilinearly. For bitmaps of four 8-bit channels that average independently: RGB32 and
// premultiplied ARGB32 (straight alpha would darken edges).
//
//   AreaScaler scaler(photo, part, tile);   // tile already has its size
//   parallelRows(scaler.rows(), [&](int y0, int y1) { scaler.run(y0, y1); });

#include <QImage>
#include <QRect>
#include <QSize>

#include <vector>

namespace kiplo::gpu {

class AreaScaler {
public:
    // Scales `region` of `source` onto the whole of `target` (made by the caller, of the same
    // 4-byte format). Both bitmaps must outlive the scaler; nothing is drawn until run().
    // A region outside the source, or a format other than 4 bytes a pixel, scales nothing.
    AreaScaler(const QImage& source, QRect region, QImage& target);

    // Target rows.
    int rows() const { return valid_ ? targetSize_.height() : 0; }
    // Writes target rows [y0, y1). Disjoint ranges may run at once on different threads.
    void run(int y0, int y1) const;
    // All rows, on every processor.
    void run() const;

    // The taps of one axis: for each target index, the first source index, their count, and
    // their weights (summing to 1) from `weights` at `offset`.
    struct Axis {
        std::vector<int> first, count, offset;
        std::vector<float> weights;
    };
    // Area averaging when `to` < `from`, bilinear interpolation otherwise.
    static Axis taps(int from, int to);

private:
    const uchar* sourceBits_ = nullptr;
    qsizetype sourceStride_ = 0;
    uchar* targetBits_ = nullptr;
    qsizetype targetStride_ = 0;
    QRect region_;
    QSize targetSize_;
    Axis across_, down_;
    bool valid_ = false;
};

// Whether every pixel of `bitmap` is opaque (always for a format without alpha): such straight
// alpha pixels average, and encode, as premultiplied ones.
bool hasOnlyOpaquePixels(const QImage& bitmap);

// `region` of `source` scaled to `size` in a new bitmap of the source's format (converted to
// RGB32 or premultiplied ARGB32 first when its pixels are neither premultiplied nor opaque). Null for an empty size or region.
QImage scaledByArea(const QImage& source, QRect region, QSize size);

} // namespace kiplo::gpu
