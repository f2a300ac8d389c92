#pragma once
// A paging strip: items of one fixed size in a row (horizontal) or a column (vertical), the item
// nearest the middle being the current one. A drag moves the strip and, let go, it settles on an
// item (a flick travels further, up to the deceleration distance); each wheel notch moves it one
// item; a tap on an item selects it. Items away from the middle can shrink and fade (a linear
// transformer) or lie along a wheel. There is no wrap-around: the strip bounces at its ends.
//
// Items are shown by reusable cells, as a collection does: the data source gives the count and,
// for an item coming into view (and for every item on show at reloadData()), a cell dequeued
// with dequeueReusableCell() and configured. A vertical strip is laid out top to bottom, not
// turned; a cell's content can be turned on its own (PagerViewCell::setContentRotation).
//
// Cells are drawn by the pager (scaled and faded as the transformer says) and take no input of
// their own. Movement runs on the main-queue clock, so a manual clock drives it in tests.

#include "platform/Cancellable.h"

#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class QLabel;

namespace kiplo {

class BundleImageView;
class ClockValue;
class DragTracker;
class PagerView;

// The pager's own cell: a content view filling it, holding (each made on first use) a centred
// white text label and an image view, both filling the content view.
class PagerViewCell : public QWidget {
    Q_OBJECT
public:
    explicit PagerViewCell(QWidget* parent = nullptr);
    ~PagerViewCell() override;

    QWidget* contentView() const { return contentView_; }
    virtual QLabel* textLabel();
    BundleImageView* imageView();

    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected) { selected_ = selected; }
    // The turn of the cell's content when it is drawn, radians clockwise about its centre.
    double contentRotation() const { return contentRotation_; }
    void setContentRotation(double radians);

    // The item it shows (−1 while it waits for reuse) and the identifier it was dequeued under.
    int index() const { return index_; }

protected:
    // Places the content view and what it holds in the cell's bounds; runs on every resize and
    // when the pager sizes a hidden cell for its item.
    virtual void layoutContent();
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class PagerView;
    QWidget* contentView_;
    QPointer<QLabel> textLabel_;
    QPointer<BundleImageView> imageView_;
    bool selected_ = false;
    double contentRotation_ = 0;
    int index_ = -1;
    QString reuseIdentifier_;
};

class PagerViewDataSource {
public:
    virtual ~PagerViewDataSource() = default;
    virtual int numberOfItems(PagerView& pager) = 0;
    // A cell dequeued from `pager` for `index` and configured.
    virtual PagerViewCell* cellForItem(PagerView& pager, int index) = 0;
};

class PagerViewDelegate {
public:
    virtual ~PagerViewDelegate() = default;
    // A tapped item is selected (and its selection told) only when this allows it.
    virtual bool shouldSelectItem(PagerView&, int /*index*/) { return true; }
    virtual void didSelectItem(PagerView&, int /*index*/) {}
    // Every move of the strip (drags, glides, jumps).
    virtual void didScroll(PagerView&) {}
    virtual void willBeginDragging(PagerView&) {}
    // A drag let go (or a wheel notch): the item the strip will settle on.
    virtual void willEndDragging(PagerView&, int /*targetIndex*/) {}
    // The strip came to rest after a drag or a wheel notch.
    virtual void didEndDecelerating(PagerView&) {}
    // The strip came to rest after scrollToItem(…, animated).
    virtual void didEndScrollAnimation(PagerView&) {}
};

enum class PagerScrollDirection { horizontal, vertical };

// How items away from the middle are drawn. Linear: at p item pitches from the middle an item is
// scaled by max(minimumScale, 1 − (1 − minimumScale)·|p|) and faded likewise to minimumAlpha.
// Wheel: items lie on a wheel whose radius is half the strip's length, at the angle θ their
// distance along the strip makes; at 1 − cos θ of the way to the wheel's edge they are scaled and
// faded that fraction of the way to the minimums, and hidden past a quarter turn.
struct PagerViewTransformer {
    enum class Type { linear, wheel };
    Type type = Type::linear;
    double minimumScale = 0.65;
    double minimumAlpha = 0.6;
};

class PagerView : public QWidget {
    Q_OBJECT
public:
    // The deceleration distance that lets the flick's speed alone decide.
    static constexpr int automaticDistance = 0;

    explicit PagerView(QWidget* parent = nullptr);
    ~PagerView() override;

    // Not owned; set them before the pager is shown or reloaded.
    PagerViewDataSource* dataSource = nullptr;
    PagerViewDelegate* delegate = nullptr;

