/*
 * Flows item frames into rows, then keeps cells only for the frames that meet the viewport. The
 * hidden vertical scroll bar holds the scroll position: wheel, drag, indicator and scrollToItem
 * change its value, and each change comes back through scrollContentsBy to layoutCells. A cell is
 * held either in visible_ or in the pool of its identifier, and layoutCells moves it between them.
 * Frames have to match count_ before the scroll range is touched, since a clamped scroll value
 * lays the cells out at once.
 */
#include "collage/album/CollectionView.h"

#include "ui/controls/DragTracker.h"
#include "ui/util/ScrollIndicator.h"

#include <QResizeEvent>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace kiplo::collage {

namespace {
// Sums of item widths that land a rounding error past the row still fit.
constexpr double kFitTolerance = 1e-6;
constexpr int kIndicatorWidth = 6;
} // namespace

CollectionViewCell::CollectionViewCell(QWidget* parent) : QWidget(parent)
{
    // Presses go to the grid, which knows taps from drags.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

CollectionView::CollectionView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The built-in bar would take its width from the items; the indicator lies over them instead.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Neither widget fills its background, so what lies behind the grid shows between the cells.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    verticalScrollBar()->setSingleStep(kScrollStep);
    useThinScrollIndicator(this);
    indicator_ = new QScrollBar(Qt::Vertical, this);
    indicator_->setStyleSheet(verticalScrollBar()->styleSheet());
    indicator_->hide();
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, indicator_, [this](int min, int max) {
        indicator_->setRange(min, max);
        indicator_->setVisible(max > min);
    });
    // The two bars drive each other; this settles because setValue emits nothing when the value is
    // unchanged.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, indicator_, &QScrollBar::setValue);
    connect(indicator_, &QScrollBar::valueChanged, verticalScrollBar(), &QScrollBar::setValue);

    DragTrackerOptions options;
    options.threshold = kDragThreshold;
    options.axis = DragAxis::vertical;
    options.thresholdAlongAxis = true;
    DragHandlers handlers;
    // The drag reports its whole translation since the press, so the start value is kept and the
    // offset is never accumulated. Pressed at 200, a translation of -35 scrolls to 235; the bar
    // clamps anything past its range.
    handlers.pressed = [this](QPointF) { scrollAtPress_ = verticalScrollBar()->value(); };
    handlers.changed = [this](double translation) {
        verticalScrollBar()->setValue(scrollAtPress_ - int(std::lround(translation)));
    };
    handlers.tapped = [this](QPointF at) {
        const int item = itemAt(viewport()->mapTo(this, at.toPoint()));
        if (item >= 0 && dataSource_)
            dataSource_->didSelectItem(*this, item);
    };
    drag_ = GestureWatcher::of(viewport()).trackDrags(options, std::move(handlers));
}

CollectionView::~CollectionView() = default;

void CollectionView::setDataSource(CollectionViewDataSource* dataSource) { dataSource_ = dataSource; }

void CollectionView::setMinimumLineSpacing(double spacing)
{
    lineSpacing_ = std::max(0.0, spacing);
    invalidateLayout();
}

void CollectionView::setMinimumInteritemSpacing(double spacing)
{
    interitemSpacing_ = std::max(0.0, spacing);
    invalidateLayout();
}

void CollectionView::registerCell(const QString& identifier, CellFactory factory)
{
    factories_[identifier] = std::move(factory);
}

// Prefers the pooled cell that last showed this item, so a reload tends to give each item its own
// cell back; otherwise takes the one pooled last, and calls the factory only when the pool is
// empty. The returned cell is in neither the pool nor visible_ until layoutCells records it, so a
// data source should hand it back from cellForItem.
CollectionViewCell* CollectionView::dequeueReusableCell(const QString& identifier, int item)
{
    const auto factory = factories_.find(identifier);
    if (factory == factories_.end() || !factory->second)
        return nullptr;
    CollectionViewCell* cell = nullptr;
    auto& pooled = pool_[identifier];
    auto same = std::find_if(pooled.begin(), pooled.end(), [item](CollectionViewCell* c) { return c->item_ == item; });
    if (same == pooled.end() && !pooled.empty())
        same = pooled.end() - 1;
    if (same != pooled.end()) {
        cell = *same;
        pooled.erase(same);
    } else {
        cell = factory->second();
        if (!cell)
            return nullptr;
        // The viewport becomes the cell's parent and so deletes it; the pool and visible_ hold
        // plain pointers.
        cell->setParent(viewport());
        cell->reuseIdentifier_ = identifier;
    }
    cell->item_ = item;
    cell->setGeometry(cellGeometry(item));
    return cell;
}

