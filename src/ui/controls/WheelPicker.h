#pragma once
// A strip of cells sliding under a fixed centre; the cell at the centre is the selection.
// Drag the strip (damped, a haptic tick per step crossed), tap a cell to bring it to the
// centre, double-tap to return to the selection the picker started with. Cells away from the
// centre can shrink and fade. Overlays can be pinned at the left, the right and the centre.
//
// A vertical picker lays its strip out along the height (cells c wide and w high on screen,
// offset from H) and turns it a quarter, so the selected cell sits at the centre; laying the
// turned strip out from the width would pitch the cells by the width but move them by w.
//
// WheelPicker<Item> is the value that describes a picker (settings return modified copies);
// build() makes the widget, a WheelPickerView.
//
// The same widget stands in for the platform's spinning picker of the camera dials: rows of a
// fixed length that follow the finger one to one, a row per mouse-wheel notch, selections made
// in code without a report, a notice whenever the rows on show move (the platform asks for row
// views then), the drag's phases told to the owner, and a paint-time scale about a point. Such a
// dial may cover more than its strip (a label beside it, a wider touch area): the strip is then
// drawn inset, and presses outside it are left to the parent.

#include "platform/MainQueue.h"
#include "ui/controls/Animation.h"
#include "ui/controls/Binding.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/FeedbackGenerators.h"
#include "ui/controls/WheelPickerGeometry.h"

#include <QPointF>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace kiplo {

// Draws one cell's content into its frame (the picker has already scaled and faded it).
using CellPainter = std::function<void(QPainter&, const QRectF&)>;
// Makes an overlay view (the picker becomes its parent).
using ViewFactory = std::function<QWidget*()>;

struct WheelPickerOverlay {
    ViewFactory view;
    WidthOption width;
};

struct WheelPickerSettings {
    WidthOption contentWidthOption = WidthOption::VisibleCount(5);
    double sizeFactor = 1;
    double alphaFactor = 1;
    std::optional<WheelPickerOverlay> edgeLeft;
    std::optional<WheelPickerOverlay> edgeRight;
    std::optional<WheelPickerOverlay> center;
    bool isLiveUpdate = false;
    WheelPickerOrientation orientation = WheelPickerOrientation::horizontal;
    std::optional<CellSize> cellSize;
    double hapticInterval = 0.05;
    // The strip moves with the finger one to one, undamped (else by a fifth of it, damped).
    bool followsFinger = false;
    // Each mouse-wheel notch over the strip selects the next or previous row, as a user's choice.
    bool wheelSteps = false;
    // Cell painters get their frame in the widget's coordinates with the painter not turned (a
    // vertical strip's cells are otherwise drawn turned a quarter, like the strip).
    bool uprightCells = false;

    // The platform's spinning picker: rows `rowLength` long that follow the finger, wheel
    // notches, upright cells.
    static WheelPickerSettings platformPicker(WheelPickerOrientation orientation, double rowLength)
    {
        WheelPickerSettings s;
        s.orientation = orientation;
        s.contentWidthOption = WidthOption::Fixed(rowLength);
        s.followsFinger = true;
        s.wheelSteps = true;
        s.uprightCells = true;
        return s;
    }
};

enum class WheelDragPhase { began, changed, ended, cancelled };

// What the widget needs of the items: their cells, and how to report the item at an index.
struct WheelPickerModel {
    std::function<std::vector<CellPainter>()> cells;
    // Called with the index of a new selection (always within the items); reports the item.
    std::function<void(int index)> report;
    // Whether a value handler is set (live updates are sent only then).
    bool reports = false;
    // Observes changes of the item list (may be empty).
    std::function<Cancellable(std::function<void()>)> observeItems;
};

// The state fixed when the picker value was made.
struct WheelPickerStart {
    int initialPosition = 0;
    int lastPosition = 0;
    double lastHapticTime = 0;
};

class WheelPickerView : public QWidget {
    Q_OBJECT
public:
    WheelPickerView(Binding<int> position, WheelPickerModel model, WheelPickerSettings settings,
                    WheelPickerStart start, QWidget* parent = nullptr);
    ~WheelPickerView() override;

