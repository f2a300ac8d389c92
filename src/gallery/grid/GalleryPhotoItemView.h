#pragma once
// One square cell of the gallery grid: the photo's thumbnail filling the square (or a grey
// square without one), in selection mode a dimmed, check-marked look when selected, and in
// browsing mode a small heart for favourites. The grid paints the cells it shows.

#include <QImage>
#include <QRectF>

#include <memory>

class QPainter;

namespace kiplo {

class Photo;

class GalleryPhotoItemView {
public:
    GalleryPhotoItemView(std::shared_ptr<Photo> photo, bool isSelected, bool showingMultiSelect);

    // Black over the picture: 0.5 for a selected cell in selection mode, else none.
    double dimming() const;
    bool showsCheckmark() const;
    bool showsFavoriteBadge() const;

    // Draws the cell into `cell` (a square); a null thumbnail draws the grey placeholder, or
    // black while the thumbnail is still being read.
    void paint(QPainter& painter, const QRectF& cell, const QImage& thumbnail, bool loading = false) const;

private:
    std::shared_ptr<Photo> photo_;
    bool isSelected_;
    bool showingMultiSelect_;
};

} // namespace kiplo
