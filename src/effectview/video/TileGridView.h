#pragma once
// The video panels' grids of name tiles (the video filters, the video presets): tiles of one size
// in rows, as many to a row as fit (a lone tile centred), scrolling up and down; a tap selects a
// tile (one at a time) and is told.

#include "ui/controls/ScrollingCellsView.h"

#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kiplo {

// A tile: a name and a selected look, which each kind paints.
class LabelTile : public QWidget {
    Q_OBJECT
public:
    explicit LabelTile(QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    void setText(const QString& text);
    bool isSelected() const { return selected_; }
    virtual void setSelected(bool selected);

private:
    QString text_;
    bool selected_ = false;
};

class TileGridView : public ScrollingCellsView {
    Q_OBJECT
public:
    struct Layout {
        QSizeF itemSize{80, 50};
        double interitemSpacing = 10;
        double lineSpacing = 10;
        double topInset = 0;
        double bottomInset = 0;
    };

    TileGridView(Layout layout, std::function<LabelTile*()> makeTile, QWidget* parent = nullptr);
    ~TileGridView() override;

    // The tiles anew: `count` of them, each shown by `configure`.
    void reloadData(int count, const std::function<void(LabelTile&, int)>& configure);
    int count() const { return int(tiles_.size()); }
    LabelTile* tile(int index) const;
    // The tile tapped (already selected).
    std::function<void(int index)> didSelect;

    int selectedIndex() const { return selected_; }
    // Selects `index` (none for −1), without telling didSelect.
    void selectItem(int index);
    // Brings `index` to the vertical middle, gliding for 0.3 s when animated.
    void scrollToCentre(int index, bool animated);
    QRectF itemFrame(int index) const;
    // The tap on `index`, as a user's.
    void tapItem(int index);

protected:
    double contentHeight() const override;
    void layoutCells() override;
    void tapped(QPointF point) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int columns() const;

    Layout layout_;
    std::function<LabelTile*()> makeTile_;
    std::vector<LabelTile*> tiles_;
    int selected_ = -1;
};

} // namespace kiplo
