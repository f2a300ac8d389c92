#pragma once
// The video editor's effect panel (shown in the popup column): the Grain, Bloom, Cinematic and
// Tone rulers bound to the frame processor's "VideoEditKey_" settings (a Speed ruler is set up
// but not shown) and a "Preset" button fading in the grid of video presets over the panel. A
// ruler change makes the processor read its settings again; a picked preset writes all five
// settings, hands its look to the processor and keeps the look's name under
// "Kiplo_effector_saveKey", from which savedEffector() restores it.

#include "effects/Kiplo_Effector.h"
#include "effectview/controls/Kiplo_AdjustCommonSlider.h"
#include "effectview/video/VideoEditor_PresetView.h"

#include <QPushButton>
#include <QWidget>

#include <memory>

namespace kiplo {

class KiploRND_VideoProcessor;

class VideoEditorEffectControlView : public QWidget,
                                     public Kiplo_AdjustCommonSliderDelegate,
                                     public Delegate_VideoEditor_PresetView {
    Q_OBJECT
public:
    static constexpr const char* effectorSaveKey = "Kiplo_effector_saveKey";

    explicit VideoEditorEffectControlView(QWidget* parent = nullptr);
    ~VideoEditorEffectControlView() override;

    // The processor it drives (not owned; none: the settings are still written).
    KiploRND_VideoProcessor* targetVideoProcessor = nullptr;

    VideoEditor_PresetView* presetSelectView() const { return presetSelectView_; }
    QPushButton* presetButton() const { return presetButton_; }
    Kiplo_AdjustCommonSlider* slider(int n) const; // 1 … 5

    // The look named under "Kiplo_effector_saveKey" among the video looks; none (one log line)
    // when it names none of them, none without a line when nothing is stored.
    static std::shared_ptr<Kiplo_Effector> savedEffector();

    void presetButtonTapped();
    void sliderValueChanged(float value) override;
    void presetChanged(const VideoEffectPreset& preset) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setupUI();
    void layoutViews();

    QPushButton* presetButton_;
    Kiplo_AdjustCommonSlider* slider1_;
    Kiplo_AdjustCommonSlider* slider2_;
    Kiplo_AdjustCustomSlider* slider3_;
    Kiplo_ToneSlider* slider4_;
    std::unique_ptr<Kiplo_AdjustSpeedSlider> slider5_; // never placed
    VideoEditor_PresetView* presetSelectView_;
};

} // namespace kiplo
