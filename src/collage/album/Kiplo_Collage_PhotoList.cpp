/*
 * Fills the grid with one album's assets and turns a click into a picture for the delegate.
 * loadAlbum appends to the shared asset list and then queues the reload that makes the grid count
 * it; didSelectItem requests the picture and holds its ticket in pick_ until the next pick
 * replaces it.
 */
#include "collage/album/Kiplo_Collage_PhotoList.h"

#include "platform/Log.h"
#include "platform/MainThreadHop.h"

namespace kiplo {

Kiplo_Collage_PhotoList::Kiplo_Collage_PhotoList(QWidget* parent) : collage::AlbumAssetGrid(parent) {}

void Kiplo_Collage_PhotoList::loadAlbum(const std::string& albumName)
{
    auto& library = media::PhotoLibrary::shared();
    if (const auto album = library.fetchAlbum(QString::fromStdString(albumName)))
        for (media::Asset& asset : library.fetchAssets(album->localIdentifier, /*newestFirst=*/false))
            photoManager.images.push_back(std::move(asset));
    runOnMain(this, [this] { collectionView()->reloadData(); });
}

void Kiplo_Collage_PhotoList::didSelectItem(collage::CollectionView&, int item)
{
    // The grid's count dates from its last reload, while the public list may have changed since.
    if (item < 0 || item >= int(photoManager.images.size()))
        return;
    // A new ticket drops the previous pick's picture if it has not arrived yet.
    pick_ = pictures().request(photoManager.images[std::size_t(item)], QSize(kPickSide, kPickSide),
                               media::ImageContentMode::aspectFill, [this](QImage image) {
                                   if (image.isNull())
                                       return; // nothing readable: the slot keeps what it shows
                                   print("Selected image with size:",
                                         "(" + toText(double(image.width())) + ", " + toText(double(image.height())) + ")");
                                   // Looked up when the picture arrives, not at the click, since
                                   // the delegate may have gone meanwhile.
                                   if (auto* d = delegate.get())
                                       d->didSelectImage(gpu::PlatformImage(image));
                               });
}

} // namespace kiplo
