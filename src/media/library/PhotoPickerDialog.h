#pragma once
// The photo picker: a file dialog over the photo library's folders and the rest of the file
// system, for images, videos or both, picking one or several files. Kept apart from
// PhotoLibrary.h so that the library's users need no Qt Widgets.

#include "media/library/PhotoLibrary.h"

#include <functional>
#include <optional>
#include <vector>

class QFileDialog;
class QWidget;

namespace kiplo::media {

enum class PickerFilter { images, videos, any };

struct PickerConfiguration {
    PickerFilter filter = PickerFilter::images;
    int selectionLimit = 1; // 0: no limit
};

struct PickerResult {
    QString filePath;
    AssetMediaType mediaType = AssetMediaType::unknown;
    std::optional<QString> assetIdentifier; // when the file is an asset of the library
};

class PhotoPickerDialog {
public:
    // Opens the dialog window-modal over `parent` and returns at once. The completion runs on the
    // main thread with the picked files (at most `selectionLimit`), or an empty list when the
    // user cancels. The dialog deletes itself when closed.
    static QFileDialog* present(QWidget* parent, const PickerConfiguration& configuration,
                                std::function<void(std::vector<PickerResult>)> completion,
                                PhotoLibrary& library = PhotoLibrary::shared());

    // The media type of a file by its name.
    static AssetMediaType mediaTypeOf(const QString& path);
};

} // namespace kiplo::media
