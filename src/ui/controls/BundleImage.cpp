/*
 * Draws named pictures, either decoded images or symbols, in a plain view and on a button. Both
 * widgets decode when the picture changes and keep the result, so a repaint only scales and draws
 * it. Their setters all end in update(), and the painting reads the members afresh. The shared
 * drawing function does the fitting and tinting; the view handles its fill, scale and aspect-fill
 * cropping itself.
 */
#include "ui/controls/BundleImage.h"

#include "platform/Bundle.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace kiplo {

namespace {
// Dims a held button's face.
constexpr double kHeldOpacity = 0.5;
} // namespace

QImage decodeBundlePicture(const BundlePicture& picture)
{
    if (picture.kind != BundlePicture::Kind::image || picture.name.isEmpty())
        return {};
    return Bundle::image(picture.name);
}

void drawBundlePicture(QPainter& p, const BundlePicture& picture, const QImage& image, const QRectF& frame,
                       const QColor& tint)
{
    if (picture.name.isEmpty() || frame.isEmpty())
        return;
    if (picture.kind == BundlePicture::Kind::symbol) {
        // Without a size of its own, a symbol in a 40 by 30 frame is drawn at 0.6 * 30 = 18.
        const double size = picture.symbolSize > 0 ? picture.symbolSize : std::min(frame.width(), frame.height()) * 0.6;
        drawSymbol(p, picture.name, size, tint.isValid() ? tint : QColor(Qt::white), frame.center());
        return;
    }
    if (image.isNull())
        return;
    QSizeF size = image.size();
    // An image of 200 by 100 in a 50 by 50 frame becomes 50 by 25, with 12.5 left free above and
    // below.
    size.scale(frame.size(), Qt::KeepAspectRatio);
    const QRectF target(frame.center() - QPointF(size.width() / 2, size.height() / 2), size);
    if (!tint.isValid()) {
        p.drawImage(target, image);
        return;
    }
    // Painting on this copy detaches it, so the caller's cached image keeps its colours.
    QImage shape = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter fill(&shape);
    // SourceIn keeps the tint only in proportion to the alpha already there: a half-transparent
    // pixel becomes half-transparent tint, and an opaque image becomes a solid rectangle.
    fill.setCompositionMode(QPainter::CompositionMode_SourceIn);
    fill.fillRect(shape.rect(), tint);
    fill.end();
    p.drawImage(target, shape);
}

// ---- BundleImageView

BundleImageView::BundleImageView(const QString& imageName, QWidget* parent)
    : QWidget(parent), picture_(BundlePicture::image(imageName)), image_(decodeBundlePicture(picture_))
{
}

void BundleImageView::setImage(const QString& name) { setPicture(BundlePicture::image(name)); }

void BundleImageView::setPicture(const BundlePicture& picture)
{
    // image_ must always match picture_, so the two change together; an equal picture skips the
    // decoding.
    if (picture != picture_) {
        picture_ = picture;
        image_ = decodeBundlePicture(picture_);
    }
    update();
}

void BundleImageView::setScale(double scale)
{
    scale_ = scale;
    update();
}

void BundleImageView::setFill(const QColor& fill, double cornerRadius)
{
    fill_ = fill;
    cornerRadius_ = cornerRadius;
    update();
}

void BundleImageView::setFillMode(FillMode mode)
{
    fillMode_ = mode;
    update();
}

void BundleImageView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF frame(rect());
    if (fill_.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill_);
        p.drawRoundedRect(frame, cornerRadius_, cornerRadius_);
    }
    if (scale_ != 1) {
        // Moving the centre to the origin and back scales about it: at 0.5 in a view 100 wide, the
        // left edge lands at 25. The fill is already painted and keeps its full size.
        p.translate(frame.center());
        p.scale(scale_, scale_);
        p.translate(-frame.center());
    }
    // A symbol or an image that failed to decode falls through to the fitted drawing. Otherwise
    // the image covers the frame, 200 by 100 becoming 100 by 50 in a 50 by 50 view, and the clip
    // cuts 25 from each side.
    if (fillMode_ == FillMode::aspectFill && picture_.kind == BundlePicture::Kind::image && !image_.isNull()) {
        QPainterPath corners;
        corners.addRoundedRect(frame, cornerRadius_, cornerRadius_);
        p.setClipPath(corners);
        QSizeF size = image_.size();
        size.scale(frame.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(frame.center() - QPointF(size.width() / 2, size.height() / 2), size), image_);
        return;
    }
    drawBundlePicture(p, picture_, image_, frame);
}

// ---- BundleImageButton

BundleImageButton::BundleImageButton(QSize size, const BundlePicture& picture, QWidget* parent)
    : PaintedButton(size, {}, parent), picture_(picture), image_(decodeBundlePicture(picture_))
{
    setPainter([this](QPainter& p, const QRectF& frame) {
        if (isDown())
            p.setOpacity(kHeldOpacity);
        QRectF box = frame;
        // An unset QSizeF counts as empty, which leaves the whole button as the box.
        if (!pictureSize_.isEmpty())
            box = QRectF(frame.center() - QPointF(pictureSize_.width() / 2, pictureSize_.height() / 2), pictureSize_);
        drawBundlePicture(p, picture_, image_, box);
    });
}

void BundleImageButton::setImage(const QString& name) { setPicture(BundlePicture::image(name)); }

void BundleImageButton::setPicture(const BundlePicture& picture)
{
    if (picture != picture_) {
        picture_ = picture;
        image_ = decodeBundlePicture(picture_);
    }
    update();
}

void BundleImageButton::setPictureSize(QSizeF size)
{
    pictureSize_ = size;
    update();
}

} // namespace kiplo
