#pragma once
// The Effect panel of the photo effect editor and the video editor: three horizontal rulers,
// Grain and Bloom (0 … 1 by 0.05) and Cinematic (−1 … 1 by 0.1), all starting at 0 and stored
// nowhere. Its step (applyEffect, on the host's render worker) adds a white halation glow for
// Bloom, the film-grain kernel for Grain (its time counting 1 … 101 and round again) and the
// cinema pass of its own frame processor for Cinematic. Every ruler change tells the host.

#include "effects/Kiplo_Effector.h"
#include "effects/Kiplo_MovieEffect_Common.h"
#include "effectview/controls/Kiplo_AdjustCommonSlider.h"
#include "effectview/controls/SlideInPanel.h"
#include "effectview/video/KiploRND_VideoProcessor.h"
#include "gpu/Image.h"
#include "ui/controls/WeakDelegate.h"

#include <memory>

namespace kiplo {

class VideoEditor_PresetView;

class KiploEffectControlView_Delegate {
public:
    virtual ~KiploEffectControlView_Delegate() = default;
    virtual void effectChanged() = 0;
};

// Fades the preset row of an effect panel in (0.2 s, ease-in) while the current popup's close
// button fades out; nothing when the row already shows.
void showPresetRow(VideoEditor_PresetView* row);

class KiploEffectControlView : public SlideInPanel, public Kiplo_AdjustCommonSliderDelegate {
    Q_OBJECT
public:
    static constexpr int kMaxRenderCount = 101;

    static KiploEffectControlView* addToView(QWidget* parent, const QRect& frame);
    KiploEffectControlView(const QRect& frame, QWidget* parent);
    ~KiploEffectControlView() override;

    WeakDelegate<KiploEffectControlView_Delegate> delegate;
    Kiplo_AdjustCommonSlider* slider1() const { return slider1_; }
    Kiplo_AdjustCommonSlider* slider2() const { return slider2_; }
    Kiplo_AdjustCustomSlider* slider3() const { return slider3_; }
    // Made, never placed in this panel.
    VideoEditor_PresetView* presetSelectView() const { return presetSelectView_.get(); }

    // The step: halation, grain and the cinema pass at the rulers' values. One thread at a time.
    gpu::Image applyEffect(const gpu::Image& image);

    void sliderValueChanged(float value) override;
    void presetButtonTapped();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupUI();
    void layoutViews();

    Kiplo_AdjustCommonSlider* slider1_;
    Kiplo_AdjustCommonSlider* slider2_;
    Kiplo_AdjustCustomSlider* slider3_;
    std::unique_ptr<VideoEditor_PresetView> presetSelectView_;
    std::shared_ptr<Kiplo_Effector> kiploEffector_;
    // Written by the interface, read by the step under lock_.
    float grain_ = 0, bloom_ = 0, cinematic_ = 0;
    // The step's own.
    KiploRND_VideoProcessor targetVideoProcessor_;
    Kiplo_MovieEffect_Common commonFilter_;
    int renderCount_ = 0;
};

} // namespace kiplo
