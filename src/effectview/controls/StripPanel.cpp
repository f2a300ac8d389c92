/*
 * Runs a vertical pager as its data source and delegate and turns taps and finished drags into
 * choose(index), which the derived panel supplies. The derived panel calls setupStrip first, since
 * scrollToSavedIndex and the layout do nothing without a pager. The pager then asks for cells,
 * which configureCell fills in. The layout is kept in layout_ so that the strip and its window can
 * be placed again on each resize.
 */
#include "effectview/controls/StripPanel.h"

#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "ui/controls/FeedbackGenerators.h"
#include "ui/util/ViewAlpha.h"
#include "ui/util/ViewSlide.h"

#include <cmath>

namespace kiplo {

namespace {
constexpr double kFadeIn = 0.2;
constexpr int kHeaderHeight = 80;
constexpr int kSliderInset = 20;
constexpr int kSliderWidth = 60;
const QString kCell = QStringLiteral("cell");
} // namespace

StripPanel::StripPanel(const QRect& frame, QWidget* parent) : SlideInPanel(frame, parent) {}

StripPanel::~StripPanel()
{
    // The pager is a child widget and is deleted only after this part of the panel is gone, so its
    // pointers back to the panel are cleared here.
    if (pagerView_) {
        pagerView_->dataSource = nullptr;
        pagerView_->delegate = nullptr;
    }
}

void StripPanel::setupStrip(const StripLayout& layout)
{
    // A second call returns before layout_ is assigned, so the first layout stays in force.
    if (pagerView_)
        return;
    layout_ = layout;
    // Made before the pager, because later siblings stack on top: the names have to appear over
    // the black window.
    redView_ = new SelectionFrameView(this);
    redView_->show();
    pagerView_ = new PagerView(this);
    // Registered before the data source is attached, as cellForItem() dequeues its cells under
    // this name.
    pagerView_->registerCell<PagerViewCell>(kCell);
    pagerView_->dataSource = this;
    pagerView_->delegate = this;
    pagerView_->setScrollDirection(PagerScrollDirection::vertical);
    pagerView_->setTransformer(layout.transformer);
    pagerView_->setBounces(true);
    pagerView_->setDecelerationDistance(layout.decelerationDistance);
    pagerView_->setItemSize(layout.itemSize);
    // A strip made this way stays transparent until scrollToSavedIndex() runs, so a panel that
    // sets fadesIn has to call it.
    if (layout.fadesIn)
        setAlpha(pagerView_, 0);
    pagerView_->show();
    layoutStrip();
    // The base constructor made the button before the strip, which would otherwise lie over it.
    closeButton()->raise();
}

void StripPanel::layoutStrip()
{
    if (!pagerView_)
        return;
    // With width 200, offset 20 and thickness 80 the centre is x = 120 and the strip covers 80 …
    // 160; a 70 × 40 window in a panel 300 high starts at (85, 130).
    const double centreX = width() / 2.0 + layout_.offset;
    pagerView_->setGeometry(QRectF(centreX - layout_.thickness / 2, 0, layout_.thickness, height()).toRect());
    const QSizeF f = layout_.frameSize;
    redView_->setGeometry(QRectF(QPointF(centreX - f.width() / 2, height() / 2.0 - f.height() / 2), f).toRect());
}

void StripPanel::resizeEvent(QResizeEvent* event)
{
    SlideInPanel::resizeEvent(event);
    layoutStrip();
    // The header and the slider exist only in panels that called makeIntensitySlider().
    if (headerView_)
        headerView_->setGeometry(0, 0, width(), kHeaderHeight);
    // At a height of 30 the insets would leave −10, so the height is held at 0.
    if (sliderView_)
        sliderView_->setGeometry(0, kSliderInset, kSliderWidth, std::max(0, height() - 2 * kSliderInset));
}

Kiplo_AdjustCommonSlider* StripPanel::makeIntensitySlider(const std::string& key,
                                                          Kiplo_AdjustCommonSliderDelegate* delegate)
{
    headerView_ = new QWidget(this);
    headerView_->setGeometry(0, 0, width(), kHeaderHeight);
    headerView_->show();
    auto* slider = new Kiplo_AdjustCommonSlider(SliderOrientation::vertical, this);
    slider->reversedUI = true;
    slider->saveKey = key;
    slider->loadSliderValue();
    // Attached after the stored value has been loaded, so restoring it does not reach the panel
    // through this delegate.
    slider->delegate = delegate;
    slider->valueTextAlignCenter = true;
    log("Kiplo_AdjustCommonSlider controlView.addSubview(sliderView)");
    slider->setGeometry(0, kSliderInset, kSliderWidth, std::max(0, height() - 2 * kSliderInset));
    slider->show();
    sliderView_ = slider;
    return slider;
}

void StripPanel::scrollToSavedIndex(int index)
{
    if (!pagerView_)
        return;
    // The jump comes before the fade, so the strip appears already at the saved item. The index is
    // not checked here.
    pagerView_->scrollToItem(index, false);
    // The offset of 0 means that only the opacity changes.
    slideView(pagerView_, 1, 0, AnimationCurve::easeInOut(kFadeIn));
}

int StripPanel::numberOfItems(PagerView&) { return itemCount(); }

PagerViewCell* StripPanel::cellForItem(PagerView& pager, int index)
{
    PagerViewCell* cell = pager.dequeueReusableCell(kCell, index);
    configureCell(*cell, index);
    Kiplo_HapticManager::shared().lightImpactGenerator.impactOccurred();
    return cell;
}

void StripPanel::didSelectItem(PagerView& pager, int index)
{
    log("pagerView didSelectItemAt : " + std::to_string(pager.currentIndex()));
    pager.deselectItem(index, true);
    pager.scrollToItem(index, true);
    // Uses the tapped index and does not wait for the glide, during which the pager's current
    // index may still be another item.
    choose(index);
}

void StripPanel::willEndDragging(PagerView& pager, int)
{
    log("pagerViewWillEndDragging : " + std::to_string(pager.currentIndex()));
}

void StripPanel::didEndDecelerating(PagerView& pager)
{
    log("pagerViewDidEndDecelerating : " + std::to_string(pager.currentIndex()));
    // Also runs when the drag comes back to the item it started from, so choose() has to accept a
    // repeated index.
    choose(pager.currentIndex());
}

void StripPanel::didEndScrollAnimation(PagerView& pager)
{
    log("pagerViewDidEndScrollAnimation : " + std::to_string(pager.currentIndex()));
    // Nothing is chosen here: a tap has already made its choice, and the jump to a saved index is
    // not one.
    pager.reloadData();
}

} // namespace kiplo
