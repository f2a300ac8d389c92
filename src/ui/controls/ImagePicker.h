#pragma once
// The photo-library picker for one image, bound to an optional platform image: a picked file is
// read off the interface thread and, on the main thread, the binding becomes the photo (its
// orientation tag kept as its orientation), or none when the file holds no readable image.
// Cancelling leaves the binding as it was.

#include "gpu/PlatformImage.h"
#include "ui/controls/Binding.h"

#include <QString>
#include <optional>

class QFileDialog;
class QWidget;

namespace kiplo {

class ImagePicker {
public:
    using Selection = Binding<std::optional<gpu::PlatformImage>>;

    // Opens the picker (images only, one selection) over `parent` and returns at once.
    static QFileDialog* present(QWidget* parent, Selection selection);
    // Reads `path` and sets the binding as above (a file that is not a readable image is logged).
    static void load(const QString& path, Selection selection);
};

} // namespace kiplo
