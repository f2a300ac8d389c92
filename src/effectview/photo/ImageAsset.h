#pragma once
// A picked photo: upright, as a GPU image for editing and a preview-sized one (long side 1600),
// the library asset it came from and, read afterwards, the file's properties with the
// orientation set to 1 (the pixels are upright already). Shared by reference.

#include "gpu/Image.h"
#include "gpu/PlatformImage.h"
#include "media/library/PhotoLibrary.h"
#include "media/metadata/MetadataValue.h"

#include <memory>
#include <optional>

namespace kiplo {

class ImageAsset : public std::enable_shared_from_this<ImageAsset> {
public:
    static constexpr double kPreviewLongSide = 1600;

    // The images of one photo, made off the interface thread.
    struct Images {
        gpu::PlatformImage original; // upright
        gpu::Image render;
        gpu::Image preview;
    };
    static Images makeImages(const gpu::PlatformImage& upright);

    ImageAsset();

    std::optional<gpu::PlatformImage> originalImage;
    std::optional<gpu::Image> originalRenderImage;
    std::optional<gpu::Image> previewImage;
    std::optional<gpu::Image> effectAppliedFullSize;
    // At first the one entry "" → "".
    media::ImageProperties exifMeta;
    std::optional<media::Asset> asset;

    // Fills the images; with an asset, starts reading its file's properties (they arrive later,
    // on the main thread). On the main thread.
    void setImage(const gpu::PlatformImage& upright, std::optional<media::Asset> asset);
    void setImages(Images images, std::optional<media::Asset> asset);
    void fetchMetadata(const media::Asset& asset);

    static media::ImageProperties emptyMetadata();
};

} // namespace kiplo
