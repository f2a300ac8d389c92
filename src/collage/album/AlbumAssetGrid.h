#pragma once
// What the album collage makers' photo and video grids share: the platform's yellow behind a
// vertical flow of three columns, line and item spacing 1, each item (w ÷ 3 − 1) × (w ÷ 3) for a
// grid w points wide, one "PhotoCell" per asset in view showing its picture.

#include "collage/album/AssetPictures.h"
#include "collage/album/CollectionView.h"
#include "media/library/PhotoLibrary.h"

#include <QWidget>

#include <vector>

namespace kiplo::collage {

class AlbumAssetGrid : public QWidget, public CollectionViewDataSource {
    Q_OBJECT
public:
    static constexpr double kLineSpacing = 1;
    static constexpr double kItemSpacing = 1;
    static constexpr int kColumns = 3;

    ~AlbumAssetGrid() override;

    CollectionView* collectionView() const { return collectionView_; }
    // Where the cells' pictures and the picks are read (tests give it their reader).
    AssetPictures& pictures() { return pictures_; }
    void setPictures(AssetPictures pictures) { pictures_ = std::move(pictures); }

    // The item size of a grid `width` points wide.
    static QSizeF itemSize(double width);

    int numberOfItems(CollectionView& view) override;
    CollectionViewCell* cellForItem(CollectionView& view, int item) override;
    QSizeF sizeForItem(CollectionView& view, int item) override;

protected:
    explicit AlbumAssetGrid(QWidget* parent = nullptr);
    // The assets the grid shows, in order.
    virtual const std::vector<media::Asset>& gridAssets() const = 0;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupCollectionView();

    CollectionView* collectionView_ = nullptr;
    AssetPictures pictures_;
};

} // namespace kiplo::collage
