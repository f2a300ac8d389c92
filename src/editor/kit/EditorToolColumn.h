#pragma once
// The editors' tool column, 200 points wide and clipped: the seven tab buttons in a grid of two
// 80-point columns (8 points apart, rows 74 points high, 6 points at the sides and 12 on top)
// that scrolls without bars when the column is short, and at the bottom a row of two 80 × 50
// buttons (white at 0.1, corners of 8, a white symbol), `bottomPadding` points above the edge.
// The editor tells the column which tab is open and which tabs have an effect; a tab button's
// click calls `select` with its tab.

#include "editor/kit/VRXEffectCategory.h"

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QScrollArea;

namespace kiplo {

class RoundSymbolButton;
class VRXEffectButton;

class EditorToolColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 200;
    static constexpr int kCellWidth = 80;
    static constexpr int kCellHeight = 74;
    static constexpr int kColumnSpacing = 8;
    static constexpr int kGridPaddingH = 6;
    static constexpr int kGridPaddingTop = 12;
    static constexpr QSize kActionSize{80, 50};
    static constexpr int kActionSpacing = 8;

    // A bottom-row button: its symbol and what a click does.
    struct Action {
        QString symbol;
        std::function<void()> run;
    };

    EditorToolColumn(std::function<void(VRXEffectCategory)> select, Action leading, Action trailing, int bottomPadding,
                     QWidget* parent = nullptr);

    void setSelected(std::optional<VRXEffectCategory> tab);
    void setHasEffect(VRXEffectCategory tab, bool hasEffect);

    VRXEffectButton* button(VRXEffectCategory tab) const;
    // 0: the leading bottom button, 1: the trailing one.
    RoundSymbolButton* actionButton(int index) const;
    // The height the grid needs with every row shown, and the column with the bottom row.
    static int gridHeight();
    int naturalHeight() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QScrollArea* scroll_;
    std::array<VRXEffectButton*, 7> buttons_{};
    std::array<RoundSymbolButton*, 2> actions_{};
    int bottomPadding_;
};

} // namespace kiplo
