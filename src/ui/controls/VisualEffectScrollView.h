#pragma once
// A vertical list that restyles each item from its position: the hue turns with the item's
// height in the list, and an item rising into the top band shrinks, slides down, brightens
// and blurs, so the list seems to roll away at the top. Both ends fade out. When the selected
// index changes, the matching item scrolls to the centre. The list never writes the
// selection: taps are reported through itemTapped and the owner decides.

#include "ui/controls/Animation.h"
#include "ui/controls/Binding.h"

#include <QRectF>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class QPainter;

namespace kiplo {

// The restyling of an item whose top edge is `itemTop` points below the top of the list.
struct ScrollItemEffect {
    double hueDegrees = 0;
    double scale = 1;
    double offsetY = 0;
    double brightness = 0;
    double opacity = 1; // as computed; above 1 draws fully opaque
    double blurRadius = 0;
};
ScrollItemEffect scrollItemEffect(double itemTop);

// The fade mask's stops down the visible height: (position, alpha).
struct MaskStop {
    double location;
    double alpha;
};
const std::vector<MaskStop>& scrollFadeStops();

// The picture of an item painted by `paint` at `size` points, transparent around it.
QImage paintedItem(const QSizeF& size, qreal devicePixelRatio, const std::function<void(QPainter&, const QRectF&)>& paint);

// What the rolling list and grid share: a vertical scroll (a drag after 6 points along it, the
// wheel), taps reported through itemTapped, each item drawn restyled by its top and the fade
// at both ends, and the scroll of the selected item to the centre when the selection changes
// (spring 0.5, damping 1; nothing for an index no item carries). The layout and the items'
// pictures are the subclass's.
class RollingScrollView : public QWidget {
    Q_OBJECT
public:
    ~RollingScrollView() override;

    virtual int count() const = 0;
    // An item's frame in the content (before scrolling and effects) and the content's height.
    virtual QRectF contentFrame(int index) const = 0;
    virtual double contentHeight() const = 0;

    // Scrolling: the content's offset at the top of the view.
    double scrollOffset() const { return scroll_.value(); }
    double maxScrollOffset() const;
    void setScrollOffset(double offset);
    // Where an animated scroll is going.
    double scrollTarget() const { return scroll_.target(); }
    std::optional<AnimationCurve> scrollAnimation() const { return scroll_.lastStyle(); }
    void finishAnimations() { scroll_.finish(); }

    // An item's frame in the view (before effects) and its effect now.
    QRectF itemFrame(int index) const;
    ScrollItemEffect itemEffect(int index) const;
    std::optional<int> itemAt(QPointF point) const;
    // Scrolls item `index` to the vertical centre; nothing for an index no item carries.
    void scrollToCentre(int index);

signals:
    void itemTapped(int index);

protected:
    RollingScrollView(Binding<int> selectedIndex, QWidget* parent);
    // The item painted at its frame's size (device pixel ratio set); null draws nothing.
    virtual QImage itemPicture(int index, qreal devicePixelRatio) = 0;
    // A new selection (a different index than before); scrolls it to the centre.
    virtual void selectionChanged(int index);

    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    double centreTarget(int index) const;

    Binding<int> selectedIndex_;
    int lastSelected_;
    // The item last scrolled to the centre, kept there through resizes until the user scrolls.
    std::optional<int> centred_;
    AnimatedValue scroll_;
    Cancellable selectionObserver_;
    double pressOffset_ = 0; // the scroll offset when the finger went down
};

struct ScrollItem {
    double height = 40;
    std::function<void(QPainter&, const QRectF&)> paint;
};

class VisualEffectScrollView : public RollingScrollView {
    Q_OBJECT
public:
    // `itemHeight` and `visibleItems` are kept for the callers; items bring their own heights.
    VisualEffectScrollView(std::vector<ScrollItem> content, double itemHeight, double visibleItems,
                           Binding<int> selectedIndex, QWidget* parent = nullptr);
    ~VisualEffectScrollView() override;

    int count() const override { return int(content_.size()); }

    // Layout: the padding, a 30-point space, the items and a 40-point space, all separated by
    // the stack's spacing.
    static constexpr double padding = 16;
    static constexpr double spacing = 8;
    static constexpr double topSpacer = 30;
    static constexpr double bottomSpacer = 40;
    QRectF contentFrame(int index) const override;
    double contentHeight() const override;

protected:
    QImage itemPicture(int index, qreal devicePixelRatio) override;

private:
    std::vector<ScrollItem> content_;
    double itemHeight_;
    double visibleItems_;
};

} // namespace kiplo
