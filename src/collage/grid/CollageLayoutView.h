#pragma once
// The grid collage's canvas on screen: the background colour (its alpha × backgroundOpacity),
// then one ImageSlot per slot of the layout at the screen's geometry (collageScreenCells), slot i
// showing items[i] or nothing. A click anywhere in a slot reports the slot's number.
//
// Slots paint from display copies, never from the working copies: each photo is scaled once on a
// worker to twice the device pixels its slot covers (made again only when its slot grows past
// the copy), so a repaint never scales a large photo on the interface thread. Until its copy has
// arrived a slot with a photo shows its black base.

#include "collage/grid/CollageValues.h"
#include "ui/controls/Animation.h"

#include <QColor>
#include <QImage>
#include <QRectF>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

class QPainter;

namespace kiplo {

class ActivityIndicator;
class ClockValue;

// One slot: black with a white 5 % 0.5-point frame; over it the photo (aspect fill, clipped, shown
// even while loading), else a white spinner at 0.8 while loading (a widget the layout view
// places), else the empty tile: 36 × 36, corner 6, white 5 % fill, white 10 % 0.5 outline, "plus"
// 16 points in white 40 %.
class ImageSlot {
public:
    enum class Content { photo, loading, empty };

    static constexpr double kFrameWidth = 0.5;
    static constexpr double kTileSize = 36, kTileCorner = 6, kTileOutlineWidth = 0.5, kPlusSize = 16;
    static constexpr double kSpinnerScale = 0.8;
    static QColor frameColour() { return QColor::fromRgbF(1, 1, 1, 0.05f); }
    static QColor tileFill() { return QColor::fromRgbF(1, 1, 1, 0.05f); }
    static QColor tileOutline() { return QColor::fromRgbF(1, 1, 1, 0.1f); }
    static QColor plusColour() { return QColor::fromRgbF(1, 1, 1, 0.4f); }

    ImageSlot(std::optional<CollageItem> item, int index, std::function<void(int)> onTap);

    const std::optional<CollageItem>& item() const { return item_; }
    Content content() const;
    // What a click in the slot does: onTap(index).
    void tap() const;
    // The base, then the photo from `displayCopy` (nothing while it is missing) or the empty tile
    // with `plus` (the symbol rendered for the painter's pixel ratio; drawn anew when null).
    void paint(QPainter& painter, const QRectF& frame, const QImage* displayCopy, const QImage* plus = nullptr) const;

private:
    std::optional<CollageItem> item_;
    int index_;
    std::function<void(int)> onTap_;
};

// How the screen frames its collage: clipped to a rounded rectangle, the background colour also
// behind the layout, an outline laid over it.
struct CollageCanvasStyle {
    double cornerRadius = 0;
    bool colourBehind = false;
    QColor outline = Qt::transparent;
    double outlineWidth = 0;
};

class CollageLayoutView : public QWidget {
    Q_OBJECT
public:
    CollageLayoutView(std::vector<CollageItem> items, CollageLayout layout, CollageConfiguration configuration,
                      std::function<void(int)> onItemTapped, QWidget* parent = nullptr);
    ~CollageLayoutView() override;

    void setItems(std::vector<CollageItem> items);
    // A new layout; with an animation its slots move from where they are drawn to their new
    // frames (a slot that is new grows from its centre).
    void setCollageLayout(CollageLayout layout, std::optional<AnimationCurve> animation = std::nullopt);
    void setConfiguration(const CollageConfiguration& configuration);
    void setCanvasStyle(const CollageCanvasStyle& style);

    // The slots at the view's size, in slot order, and the one under a point.
    std::vector<QRectF> slotFrames() const;
    // The slots as drawn now (moving to slotFrames() after an animated layout change).
    std::vector<QRectF> shownSlotFrames() const;
    std::optional<int> slotAt(QPointF point) const;
    ImageSlot slot(int index) const;
    // The spinner shown in slot `index` (null when the slot is not loading).
    ActivityIndicator* spinner(int index) const;
    // Every photo on show has its display copy.
    bool displayCopiesReady() const;
    // The display copy slot `index` paints from (null when none).
    const QImage* displayCopy(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct Copy {
        QImage pixels;
        QSize wanted; // the size asked for last
        bool pending = false;
    };
    void refresh();
    void requestCopies();
    void placeSpinners();
    const Copy* copyOf(const gpu::PlatformImage& photo) const;

    std::vector<CollageItem> items_;
    CollageLayout layout_;
    CollageConfiguration configuration_;
    std::function<void(int)> onItemTapped_;
    CollageCanvasStyle style_;
    std::unordered_map<std::int64_t, Copy> copies_; // by the photo's bitmap
    std::vector<ActivityIndicator*> spinners_;       // by slot, null where none
    std::optional<int> pressedSlot_;
    QImage plus_; // the empty tile's symbol at the view's pixel ratio
    std::vector<QRectF> movedFrom_;
    std::unique_ptr<ClockValue> move_; // 0 at movedFrom_ … 1 at slotFrames()
};

} // namespace kiplo