    const WheelPickerSettings& settings() const { return settings_; }
    int count() const { return int(cells_.size()); }
    int position() const { return position_.get(); }
    // The drag translation t (0 when no drag is under way).
    double translation() const { return translation_; }
    bool isDragging() const { return drag_->isDragging(); }
    int lastPosition() const { return haptic_.lastPosition; }
    WheelLayout currentLayout() const;

    // What is drawn: the position and translation as animated.
    double displayedPosition() const { return shownPosition_.value(); }
    double displayedTranslation() const { return shownTranslation_.value(); }
    CellAppearance cellAppearance(int index) const;
    // Cell `index`'s frame in the picker's coordinates (unscaled), as drawn now.
    QRectF cellFrame(int index) const;
    // The cell under `point` (the picker's coordinates), if any.
    std::optional<int> cellAt(QPointF point) const;
    // The animation that moves the strip to the current position (empty when it jumped).
    std::optional<AnimationCurve> positionAnimation() const { return shownPosition_.lastStyle(); }
    void finishAnimations();

    // The gestures, also callable directly. Translations are along the strip's axis in points.
    void dragChanged(double fingerTranslation);
    void dragEnded(double fingerTranslation);
    void select(int index);   // a single tap on cell `index`
    void resetToInitial();    // a double tap

    // Re-reads the items (the model's observer calls this when the list changes).
    void reloadItems();

    // The strip's frame in the widget; the whole widget when none is set.
    void setStripFrame(std::optional<QRectF> frame);
    QRectF stripFrame() const;

    // Selects `row` (within the items) without reporting it, animated or at once.
    void selectRow(int row, bool animated);
    // The row under the centre while the user drags the strip, else the latest selection.
    int selectedRow() const;

    // Told of every change of the rows on show: drag moves, animation frames, jumps, layouts,
    // reloads.
    void setRowsMovedHandler(std::function<void()> handler);
    // Told when a drag begins (the first move past the threshold), moves and ends, with the
    // finger's translation along the strip; cancelled when interaction is switched off mid-drag.
    void setDragObserver(std::function<void(WheelDragPhase, double fingerTranslation)> observer);
    // Replaces the double tap's return to the starting selection.
    void setDoubleTapHandler(std::function<void(QPointF)> handler);
    // Off: presses, drags and wheel notches are ignored (a drag under way is cancelled).
    void setInteractionEnabled(bool enabled);
    // Everything drawn is scaled by `scale` about `about` (the widget's coordinates).
    void setPaintScale(double scale, QPointF about);
    double paintScale() const { return paintScale_; }
    // Drawn under and over the cells, in the widget's coordinates, inside the paint scale.
    void setBackgroundPainter(std::function<void(QPainter&)> painter);
    void setForegroundPainter(std::function<void(QPainter&)> painter);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void commit(int index, const AnimationCurve& animation);
    void positionChangedOutside(int value);
    // Maps between the picker and the strip's own frame (along the axis, across it).
    QTransform stripTransform() const;
    void layoutOverlays();
    void paintCells(QPainter& p);
    void rowsMoved();
    void dragMoved(double fingerTranslation);
    void dragReleased(double fingerTranslation);
    // The distance the strip moves for a drag translation t.
    double shift(double t) const;

    Binding<int> position_;
    WheelPickerModel model_;
    WheelPickerSettings settings_;
    WheelPickerStart start_;
    std::vector<CellPainter> cells_;
    double translation_ = 0;
    DragHapticState haptic_;
    ImpactFeedbackGenerator impactFeedback_{ImpactStyle::medium};
    SelectionFeedbackGenerator selectionFeedback_;
    AnimatedValue shownPosition_;
    AnimatedValue shownTranslation_;
    bool committing_ = false;
    Cancellable positionObserver_;
    Cancellable itemsObserver_;
    QWidget* leftOverlay_ = nullptr;
    QWidget* rightOverlay_ = nullptr;
    QWidget* centerOverlay_ = nullptr;
    DragTracker* drag_ = nullptr;
    std::optional<QRectF> stripFrame_;
    std::function<void()> rowsMoved_;
    std::function<void(WheelDragPhase, double)> dragObserver_;
    std::function<void(QPointF)> doubleTap_;
    bool interactionEnabled_ = true;
    bool dragActive_ = false;
    double paintScale_ = 1;
    QPointF scaleAbout_;
    std::function<void(QPainter&)> backgroundPainter_;
    std::function<void(QPainter&)> foregroundPainter_;
    int wheelRemainder_ = 0;
};

