/*
 * Shows named presets as a tappable list over a strength ruler, bound to two published values that
 * belong to a processor. Taps and ruler reports write those values, and syncFromProcessor turns
 * them back into a list position and a ruler step. The filter and cinema panels differ only in the
 * names they pass to the shared constructor and in how a name becomes cell text.
 */
#include "editor/panels/PresetListPanel.h"

#include "effectview/presets/Kiplo_PhotoCinemaPreset.h"
#include "engine/VRXLookProcessors.h"
#include "film/FilmCatalogue.h"
#include "ui/controls/IntensityControl.h"

#include <QVBoxLayout>

namespace kiplo {

namespace {

// Each search resumes at the cut, where the rest of the text has moved up. `what` must not be
// empty: an empty match erases nothing and the loop would not end.
void removeAll(std::string& text, const std::string& what)
{
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at))
        text.erase(at, what.size());
}

} // namespace

// Keeps references to `preset` and `intensity`, so both have to outlive the panel. An empty
// `label` function shows the names as they are.
PresetListPanel::PresetListPanel(Published<std::string>& preset, Published<double>& intensity,
                                 std::vector<std::string> presets, std::function<std::string(const std::string&)> label,
                                 QWidget* parent)
    : EditorPanel(parent), preset_(preset), intensity_(intensity), presets_(std::move(presets))
{
    for (const std::string& p : presets_)
        labels_.push_back(label ? label(p) : p);

    QVBoxLayout* column = makeCardColumn(4);
    QWidget* content = column->parentWidget();
    std::vector<LensEffectCell> cells;
    for (size_t i = 0; i < presets_.size(); ++i) {
        const int index = int(i);
        cells.push_back({labels_[i], index, [this] { return selectedPresetIndex.value(); },
                         [this, index] { selectPreset(index); }, itemHeight, editorTextCellStyle()});
    }
    list_ = makeEffectCellList(std::move(cells), selectedPresetIndex, content);
    column->addWidget(list_, 1);
    const StepRuler ruler = makeStepRuler(Binding<int>::of(selectedIntensityIndex),
                                          [this](double fraction) { applyIntensity(fraction); }, {}, content);
    ruler_ = ruler.ruler;
    column->addWidget(ruler.frame);

    observe(preset_);
    observe(intensity_);
}

QString PresetListPanel::label(int index) const
{
    return index >= 0 && index < int(labels_.size()) ? QString::fromStdString(labels_[size_t(index)]) : QString();
}

// Presets are matched by their full stored name, not by the cell's label.
void PresetListPanel::syncFromProcessor()
{
    const std::string stored = preset_.value();
    for (size_t i = 0; i < presets_.size(); ++i)
        if (presets_[i] == stored) {
            selectedPresetIndex = int(i);
            break;
        }
    selectedIntensityIndex = stepFromFraction(intensity_.value());
}

// An index outside the list changes neither the selection nor the stored preset.
void PresetListPanel::selectPreset(int index)
{
    if (index < 0 || index >= int(presets_.size()))
        return;
    selectedPresetIndex = index;
    preset_ = presets_[size_t(index)];
}

// Leaves selectedIntensityIndex alone: the ruler is bound to it, and syncFromProcessor derives it
// from the stored fraction.
void PresetListPanel::applyIntensity(double fraction)
{
    intensity_ = fraction;
}

// The base is constructed before the member reference, so `viewModel` in its arguments is the
// parameter; filmList and presetLabel are static and need no finished object.
KiploFilterSettingView::KiploFilterSettingView(VRXFilterProcessor& viewModel, QWidget* parent)
    : PresetListPanel(viewModel.currentPreset, viewModel.currentIntensity, filmList(), presetLabel, parent),
      viewModel(viewModel)
{
}

std::vector<std::string> KiploFilterSettingView::filmList()
{
    // The series films straight from the catalogue: the shown-series list fills only once a
    // series view has refreshed.
    std::vector<std::string> films(std::begin(defaultFilterNames), std::end(defaultFilterNames));
    for (const FilmSeriesPtr& series : FilmSeriesList::allSeries())
        films.insert(films.end(), series->filmname.begin(), series->filmname.end());
    return films;
}

// For display only: selectPreset stores the name with its extension, which syncFromProcessor needs
// for its comparison.
std::string KiploFilterSettingView::presetLabel(const std::string& name)
{
    std::string label = name;
    removeAll(label, ".jpg");
    removeAll(label, ".png");
    return label;
}

// The names are copied once here, so presets added to the manager later do not appear in an open
// panel.
KiploCinemaSettingView::KiploCinemaSettingView(VRXCinemaProcessor& viewModel, QWidget* parent)
    : PresetListPanel(viewModel.currentPreset, viewModel.currentIntensity, presetNames(viewModel), {}, parent),
      viewModel(viewModel)
{
}

std::vector<std::string> KiploCinemaSettingView::presetNames(const VRXCinemaProcessor& processor)
{
    std::vector<std::string> names;
    for (const auto& preset : processor.presetManager->presets)
        names.push_back(preset->name);
    return names;
}

} // namespace kiplo
