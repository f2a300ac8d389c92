#pragma once
// A scrolling grid of reusable cells, laid out as a vertical flow: items in rows, as many to a
// row as fit with the least spacing between them, each row spread over the whole width (the
// first item at the leading edge, the last at the trailing one; an item alone in its row
// centred), rows the line spacing apart. Only the items in view have cells; a cell that
// scrolls out goes to the pool of its reuse identifier and is handed out again for another
// item. A click on an item selects it; the wheel and a vertical drag scroll, with the thin
// indicator over the trailing edge. Main thread.

#include <QAbstractScrollArea>
#include <QRectF>
#include <QString>

#include <functional>
#include <map>
#include <vector>

class QScrollBar;

namespace kiplo {
class DragTracker;
}

namespace kiplo::collage {

class CollectionView;

// A cell: a widget the grid places over its item and reuses.
class CollectionViewCell : public QWidget {
    Q_OBJECT
public:
    explicit CollectionViewCell(QWidget* parent = nullptr);
    const QString& reuseIdentifier() const { return reuseIdentifier_; }
    // The item the cell shows (or showed last, while pooled); -1 before its first.
    int item() const { return item_; }

protected:
    friend class CollectionView;
    // Called when the cell leaves the view for the pool.
    virtual void prepareForReuse() {}

private:
    QString reuseIdentifier_;
    int item_ = -1;
};

// What the grid asks of its owner: the data source and delegate in one.
class CollectionViewDataSource {
public:
    virtual ~CollectionViewDataSource() = default;
    virtual int numberOfItems(CollectionView& view) = 0;
    // A cell for the item, from view.dequeueReusableCell.
    virtual CollectionViewCell* cellForItem(CollectionView& view, int item) = 0;
    virtual QSizeF sizeForItem(CollectionView& view, int item) = 0;
    virtual void didSelectItem(CollectionView&, int) {}
};

class CollectionView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kScrollStep = 20; // points per wheel line
    static constexpr double kDragThreshold = 10;

    explicit CollectionView(QWidget* parent = nullptr);
    ~CollectionView() override;

    void setDataSource(CollectionViewDataSource* dataSource);
    void setMinimumLineSpacing(double spacing);
    void setMinimumInteritemSpacing(double spacing);

    using CellFactory = std::function<CollectionViewCell*()>;
    void registerCell(const QString& identifier, CellFactory factory);
    // A pooled cell of `identifier` (the one that showed `item` last, if pooled) or a new one,
    // already over the item's frame; nullptr for an identifier never registered.
    CollectionViewCell* dequeueReusableCell(const QString& identifier, int item);

    // Asks the data source again for the item count and the cells in view.
    void reloadData();
    // Asks again for the item sizes and lays the cells out.
    void invalidateLayout();
    int reloadCount() const { return reloads_; }
    int numberOfItems() const { return count_; }

    // An item's frame in the content (points), and in this view's coordinates now.
    QRectF frameOfItem(int item) const;
    QRect visibleFrameOfItem(int item) const;
    // The item under a point of this view; -1 for none.
    int itemAt(QPoint point) const;
    // The cell showing `item`, when it is in view.
    CollectionViewCell* cellForItem(int item) const;
    std::vector<CollectionViewCell*> visibleCells() const;
    double contentHeight() const { return contentHeight_; }
    // Moves the content so the item's row shows at the top (or as far as the content lets it).
    void scrollToItem(int item);

signals:
    void reloaded();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void computeLayout();
    void updateScrollRange();
    void layoutCells();
    void enqueue(CollectionViewCell* cell);
    QRect cellGeometry(int item) const;

    CollectionViewDataSource* dataSource_ = nullptr;
    double lineSpacing_ = 10;
    double interitemSpacing_ = 10;
    std::map<QString, CellFactory> factories_;
    std::map<QString, std::vector<CollectionViewCell*>> pool_;
    std::map<int, CollectionViewCell*> visible_;
    std::vector<QRectF> frames_;
    double contentHeight_ = 0;
    int count_ = 0;
    int reloads_ = 0;
    double layoutWidth_ = -1;
    QScrollBar* indicator_ = nullptr;
    DragTracker* drag_ = nullptr;
    int scrollAtPress_ = 0;
};

} // namespace kiplo::collage
