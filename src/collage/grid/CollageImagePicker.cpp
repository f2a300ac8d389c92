/*
 * Connects one slot's photo pick to the shared ImagePicker. The dialog and the direct load of a
 * path pass the same binding and the same callbacks() set, so both kinds of pick are prepared,
 * reported and completed alike.
 */
#include "collage/grid/CollageImagePicker.h"

#include "collage/grid/CollageRenderer.h"
#include "platform/Log.h"

namespace kiplo {

CollageImagePicker::CollageImagePicker(ImagePicker::Selection selectedImage, std::function<void()> onSelectionStarted,
                                       std::function<void()> onSelectionCompleted)
    : selectedImage_(std::move(selectedImage)), onSelectionStarted_(std::move(onSelectionStarted)),
      onSelectionCompleted_(std::move(onSelectionCompleted))
{
}

ImagePickCallbacks CollageImagePicker::callbacks() const
{
    // Built anew for each pick from copies of the stored functions. The prepare step captures
    // nothing and the failure handler is static, so the set holds no pointer to this object.
    ImagePickCallbacks c;
    c.onSelectionStarted = onSelectionStarted_;
    c.onSelectionCompleted = onSelectionCompleted_;
    c.prepare = [](const gpu::PlatformImage& photo) { return collage::collagePhoto(photo); };
    c.failed = &CollageImagePicker::reportFailure;
    return c;
}

QFileDialog* CollageImagePicker::present(QWidget* parent) const
{
    return ImagePicker::present(parent, selectedImage_, callbacks());
}

void CollageImagePicker::load(const QString& path) const { ImagePicker::load(path, selectedImage_, callbacks()); }

void CollageImagePicker::reportFailure(const ImagePickFailure& failure)
{
    // Each kind returns after its line and there is no default, so a kind added later would log
    // nothing until it gets a case here.
    switch (failure.kind) {
    // The reader's words name the cause ("The file is not a picture that can be read").
    case ImagePickFailure::Kind::notAnImage: log("❌ Cannot load object of class UIImage: " + failure.reason); return;
    case ImagePickFailure::Kind::loadFailed: log("❌ Error loading image: " + failure.reason); return;
    case ImagePickFailure::Kind::notPrepared: log("❌ Failed to cast to UIImage"); return;
    }
}

} // namespace kiplo
