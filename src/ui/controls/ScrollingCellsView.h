#pragma once
// A widget whose cells scroll up and down within it, as the editors' grids and lists do: the
// wheel (40 points a notch) and a vertical drag (past 10 points, on anything that leaves the
// press to it) move the content, held between its top and its end. The subclass gives the
// content's height and lays its cells out for the offset.

#include <QPointF>
#include <QWidget>

#include <memory>

namespace kiplo {

class ClockValue;
class DragTracker;

class ScrollingCellsView : public QWidget {
    Q_OBJECT
public:
    ~ScrollingCellsView() override;

    double scrollOffset() const { return scroll_; }
    // Held to 0 … the content's height less the view's; the cells are laid out again.
    void setScrollOffset(double offset);
    // The same, gliding there for 0.3 s when animated (a drag or the wheel stops the glide).
    void scrollTo(double offset, bool animated);
    double maxScrollOffset() const;

protected:
    explicit ScrollingCellsView(QWidget* parent = nullptr);
    virtual double contentHeight() const = 0;
    // The height the content scrolls in (the whole view by default).
    virtual double viewportHeight() const { return height(); }
    // Places the cells for scrollOffset().
    virtual void layoutCells() = 0;
    // Holds the offset within the content (after the content or the view changed) and lays out.
    void relayout();
    // A press released without a drag, at `point` (the view's coordinates), on anything that
    // leaves the press to the view; nothing by default.
    virtual void tapped(QPointF point);

    void wheelEvent(QWheelEvent* event) override;

private:
    double scroll_ = 0;
    double scrollAtPress_ = 0;
    DragTracker* drag_ = nullptr;
    std::unique_ptr<ClockValue> glide_;
};

} // namespace kiplo
