#pragma once
// The scrolling grid of the gallery: `columns` flexible square columns 0.5 point apart over a
// backdrop of columns × 20 faint tiles, with 100 points of room below the last row. Only the
// cells in view are painted; their thumbnails come from the cache, decoded off the interface
// thread. A click is a tap; a press held 0.5 s without moving 10 points is a long press.

#include "gallery/grid/ThumbnailCache.h"
#include "platform/Cancellable.h"

#include <QAbstractScrollArea>
#include <QPointF>

#include <functional>
#include <memory>
#include <unordered_set>
#include <vector>

namespace kiplo {

class DragTracker;
class Photo;

class GalleryGridView : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr double kSpacing = 0.5;
    static constexpr double kMinimumColumnWidth = 10;
    static constexpr int kBackdropRows = 20;
    static constexpr double kBottomPadding = 100;
    static constexpr double kLongPressSeconds = 0.5;
    static constexpr double kLongPressMovement = 10;

    explicit GalleryGridView(QWidget* parent = nullptr);
    ~GalleryGridView() override;

    void setPhotos(std::vector<std::shared_ptr<Photo>> photos);
    void setColumns(int columns);
    int columns() const { return columns_; }
    // Which records show the selection marks, and whether the grid is in selection mode.
    void setSelection(const std::vector<std::shared_ptr<Photo>>& selected, bool showingMultiSelect);

    std::function<void(const std::shared_ptr<Photo>&)> onTap;
    std::function<void(const std::shared_ptr<Photo>&)> onLongPress;

    // Geometry, in the content's coordinates (points).
    double cellSide() const;
    QRectF cellRect(int index) const;
    int indexAt(QPointF viewportPoint) const;
    double contentHeight() const;
    // The cells in view now.
    std::pair<int, int> visibleRange() const;
    ThumbnailCache& thumbnails() { return cache_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void updateScrollRange();
    void firePressedCell(bool longPress);

    std::vector<std::shared_ptr<Photo>> photos_;
    std::unordered_set<const Photo*> selected_;
    bool showingMultiSelect_ = false;
    int columns_ = 6;
    ThumbnailCache cache_;
    Cancellable cacheSubscription_;
    std::vector<Cancellable> photoSubscriptions_;

    DragTracker* press_;
    int pressedIndex_ = -1;
};

} // namespace kiplo
