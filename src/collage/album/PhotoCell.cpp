#include "collage/album/PhotoCell.h"

#include <QPainter>
#include <QResizeEvent>

#include <cmath>

namespace kiplo {

namespace collage {

AspectFillImageView::AspectFillImageView(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void AspectFillImageView::setImage(const QImage& image)
{
    image_ = image;
    update();
}

void AspectFillImageView::paintEvent(QPaintEvent*)
{
    if (image_.isNull() || width() <= 0 || height() <= 0)
        return;
    const QRectF box = rect();
    QSizeF size = image_.size();
    size.scale(box.size(), Qt::KeepAspectRatioByExpanding);
    const QRectF target(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                        size.height());
    QPainter p(this);
    p.setClipRect(box);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image_);
}

} // namespace collage

PhotoCell::PhotoCell(QWidget* parent) : collage::CollectionViewCell(parent), imageView_(new collage::AspectFillImageView(this)) {}

void PhotoCell::showAsset(const media::Asset& asset, collage::AssetPictures& pictures)
{
    pictures_ = &pictures;
    if (asset.localIdentifier == assetIdentifier_ && (hasPicture_ || pending_.active()))
        return;
    if (asset.localIdentifier != assetIdentifier_) {
        imageView_->setImage({});
        hasPicture_ = false;
    }
    asset_ = asset;
    assetIdentifier_ = asset.localIdentifier;
    request();
}

void PhotoCell::request()
{
    if (!pictures_ || assetIdentifier_.isEmpty())
        return;
    requestedSize_ = pixelSize();
    // Replacing the ticket drops the request made for what the cell showed before.
    pending_ = pictures_->request(asset_, requestedSize_, media::ImageContentMode::aspectFill,
                                  [this, id = assetIdentifier_](QImage image) {
                                      pending_ = Cancellable();
                                      deliver(id, image);
                                  });
}

void PhotoCell::deliver(const QString& assetIdentifier, const QImage& image)
{
    if (assetIdentifier != assetIdentifier_)
        return; // a late picture of the asset the cell showed before
    // An asset that cannot be read leaves its cell empty.
    hasPicture_ = !image.isNull();
    imageView_->setImage(image);
}

void PhotoCell::prepareForReuse()
{
    // A cell out of view reads nothing; the asset and its picture stay for a return to it.
    pending_.cancel();
}

QSize PhotoCell::pixelSize() const
{
    const double ratio = devicePixelRatioF();
    return {int(std::ceil(width() * ratio)), int(std::ceil(height() * ratio))};
}

void PhotoCell::resizeEvent(QResizeEvent* event)
{
    collage::CollectionViewCell::resizeEvent(event);
    imageView_->setGeometry(rect());
    // Grown past the picture it asked for: read again at the new size.
    const QSize now = pixelSize();
    if (isVisible() && !assetIdentifier_.isEmpty() && (now.width() > requestedSize_.width() || now.height() > requestedSize_.height()))
        request();
}

} // namespace kiplo
