#pragma once
// What the strip panels share (the film, cinema and print panels): a vertical paging strip of
// names over a red-framed window, the item resting in the window being the chosen one. A tap
// brings an item to the window and chooses it; a drag that comes to rest chooses the item it
// rests on; the end of a programmatic glide reloads the strip. Every cell the strip asks for
// plays the light haptic tick, so scrolling ticks. The film and cinema panels add an intensity
// ruler at the left.

#include "effectview/controls/Kiplo_AdjustCommonSlider.h"
#include "effectview/controls/SlideInPanel.h"
#include "ui/controls/PagerView.h"

#include <string>

namespace kiplo {

class StripPanel : public SlideInPanel, public PagerViewDataSource, public PagerViewDelegate {
    Q_OBJECT
public:
    ~StripPanel() override;

    PagerView* pagerView() const { return pagerView_; }
    SelectionFrameView* redView() const { return redView_; }

    // The choice of item `index` (a tap, or a drag at rest).
    virtual void choose(int index) = 0;

    int numberOfItems(PagerView& pager) override;
    PagerViewCell* cellForItem(PagerView& pager, int index) override;
    void didSelectItem(PagerView& pager, int index) override;
    void willEndDragging(PagerView& pager, int targetIndex) override;
    void didEndDecelerating(PagerView& pager) override;
    void didEndScrollAnimation(PagerView& pager) override;

protected:
    // Where the strip and its window lie: the strip as long as the panel is high, `thickness`
    // wide, its centre `offset` right of the panel's; items `itemSize` (across × along); the
    // window `frameSize`, centred on the strip.
    struct StripLayout {
        QSizeF itemSize;
        double thickness = 80;
        double offset = 0;
        QSizeF frameSize;
        PagerViewTransformer transformer;
        int decelerationDistance = 1;
        // Made transparent, to fade in at scrollToSavedIndex().
        bool fadesIn = false;
    };

    StripPanel(const QRect& frame, QWidget* parent);
    // Makes the window and the strip (once).
    void setupStrip(const StripLayout& layout);
    virtual int itemCount() const = 0;
    // Shows item `index` in `cell` (its label's text and font, its content's turn).
    virtual void configureCell(PagerViewCell& cell, int index) = 0;
    // The strip jumps to `index` and fades in over 0.2 s.
    void scrollToSavedIndex(int index);
    // The vertical ruler at the left (20 from the top and bottom, 60 wide), highest value at the
    // top, storing under `key` and telling this panel.
    Kiplo_AdjustCommonSlider* makeIntensitySlider(const std::string& key, Kiplo_AdjustCommonSliderDelegate* delegate);
    void layoutStrip();
    void resizeEvent(QResizeEvent* event) override;

    // The empty strip along the top, 80 high (the film and cinema panels).
    QWidget* headerView_ = nullptr;
    Kiplo_AdjustCommonSlider* sliderView_ = nullptr;

private:
    PagerView* pagerView_ = nullptr;
    SelectionFrameView* redView_ = nullptr;
    StripLayout layout_;
};

} // namespace kiplo
