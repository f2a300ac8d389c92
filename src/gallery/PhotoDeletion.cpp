/*
 * Removes the records, saves, and deletes the files last, since a deleted file cannot be rolled
 * back.
 */
#include "gallery/PhotoDeletion.h"

#include "gallery/store/ImageFileManager.h"

namespace kiplo {

Expected<void, StoreError> deletePhotos(ModelContext& context, const std::vector<std::shared_ptr<Photo>>& photos)
{
    struct Names {
        std::string image, thumbnail;
        std::optional<std::string> original;
    };
    std::vector<Names> names;
    names.reserve(photos.size());
    for (const auto& photo : photos) {
        // Copied before the removal, because the file names are still needed after the save, when
        // the records are gone.
        names.push_back({photo->imageFileName(), photo->thumbnailFileName(), photo->originalFileName()});
        context.remove(photo);
    }
    if (auto saved = context.save(); !saved) {
        context.rollback();
        return saved;
    }
    auto& files = ImageFileManager::shared();
    for (const auto& n : names) {
        files.deleteFiles(n.image);
        files.deleteFiles(n.thumbnail);
        files.deleteFiles(n.original);
    }
    return {};
}

} // namespace kiplo