// Every visible cell goes to the pool first, so the data source is asked again for each item in
// view and can dequeue the same cells. The count and the frames are renewed before the scroll
// range, because shrinking the range may run layoutCells immediately.
void CollectionView::reloadData()
{
    for (auto& [item, cell] : visible_)
        enqueue(cell);
    visible_.clear();
    count_ = dataSource_ ? std::max(0, dataSource_->numberOfItems(*this)) : 0;
    computeLayout();
    updateScrollRange();
    layoutCells();
    ++reloads_;
    emit reloaded();
}

// Keeps the item count from the last reload and the cells still in view; only sizes and positions
// are renewed.
void CollectionView::invalidateLayout()
{
    computeLayout();
    updateScrollRange();
    layoutCells();
}

// Fills rows greedily and then stretches their gaps. With a width of 390, items 124 wide and a
// least spacing of 2, three items use 376 and a fourth would need 502, so the row closes at three.
void CollectionView::computeLayout()
{
    frames_.assign(std::size_t(count_), QRectF());
    // Remembered so that resizeEvent can tell whether the frames are out of date.
    layoutWidth_ = viewport()->width();
    const double width = layoutWidth_;
    double top = 0;
    bool firstRow = true;
    int item = 0;
    std::vector<QSizeF> sizes;
    while (item < count_) {
        // As many items as fit, the least spacing between them; at least one.
        const int first = item;
        sizes.clear();
        double used = 0;
        while (item < count_) {
            QSizeF size = dataSource_ ? dataSource_->sizeForItem(*this, item) : QSizeF();
            size = QSizeF(std::max(0.0, size.width()), std::max(0.0, size.height()));
            const double needed = sizes.empty() ? size.width() : used + interitemSpacing_ + size.width();
            if (!sizes.empty() && needed > width + kFitTolerance)
                break;
            used = needed;
            sizes.push_back(size);
            ++item;
        }
        if (!firstRow)
            top += lineSpacing_;
        firstRow = false;
        double rowHeight = 0, widths = 0;
        for (const QSizeF& s : sizes) {
            rowHeight = std::max(rowHeight, s.height());
            widths += s.width();
        }
        // The width left over is shared among the gaps: three items of 124 in 390 leave 18, so the
        // gap is 9 and the items start at 0, 133 and 266. A last row of two is spread the same
        // way, to 0 and 266. A single item wider than the view gets a negative x and overhangs
        // both sides equally.
        const int n = int(sizes.size());
        const double gap = n > 1 ? (width - widths) / (n - 1) : 0;
        double x = n > 1 ? 0 : (width - widths) / 2;
        for (int i = 0; i < n; ++i) {
            const QSizeF& s = sizes[std::size_t(i)];
            frames_[std::size_t(first + i)] = QRectF(x, top + (rowHeight - s.height()) / 2, s.width(), s.height());
            x += s.width() + gap;
        }
        top += rowHeight;
    }
    contentHeight_ = top;
}

// Rounds the content up to whole points so its last fraction can be reached: 600.3 in a viewport
// of 500 gives a range of 101. The tolerance keeps a rounding error above 600 from adding a point
// of scroll.
void CollectionView::updateScrollRange()
{
    const int range = std::max(0, int(std::ceil(contentHeight_ - kFitTolerance)) - viewport()->height());
    verticalScrollBar()->setPageStep(viewport()->height());
    verticalScrollBar()->setRange(0, range);
    indicator_->setPageStep(viewport()->height());
}

// In viewport coordinates. The edges are rounded rather than the size, so frames that share an
// edge still meet: 0 to 33.4 and 33.4 to 66.8 become widths of 33 and 34 with no gap between.
QRect CollectionView::cellGeometry(int item) const
{
    const QRectF f = frameOfItem(item).translated(0, -verticalScrollBar()->value());
    const int left = int(std::lround(f.left())), top = int(std::lround(f.top()));
    return {left, top, int(std::lround(f.right())) - left, int(std::lround(f.bottom())) - top};
}

