#pragma once
// The album grids' cell: one asset's picture filling the cell (aspect fill, clipped), read at the
// cell's size off the interface thread. The cell keeps the asset it shows and takes only that
// asset's picture; moving on to another asset drops the earlier request.

#include "collage/album/AssetPictures.h"
#include "collage/album/CollectionView.h"
#include "platform/Cancellable.h"

#include <QImage>
#include <QString>

namespace kiplo {

namespace collage {

// An image view in aspect-fill mode that clips to its bounds; without an image it draws nothing.
class AspectFillImageView : public QWidget {
    Q_OBJECT
public:
    explicit AspectFillImageView(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    const QImage& image() const { return image_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

} // namespace collage

class PhotoCell : public collage::CollectionViewCell {
    Q_OBJECT
public:
    static constexpr const char* kReuseIdentifier = "PhotoCell";

    explicit PhotoCell(QWidget* parent = nullptr);

    collage::AspectFillImageView* imageView() const { return imageView_; }
    // Shows `asset`: its picture, read through `pictures` at the cell's size in device pixels,
    // replaces what the cell showed once it arrives (the same asset again keeps its picture).
    void showAsset(const media::Asset& asset, collage::AssetPictures& pictures);
    const QString& representedAssetIdentifier() const { return assetIdentifier_; }
    // A picture has arrived for `assetIdentifier`: shown only when it is the cell's asset.
    void deliver(const QString& assetIdentifier, const QImage& image);

protected:
    void prepareForReuse() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QSize pixelSize() const;
    void request();

    collage::AspectFillImageView* imageView_;
    collage::AssetPictures* pictures_ = nullptr;
    media::Asset asset_;
    QString assetIdentifier_;
    QSize requestedSize_;
    bool hasPicture_ = false;
    Cancellable pending_;
};

// The same cell under a second name; the video grid uses "PhotoCell" all the same.
using KiploCollageVideoCell = PhotoCell;

} // namespace kiplo
