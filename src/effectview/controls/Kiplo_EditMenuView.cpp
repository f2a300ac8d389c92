/*
 * Lays out menu items as a scrolling grid of tiles, each with an icon, a title and an optional red
 * dot, and runs an item's action when its tile is clicked. Adding an item and a change of device
 * orientation both go through reloadData, which makes the tiles still lacking, configures them all
 * and lays them out again. Tile i stands for item i throughout, and clicks, configuration and
 * layout rely on that. Turning the content is left to the tiles, which animate it while the grid
 * itself stays put.
 */
#include "effectview/controls/Kiplo_EditMenuView.h"

#include "effectview/controls/RulerWheel.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/NotificationCenter.h"
#include "ui/theme/KiploTheme.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace kiplo {

namespace {
// The grid inside the menu.
constexpr double kSideInset = 8;
constexpr double kHeightLess = 40;
constexpr double kCentreDrop = 2;
constexpr double kInterItem = 4;
constexpr double kLineSpacing = 8;
// Tiles.
constexpr double kContainerShare = 0.9;
constexpr double kImageSide = 20;
constexpr double kImageRaise = 9;
constexpr double kTitleGap = 6;
constexpr double kTitleHeight = 12;
constexpr double kDotSide = 6;
constexpr double kDotInset = 2;
constexpr double kTurnSeconds = 0.3;
constexpr double kReloadDelay = 0.3;
} // namespace

// ---- tile

Kiplo_EditMenuView_Cell::Kiplo_EditMenuView_Cell(QWidget* parent) : PaintedButton(QSize(0, 0), {}, parent)
{
    // The base is built with a size of 0 × 0. Qt holds setGeometry to a widget's minimum and
    // maximum, so both are opened for layoutCells to size the tile freely.
    setMinimumSize(0, 0);
    setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    setPainter([this](QPainter& p, const QRectF& frame) { paint(p, frame); });
    connect(&rotation_, &AnimatedValue::changed, this, [this] { update(); });
}

QRectF Kiplo_EditMenuView_Cell::containerFrame() const
{
    // The square is taken from the width alone, so in a low, wide tile it reaches past the top and
    // bottom.
    const double side = width() * kContainerShare;
    const QPointF c = QRectF(rect()).center();
    return QRectF(c.x() - side / 2, c.y() - side / 2, side, side);
}

QRectF Kiplo_EditMenuView_Cell::imageFrame() const
{
    // Measured from the container's centre the icon spans -19 to 1 and the title 7 to 19, so the
    // two together are centred.
    const QPointF c = containerFrame().center();
    return QRectF(c.x() - kImageSide / 2, c.y() - kImageRaise - kImageSide / 2, kImageSide, kImageSide);
}

QRectF Kiplo_EditMenuView_Cell::titleFrame() const
{
    const QRectF container = containerFrame();
    return QRectF(container.left(), imageFrame().bottom() + kTitleGap, container.width(), kTitleHeight);
}

QRectF Kiplo_EditMenuView_Cell::redDotFrame() const
{
    const QRectF container = containerFrame();
    return QRectF(container.right() - kDotInset - kDotSide, container.top() + kDotInset, kDotSide, kDotSide);
}

void Kiplo_EditMenuView_Cell::configure(const Kiplo_EditMenuView_MenuItem& item)
{
    // Every reload configures every tile, so the picture is decoded again only when the icon has
    // changed.
    if (item.icon != icon_) {
        icon_ = item.icon;
        image_ = decodeBundlePicture(icon_);
    }
    title_ = item.title;
    redDot_ = item.hasEffect;
    update();
    updateOrientation();
}

void Kiplo_EditMenuView_Cell::updateOrientation()
{
    log("메뉴 updateOrientation");
    // An orientation without an angle turns the tile back to 0, unlike the adjustment cells, which
    // keep their last turn.
    const double angle = editorRotation(MotionProvider::shared().deviceOrientation(), -std::numbers::pi).value_or(0);
    rotation_.animateTo(angle, AnimationCurve::easeInOut(kTurnSeconds));
}

// The order matters: the border is drawn before the opacity and the rotation are set, so it
// neither dims while pressed nor turns. Everything after it does both, the red dot included.
void Kiplo_EditMenuView_Cell::paint(QPainter& p, const QRectF& frame) const
{
    // The tile's own border: white at 0.2, 0.2 wide, corner radius 4.
    QPainterPath border;
    // The inset is half the pen's width, which keeps the whole stroke inside the frame.
    border.addRoundedRect(frame.adjusted(0.1, 0.1, -0.1, -0.1), 4, 4);
    p.strokePath(border, QPen(QColor::fromRgbF(1, 1, 1, 0.2f), 0.2));
    if (isDown())
        p.setOpacity(0.5);
    const QPointF c = containerFrame().center();
    p.translate(c);
    p.rotate(rotation_.value() * 180 / std::numbers::pi);
    p.translate(-c);
    drawBundlePicture(p, icon_, image_, imageFrame(), Qt::white);
    p.setPen(Qt::white);
    p.setFont(KiploViewTheme::font(12));
    p.drawText(titleFrame(), Qt::AlignCenter | Qt::TextSingleLine, title_);
    if (redDot_) {
        p.setPen(Qt::NoPen);
        p.setBrush(KiploTheme::systemRed());
        // A radius of 3 on a side of 6 makes the dot a circle.
        p.drawRoundedRect(redDotFrame(), 3, 3);
    }
}

