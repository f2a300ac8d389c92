/*
 * Lays out and styles a panel made of a header, a sideways menu and a scrolling grid of square
 * cells. The first time the panel is visible with a real size, firstLayout lets the subclass build
 * its menu through buildMenuButtons. To fill the grid, the subclass calls resetGrid, which fixes
 * the cell size, and then addGridCell for each index in order. Scrolling moves the child widgets
 * themselves: the menu subtracts its offset from each button's x, the grid from each stored
 * frame's y.
 */
#include "classic/imageedit/SelectPanel.h"

#include "platform/MainThreadHop.h"
#include "ui/controls/EditMenuButton.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewAlpha.h"

#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kiplo {

void SelectGridView::layoutCells()
{
    // Stops at the shorter list, because addGridCell appends the frame before its cell.
    for (std::size_t i = 0; i < cells.size() && i < frames.size(); ++i)
        cells[i]->setGeometry(frames[i].translated(0, -scrollOffset()).toRect());
}

void SelectMenuView::setContentOffset(double offset)
{
    // The inner max keeps the upper limit at 0 when the buttons are narrower than the view. Five
    // buttons (510) in a view 280 wide can scroll from 0 to 230.
    contentOffset = std::clamp(offset, 0.0, std::max(0.0, contentWidth - width()));
    for (std::size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->move(int(std::round(double(i) * 102 - contentOffset)), 0);
}

void SelectMenuView::wheelEvent(QWheelEvent* event)
{
    const QPoint d = event->angleDelta();
    // Horizontal movement wins when there is some, otherwise the vertical wheel scrolls the menu.
    // A usual notch of 120 moves it 40 pixels.
    setContentOffset(contentOffset - (d.x() != 0 ? d.x() : d.y()) / 3.0);
    event->accept();
}

const QColor& SelectPanel::highlightRed()
{
    static const QColor c(253, 32, 29);
    return c;
}

const QColor& SelectPanel::selectedRed()
{
    static const QColor c(226, 9, 19);
    return c;
}

SelectPanel::SelectPanel(QWidget* parent)
    : QWidget(parent), headerView(new QWidget(this)), menuScroll(new SelectMenuView(this)),
      scrollView(new SelectGridView(this)), removeButton(new StyledButton("REMOVE", headerView)),
      randomButton(new StyledButton("RANDOM", headerView))
{
    for (StyledButton* b : {removeButton, randomButton}) {
        b->setBorder(QColor::fromRgbF(1, 1, 1, 0.3f), 0.5);
        b->setCornerRadius(3);
        b->setTitleFont(KiploViewTheme::font(12));
    }
}

void SelectPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!isLayouSubview_ && width() > 0 && height() > 0) {
        // Set before the call below: the widget is already visible here, so resizeEvent would
        // otherwise run firstLayout too and the menu would be built twice.
        isLayouSubview_ = true;
        resizeEvent(nullptr);
        firstLayout();
    }
}

void SelectPanel::resizeEvent(QResizeEvent* event)
{
    // showEvent passes null to reuse this layout code, and the base class must not get a null
    // event.
    if (event)
        QWidget::resizeEvent(event);
    headerView->setGeometry(0, 0, width(), int(kHeaderHeight));
    layoutHeader();
    menuScroll->setGeometry(0, int(kHeaderHeight), width(), int(kMenuHeight));
    // Setting the same offset again clamps it to the new width and moves the buttons accordingly.
    menuScroll->setContentOffset(menuScroll->contentOffset);
    const int top = int(kHeaderHeight + kMenuHeight);
    scrollView->setGeometry(0, top, width(), std::max(0, height() - top));
    scrollView->relayoutNow();
    // Covers a panel that was shown with no size and gets one later; whichever handler comes first
    // does the first layout.
    if (!isLayouSubview_ && width() > 0 && height() > 0 && isVisible()) {
        isLayouSubview_ = true;
        firstLayout();
    }
}

void SelectPanel::layoutHeader()
{
    removeButton->setGeometry(0, 6, 70, 28);
    randomButton->setGeometry(76, 6, 70, 28);
}

