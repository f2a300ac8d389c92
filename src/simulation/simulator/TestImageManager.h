#pragma once
// The camera simulator's test photos: the ten bundle photos (one per lens they suit), the index
// the user last chose (kept under "selectedTestImageIndex") and the chosen photo, which the
// simulator model renders. Main thread.

#include "gpu/PlatformImage.h"
#include "platform/Cancellable.h"
#include "platform/Published.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kiplo {

class TestImageManager {
public:
    static constexpr const char* selectedImageIndexKey = "selectedTestImageIndex";

    static TestImageManager& shared();

    // Loads the photos, then takes the stored index when it names one of them (no photo is
    // selected until selectImage(at:)).
    TestImageManager();
    TestImageManager(const TestImageManager&) = delete;
    TestImageManager& operator=(const TestImageManager&) = delete;

    Published<std::optional<gpu::PlatformImage>> selectedImage;
    Published<std::vector<gpu::PlatformImage>> testImages;
    // Every assignment is also written under selectedImageIndexKey.
    Published<int64_t> selectedTestImageIndex{0};
    Published<std::vector<std::string>> testImageNames;

    // The photo at `index` becomes the selection and the stored index; an index outside
    // testImages changes nothing.
    void selectImage(int64_t index);
    // Every photo of testImageNames found in the bundle, in order (a missing one is logged and
    // skipped); the symbol image "photo" when none is found. Photos a prefetch has decoded or is
    // decoding are taken from it.
    void loadTestImages();
    // Starts decoding the photos on a thread of their own without waiting for them (once), so that the first
    // manager made later, as the simulator opens, finds them decoded. Any thread.
    static void prefetchPhotos();

private:
    Cancellable indexWriter_;
};

} // namespace kiplo
