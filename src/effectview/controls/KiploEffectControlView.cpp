/*
 * Turns three sliders into grain, bloom and cinematic amounts and applies them to images. A slider
 * change copies the values under lock_ and then tells the delegate; applyEffect copies them out
 * under the same lock and renders bloom, grain and vintage in that order. It also advances a
 * render count that is handed to the grain step.
 */
#include "effectview/controls/KiploEffectControlView.h"

#include "effectview/video/VideoEditorPopupView.h"
#include "effectview/video/VideoEditor_PresetView.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "ui/util/ViewAlpha.h"
#include "ui/util/ViewSlide.h"

namespace kiplo {

namespace {
constexpr double kCinematicDelay = 0.3;
constexpr double kPresetFade = 0.2;
constexpr int kStackTop = 20;
constexpr int kStackLeading = 15;
constexpr int kStackTrailing = 60;
constexpr int kStackSpacing = 10;
} // namespace

void showPresetRow(VideoEditor_PresetView* row)
{
    log("presetButtonTapped");
    // Acts only on a fully hidden row, so a second tap during or after the fade does nothing.
    if (!row || alpha(row) != 0)
        return;
    if (VideoEditorPopupView* popup = VideoEditorPopupView::current(); popup && popup->closeButton())
        slideView(popup->closeButton(), 0, slideOffset(popup->closeButton()), AnimationCurve::easeIn(kPresetFade));
    // Passing the row's current offset back leaves it in place, so only its alpha changes.
    slideView(row, 1, slideOffset(row), AnimationCurve::easeIn(kPresetFade));
}

KiploEffectControlView* KiploEffectControlView::addToView(QWidget* parent, const QRect& frame)
{
    return SlideInPanel::addToView<KiploEffectControlView>(parent, frame);
}

// The sliders are Qt children and are deleted with this widget, while the preset view is made
// without a parent and owned by the unique_ptr.
KiploEffectControlView::KiploEffectControlView(const QRect& frame, QWidget* parent)
    : SlideInPanel(frame, parent), slider1_(new Kiplo_AdjustCommonSlider(SliderOrientation::horizontal, this)),
      slider2_(new Kiplo_AdjustCommonSlider(SliderOrientation::horizontal, this)),
      slider3_(new Kiplo_AdjustCustomSlider(SliderOrientation::horizontal, this)),
      presetSelectView_(std::make_unique<VideoEditor_PresetView>()), kiploEffector_(std::make_shared<Kiplo_Effector>())
{
    setupUI();
}

KiploEffectControlView::~KiploEffectControlView() = default;

void KiploEffectControlView::setupUI()
{
    for (Kiplo_AdjustCommonSlider* slider : {slider1_, slider2_, static_cast<Kiplo_AdjustCommonSlider*>(slider3_)}) {
        slider->autoRotateUI = false;
        slider->delegate = this;
        slider->show();
    }
    // The range is set before the slider scrolls to 0, which is then the middle of -1 to 1 in
    // steps of 0.1.
    slider3_->setRange(-1, 1, 0.1f);
    slider1_->setPrefix(QStringLiteral("Grain"));
    slider1_->scrollToValue(0);
    slider2_->setPrefix(QStringLiteral("Bloom"));
    slider2_->scrollToValue(0);
    slider3_->setPrefix(QStringLiteral("Cinematic"));
    runOnMainAfter(this, kCinematicDelay, [this] { slider3_->scrollToValue(0); });
    setAlpha(presetSelectView_.get(), 0);
    layoutViews();
    // Raised last so that no slider is stacked above it.
    closeButton()->raise();
}

void KiploEffectControlView::layoutViews()
{
    // Three rows of equal height, 10 apart.
    const int w = std::max(0, width() - kStackLeading - kStackTrailing);
    const int h = std::max(0, height() - kStackTop);
    // Integer division leaves up to two spare pixels at the bottom. A height of 200 gives h = 180
    // and rows of (180 - 20) / 3 = 53, placed at 20, 83 and 146 and ending at 199. A panel too
    // small for the margins gets zero sizes, not negative ones.
    const int row = std::max(0, (h - 2 * kStackSpacing) / 3);
    int y = kStackTop;
    for (Kiplo_AdjustCommonSlider* slider : {slider1_, slider2_, static_cast<Kiplo_AdjustCommonSlider*>(slider3_)}) {
        slider->setGeometry(kStackLeading, y, w, row);
        y += row + kStackSpacing;
    }
}

void KiploEffectControlView::resizeEvent(QResizeEvent* event)
{
    SlideInPanel::resizeEvent(event);
    layoutViews();
}

// The argument is ignored because the three sliders share this callback, so all three values are
// read again.
void KiploEffectControlView::sliderValueChanged(float)
{
    {
        // The rulers set their value before telling, so the copy is the new one.
        std::lock_guard lock(lock_);
        grain_ = slider1_->currentValue();
        bloom_ = slider2_->currentValue();
        cinematic_ = slider3_->currentValue();
    }
    // Told after the lock is released, so the host can call applyEffect from effectChanged without
    // deadlocking.
    if (auto* d = delegate.get())
        d->effectChanged();
}

void KiploEffectControlView::presetButtonTapped() { showPresetRow(presetSelectView_.get()); }

gpu::Image KiploEffectControlView::applyEffect(const gpu::Image& image)
{
    float grain = 0, bloom = 0, cinematic = 0;
    int count = 0;
    {
        std::lock_guard lock(lock_);
        grain = grain_;
        bloom = bloom_;
        cinematic = cinematic_;
        // Runs from 1 to kMaxRenderCount and then returns to 1, so it neither overflows nor hands
        // 0 to the processor. It advances on each call, even with all amounts at 0.
        renderCount_ = renderCount_ >= kMaxRenderCount ? 1 : renderCount_ + 1;
        count = renderCount_;
    }
    targetVideoProcessor_.vintage = cinematic;
    gpu::Image out = image;
    // Zero bloom skips the halation pass, while grain and vintage are called at any amount. Each
    // pass takes the previous result, so vintage also acts on the grain; changing the order
    // changes the picture.
    if (bloom != 0)
        out = commonFilter_.applyHalation(out, Rgba{1, 1, 1, 1}, bloom);
    targetVideoProcessor_.grain = grain;
    targetVideoProcessor_.renderCount = count;
    out = targetVideoProcessor_.applyGrain(out);
    return targetVideoProcessor_.applyVintage(out);
}

} // namespace kiplo
