#pragma once
// The filter and cinema panels: a list of named presets over the 21-step ruler. A tap writes the
// tapped preset's name, a ruler release writes its fraction; shown, the panel selects the first
// preset whose name equals the stored one exactly (keeping its selection when none does) and
// puts the ruler on the step of the stored intensity.

#include "editor/kit/EditorPanel.h"

#include <functional>
#include <string>
#include <vector>

namespace kiplo {

class IntensityControl_horizon;

class PresetListPanel : public EditorPanel {
    Q_OBJECT
public:
    static constexpr double itemHeight = 45;

    Published<int> selectedPresetIndex{0};
    Published<int> selectedIntensityIndex{0};

    // The text a cell shows for a preset.
    QString label(int index) const;

    void syncFromProcessor() override;
    // A cell's tap: selects it and writes its preset (also when it was selected already).
    void selectPreset(int index);
    // A ruler report: the fraction written unchanged.
    void applyIntensity(double fraction);

    VisualEffectScrollView* list() const { return list_; }
    IntensityControl_horizon* ruler() const { return ruler_; }

protected:
    // `label` turns a preset into its cell's text.
    PresetListPanel(Published<std::string>& preset, Published<double>& intensity, std::vector<std::string> presets,
                    std::function<std::string(const std::string&)> label, QWidget* parent);

private:
    Published<std::string>& preset_;
    Published<double>& intensity_;
    std::vector<std::string> presets_;
    std::vector<std::string> labels_;
    VisualEffectScrollView* list_ = nullptr;
    IntensityControl_horizon* ruler_ = nullptr;
};

class VRXFilterProcessor;
class VRXCinemaProcessor;

// The "Filter" tab: the 18 default films, then the films of every series in catalogue order,
// each shown without ".jpg" and ".png"; "Nature.png" switches the filter off.
class KiploFilterSettingView : public PresetListPanel {
    Q_OBJECT
public:
    explicit KiploFilterSettingView(VRXFilterProcessor& viewModel, QWidget* parent = nullptr);
    // The film list: the defaults, then each series' films.
    static std::vector<std::string> filmList();
    // "KD Ektar 100.jpg" → "KD Ektar 100": every ".jpg", then every ".png" removed.
    static std::string presetLabel(const std::string& name);

    VRXFilterProcessor& viewModel;
};

// The "Cinema" tab: the 17 presets of the processor's own catalogue, names as written.
class KiploCinemaSettingView : public PresetListPanel {
    Q_OBJECT
public:
    explicit KiploCinemaSettingView(VRXCinemaProcessor& viewModel, QWidget* parent = nullptr);
    static std::vector<std::string> presetNames(const VRXCinemaProcessor& processor);

    VRXCinemaProcessor& viewModel;
};

} // namespace kiplo
