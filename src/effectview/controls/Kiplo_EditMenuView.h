#pragma once
// The grid of menu tiles in the control column of the photo and video editors: two columns of
// tiles, each a white symbol over a title with a red dot when its entry holds an effect; a tap
// runs the entry's action. The tiles' content turns with the device (in 0.3 s) so it stays
// upright while the column itself does not move. More tiles than fit scroll.

#include "platform/Cancellable.h"
#include "ui/controls/Animation.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/ScrollingCellsView.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace kiplo {

struct Kiplo_EditMenuView_MenuItem {
    QString title;
    // The tile's symbol or image, drawn as a white template; an empty name draws none.
    BundlePicture icon;
    bool hasEffect = false;
    std::function<void()> actionHandler;
};

// One tile: a square container 0.9 of the tile's width, centred, holding the symbol (20 × 20,
// 9 points above the middle), the title (12 high, 6 below the symbol) and the red dot (6 × 6 at
// the top right); the tile's own faint border.
class Kiplo_EditMenuView_Cell : public PaintedButton {
    Q_OBJECT
public:
    explicit Kiplo_EditMenuView_Cell(QWidget* parent = nullptr);

    void configure(const Kiplo_EditMenuView_MenuItem& item);
    // Turns the content to the device's orientation in 0.3 s.
    void updateOrientation();

    bool showsRedDot() const { return redDot_; }
    // The content's turn as drawn now, and where it is going.
    double rotation() const { return rotation_.value(); }
    double targetRotation() const { return rotation_.target(); }
    void finishAnimations() { rotation_.finish(); }

    // The parts, in the tile's coordinates (before the content's turn).
    QRectF containerFrame() const;
    QRectF imageFrame() const;
    QRectF titleFrame() const;
    QRectF redDotFrame() const;

private:
    void paint(QPainter& p, const QRectF& frame) const;

    QString title_;
    BundlePicture icon_;
    QImage image_;
    bool redDot_ = false;
    AnimatedValue rotation_{0};
};

class Kiplo_EditMenuView : public ScrollingCellsView {
    Q_OBJECT
public:
    explicit Kiplo_EditMenuView(QWidget* parent = nullptr);
    ~Kiplo_EditMenuView() override;

    const std::vector<std::shared_ptr<Kiplo_EditMenuView_MenuItem>>& menuItems() const { return menuItems_; }
    // Appends a tile (there is no removal).
    void addMenuItem(std::shared_ptr<Kiplo_EditMenuView_MenuItem> item);
    // The tile of item `index` (none outside the items).
    Kiplo_EditMenuView_Cell* cell(int index) const;
    // Runs item `index`'s selection, as a tap does.
    void selectItem(int index);
    void deviceOrientationDidChange();

    // The grid's frame in the menu, a tile's size and its frame in the grid (before scrolling).
    QRectF collectionFrame() const;
    QSizeF itemSize() const;
    QRectF itemFrame(int index) const;

protected:
    double contentHeight() const override;
    double viewportHeight() const override { return collectionFrame().height(); }
    void layoutCells() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupView();
    void observeDeviceOrientation();
    void reloadData();

    std::vector<std::shared_ptr<Kiplo_EditMenuView_MenuItem>> menuItems_;
    QWidget* collectionView_ = nullptr;
    std::vector<Kiplo_EditMenuView_Cell*> cells_;
    Cancellable orientationObserver_;
};

} // namespace kiplo
