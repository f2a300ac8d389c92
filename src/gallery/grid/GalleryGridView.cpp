/*
 * Draws photos as a scrolling grid of square cells and reports taps and long presses on them.
 * Cells are not widgets: painting, hit testing and the scroll range all work out positions from
 * the index, the column count and the viewport width, so they must agree on the same geometry. A
 * press stores the index under it, and the later tap or long press uses that index unless a scroll
 * has cleared it. Changes of photos, columns or size have to refresh the scroll range.
 */
#include "gallery/grid/GalleryGridView.h"

#include "gallery/store/Photo.h"
#include "gallery/grid/GalleryPhotoItemView.h"
#include "ui/controls/DragTracker.h"
#include "ui/util/ScrollIndicator.h"

#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace kiplo {

GalleryGridView::GalleryGridView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Qt no longer clears the background with this attribute, so paintEvent has to fill the whole
    // viewport itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(20);
    useThinScrollIndicator(this);
    // A press that moves is neither a tap nor a long press.
    DragTrackerOptions press;
    press.threshold = kLongPressMovement;
    press.axis = DragAxis::free;
    press.longPressDuration = kLongPressSeconds;
    DragHandlers h;
    h.pressed = [this](QPointF at) { pressedIndex_ = indexAt(at); };
    h.longPressed = [this](QPointF) { firePressedCell(true); };
    h.tapped = [this](QPointF at) {
        // A tap counts only if it ends in the cell where it began. Two points outside the cells
        // both give -1 and compare equal; firePressedCell then drops them.
        if (indexAt(at) == pressedIndex_)
            firePressedCell(false);
    };
    press_ = GestureWatcher::of(viewport()).trackDrags(press, std::move(h));
    // Painting only looks thumbnails up, so a repaint is needed once one has loaded.
    cacheSubscription_ = cache_.loaded.connect([this] { viewport()->update(); });
}

GalleryGridView::~GalleryGridView() = default;

void GalleryGridView::setPhotos(std::vector<std::shared_ptr<Photo>> photos)
{
    photos_ = std::move(photos);
    // A record's favourite mark and thumbnail show as soon as they change.
    photoSubscriptions_.clear();
    for (const auto& photo : photos_)
        photoSubscriptions_.push_back(photo->observe([this](Photo::Property p) {
            if (p == Photo::Property::isFavorite || p == Photo::Property::thumbnailFileName)
                viewport()->update();
        }));
    updateScrollRange();
    viewport()->update();
}

void GalleryGridView::setColumns(int columns)
{
    // At least one column, because the geometry divides by this number.
    columns_ = std::max(1, columns);
    updateScrollRange();
    viewport()->update();
}

void GalleryGridView::setSelection(const std::vector<std::shared_ptr<Photo>>& selected, bool showingMultiSelect)
{
    selected_.clear();
    // Bare pointers serve as identity keys for the lookup while painting; the set keeps no photo
    // alive.
    for (const auto& p : selected)
        selected_.insert(p.get());
    showingMultiSelect_ = showingMultiSelect;
    viewport()->update();
}

double GalleryGridView::cellSide() const
{
    const double width = viewport()->width();
    // There is one gap fewer than columns: three columns with 0.5 gaps in a width of 301 give (301
    // - 1) / 3 = 100, unless the minimum is larger.
    return std::max(kMinimumColumnWidth, (width - (columns_ - 1) * kSpacing) / columns_);
}

// The rectangle is in content coordinates, before scrolling. With three columns, index 7 lies in
// row 2, column 1, both counted from 0.
QRectF GalleryGridView::cellRect(int index) const
{
    const double side = cellSide();
    const int row = index / columns_;
    const int column = index % columns_;
    // Columns wider than the view (at their minimum width) stay centred.
    const double total = columns_ * side + (columns_ - 1) * kSpacing;
    const double left = (viewport()->width() - total) / 2;
    return {left + column * (side + kSpacing), row * (side + kSpacing), side, side};
}

double GalleryGridView::contentHeight() const
{
    // The backdrop sets a minimum height, even with no photos. With three columns it takes 60
    // cells; 61 photos need (61 + 2) / 3 = 21 rows.
    const int cells = std::max<int>(int(photos_.size()), columns_ * kBackdropRows);
    const int rows = (cells + columns_ - 1) / columns_;
    return rows * cellSide() + std::max(0, rows - 1) * kSpacing + kBottomPadding;
}

