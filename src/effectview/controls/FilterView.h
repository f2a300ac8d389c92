#pragma once
// The film panel of the photo effect editor and the video editor: the film looks as a vertical
// strip of names (the neutral "Nature.png", the films of every film series in catalogue order,
// then the 18 default films) with a vertical intensity ruler. The chosen look (its index in that
// list) and the intensity persist; the panel keeps the chosen colour lookup table and applies it
// to any image the host hands it, from any thread. After every change it tells its host.
//
// The list is built from the whole catalogue, never from the series on show, so a stored index
// names the same film at every start. A table is decoded off the interface thread and swapped in
// whole; the host is told once it is in.

#include "effectview/controls/StripPanel.h"
#include "gpu/Filters.h"
#include "gpu/Image.h"
#include "ui/controls/WeakDelegate.h"

#include <functional>
#include <string>
#include <vector>

namespace kiplo {

class FilterViewDelegate {
public:
    virtual ~FilterViewDelegate() = default;
    // The look or its intensity changed.
    virtual void filterChanged() = 0;
};

class FilterView : public StripPanel, public Kiplo_AdjustCommonSliderDelegate {
    Q_OBJECT
public:
    static constexpr const char* savekey = "Kiplo_Eidt_FilterView_savekey";
    static constexpr const char* intensityKey = "Kiplo_Eidt_FilterView_intensityKey";
    static constexpr float initialIntensity = 0.7f;

    static FilterView* addToView(QWidget* parent, const QRect& frame);
    FilterView(const QRect& frame, QWidget* parent);
    ~FilterView() override;

    // The looks offered: "Nature.png", every series film, the 18 default films.
    static std::vector<std::string> presetNames();
    // A look's name on the strip: every ".jpg" removed.
    static QString displayName(const std::string& fileName);

    WeakDelegate<FilterViewDelegate> delegate;
    const std::vector<std::string>& preset() const { return preset_; }
    int savedIndex() const { return savedIndex_; }
    const std::string& lutImageName() const { return lutImageName_; }
    Kiplo_AdjustCommonSlider* sliderView() const { return sliderView_; }
    float intensityValue() const;
    // The name of the table the step uses now ("" before one is in).
    std::string loadedTableName() const;

    // The image through the chosen table at the intensity; the image itself while no table is in.
    // Any thread.
    gpu::Image applyFilter(const gpu::Image& image) const;
    // Chooses look `index`: stored, its table loaded, the host told. Outside the list: ignored.
    void chageEffect(int index);
    // Loads the table of the look at savedIndex (logged and skipped outside the list); `then`
    // runs once the table is in (at once when it already is, or when the bundle lacks it).
    void updateLookupImage(std::function<void()> then = {});

    void choose(int index) override { chageEffect(index); }
    void sliderValueChanged(float value) override;

protected:
    int itemCount() const override { return int(preset_.size()); }
    void configureCell(PagerViewCell& cell, int index) override;

private:
    void setupUI();
    void tellDelegate();

    std::vector<std::string> preset_;
    int savedIndex_ = 0;
    std::string lutImageName_ = "Nature.png";
    // Read by the step under lock_.
    gpu::ColorLookupTable table_;
    std::string tableName_;
    float intensity_ = initialIntensity;
    // The latest table asked for: an earlier load arriving late is dropped.
    int loadGeneration_ = 0;
};

} // namespace kiplo
