/*
 * Holds the images of one picked photo and fetches its file properties in the background. The
 * image work needs no instance, so it can run ahead on another thread and be handed over with
 * setImages. The file is read on a utility queue and its result stored from a main queue task, so
 * exifMeta changes later than the images.
 */
#include "effectview/photo/ImageAsset.h"

#include "gpu/Kiplo_GpuContextHelper.h"
#include "media/metadata/ImageMetadata.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"

namespace kiplo {

media::ImageProperties ImageAsset::emptyMetadata()
{
    media::ImageProperties properties;
    properties.root[""] = media::MetadataValue(std::string());
    return properties;
}

ImageAsset::ImageAsset() : exifMeta(emptyMetadata()) {}

ImageAsset::Images ImageAsset::makeImages(const gpu::PlatformImage& upright)
{
    Images images;
    images.original = upright;
    images.render = makeRenderImage(upright);
    // Scaled from the render image just made, so the upright picture is converted once.
    images.preview = resizeRenderImage(images.render, kPreviewLongSide);
    return images;
}

void ImageAsset::setImage(const gpu::PlatformImage& upright, std::optional<media::Asset> from)
{
    setImages(makeImages(upright), std::move(from));
}

void ImageAsset::setImages(Images images, std::optional<media::Asset> from)
{
    originalImage = std::move(images.original);
    originalRenderImage = std::move(images.render);
    previewImage = std::move(images.preview);
    // Without an asset the new images are in place, but asset and exifMeta keep what they held.
    if (!from)
        return;
    asset = std::move(from);
    fetchMetadata(*asset);
}

void ImageAsset::fetchMetadata(const media::Asset& from)
{
    // Gives an empty pointer unless a shared_ptr owns this object; the result is then dropped
    // below.
    std::weak_ptr<ImageAsset> weak = weak_from_this();
    DispatchQueue::global(QoS::utility).async([weak, path = from.filePath, library = media::PhotoLibrary::pinned()] {
        QString error;
        std::optional<media::ImageProperties> read = media::ImageMetadata::read(path, &error);
        MainQueue::async([weak, read = std::move(read)]() mutable {
            auto self = weak.lock();
            if (!self)
                return;
            if (!read) {
                log("Unable to fetch metadata");
                self->exifMeta = emptyMetadata();
                return;
            }
            read->root[media::prop::Orientation] = media::MetadataValue(1);
            // Only that it was read: the properties may hold where the photo was taken.
            print("ImageAsset metadata read,", read->root.size() + read->dictionaries.size(), "keys");
            self->exifMeta = std::move(*read);
        });
    });
}

} // namespace kiplo