template <class Item>
class WheelPicker {
public:
    using ContentBuilder = std::function<CellPainter(const Item&)>;
    using ValueChanged = std::function<void(const Item&)>;

    WheelPicker(Binding<int> position, Binding<std::vector<Item>> items, ContentBuilder contentBuilder)
        : items_(std::move(items)), contentBuilder_(std::move(contentBuilder)), position_(std::move(position))
    {
        start_.initialPosition = position_.get();
        start_.lastPosition = start_.initialPosition;
        start_.lastHapticTime = MainQueue::now();
    }
    WheelPicker(Binding<int> position, std::vector<Item> items, ContentBuilder contentBuilder)
        : WheelPicker(std::move(position), Binding<std::vector<Item>>::constant(std::move(items)),
                      std::move(contentBuilder))
    {
    }

    WheelPicker isLiveUpdate(bool on) const { return with([&](WheelPicker& p) { p.settings_.isLiveUpdate = on; }); }
    WheelPicker contentWidthOption(WidthOption o) const { return with([&](WheelPicker& p) { p.settings_.contentWidthOption = o; }); }
    WheelPicker sizeFactor(double f) const { return with([&](WheelPicker& p) { p.settings_.sizeFactor = f; }); }
    WheelPicker alphaFactor(double f) const { return with([&](WheelPicker& p) { p.settings_.alphaFactor = f; }); }
    WheelPicker onValueChanged(ValueChanged fn) const { return with([&](WheelPicker& p) { p.onValueChanged_ = fn; }); }
    WheelPicker orientation(WheelPickerOrientation o) const { return with([&](WheelPicker& p) { p.settings_.orientation = o; }); }
    WheelPicker cellSize(CellSize s) const { return with([&](WheelPicker& p) { p.settings_.cellSize = s; }); }
    WheelPicker edgeLeftView(ViewFactory view, WidthOption width) const
    {
        return with([&](WheelPicker& p) { p.settings_.edgeLeft = WheelPickerOverlay{view, width}; });
    }
    WheelPicker edgeRightView(ViewFactory view, WidthOption width) const
    {
        return with([&](WheelPicker& p) { p.settings_.edgeRight = WheelPickerOverlay{view, width}; });
    }
    WheelPicker centerView(ViewFactory view, WidthOption width) const
    {
        return with([&](WheelPicker& p) { p.settings_.center = WheelPickerOverlay{view, width}; });
    }

    const WheelPickerSettings& settings() const { return settings_; }
    int initialPosition() const { return start_.initialPosition; }

    WheelPickerView* build(QWidget* parent = nullptr) const
    {
        WheelPickerModel model;
        auto items = items_;
        auto builder = contentBuilder_;
        model.cells = [items, builder] {
            std::vector<CellPainter> cells;
            for (const Item& item : items.get())
                cells.push_back(builder(item));
            return cells;
        };
        model.reports = static_cast<bool>(onValueChanged_);
        if (auto report = onValueChanged_) {
            model.report = [items, report](int index) {
                const auto list = items.get();
                if (index >= 0 && std::size_t(index) < list.size())
                    report(list[std::size_t(index)]);
            };
        }
        if (items_.observable())
            model.observeItems = [items](std::function<void()> fn) {
                return items.observe([fn](const std::vector<Item>&) { fn(); });
            };
        return new WheelPickerView(position_, std::move(model), settings_, start_, parent);
    }

private:
    template <class F>
    WheelPicker with(F&& change) const
    {
        WheelPicker copy = *this;
        change(copy);
        return copy;
    }

    Binding<std::vector<Item>> items_;
    ContentBuilder contentBuilder_;
    Binding<int> position_;
    WheelPickerStart start_;
    WheelPickerSettings settings_;
    ValueChanged onValueChanged_;
};

} // namespace kiplo
