#pragma once
// One of each shared editor control on a dark window, each report printed as
// "report <control> <value>" (`kiplo-lab editor-controls`): the photo editor's menu (eight
// tiles, Effect with its dot), the rulers (ruler, tone, adjustment, speed, cinematic), the tick
// dial over 0 … 1 by 0.05, the value picker with its gauge cell, the ratio slider over a photo,
// the plain sliders, the buttons and the recipe list on a stand-in film-process page.

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

namespace kiplo {

class CustomPicker;
class CustomSlider;
class CustomSliderFocus;
class FilmRoll_ScrollView;
class FilterOpacitySlider;
class ImageEffectCell;
class Kiplo_AdjustCommonSlider;
class Kiplo_AdjustCustomSlider;
class Kiplo_AdjustSpeedSlider;
class Kiplo_EditMenuView;
class Kiplo_PhotoEdit_Slider;
class Kiplo_ToneSlider;
class PresetImagePreview;
class RecipeInfoListView;

class EditorControlsWindow : public QWidget {
    Q_OBJECT
public:
    explicit EditorControlsWindow(QWidget* parent = nullptr);
    ~EditorControlsWindow() override;

    Kiplo_EditMenuView* menu() const;
    Kiplo_AdjustCommonSlider* ruler() const;
    Kiplo_ToneSlider* tone() const;
    Kiplo_PhotoEdit_Slider* adjustment() const;
    Kiplo_AdjustSpeedSlider* speed() const;
    Kiplo_AdjustCustomSlider* cinematic() const;
    FilmRoll_ScrollView* dial() const;
    CustomPicker* picker() const;
    ImageEffectCell* gaugeCell() const;
    PresetImagePreview* preview() const;
    FilterOpacitySlider* opacity() const;
    CustomSlider* slider() const;
    CustomSliderFocus* focus() const;
    RecipeInfoListView* recipeList() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// "rows <name>: <values>" for the ruler (the default list), speed, cinematic, tone, adjustment
// (−1 … 1 by 0.05) and picker (0 … 1) lists.
std::vector<std::string> editorControlRows();

} // namespace kiplo