void CollectionView::layoutCells()
{
    const double top = verticalScrollBar()->value();
    const double bottom = top + viewport()->height();
    // Frames run down the content row by row: the first in view is found by halving.
    const auto firstInView = std::partition_point(frames_.begin(), frames_.end(),
                                                  [top](const QRectF& f) { return f.bottom() <= top; });
    int begin = int(firstInView - frames_.begin());
    // An item of the row reached may sit higher than the one found (rows centre their items).
    while (begin > 0 && frames_[std::size_t(begin - 1)].bottom() > top)
        --begin;
    int end = begin;
    while (end < count_ && frames_[std::size_t(end)].top() < bottom)
        ++end;
    // Tested per item because centring can leave a short item out of view while its row is partly
    // in view. An empty frame never gets a cell.
    auto inView = [&](int item) {
        const QRectF& f = frames_[std::size_t(item)];
        return f.bottom() > top && f.top() < bottom && !f.isEmpty();
    };
    // Cells that left the view are pooled before new ones are requested, so the loop below can
    // reuse them in the same pass.
    for (auto it = visible_.begin(); it != visible_.end();) {
        if (it->first < begin || it->first >= end || !inView(it->first)) {
            enqueue(it->second);
            it = visible_.erase(it);
        } else {
            ++it;
        }
    }
    // Items that kept their cell are not asked for again. A null cell leaves the item blank, and
    // it is asked for again at the next layout.
    for (int item = begin; item < end; ++item) {
        if (!inView(item) || visible_.count(item) || !dataSource_)
            continue;
        if (CollectionViewCell* cell = dataSource_->cellForItem(*this, item))
            visible_[item] = cell;
    }
    // The viewport's children are not shifted by scrolling here, so every cell is placed anew;
    // show() is needed because pooled cells were hidden and new ones start hidden.
    for (auto& [item, cell] : visible_) {
        cell->item_ = item;
        cell->setGeometry(cellGeometry(item));
        cell->show();
    }
    indicator_->raise();
}

// The caller removes the cell from visible_; this only hides it, lets it reset and files it under
// the identifier it was created for.
void CollectionView::enqueue(CollectionViewCell* cell)
{
    cell->hide();
    cell->prepareForReuse();
    pool_[cell->reuseIdentifier_].push_back(cell);
}

QRectF CollectionView::frameOfItem(int item) const
{
    if (item < 0 || item >= int(frames_.size()))
        return {};
    return frames_[std::size_t(item)];
}

QRect CollectionView::visibleFrameOfItem(int item) const
{
    if (item < 0 || item >= int(frames_.size()))
        return {};
    return cellGeometry(item).translated(viewport()->pos());
}

int CollectionView::itemAt(QPoint point) const
{
    // The item whose cell, as placed on whole points, covers the point: a click on a gap selects
    // nothing.
    const QPoint at = viewport()->mapFrom(this, point);
    const double y = at.y() + verticalScrollBar()->value();
    // Rounding can move a cell's edge up to half a point from its frame, so the search allows one
    // point either way and the rounded geometry decides.
    const auto from = std::partition_point(frames_.begin(), frames_.end(),
                                           [y](const QRectF& f) { return f.bottom() < y - 1; });
    for (auto it = from; it != frames_.end() && it->top() <= y + 1; ++it) {
        const int item = int(it - frames_.begin());
        if (cellGeometry(item).contains(at))
            return item;
    }
    return -1;
}

CollectionViewCell* CollectionView::cellForItem(int item) const
{
    const auto it = visible_.find(item);
    return it == visible_.end() ? nullptr : it->second;
}

std::vector<CollectionViewCell*> CollectionView::visibleCells() const
{
    std::vector<CollectionViewCell*> cells;
    for (const auto& [item, cell] : visible_)
        cells.push_back(cell);
    return cells;
}

// An item out of range has a null frame and leaves the scroll position alone. Rounding down keeps
// the item's top edge in view: 126.7 scrolls to 126.
void CollectionView::scrollToItem(int item)
{
    const QRectF frame = frameOfItem(item);
    if (!frame.isNull())
        verticalScrollBar()->setValue(int(std::floor(frame.top())));
}

void CollectionView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A change of height alone keeps the frames, so the data source is not asked for sizes again;
    // the range and the cells in view still depend on the height.
    if (viewport()->width() != layoutWidth_)
        computeLayout();
    updateScrollRange();
    layoutCells();
    indicator_->setGeometry(width() - kIndicatorWidth, 0, kIndicatorWidth, height());
}

// The deltas are ignored because layoutCells places everything from the bar's absolute value.
void CollectionView::scrollContentsBy(int, int) { layoutCells(); }

} // namespace kiplo::collage
