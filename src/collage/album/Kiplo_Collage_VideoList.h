#pragma once
// The album video collage maker's grid: the videos received, each as its first frame, three to a
// row, in the photo grid's cells. A click does nothing.

#include "collage/album/AlbumAssetGrid.h"
#include "collage/album/Kiplo_VideoListManager.h"
#include "ui/controls/WeakDelegate.h"

namespace kiplo {

// The grid reports nothing to it.
class Delegate_Kiplo_Collage_VideoList {
public:
    virtual ~Delegate_Kiplo_Collage_VideoList() = default;
};

class Kiplo_Collage_VideoList : public collage::AlbumAssetGrid {
    Q_OBJECT
public:
    explicit Kiplo_Collage_VideoList(QWidget* parent = nullptr);

    Kiplo_VideoListManager videoManager;
    WeakDelegate<Delegate_Kiplo_Collage_VideoList> delegate;

protected:
    const std::vector<media::Asset>& gridAssets() const override { return videoManager.videos; }
};

} // namespace kiplo
