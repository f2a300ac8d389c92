/*
 * Builds the tab grid and the two action buttons once, in the constructor, and afterwards changes
 * just their state and position. Clicks go out through the callbacks passed in; the open tab and
 * the effect dots come back from the owner through setSelected() and setHasEffect(), so a click
 * alone marks nothing here. A tab's enum value is both its index in the button array and its place
 * in the grid.
 */
#include "editor/kit/EditorToolColumn.h"

#include "editor/kit/VRXEffectButton.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/style/ViewStyle.h"

#include <QScrollArea>

namespace kiplo {

namespace {
constexpr double kActionSymbolSize = 20;
constexpr double kActionCornerRadius = 8;
// Must cover the size of buttons_: seven tabs in two columns take three full rows and half of a
// fourth.
constexpr int kRows = 4;

int indexOf(VRXEffectCategory tab) { return int(tab); }
} // namespace

EditorToolColumn::EditorToolColumn(std::function<void(VRXEffectCategory)> select, Action leading, Action trailing,
                                   int bottomPadding, QWidget* parent)
    : QWidget(parent), scroll_(new QScrollArea(this)), bottomPadding_(bottomPadding)
{
    setAttribute(Qt::WA_NoSystemBackground);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setStyleSheet(QStringLiteral("background: transparent"));
    auto* grid = new QWidget;
    grid->setFixedSize(kWidth, gridHeight());
    const int gridLeft = (kWidth - 2 * kCellWidth - kColumnSpacing) / 2;
    for (VRXEffectCategory tab : allEffectCategories()) {
        const int i = indexOf(tab);
        auto* b = new VRXEffectButton(tab, false, [select, tab] {
            if (select)
                select(tab);
        }, false, grid);
        // Tab 3 lies in column 1, row 1: x = 16 + 88 = 104 and y = 12 + 74 + 4 = 90.
        const int x = gridLeft + (i % 2) * (kCellWidth + kColumnSpacing);
        // The 66-point button centred in its 74-point row.
        const int y = kGridPaddingTop + (i / 2) * kCellHeight + (kCellHeight - VRXEffectButton::kSize.height()) / 2;
        b->move(x, y);
        buttons_[size_t(i)] = b;
    }
    // The grid was made without a parent; the scroll area owns it from here.
    scroll_->setWidget(grid);

    int n = 0;
    for (Action* action : {&leading, &trailing}) {
        RoundSymbolButtonStyle style;
        style.symbol = action->symbol;
        style.symbolSize = kActionSymbolSize;
        style.fill = style::white(0.1);
        style.cornerRadius = kActionCornerRadius;
        style.size = kActionSize;
        auto* b = new RoundSymbolButton(style, this);
        b->setAccessibleName(action->symbol);
        connect(b, &QAbstractButton::clicked, this, [run = std::move(action->run)] {
            if (run)
                run();
        });
        actions_[size_t(n++)] = b;
    }
}

int EditorToolColumn::gridHeight() { return kGridPaddingTop + kRows * kCellHeight; }

int EditorToolColumn::naturalHeight() const { return gridHeight() + kActionSize.height() + bottomPadding_; }

void EditorToolColumn::setSelected(std::optional<VRXEffectCategory> tab)
{
    // Without a tab the condition is false for every button, so nullopt clears the selection.
    for (VRXEffectButton* b : buttons_)
        b->setSelected(tab && b->effect() == *tab);
}

void EditorToolColumn::setHasEffect(VRXEffectCategory tab, bool hasEffect) { button(tab)->setHasEffect(hasEffect); }

// The index is not checked, so the tab's value must lie in 0 to 6; actionButton() throws for an
// index other than 0 or 1.
VRXEffectButton* EditorToolColumn::button(VRXEffectCategory tab) const { return buttons_[size_t(indexOf(tab))]; }

RoundSymbolButton* EditorToolColumn::actionButton(int index) const { return actions_.at(size_t(index)); }

void EditorToolColumn::resizeEvent(QResizeEvent*)
{
    // In a column 400 high with 20 of bottom padding the row starts at 330. The row keeps its
    // height when space runs out; the grid's viewport shrinks instead, down to zero.
    const int rowTop = height() - bottomPadding_ - kActionSize.height();
    scroll_->setGeometry(0, 0, width(), std::max(0, rowTop));
    const int rowWidth = 2 * kActionSize.width() + kActionSpacing;
    const int left = (width() - rowWidth) / 2;
    actions_[0]->move(left, rowTop);
    actions_[1]->move(left + kActionSize.width() + kActionSpacing, rowTop);
}

} // namespace kiplo
