/*
 * Takes the first photo of a finished pick from its library record to an upright grey matte. The
 * pick is only stored until the picker closes; then a worker reads the picture's header, looks the
 * asset up and asks for its file, and another worker block reads the matte and its orientation.
 * The result goes to the listener on the main thread. A pick that fails before its file is found
 * ends there, without a call to the listener.
 */
#include "capture/PortraitPicker.h"

#include "gpu/PhotoReader.h"
#include "media/metadata/ImageMetadata.h"
#include "media/metadata/PortraitMatteData.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"

#include <QFileInfo>

namespace kiplo::capture {

bool PortraitPicker::didFinishPicking(std::vector<media::PickerResult> results)
{
    selectedAssets = std::move(results);
    return true;
}

void PortraitPicker::loadFirstAsset()
{
    if (selectedAssets.empty())
        return;
    const media::PickerResult first = selectedAssets.front();
    // Taken before the work leaves this thread and passed through both worker blocks, so that the
    // last hop to the main thread is tied to this object's lifetime.
    const OwnerGuard owner(lifetime_);
    DispatchQueue::global(QoS::userInitiated).async([first, owner, this] {
        // The full-resolution picture's size, from its header.
        auto reader = gpu::PhotoReader::fromFile(first.filePath);
        const auto header = reader.header();
        if (!header)
            return;
        log("📸 [PortraitPicker] image size: " + std::to_string(header->size.width()) + "x" + std::to_string(header->size.height()));
        if (!first.assetIdentifier)
            return;
        const auto asset = media::PhotoLibrary::shared().fetchAsset(*first.assetIdentifier);
        if (!asset)
            return;
        requestFileURL(*asset, [owner, this](std::optional<QString> url) {
            // A file that is gone ends the chain here, whereas a file without a usable matte still
            // reaches matteLoaded, with none.
            if (!url)
                return;
            std::optional<gpu::PlatformImage> matte = loadPortraitMatte(*url);
            runOnMain(owner, [this, matte = std::move(matte)] {
                if (matteLoaded)
                    matteLoaded(matte);
            });
        });
    });
}

void PortraitPicker::requestFileURL(const media::Asset& asset, std::function<void(std::optional<QString>)> completion)
{
    if (asset.mediaType != media::AssetMediaType::image && asset.mediaType != media::AssetMediaType::video)
        return;
    DispatchQueue::global(QoS::utility).async([path = asset.filePath, completion = std::move(completion)] {
        completion(QFileInfo(path).isFile() ? std::optional<QString>(path) : std::nullopt);
    });
}

std::optional<gpu::PlatformImage> PortraitPicker::loadPortraitMatte(const QString& url)
{
    const auto matte = media::readPortraitMatteFile(url);
    if (!matte) {
        log("📸 [PortraitPicker] " + media::describe(matte.error()));
        return std::nullopt;
    }
    const auto properties = media::ImageMetadata::read(url);
    // Without properties there is no map to search and entry is a blank iterator, so the test of
    // properties below must come before entry is compared.
    const auto entry = properties ? properties->root.find(media::prop::Orientation) : decltype(properties->root.end()){};
    const std::optional<std::int64_t> exif =
        properties && entry != properties->root.end() ? entry->second.toInt() : std::nullopt;
    const auto orientation = exif ? gpu::orientationFromExif(int(*exif)) : std::nullopt;
    if (!orientation) {
        log("📸 [PortraitPicker] The photo has no orientation entry; no matte");
        return std::nullopt;
    }
    // A copy: the picture outlives the matte's buffer.
    const QImage stored =
        QImage(matte->data(), matte->width(), matte->height(), qsizetype(matte->stride()), QImage::Format_Grayscale8).copy();
    // With EXIF orientation 6, a quarter turn, a stored matte of 768x576 comes out as 576x768.
    return gpu::PlatformImage(gpu::orientedUpright(stored, *orientation));
}

} // namespace kiplo::capture
