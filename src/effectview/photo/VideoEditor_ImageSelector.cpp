/*
 * Turns one picked photo into an ImageAsset. present opens the picker, didFinishPicking sends the
 * first pick to load on a background queue, and the result comes back to the main queue, where
 * completion is called. The worker gets its own copy of the pick and a pinned library, so it reads
 * no member. The callbacks check a weak reference to alive_ before touching the selector, since it
 * can be destroyed while the picker is open or a decode runs.
 */
#include "effectview/photo/VideoEditor_ImageSelector.h"

#include "gpu/PhotoReader.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "ui/controls/AlertOverlay.h"
#include "ui/util/UtilClass.h"

#include <QFileDialog>
#include <QWidget>

namespace kiplo {

VideoEditor_ImageSelector::~VideoEditor_ImageSelector() { *alive_ = false; }

QFileDialog* VideoEditor_ImageSelector::picker() const { return qobject_cast<QFileDialog*>(picker_.data()); }

void VideoEditor_ImageSelector::present(QWidget* parent)
{
    parent_ = parent;
    media::PickerConfiguration configuration;
    configuration.filter = media::PickerFilter::images;
    configuration.selectionLimit = 1;
    std::weak_ptr<bool> alive = alive_;
    picker_ = media::PhotoPickerDialog::present(parent, configuration,
                                                [this, alive](std::vector<media::PickerResult> results) {
                                                    if (alive.lock())
                                                        didFinishPicking(results);
                                                });
}

Expected<VideoEditor_ImageSelector::Loaded> VideoEditor_ImageSelector::load(const media::PickerResult& pick,
                                                                          const media::PhotoLibrary& library)
{
    Loaded loaded;
    if (pick.assetIdentifier)
        loaded.asset = library.fetchAsset(*pick.assetIdentifier);
    // A known asset's own file wins. An identifier the library does not know falls back to the
    // picker's path, and asset stays empty.
    const QString path = loaded.asset ? loaded.asset->filePath : pick.filePath;
    gpu::PhotoReader reader = gpu::PhotoReader::fromFile(path);
    reader.setLargestPixels(gpu::kLargestPhotoPixels);
    auto photo = reader.read();
    if (!photo)
        return unexpected(Error{describe(photo.error())});
    loaded.images = ImageAsset::makeImages(fixedOrientation(*photo));
    loaded.size = loaded.images.original.bitmap().size();
    // A decoded bitmap without its GPU image counts as a failed load, so completion never gets an
    // asset with an empty render image.
    if (loaded.images.render.isEmpty())
        return unexpected(Error{"the photo could not be made a GPU image"});
    return loaded;
}

void VideoEditor_ImageSelector::didFinishPicking(const std::vector<media::PickerResult>& results)
{
    if (results.empty()) {
        if (completion)
            completion(nullptr);
        return;
    }
    const media::PickerResult pick = results.front();
    log("canLoadObject");
    // A count, not a flag: a second pick can start while the first still decodes, and isLoading
    // stays true until both are back (2, 1, 0).
    ++loading_;
    std::weak_ptr<bool> alive = alive_;
    DispatchQueue::global(QoS::userInitiated).async([this, alive, pick, library = media::PhotoLibrary::pinned()] {
        Expected<Loaded> loaded = load(pick, *library);
        MainQueue::async([this, alive, pick, loaded = std::move(loaded)]() mutable {
            if (!alive.lock())
                return;
            // Lowered before the outcome is looked at, so a failed load balances the count too.
            --loading_;
            if (!loaded) {
                print("VideoEditor_ImageSelector could not load the photo:", loaded.error().message);
                if (QWidget* host = parent_ ? parent_->window() : nullptr)
                    AlertOverlay::present(host, QString::fromUtf8(kNotice), QString(), {{"OK"}});
                return;
            }
            auto asset = std::make_shared<ImageAsset>();
            print("image size >", loaded->size.width(), "x", loaded->size.height());
            // Noted before setImages takes the asset, so the answer does not rest on a moved-from
            // optional.
            const bool known = loaded->asset.has_value();
            if (pick.assetIdentifier)
                log("canLoadObject identifier");
            asset->setImages(std::move(loaded->images), std::move(loaded->asset));
            if (!known)
                log("canLoadObject identifier fail");
            if (completion)
                completion(asset);
        });
    });
}

} // namespace kiplo
