#pragma once
// A vertical grid of items restyled by their position as the rolling list restyles its rows
// (hue turning with the height, shrinking, sliding, brightening and blurring past a line 30
// points below the top), fading out at its top and bottom. When the selection changes the
// selected item scrolls to the centre; showing the grid scrolls nothing. The grid never writes
// the selection: taps are reported through itemTapped.
//
// Items are painted once into cached pictures; a scroll only restyles those pictures.
// invalidateItems() paints them again (a thumbnail arrived); a selection change does too.

#include "ui/controls/VisualEffectScrollView.h"

#include <QImage>

#include <functional>
#include <vector>

namespace kiplo {

// One flexible column: at least `minimumWidth` wide, `spacing` points before the next column.
struct GridColumn {
    double minimumWidth = 10;
    double spacing = 10;
};

struct GridItem {
    double height = 80;
    std::function<void(QPainter&, const QRectF&)> paint;
};

class VisualEffectGridScrollView : public RollingScrollView {
    Q_OBJECT
public:
    static constexpr double sidePadding = 10;
    static constexpr double topPadding = 30;

    VisualEffectGridScrollView(std::vector<GridItem> content, Binding<int> selectedIndex, std::vector<GridColumn> columns,
                               QWidget* parent = nullptr);
    ~VisualEffectGridScrollView() override;

    // The restyling of an item whose top is `itemTop` points below the top of the grid.
    static ScrollItemEffect itemEffect(double itemTop) { return scrollItemEffect(itemTop); }

    int count() const override { return int(content_.size()); }

    // Layout: rows as tall as their tallest item, without spacing; columns sharing the width.
    QRectF contentFrame(int index) const override;
    double contentHeight() const override;
    double columnWidth() const;

    // Paints every item again from its paint function on the next paint.
    void invalidateItems();
    // Pictures painted since the grid was made (each item once until invalidated).
    int itemPaints() const { return itemPaints_; }

protected:
    QImage itemPicture(int index, qreal devicePixelRatio) override;
    void selectionChanged(int index) override;

private:
    std::vector<GridItem> content_;
    std::vector<GridColumn> columns_;
    std::vector<QImage> pictures_; // per item; null until painted
    int itemPaints_ = 0;
};

} // namespace kiplo
