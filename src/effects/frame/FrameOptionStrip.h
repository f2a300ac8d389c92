#pragma once
// The frame panel's option strip: 60 × 60 cells 10 apart along one axis, scrolled by drag or
// wheel, a tap choosing a cell. The panel supplies the number of cells and configures each.
// GUI thread only.

#include "effects/frame/FrameOptionCell.h"
#include "ui/controls/Animation.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kiplo {

class AnimatedValue;

class FrameOptionStrip : public QWidget {
    Q_OBJECT
public:
    enum class Axis { horizontal, vertical };

    explicit FrameOptionStrip(Axis axis, QWidget* parent = nullptr);
    ~FrameOptionStrip() override;

    static constexpr double itemSize = 60;
    static constexpr double spacing = 10;

    Axis axis() const { return axis_; }
    std::function<int()> numberOfItems;
    std::function<void(FrameOptionCell& cell, int item)> configureCell;
    std::function<void(int item)> didSelectItem;

    // The cells of the last reload (one per item).
    int count() const { return int(cells_.size()); }
    FrameOptionCell& cell(int item) { return cells_.at(size_t(item)); }
    // Cells are taken for reuse and configured again, one per item.
    void reloadData();
    // The items whose cells lie (partly) in view.
    std::vector<int> visibleItems() const;

    // Scroll position along the axis (points) and where an animated scroll is going.
    double offset() const;
    double targetOffset() const;
    // The offset that centres `item` (within the content's bounds).
    double centredOffset(int item) const;
    // Scrolls so the item is centred; false for an item that does not exist.
    bool scrollToItem(int item, bool animated);
    // The item under a point of the widget, or −1.
    int itemAt(const QPointF& point) const;
    // The cell's rectangle in widget coordinates.
    QRectF itemRect(int item) const;
    // Ends a running scroll at its target (tests).
    void finishScrolling();
    // The curve of the last animated scroll (none before the first).
    std::optional<AnimationCurve> scrollCurve() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double viewportLength() const;
    double contentLength() const;
    double clampOffset(double value) const;
    // Moves the offset back into the content when a reload or resize left it outside.
    void keepOffsetInRange();

    Axis axis_;
    std::vector<FrameOptionCell> cells_;
    std::unique_ptr<AnimatedValue> offset_;
    double pressOffset_ = 0; // the scroll position when the press began
};

} // namespace kiplo
