/*
 * Lays out tiles of one size in a scrolling grid and keeps at most one selected. Layout, hit test
 * and centring all take their rectangles from itemFrame, which ignores scrolling, so each use on
 * screen subtracts the scroll offset. A tap passes through tapped and tapItem to selectItem, and
 * only then to didSelect.
 */
#include "effectview/video/TileGridView.h"

#include <algorithm>
#include <cmath>

namespace kiplo {

// Mouse events pass through to the grid, which finds the tile by position in tapped.
LabelTile::LabelTile(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void LabelTile::setText(const QString& text)
{
    text_ = text;
    update();
}

void LabelTile::setSelected(bool selected)
{
    selected_ = selected;
    update();
}

TileGridView::TileGridView(Layout layout, std::function<LabelTile*()> makeTile, QWidget* parent)
    : ScrollingCellsView(parent), layout_(layout), makeTile_(std::move(makeTile))
{
}

TileGridView::~TileGridView() = default;

void TileGridView::reloadData(int count, const std::function<void(LabelTile&, int)>& configure)
{
    // Surplus tiles go from the end and the rest are reused, so configure must set everything that
    // may differ from a tile's earlier item.
    while (int(tiles_.size()) > std::max(0, count)) {
        delete tiles_.back();
        tiles_.pop_back();
    }
    while (int(tiles_.size()) < count) {
        LabelTile* t = makeTile_ ? makeTile_() : new LabelTile;
        // Qt hides a widget when its parent changes, hence the show afterwards.
        t->setParent(this);
        t->show();
        tiles_.push_back(t);
    }
    // The selection is kept by index, not by content: index 5 survives a reload to 8 tiles and is
    // dropped at 5.
    if (selected_ >= count)
        selected_ = -1;
    for (int i = 0; i < count; ++i) {
        if (configure)
            configure(*tiles_[std::size_t(i)], i);
        tiles_[std::size_t(i)]->setSelected(i == selected_);
    }
    relayout();
}

LabelTile* TileGridView::tile(int index) const
{
    return index >= 0 && std::size_t(index) < tiles_.size() ? tiles_[std::size_t(index)] : nullptr;
}

void TileGridView::selectItem(int index)
{
    if (LabelTile* previous = tile(selected_))
        previous->setSelected(false);
    selected_ = tile(index) ? index : -1;
    if (LabelTile* t = tile(selected_))
        t->setSelected(true);
}

int TileGridView::columns() const
{
    const double w = layout_.itemSize.width();
    // n tiles need n widths and n − 1 gaps. With width 80 and spacing 10, a view of 350 gives 360
    // / 90 = 4 columns, and 349 gives 3. The minimum of 1 keeps the divisions by the column count
    // valid.
    return std::max(1, int(std::floor((width() + layout_.interitemSpacing) / (w + layout_.interitemSpacing))));
}

QRectF TileGridView::itemFrame(int index) const
{
    const int n = columns();
    const QSizeF item = layout_.itemSize;
    const int row = index / n, column = index % n;
    double x = (width() - item.width()) / 2; // a lone tile in its row is centred
    // Spare width widens the gaps: 4 tiles of 80 in 380 start 100 apart and end flush right. A
    // short last row keeps these columns.
    if (n > 1)
        x = column * (item.width() + (width() - n * item.width()) / (n - 1));
    return QRectF(x, layout_.topInset + row * (item.height() + layout_.lineSpacing), item.width(), item.height());
}

double TileGridView::contentHeight() const
{
    // Rounds up: 9 tiles in 4 columns make 3 rows.
    const int rows = (count() + columns() - 1) / columns();
    const double tiles = rows == 0 ? 0 : rows * (layout_.itemSize.height() + layout_.lineSpacing) - layout_.lineSpacing;
    return layout_.topInset + tiles + layout_.bottomInset;
}

void TileGridView::layoutCells()
{
    for (std::size_t i = 0; i < tiles_.size(); ++i)
        tiles_[i]->setGeometry(itemFrame(int(i)).translated(0, -scrollOffset()).toRect());
}

void TileGridView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void TileGridView::scrollToCentre(int index, bool animated)
{
    if (!tile(index))
        return;
    scrollTo(itemFrame(index).center().y() - viewportHeight() / 2, animated);
}

void TileGridView::tapItem(int index)
{
    if (!tile(index))
        return;
    selectItem(index);
    if (didSelect)
        didSelect(index);
}

void TileGridView::tapped(QPointF point)
{
    for (std::size_t i = 0; i < tiles_.size(); ++i)
        if (itemFrame(int(i)).translated(0, -scrollOffset()).contains(point)) {
            tapItem(int(i));
            return;
        }
}

} // namespace kiplo
