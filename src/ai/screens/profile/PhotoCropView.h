#pragma once
// The profile screen's crop cover: the shared image-crop screen (ImageCropView) for one photo,
// rectangular, with its ratio menu and none chosen at start. A crop hands the cut photo to
// `onCropped` once and then dismisses the cover; Cancel, or a crop that yields no image,
// dismisses it only.

#include "gpu/PlatformImage.h"

#include <QWidget>

#include <functional>

namespace kiplo {

class ImageCropView;
struct ImageCropResult;

class PhotoCropView : public QWidget {
    Q_OBJECT
public:
    // Receives the crop screen's outcomes.
    class Coordinator {
    public:
        explicit Coordinator(PhotoCropView& parent) : parent(parent) {}
        void finished(const ImageCropResult& result);
        PhotoCropView& parent;
    };

    // `image`: the photo, upright.
    PhotoCropView(gpu::PlatformImage image, std::function<void(const gpu::PlatformImage&)> onCropped,
                  QWidget* parent = nullptr);
    ~PhotoCropView() override;

    const gpu::PlatformImage& image() const { return image_; }
    ImageCropView* cropView() const { return crop_; }
    // Closes the presentation showing this view: by default through the main navigator (or the
    // window closed when it is one of its own).
    std::function<void()> dismiss;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    gpu::PlatformImage image_;
    std::function<void(const gpu::PlatformImage&)> onCropped_;
    Coordinator coordinator_{*this};
    ImageCropView* crop_ = nullptr;
};

} // namespace kiplo
