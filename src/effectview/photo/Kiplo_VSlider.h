#pragma once
// A small vertical strip of twenty value tiles on a wheel. Nothing is chosen at first and every
// tile is plain white; a tapped tile becomes the chosen one, glides to the middle and shows its
// value (1.0 … 10.5 in steps of 0.5) on a clear ground.

#include "ui/controls/PagerView.h"

#include <QWidget>

#include <optional>
#include <string>

namespace kiplo {

class Kiplo_VSlider : public QWidget, public PagerViewDataSource, public PagerViewDelegate {
    Q_OBJECT
public:
    static constexpr int kItemCount = 20;

    explicit Kiplo_VSlider(QWidget* parent = nullptr);
    ~Kiplo_VSlider() override;

    std::string intensityKey = "Kiplo_PhotoCinemaView_intensityKey"; // kept for the panels; unused
    std::optional<int> selectedCellIndex;
    PagerView* pagerView() const { return pagerView_; }

    // The text a tile shows ("%.1f" of index × 0.5 + 1 for the chosen one, empty otherwise).
    static QString valueText(int index);

    int numberOfItems(PagerView& pager) override;
    PagerViewCell* cellForItem(PagerView& pager, int index) override;
    void didSelectItem(PagerView& pager, int index) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupView();

    PagerView* pagerView_;
};

} // namespace kiplo
