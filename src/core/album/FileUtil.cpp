/*
 * Hands a video file to the given or shared photo library and reduces the library's answer to
 * success or an error.
 */
#include "core/album/FileUtil.h"

namespace kiplo {

void FileUtil::saveVideoToPhotoLibrary(const QString& url, Completion completion, media::PhotoLibrary* library,
                                       const media::AssetCreationOptions& options)
{
    media::PhotoLibrary& target = library ? *library : media::PhotoLibrary::shared();
    target.addVideoFile(url, options, [completion = std::move(completion)](std::optional<media::Asset> asset,
                                                                     std::optional<media::PhotoLibraryError> error) {
        // The asset alone decides success; an error that comes with one is dropped.
        if (completion)
            completion(asset.has_value(), asset ? std::nullopt : std::move(error));
    });
}

} // namespace kiplo
