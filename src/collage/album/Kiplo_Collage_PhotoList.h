#pragma once
// The album photo collage maker's grid: every asset of one album of the photo library (photos
// and videos, a video as its first frame), three to a row. A click reads the asset's picture at
// 1200 × 1200 (aspect fill) off the interface thread and hands it to the delegate; a newer
// click's picture wins over an older one still being read.

#include "collage/album/AlbumAssetGrid.h"
#include "gpu/PlatformImage.h"
#include "platform/Cancellable.h"
#include "ui/controls/WeakDelegate.h"

#include <string>
#include <vector>

namespace kiplo {

class Delegate_Kiplo_Collage_PhotoList {
public:
    virtual ~Delegate_Kiplo_Collage_PhotoList() = default;
    // A picked asset's picture, on the main thread.
    virtual void didSelectImage(const gpu::PlatformImage& image) = 0;
};

// The album's assets (not decoded pictures), in the order the library gave them.
class PhotoManager {
public:
    std::vector<media::Asset> images;
};

class Kiplo_Collage_PhotoList : public collage::AlbumAssetGrid {
    Q_OBJECT
public:
    static constexpr int kPickSide = 1200; // pixels of the picked picture's target square

    explicit Kiplo_Collage_PhotoList(QWidget* parent = nullptr);

    PhotoManager photoManager;
    WeakDelegate<Delegate_Kiplo_Collage_PhotoList> delegate;

    // Appends every asset of the first album titled exactly `albumName` (none for a title no
    // album has) and queues one reload on the main queue either way. Photo access is not asked:
    // without it the library lets nothing be read.
    void loadAlbum(const std::string& albumName);

    void didSelectItem(collage::CollectionView& view, int item) override;

protected:
    const std::vector<media::Asset>& gridAssets() const override { return photoManager.images; }

private:
    Cancellable pick_;
};

} // namespace kiplo
