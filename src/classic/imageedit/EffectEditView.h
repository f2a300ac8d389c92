#pragma once
// The effect tab of the classic image editor: eight controls (Grain, Bloom, Vintage, Glich,
// Blend, Bright, Blur, Tone) as a column of round gauge cells at the left, the wheel picker of the
// selected control at the right, a caption at the bottom right and a "Preset" button that opens
// the preset strip. Every value is kept under its "saveKey_edit_*" key and pushed into the editor
// it was handed, which renders again; with no editor the values are only stored.

#include "classic/imageedit/EffectEditPreset.h"
#include "ui/controls/CustomPicker.h"

#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPushButton;

namespace kiplo {

class ImageEditViewController;
class ImageEffectPreset;

class EffectEditView : public QWidget, public CustomPickerDelegte, public Delegate_EffectEditPreset {
    Q_OBJECT
public:
    static constexpr const char* selectedRowKey = "key_EffectEditView_selectedRowIndex";

    // One control of the column, in display order.
    struct Control {
        const char* name;
        const char* title;
        const char* icon;
        const char* key;
        float min;
        float max;
        float defaultValue;
    };
    static const std::array<Control, 8>& controls();

    explicit EffectEditView(ImageEditViewController* editor = nullptr, QWidget* parent = nullptr);
    ~EffectEditView() override;

    CustomPicker* slider_grain;
    CustomPicker* slider_bloom;
    CustomPicker* slider_glitch;
    CustomPicker* slider_blend;
    CustomPicker* slider_bright;
    CustomPicker* slider_blur;
    CustomPicker* slider_tone;
    CustomPicker* slider_vintage;
    EffectEditPreset* presetSelectView;
    // The eight pickers in display order (empty before the set-up).
    std::vector<CustomPicker*> sliders;
    ImageEffectCell* selectedCell = nullptr;
    std::shared_ptr<ImageEffectPreset> selectedEffectPreset;
    QLabel* effectLabel;
    QPushButton* presetButton = nullptr;
    bool viewDidLayoutSubviewsCalled = false;

    // The column's cell of `row` (none before the set-up).
    ImageEffectCell* cell(int row) const;
    int selectedRow() const { return selectedRow_; }
    // The stored value of a control: its default when absent, not a number or not finite;
    // held to its range.
    static float storedValue(const Control& control);
    // The stored row: 0 when absent, not an integer or outside 0–7.
    static int storedRow();
    // "Grain 0.3", "Bright 0.0", "Tone -0.3".
    static std::string caption(const std::string& title, double value);

    // The user's tap on row `row`.
    void didSelectItem(int row);
    void presetButtonTapped();
    void applyEffectChanges();

    // CustomPickerDelegte
    void valueChanged(CustomPicker& picker, float value) override;
    void scrolling(float value) override;
    // Delegate_EffectEditPreset
    void applyPreset(const std::shared_ptr<ImageEffectPreset>& preset) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class Column;
    void setUp();
    void restoreSelection();
    void layoutViews();
    void reloadColumn();
    void showCaption(const CustomPicker& picker, double value);
    ImageEditViewController* editor_;
    Column* column_ = nullptr;
    std::vector<ImageEffectCell*> cells_;
    int selectedRow_ = -1;
};

} // namespace kiplo
