#pragma once
// A photo scaled to fill a frame as the AI screens draw their photos: the aspect kept, the
// overflow cut evenly from both sides, upright by its orientation, the corners rounded. Made once
// per frame size by the widgets that cache it; each paint then only draws it.

#include "gpu/PlatformImage.h"

#include <QImage>
#include <QSize>

namespace kiplo::ai {

// `image` filling `pixels` (premultiplied ARGB32), its corners rounded by `cornerRadius` pixels
// (0: square). A null image for an empty photo or an empty frame. However thin the photo (1 ×
// 4000), the frame is filled.
QImage filledPhoto(const gpu::PlatformImage& image, QSize pixels, double cornerRadius);

// Remembers one filled photo: remade only when the photo, the frame or the radius
// changes.
class FilledPhotoCache {
public:
    const QImage& get(const gpu::PlatformImage& image, QSize pixels, double cornerRadius);

private:
    qint64 key_ = 0;
    gpu::ImageOrientation orientation_ = gpu::ImageOrientation::up;
    QSize pixels_;
    double radius_ = -1;
    QImage picture_;
};

} // namespace kiplo::ai
