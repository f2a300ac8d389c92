#pragma once
// File helpers of the photo library: a video file added to the user's library as a video asset
// outside any album (the recorded videos and the older video editor's exports).

#include "media/library/PhotoLibrary.h"

#include <QString>

#include <functional>
#include <optional>

namespace kiplo {

class FileUtil {
public:
    // Told whether the asset was made and, when not, why (the library's error).
    using Completion = std::function<void(bool success, std::optional<media::PhotoLibraryError> error)>;

    // Copies the video at `url` (a file path) into `library` (the shared library when null) as a
    // new asset with `options` (its date and place); the completion runs once the change has
    // finished (on the main queue).
    static void saveVideoToPhotoLibrary(const QString& url, Completion completion,
                                        media::PhotoLibrary* library = nullptr,
                                        const media::AssetCreationOptions& options = {});
};

} // namespace kiplo