// ---- menu

Kiplo_EditMenuView::Kiplo_EditMenuView(QWidget* parent) : ScrollingCellsView(parent)
{
    setupView();
}

Kiplo_EditMenuView::~Kiplo_EditMenuView() { orientationObserver_.cancel(); }

void Kiplo_EditMenuView::setupView()
{
    // The tiles are children of this widget, so Qt cuts them off at the grid's edges when they are
    // scrolled.
    collectionView_ = new QWidget(this);
    collectionView_->setGeometry(collectionFrame().toAlignedRect());
    observeDeviceOrientation();
}

void Kiplo_EditMenuView::observeDeviceOrientation()
{
    orientationObserver_ = NotificationCenter::defaultCenter().addObserverOnMain(
        MotionProvider::orientationDidChangeNotification, [this](const Notification&) { deviceOrientationDidChange(); });
    // Reloads once without waiting for a notification, so the tiles take up the current
    // orientation even if the device is never turned.
    runOnMainAfter(this, kReloadDelay, [this] { deviceOrientationDidChange(); });
}

void Kiplo_EditMenuView::deviceOrientationDidChange()
{
    log("메뉴 : deviceOrientationDidChange");
    reloadData();
}

QRectF Kiplo_EditMenuView::collectionFrame() const
{
    // A menu of 120 × 240 gives a grid 104 wide and 200 high, from y 22 to 222; the drop puts it 2
    // below the middle.
    const double h = std::max(0.0, height() - kHeightLess);
    const double w = std::max(0.0, width() - 2 * kSideInset);
    return QRectF(kSideInset, height() / 2.0 + kCentreDrop - h / 2, w, h);
}

QSizeF Kiplo_EditMenuView::itemSize() const
{
    const QRectF grid = collectionFrame();
    // Sized for two columns and four lines. A grid of 104 × 200 gives tiles of 48 × 42, and four
    // lines with three gaps take 4 × 42 + 3 × 8 = 192.
    return QSizeF(std::max(0.0, (grid.width() - 8) * 0.5), std::max(0.0, (grid.height() - 24) * 0.25 - 2));
}

QRectF Kiplo_EditMenuView::itemFrame(int index) const
{
    const QSizeF size = itemSize();
    // In a grid 104 wide, two tiles of 48 and the gap need 100, so two fit and item 3 lands at x
    // 56, y 50. Only a grid narrower than 4 falls back to one tile a line; the tiny tolerance
    // absorbs rounding.
    const double gridWidth = collectionFrame().width();
    // Two to a line when they fit with the spacing, the second at the right edge.
    const int perLine = size.width() * 2 + kInterItem <= gridWidth + 1e-9 ? 2 : 1;
    const int line = index / perLine;
    const int column = index % perLine;
    const double x = column == 0 ? 0 : gridWidth - size.width();
    return QRectF(QPointF(x, line * (size.height() + kLineSpacing)), size);
}

double Kiplo_EditMenuView::contentHeight() const
{
    // The last item is always on the lowest line, so its bottom is the content's height: five
    // tiles 42 high end at 2 × 50 + 42 = 142.
    return menuItems_.empty() ? 0 : itemFrame(int(menuItems_.size()) - 1).bottom();
}

void Kiplo_EditMenuView::addMenuItem(std::shared_ptr<Kiplo_EditMenuView_MenuItem> item)
{
    if (!item)
        return;
    menuItems_.push_back(std::move(item));
    reloadData();
}

Kiplo_EditMenuView_Cell* Kiplo_EditMenuView::cell(int index) const
{
    return index >= 0 && std::size_t(index) < cells_.size() ? cells_[std::size_t(index)] : nullptr;
}

void Kiplo_EditMenuView::selectItem(int index)
{
    // The index was fixed when the tile was made, so it is checked against the items as they are
    // now.
    if (index < 0 || std::size_t(index) >= menuItems_.size())
        return;
    // The item lives on while its action runs, whatever the action does to the menu.
    const auto item = menuItems_[std::size_t(index)];
    log("Selected menu item: " + item->title);
    if (item->actionHandler)
        item->actionHandler();
}

void Kiplo_EditMenuView::reloadData()
{
    // Tiles are only ever added, so there are at least as many as items and the loop below can
    // index them directly.
    while (cells_.size() < menuItems_.size()) {
        auto* tile = new Kiplo_EditMenuView_Cell(collectionView_);
        // Taken before the push, so it is the tile's own position. The click passes this index and
        // not the item, and the item is looked up at the moment of the click.
        const int index = int(cells_.size());
        connect(tile, &QAbstractButton::clicked, this, [this, index] { selectItem(index); });
        tile->show();
        cells_.push_back(tile);
    }
    for (std::size_t i = 0; i < menuItems_.size(); ++i)
        cells_[i]->configure(*menuItems_[i]);
    relayout();
}

void Kiplo_EditMenuView::layoutCells()
{
    // The grid is resized first. Tile frames are relative to it and need no side inset, and
    // rounding outward to whole pixels keeps fractional tiles from being cut.
    collectionView_->setGeometry(collectionFrame().toAlignedRect());
    for (std::size_t i = 0; i < cells_.size(); ++i)
        cells_[i]->setGeometry(itemFrame(int(i)).translated(0, -scrollOffset()).toAlignedRect());
}

void Kiplo_EditMenuView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

} // namespace kiplo
