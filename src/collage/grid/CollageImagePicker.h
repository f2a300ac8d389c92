#pragma once
// The grid collage's picker of one photo for one slot, on the shared ImagePicker: the library
// dialog, images only, one choice. A cancel tells onSelectionCompleted alone. A chosen file tells
// onSelectionStarted, is read and decoded off the interface thread and turned into the slot's
// working copy (collage::collagePhoto: upright, shorter side at most 2160 pixels); then, on the
// main thread, the binding is set and onSelectionCompleted told. A file that gives no photo
// leaves the binding alone after one line naming the cause: "❌ Cannot load object of class
// UIImage: <reason>" (empty, or no picture format), "❌ Error loading image: <reason>"
// (unreadable, cut short, above the reader's pixel limit, refused by the decoder) or "❌ Failed to cast to UIImage" (no working copy could be
// made). Every pick ends in exactly one onSelectionCompleted.

#include "ui/controls/ImagePicker.h"

#include <functional>

class QFileDialog;
class QWidget;

namespace kiplo {

class CollageImagePicker {
public:
    CollageImagePicker(ImagePicker::Selection selectedImage, std::function<void()> onSelectionStarted,
                       std::function<void()> onSelectionCompleted);

    // Opens the dialog over `parent` (it deletes itself when closed) and returns it.
    QFileDialog* present(QWidget* parent) const;
    // The pick of `path`, as when it is chosen in the dialog.
    void load(const QString& path) const;

    // The line of a failed pick.
    static void reportFailure(const ImagePickFailure& failure);

private:
    ImagePickCallbacks callbacks() const;

    ImagePicker::Selection selectedImage_;
    std::function<void()> onSelectionStarted_;
    std::function<void()> onSelectionCompleted_;
};

} // namespace kiplo
