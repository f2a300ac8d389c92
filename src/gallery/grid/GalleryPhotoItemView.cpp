/*
 * Paints one cell of the grid from the photo and the two flags given at construction. paint()
 * works from the back to the front: a flat fill or the picture first, then the dimming, then a
 * check mark or a heart. The small queries above it decide which of these overlays appear. The
 * check mark needs selection mode and the heart needs its absence, so the two never share a cell.
 */
#include "gallery/grid/GalleryPhotoItemView.h"

#include "gallery/store/Photo.h"
#include "ui/controls/PaintedButton.h"

#include <QPainter>
#include <QPainterPath>

namespace kiplo {

GalleryPhotoItemView::GalleryPhotoItemView(std::shared_ptr<Photo> photo, bool isSelected, bool showingMultiSelect)
    : photo_(std::move(photo)), isSelected_(isSelected), showingMultiSelect_(showingMultiSelect)
{
}

double GalleryPhotoItemView::dimming() const { return showingMultiSelect_ && isSelected_ ? 0.5 : 0.0; }
bool GalleryPhotoItemView::showsCheckmark() const { return showingMultiSelect_ && isSelected_; }
bool GalleryPhotoItemView::showsFavoriteBadge() const { return photo_->isFavorite() && !showingMultiSelect_; }

void GalleryPhotoItemView::paint(QPainter& p, const QRectF& cell, const QImage& thumbnail, bool loading) const
{
    p.save();
    p.setClipRect(cell);
    if (loading) {
        p.fillRect(cell, Qt::black);
    } else if (thumbnail.isNull()) {
        p.fillRect(cell, QColor(128, 128, 128, 51));
    } else {
        // Aspect fill: the centre of the picture, cut to the square.
        const QSizeF size = thumbnail.size();
        // The larger ratio makes the picture cover the cell both ways. For a 100 × 100 cell and a
        // 200 × 100 thumbnail it is max(0.5, 1) = 1, so `shown` is 100 × 100 and the source starts
        // at x = 50.
        const double scale = std::max(cell.width() / size.width(), cell.height() / size.height());
        const QSizeF shown(cell.width() / scale, cell.height() / scale);
        const QRectF source(QPointF((size.width() - shown.width()) / 2, (size.height() - shown.height()) / 2), shown);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(cell, thumbnail, source);
    }
    auto drawWhite = [&](const char* name, double size, QPointF centre) {
        drawSymbol(p, QString::fromLatin1(name), size, Qt::white, centre);
    };
    // Drawn before the check mark, which would otherwise be darkened too.
    if (dimming() > 0)
        p.fillRect(cell, QColor(0, 0, 0, int(255 * dimming())));
    if (showsCheckmark())
        drawWhite("checkmark.circle.fill", 24, cell.center());
    if (showsFavoriteBadge()) {
        // A 12-point heart padded by 6 in a black circle, 8 points from the top trailing corner.
        const double diameter = 12 + 2 * 6;
        const QRectF badge(cell.right() - 8 - diameter, cell.top() + 8, diameter, diameter);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 128));
        p.drawEllipse(badge);
        drawWhite("heart.fill", 12, badge.center());
    }
    p.restore();
}

} // namespace kiplo
