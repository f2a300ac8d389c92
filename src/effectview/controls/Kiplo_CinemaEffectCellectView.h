#pragma once
// The cinema panel of the photo effect editor and the video editor: the seventeen cinema presets
// on a vertical strip of names with a vertical intensity ruler. The panel keeps the chosen preset
// (stored) and the intensity, and asks its host to render again; the host's render worker runs
// the step (applyCinema), which alone touches the presets' looks and the manager.

#include "effectview/controls/StripPanel.h"
#include "effectview/presets/Kiplo_PhotoCinemaPreset.h"
#include "gpu/Image.h"
#include "platform/Cancellable.h"
#include "platform/MotionProvider.h"
#include "ui/controls/WeakDelegate.h"

#include <optional>
#include <string>
#include <vector>

namespace kiplo {

class Kiplo_CinemaEffectCellectViewDelegate {
public:
    virtual ~Kiplo_CinemaEffectCellectViewDelegate() = default;
    virtual void cinemaEffectDidChange() = 0;
};

// The name is misspelt in the system; its keys carry the same name.
class Kiplo_CinemaEffectCellectView : public StripPanel, public Kiplo_AdjustCommonSliderDelegate {
    Q_OBJECT
public:
    static constexpr const char* savekey = "Kiplo_CinemaEffectCellectView_savekey";
    static constexpr const char* intensityKey = "Kiplo_CinemaEffectCellectView_intensityKey";
    static constexpr float initialIntensity = 0.7f;

    static Kiplo_CinemaEffectCellectView* addToView(QWidget* parent, const QRect& frame);
    Kiplo_CinemaEffectCellectView(const QRect& frame, QWidget* parent);
    ~Kiplo_CinemaEffectCellectView() override;

    WeakDelegate<Kiplo_CinemaEffectCellectViewDelegate> delegate;
    // The bundle picture whose presence lets a change ask for a render.
    std::string lutImageName = "Nature.png";

    // The presets in catalogue order (their names are fixed; their looks belong to the step).
    const std::vector<CinemaPresetPtr>& preset() const { return presetManager_.presets; }
    int savedIndex() const;
    Kiplo_AdjustCommonSlider* sliderView() const { return sliderView_; }

    // The step: the chosen preset at the intensity through the panel's manager. Run by one
    // thread at a time (the host's render worker).
    gpu::Image applyCinema(const gpu::Image& image);

    // Chooses preset `index` (stored) and asks for a render. Outside the list: ignored.
    void chageEffect(int index);
    // Asks the host to render again, when the bundle holds lutImageName.
    void renderEffectImage();
    void deviceOrientationDidChange();
    // The turn of a cell's content on the upright strip: portrait −π/2, upside down π/2,
    // landscape left 0, landscape right π, unknown 0; face up and face down keep `current`.
    static double cellRotation(DeviceOrientation orientation, double current);

    void choose(int index) override { chageEffect(index); }
    void sliderValueChanged(float value) override;

protected:
    int itemCount() const override { return int(preset().size()); }
    void configureCell(PagerViewCell& cell, int index) override;

private:
    void setupViews();

    Kiplo_photoCinemaPreset_Manager presetManager_;
    // Written by the interface, read by the step under lock_.
    int savedIndex_ = 0;
    float intensity_ = initialIntensity;
    Cancellable orientationObserver_;
};

} // namespace kiplo