    // --- settings
    PagerScrollDirection scrollDirection() const { return direction_; }
    void setScrollDirection(PagerScrollDirection direction);
    // The size of every item on screen (width across a vertical strip, height along it).
    QSizeF itemSize() const { return itemSize_; }
    void setItemSize(QSizeF size);
    double interitemSpacing() const { return spacing_; }
    void setInteritemSpacing(double spacing);
    const std::optional<PagerViewTransformer>& transformer() const { return transformer_; }
    void setTransformer(std::optional<PagerViewTransformer> transformer);
    // The most items a flick travels past the item under the middle when let go
    // (automaticDistance: as far as its speed carries it); 1 by default.
    int decelerationDistance() const { return decelerationDistance_; }
    void setDecelerationDistance(int items);
    // Drags past either end stretch and spring back (on by default); off, the strip stops there.
    void setBounces(bool on) { bounces_ = on; }
    void setScrollEnabled(bool on);

    // --- cells
    // Cells of `identifier` are made by `factory`; "cell" is registered for PagerViewCell.
    void registerCell(const QString& identifier, std::function<PagerViewCell*()> factory);
    template <class Cell>
    void registerCell(const QString& identifier)
    {
        registerCell(identifier, [] { return new Cell; });
    }
    // A cell for `index`: one waiting for reuse under `identifier`, else a new one (a
    // PagerViewCell for an identifier never registered, logged).
    PagerViewCell* dequeueReusableCell(const QString& identifier, int index);
    // The cell showing `index`, if it is on show.
    PagerViewCell* cellForItem(int index) const;
    // The items on show, in order.
    std::vector<int> visibleItems() const;

    // --- data
    int numberOfItems() const { return count_; }
    // Asks the data source again for the count and for every item on show.
    void reloadData();

    // --- position
    // The item nearest the middle (0 for an empty strip).
    int currentIndex() const;
    // The fractional item at the middle, as drawn now.
    double scrollPosition() const;
    // Brings `index` (clamped to the items) to the middle. Animated, it glides for 0.3 s and tells
    // didEndScrollAnimation at its end; nothing is told when the strip is already there.
    void scrollToItem(int index, bool animated);
    bool isDragging() const;
    bool isDecelerating() const { return motion_ == Motion::decelerating; }
    bool isScrollAnimating() const { return motion_ == Motion::scrollAnimation; }
    // Plays a glide under way to its end at once (its callback told).
    void finishScrolling();

    // --- selection
    void selectItem(int index, bool animated);
    void deselectItem(int index, bool animated);
    bool isSelected(int index) const { return selected_.count(index) > 0; }
    std::vector<int> selectedItems() const { return {selected_.begin(), selected_.end()}; }

    // --- geometry, as drawn now (the pager's coordinates)
    QRectF itemFrame(int index) const;
    double itemScale(int index) const;
    double itemAlpha(int index) const;
    // The item drawn under `point` (the one in front where two overlap).
    std::optional<int> itemAt(QPointF point) const;

    // The gestures, also callable directly: a drag's translation along the strip in points, a
    // tap at a point, wheel notches (positive: towards earlier items).
    void dragChanged(double translation);
    void dragEnded(double translation);
    void tap(QPointF point);
    void wheelNotches(int notches);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    enum class Motion { none, dragging, decelerating, scrollAnimation };
    struct Placement {
        QPointF centre;
        double scale = 1;
        double alpha = 1;
        bool shown = true;
        double depth = 0; // distance from the middle, in items
    };

    bool vertical() const { return direction_ == PagerScrollDirection::vertical; }
    double pitch() const;
    double alongLength() const;
    Placement placement(int index, double position) const;
    void setPosition(double position);
    void positionChanged();
    void updateVisibleCells();
    void recycle(PagerViewCell* cell);
    void requestCell(int index);
    void glideTo(int index, double duration, Motion motion);
    void glideEnded(Motion motion);
    void stopGlide();
    void beginDrag();
    double stretched(double raw) const;
    int settleTarget(double velocity) const;
    double velocity() const;
    int clampIndex(int index) const;

    PagerScrollDirection direction_ = PagerScrollDirection::horizontal;
    QSizeF itemSize_{60, 60};
    double spacing_ = 0;
    std::optional<PagerViewTransformer> transformer_;
    int decelerationDistance_ = 1;
    bool bounces_ = true;
    bool scrollEnabled_ = true;

    std::map<QString, std::function<PagerViewCell*()>> factories_;
    std::map<QString, std::vector<PagerViewCell*>> reusable_;
    std::map<int, PagerViewCell*> visible_;
    std::set<int> selected_;
    int count_ = 0;
    bool loaded_ = false;

    double position_ = 0; // when no glide runs
    std::unique_ptr<ClockValue> glide_;
    Motion motion_ = Motion::none;
    int glideTarget_ = 0;
    double dragStartPosition_ = 0;
    struct Sample {
        double time;
        double translation;
    };
    std::vector<Sample> samples_;
    int wheelRemainder_ = 0;
    DragTracker* drag_ = nullptr;
};

} // namespace kiplo
