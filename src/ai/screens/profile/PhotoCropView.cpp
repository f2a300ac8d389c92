/*
 * Fills itself with the shared crop screen and passes its one outcome through the coordinator to
 * the owner's handler and then to `dismiss`.
 */
#include "ai/screens/profile/PhotoCropView.h"

#include "ui/controls/ImageCropView.h"
#include "ui/util/ViewUtils.h"

#include <QPointer>

namespace kiplo {

PhotoCropView::PhotoCropView(gpu::PlatformImage image, std::function<void(const gpu::PlatformImage&)> onCropped,
                             QWidget* parent)
    : QWidget(parent), image_(std::move(image)), onCropped_(std::move(onCropped))
{
    setObjectName(QStringLiteral("PhotoCropView"));
    dismiss = [this] { dismissScreen(this); };
    crop_ = new ImageCropView(image_.uprightBitmap(), this);
    crop_->setOnFinish([this](const ImageCropResult& result) { coordinator_.finished(result); });
    setFocusProxy(crop_);
}

PhotoCropView::~PhotoCropView() = default;

void PhotoCropView::Coordinator::finished(const ImageCropResult& result)
{
    // The handler may delete the view, and this coordinator with it as its member. After the call
    // just this local pointer may be consulted, which reads null once the view is gone; touching
    // `parent` first would use freed memory.
    QPointer<PhotoCropView> view(&parent);
    if (result.outcome == ImageCropResult::Outcome::cropped && !result.image.isNull() && parent.onCropped_)
        parent.onCropped_(gpu::PlatformImage(result.image));
    // The handler may have closed the cover already.
    if (view && view->dismiss)
        view->dismiss();
}

void PhotoCropView::resizeEvent(QResizeEvent*) { crop_->setGeometry(rect()); }

} // namespace kiplo
