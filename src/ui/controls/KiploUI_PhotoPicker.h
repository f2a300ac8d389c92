#pragma once
// The shared controls' photo picker: one image from the photo library or the file system,
// handed over as an opaque GPU image on the main thread.

#include <QString>
#include <functional>

class QFileDialog;
class QWidget;

namespace kiplo {

namespace gpu {
class Image;
}

class KiploUI_PhotoPicker {
public:
    using Picked = std::function<void(const gpu::Image&)>;

    // Opens the picker (images only, one selection) over `parent` and returns at once. `picked`
    // runs on the main thread with the chosen photo; nothing runs when the user cancels.
    static QFileDialog* present(QWidget* parent, Picked picked);
    // The same picker handing over the chosen file's path (the photo pickers built on it read it
    // their own way).
    static QFileDialog* presentForFile(QWidget* parent, std::function<void(const QString& path)> chosen);
    // Reads the photo at `path` off the main thread, upright by its orientation tag, and hands it
    // to `picked` on the main thread. A file that is not a readable image is logged and nothing
    // is handed over.
    static void load(const QString& path, Picked picked);
};

} // namespace kiplo
