#pragma once
// Deleting photos from the gallery: the records first, then their files. Files go only once the
// deletion is stored, so a failed save loses nothing: the context's pending work is rolled back
// and every record and file stays.

#include "gallery/store/GalleryStore.h"

#include <memory>
#include <vector>

namespace kiplo {

// Removes `photos` from `context` and saves; on success deletes each photo's display image,
// thumbnail and original. On failure the context is rolled back and the store's error returned.
// Call on the context's thread.
Expected<void, StoreError> deletePhotos(ModelContext& context, const std::vector<std::shared_ptr<Photo>>& photos);

} // namespace kiplo
