#pragma once
// The photo-library picker for one image, bound to an optional platform image. The picker offers
// images only and one choice; it closes before anything is read. The picked file is read and
// decoded off the interface thread and the binding becomes the photo (its orientation tag kept
// as its orientation) on the main queue. A file that holds no readable photo (not a picture, cut
// short, larger than the decoder allows) leaves the binding as it was, with one line saying why;
// cancelling leaves it too.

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

    // Opens the picker over `parent` and returns at once; the choice is loaded once the dialog
    // has closed.
    static QFileDialog* present(QWidget* parent, Selection selection);
    // Reads `path` and sets the binding as above.
    static void load(const QString& path, Selection selection);
};

} // namespace kiplo