int GalleryGridView::indexAt(QPointF point) const
{
    const QPointF content = point + QPointF(0, verticalScrollBar()->value());
    const double side = cellSide();
    const double total = columns_ * side + (columns_ - 1) * kSpacing;
    const double left = (viewport()->width() - total) / 2;
    // Tested before the casts below, which cut towards zero and would turn a point just left of
    // the grid into column 0.
    if (content.x() < left || content.y() < 0)
        return -1;
    const int column = int((content.x() - left) / (side + kSpacing));
    const int row = int(content.y() / (side + kSpacing));
    // Without this a point to the right of the last column would count as a cell of the next row.
    if (column >= columns_)
        return -1;
    const int index = row * columns_ + column;
    // The rectangle test rejects points in the gaps, which the division assigns to the cell before
    // them.
    if (index >= int(photos_.size()) || !cellRect(index).contains(content))
        return -1;
    return index;
}

std::pair<int, int> GalleryGridView::visibleRange() const
{
    // The range is half-open and cut to the photo count. With rows 100 high, scrolled to 250 in a
    // view 600 high, rows 2 to 8 show; in three columns that is 6 up to, not including, 27.
    const double rowHeight = cellSide() + kSpacing;
    const int top = verticalScrollBar()->value();
    const int firstRow = std::max(0, int(top / rowHeight));
    const int lastRow = int((top + viewport()->height()) / rowHeight);
    const int first = std::min<int>(firstRow * columns_, int(photos_.size()));
    const int end = std::min<int>((lastRow + 1) * columns_, int(photos_.size()));
    return {first, end};
}

void GalleryGridView::updateScrollRange()
{
    // Rounded up so that the last fraction of a point can still be reached; 0 when everything
    // fits.
    const int range = std::max(0, int(std::ceil(contentHeight())) - viewport()->height());
    verticalScrollBar()->setRange(0, range);
    verticalScrollBar()->setPageStep(viewport()->height());
}

void GalleryGridView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The cell side follows the viewport width, so a resize changes the content height too.
    updateScrollRange();
}

void GalleryGridView::scrollContentsBy(int, int)
{
    // After a scroll another cell lies under the finger, so the press is dropped along with its
    // index.
    press_->cancel();
    pressedIndex_ = -1;
    viewport()->update();
}

void GalleryGridView::paintEvent(QPaintEvent*)
{
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), Qt::black);
    // Cells fall on fractions of a pixel: their edges blend, so the 0.5-point gaps look alike.
    p.setRenderHint(QPainter::Antialiasing);
    const int top = verticalScrollBar()->value();
    // From here on the painter works in content coordinates, which is what cellRect returns.
    p.translate(0, -top);
    const double rowHeight = cellSide() + kSpacing;
    const int firstRow = std::max(0, int(top / rowHeight));
    const int lastRow = int((top + viewport()->height()) / rowHeight);

    // The backdrop: columns × 20 faint tiles.
    const int tiles = columns_ * kBackdropRows;
    for (int row = firstRow; row <= lastRow; ++row)
        for (int c = 0; c < columns_; ++c) {
            const int i = row * columns_ + c;
            if (i < tiles)
                p.fillRect(cellRect(i), QColor(255, 255, 255, 26));
        }

    const auto [first, end] = visibleRange();
    // Thumbnails are asked for in device pixels, rounded up: a side of 97.125 at a ratio of 2 asks
    // for 195.
    const int pixelSide = int(std::ceil(cellSide() * devicePixelRatioF()));
    for (int i = first; i < end; ++i) {
        const auto& photo = photos_[std::size_t(i)];
        const GalleryPhotoItemView cell(photo, selected_.count(photo.get()) > 0, showingMultiSelect_);
        const auto thumb = cache_.lookup(photo->thumbnailFileName(), pixelSide);
        // Until its thumbnail is decoded a cell stays dark instead of flashing the grey of a
        // missing one.
        cell.paint(p, cellRect(i), thumb.image, thumb.state == ThumbnailCache::State::loading);
    }
}

void GalleryGridView::firePressedCell(bool longPress)
{
    // Besides -1 this catches a list that has become shorter since the press.
    if (pressedIndex_ < 0 || pressedIndex_ >= int(photos_.size()))
        return;
    // A copy of the shared pointer, so the photo outlives a callback that replaces the list.
    const auto photo = photos_[std::size_t(pressedIndex_)];
    if (longPress) {
        if (onLongPress)
            onLongPress(photo);
    } else if (onTap) {
        onTap(photo);
    }
}

} // namespace kiplo
