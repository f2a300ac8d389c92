/*
 * Feeds a three-column collection view as its data source: the count and the cells' assets come
 * from the subclass's gridAssets(), the pictures through pictures_. The cell class is registered
 * before the data source is set, since cellForItem() aborts when no PhotoCell can be dequeued.
 */
#include "collage/album/AlbumAssetGrid.h"

#include "collage/album/PhotoCell.h"

#include <QResizeEvent>

namespace kiplo::collage {

AlbumAssetGrid::AlbumAssetGrid(QWidget* parent) : QWidget(parent) { setupCollectionView(); }

AlbumAssetGrid::~AlbumAssetGrid() = default;

void AlbumAssetGrid::setupCollectionView()
{
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, QColor(Qt::yellow));
    setPalette(p);
    collectionView_ = new CollectionView(this);
    collectionView_->setGeometry(rect());
    collectionView_->setMinimumLineSpacing(kLineSpacing);
    collectionView_->setMinimumInteritemSpacing(kItemSpacing);
    collectionView_->registerCell(QString::fromLatin1(PhotoCell::kReuseIdentifier), [] { return new PhotoCell; });
    collectionView_->setDataSource(this);
    collectionView_->invalidateLayout();
}

void AlbumAssetGrid::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    collectionView_->setGeometry(rect());
}

// The 1 taken off the width makes room for the item spacing: at 300 wide the items are 99 × 100,
// and three of them with two gaps take 299, so the row still fits.
QSizeF AlbumAssetGrid::itemSize(double width) { return {width / kColumns - 1, width / kColumns}; }

int AlbumAssetGrid::numberOfItems(CollectionView&) { return int(gridAssets().size()); }

QSizeF AlbumAssetGrid::sizeForItem(CollectionView& view, int) { return itemSize(view.width()); }

CollectionViewCell* AlbumAssetGrid::cellForItem(CollectionView& view, int item)
{
    auto* cell = dynamic_cast<PhotoCell*>(view.dequeueReusableCell(QString::fromLatin1(PhotoCell::kReuseIdentifier), item));
    if (!cell)
        qFatal("Unable to dequeue PhotoCell");
    const auto& assets = gridAssets();
    if (item >= 0 && item < int(assets.size()))
        cell->showAsset(assets[std::size_t(item)], pictures_);
    return cell;
}

} // namespace kiplo::collage
