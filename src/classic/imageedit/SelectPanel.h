#pragma once
// What the texture and frame tabs share: a header (remove and random buttons), a horizontal menu
// of list buttons (100 wide, 102 apart) and below it a grid of square cells, three to a row 5
// apart, which fade in cell by cell. Selected cells get a white border on red (226, 9, 19).

#include "ui/controls/ScrollingCellsView.h"

#include <QColor>
#include <QWidget>

#include <string>
#include <vector>

class QWheelEvent;

namespace kiplo {

class EditMenuButton;
class StyledButton;

// The grid's scrolling area; its cells are its child buttons, placed by the panel.
class SelectGridView : public ScrollingCellsView {
    Q_OBJECT
public:
    explicit SelectGridView(QWidget* parent = nullptr) : ScrollingCellsView(parent) {}
    double contentHeightValue = 0;
    std::vector<QRectF> frames; // one per cell, in content coordinates
    std::vector<StyledButton*> cells;
    void relayoutNow() { relayout(); }

protected:
    double contentHeight() const override { return contentHeightValue; }
    void layoutCells() override;
};

// The horizontal menu; its content moves left by contentOffset.
class SelectMenuView : public QWidget {
    Q_OBJECT
public:
    explicit SelectMenuView(QWidget* parent = nullptr) : QWidget(parent) {}
    double contentWidth = 0;
    double contentOffset = 0;
    std::vector<EditMenuButton*> buttons;
    void setContentOffset(double offset);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

class SelectPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr double kHeaderHeight = 40;
    static constexpr double kMenuHeight = 40;
    static constexpr double kGap = 5;
    static const QColor& highlightRed(); // 253, 32, 29: the list on show at first
    static const QColor& selectedRed();  // 226, 9, 19: the chosen cell

    QWidget* headerView;
    SelectMenuView* menuScroll;
    SelectGridView* scrollView;
    StyledButton* removeButton;
    StyledButton* randomButton;
    double btnHeight = 45;
    double rowCount = 3;
    double gapY = 5;
    double gapX = 5;
    double btnWidth = 100;
    StyledButton* lastSelectedButton = nullptr;
    int selectedTag = 0;

    // The menu's and the grid's cells.
    const std::vector<EditMenuButton*>& menuButtons() const { return menuScroll->buttons; }
    const std::vector<StyledButton*>& gridButtons() const { return scrollView->cells; }

protected:
    explicit SelectPanel(QWidget* parent);
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    // The first layout: builds the menu.
    virtual void firstLayout() = 0;
    // Lays the header's controls out in its width.
    virtual void layoutHeader();

    // Menu buttons titled `names` (tags from 0); `onTap` gets the tag. The one named `selected`
    // gets the highlight; returns its index (−1 for none).
    int buildMenuButtons(const std::vector<std::string>& names, const std::string& selected, double contentWidth,
                         const std::function<void(int)>& onTap);
    // The menu's restyling for a tap on `button`, the grid back at its top and the menu scrolled.
    void restyleMenu(EditMenuButton* button);
    // Empties the grid and sizes its cells for `count` cells.
    void resetGrid(std::size_t count);
    // Adds cell `i` to the grid (faded in after (i + 1) × 0.01 s).
    void addGridCell(StyledButton* button, std::size_t i);
    void markSelected(StyledButton* button);
    // Every grid cell cleared, then `button` marked.
    void selectGridButton(StyledButton* button);
    static void clearStyle(StyledButton* button);

private:
    bool isLayouSubview_ = false;
};

} // namespace kiplo
