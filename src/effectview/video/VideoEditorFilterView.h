#pragma once
// The video editor's film panel (shown in the popup column): the 18 looks as a grid of name tiles
// (110 × 40) with a vertical intensity ruler, both written straight into the frame processor's
// settings ("VideoEditKey_FilterName", "VideoEditKey_FilterRadius"); the processor is asked to
// load its lookup table again after each change. The stored look is chosen and brought to the
// middle 0.1 s after the panel is made, as the grid fades in.

#include "effectview/controls/Kiplo_AdjustCommonSlider.h"
#include "effectview/video/TileGridView.h"

#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace kiplo {

class KiploRND_VideoProcessor;

class VideoEditorFilterView : public QWidget, public Kiplo_AdjustCommonSliderDelegate {
    Q_OBJECT
public:
    static constexpr double kSetupDelay = 0.1;

    explicit VideoEditorFilterView(QWidget* parent = nullptr);
    ~VideoEditorFilterView() override;

    // The processor it drives (not owned; none: the settings are still written).
    KiploRND_VideoProcessor* targetVideoProcessor = nullptr;

    static const std::vector<std::string>& filterList();
    // A look's name on its tile: without its extension.
    static QString displayName(const std::string& fileName);

    TileGridView* collectionView() const { return grid_; }
    Kiplo_AdjustCommonSlider* adjustSlider() const { return adjustSlider_; }
    const std::optional<std::string>& selectedEffectName() const { return selectedEffectName_; }

    // The stored look (the first when none is stored) chosen and centred; a stored name that is
    // not one of the looks changes nothing.
    void setupSelectedFilter();
    // Stores `name` and has the processor load its table.
    void selectFilterByName(const std::string& name);
    // The tap on tile `index`.
    void didSelectItem(int index);

    void sliderValueChanged(float value) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    TileGridView* grid_;
    Kiplo_AdjustCommonSlider* adjustSlider_;
    std::optional<std::string> selectedEffectName_;
};

} // namespace kiplo
