/*
 * Lays the items out in rows and columns, and supplies the inherited rolling scroll view with
 * their frames, the total height and a cached picture of each. Frames depend on the current width,
 * so they are computed on every request, while pictures stay until the selection, the item's size
 * or the pixel ratio changes.
 */
#include "editor/kit/VisualEffectGridScrollView.h"

#include <algorithm>

namespace kiplo {

// An empty column list is replaced by one default column, because the layout divides by the number
// of columns.
VisualEffectGridScrollView::VisualEffectGridScrollView(std::vector<GridItem> content, Binding<int> selectedIndex,
                                                       std::vector<GridColumn> columns, QWidget* parent)
    : RollingScrollView(std::move(selectedIndex), parent),
      content_(std::move(content)),
      columns_(columns.empty() ? std::vector<GridColumn>{GridColumn{}} : std::move(columns)),
      pictures_(content_.size())
{
}

VisualEffectGridScrollView::~VisualEffectGridScrollView() = default;

// Columns are equally wide, and none is narrower than the largest minimum. Three columns spaced by
// 10 in a width of 400 get (400 - 20 - 20) / 3 = 120 each; the spacing after the last column is
// not counted.
double VisualEffectGridScrollView::columnWidth() const
{
    double gaps = 0;
    for (size_t i = 0; i + 1 < columns_.size(); ++i)
        gaps += columns_[i].spacing;
    double minimum = 0;
    for (const GridColumn& c : columns_)
        minimum = std::max(minimum, c.minimumWidth);
    return std::max((width() - 2 * sidePadding - gaps) / double(columns_.size()), minimum);
}

QRectF VisualEffectGridScrollView::contentFrame(int index) const
{
    if (index < 0 || index >= count())
        return {};
    const int perRow = int(columns_.size());
    double y = topPadding;
    // Adds up the heights of the full rows above, each as tall as its tallest item.
    for (int r = 0; r < index / perRow; ++r) {
        double rowHeight = 0;
        for (int i = r * perRow; i < std::min(count(), (r + 1) * perRow); ++i)
            rowHeight = std::max(rowHeight, content_[size_t(i)].height);
        y += rowHeight;
    }
    // Centred: columns held at their minimum width may leave room at the sides.
    const double w = columnWidth();
    double columnsWidth = w * perRow;
    for (size_t i = 0; i + 1 < columns_.size(); ++i)
        columnsWidth += columns_[i].spacing;
    double x = std::max(sidePadding, (width() - columnsWidth) / 2);
    for (int c = 0; c < index % perRow; ++c)
        x += w + columns_[size_t(c)].spacing;
    return QRectF(x, y, w, content_[size_t(index)].height);
}

// Without items the loop does not run and the top padding alone is returned.
double VisualEffectGridScrollView::contentHeight() const
{
    double bottom = topPadding;
    const int perRow = int(columns_.size());
    // The last row may hold a taller item than the last one.
    for (int i = std::max(0, (count() - 1) / perRow * perRow); i < count(); ++i)
        bottom = std::max(bottom, contentFrame(i).bottom());
    return bottom;
}

void VisualEffectGridScrollView::invalidateItems()
{
    for (QImage& p : pictures_)
        p = QImage();
    update();
}

void VisualEffectGridScrollView::selectionChanged(int index)
{
    invalidateItems(); // the items show the selection
    RollingScrollView::selectionChanged(index);
}

// An item without a paint function gives a null picture and is not counted as painted. The size is
// compared in device pixels, so a new column width or a move to another screen's pixel ratio
// paints the item again.
QImage VisualEffectGridScrollView::itemPicture(int index, qreal dpr)
{
    const GridItem& item = content_[size_t(index)];
    if (!item.paint)
        return {};
    QImage& cached = pictures_[size_t(index)];
    const QSizeF size = contentFrame(index).size();
    if (cached.isNull() || cached.devicePixelRatio() != dpr || cached.size() != (size * dpr).toSize()) {
        cached = paintedItem(size, dpr, item.paint);
        ++itemPaints_;
    }
    return cached;
}

} // namespace kiplo