int SelectPanel::buildMenuButtons(const std::vector<std::string>& names, const std::string& selected,
                                  double contentWidth, const std::function<void(int)>& onTap)
{
    // deleteLater leaves the old buttons alive until the event loop gets to them, so the list is
    // emptied at once and layout no longer touches them.
    for (EditMenuButton* b : menuScroll->buttons)
        b->deleteLater();
    menuScroll->buttons.clear();
    menuScroll->contentWidth = contentWidth;
    int selectedIndex = -1;
    for (std::size_t i = 0; i < names.size(); ++i) {
        auto* b = new EditMenuButton(QString::fromStdString(names[i]), menuScroll);
        b->setProperty("tag", int(i));
        b->setGeometry(int(i) * 102, 0, 100, int(kMenuHeight) - 4);
        connect(b, &QAbstractButton::clicked, this, [onTap, i] { onTap(int(i)); });
        // Children added to a parent that is already visible stay hidden until shown.
        b->show();
        menuScroll->buttons.push_back(b);
        // If a name occurs twice, both buttons are highlighted and the later index is returned.
        if (names[i] == selected) {
            selectedIndex = int(i);
            b->setBorder(Qt::transparent, 0.5);
            b->setBackgroundColor(highlightRed());
        }
    }
    menuScroll->setContentOffset(0);
    return selectedIndex;
}

void SelectPanel::restyleMenu(EditMenuButton* button)
{
    for (EditMenuButton* b : menuScroll->buttons) {
        b->setBorder(b->borderColor(), 0.5);
        b->setBackgroundColor(Qt::transparent);
    }
    button->setBorder(Qt::transparent, 1.0);
    button->setBackgroundColor(KiploTheme::red());
    button->setTitleColor(Qt::white);
    scrollView->setScrollOffset(0);
    // The menu scrolls the button to its start, or only as far as the menu's end.
    const double x = button->property("tag").toInt() * 102.0;
    // With five buttons in a view 280 wide, tag 2 (x 204) has 306 left and goes to the start; tag
    // 3 (x 306) has only 204 left, so the menu stops at its end, 230.
    if (menuScroll->contentWidth - x > menuScroll->width())
        menuScroll->setContentOffset(x);
    else
        menuScroll->setContentOffset(menuScroll->contentWidth - menuScroll->width());
}

void SelectPanel::resetGrid(std::size_t count)
{
    for (StyledButton* b : scrollView->cells)
        b->deleteLater();
    scrollView->cells.clear();
    scrollView->frames.clear();
    // The cell it points to is about to be deleted.
    lastSelectedButton = nullptr;
    // Two gaps of 5 come off the width first: 280 gives cells of 90. Seven cells then need three
    // rows, a content height of 3 × 95 = 285, with the gap under the last row included.
    btnWidth = (scrollView->width() - (rowCount - 1) * 5) / rowCount;
    btnHeight = btnWidth;
    scrollView->contentHeightValue = (btnWidth + 5) * std::ceil(double(count) / rowCount);
    scrollView->setScrollOffset(0);
}

void SelectPanel::addGridCell(StyledButton* button, std::size_t i)
{
    // Column and row come from the index alone: with cells of 90, index 4 is column 1 of row 1, at
    // (95, 95). The sizes must already be set by resetGrid.
    const int c = int(i % std::size_t(rowCount));
    const double y = std::floor(double(i) / rowCount) * (btnHeight + 5);
    button->setCornerRadius(4);
    scrollView->frames.push_back({btnWidth * c + 5 * c, y, btnWidth, btnHeight});
    scrollView->cells.push_back(button);
    setAlpha(button, 0);
    button->show();
    runOnMainAfter(button, double(i + 1) * 0.01, [button] { setAlpha(button, 1); });
    scrollView->relayoutNow();
}

// Leaves other cells as they are, which suffices in a freshly built grid; selectGridButton clears
// them first.
void SelectPanel::markSelected(StyledButton* button)
{
    lastSelectedButton = button;
    button->setBorder(Qt::white, 0.5);
    button->setBackgroundColor(selectedRed());
}

// Accepts null, so callers can pass lastSelectedButton without a check. The border keeps its width
// and only loses its colour.
void SelectPanel::clearStyle(StyledButton* button)
{
    if (!button)
        return;
    button->setBackgroundColor(Qt::transparent);
    button->setBorder(Qt::transparent, button->borderWidth());
}

void SelectPanel::selectGridButton(StyledButton* button)
{
    for (StyledButton* b : scrollView->cells)
        clearStyle(b);
    markSelected(button);
}

} // namespace kiplo
