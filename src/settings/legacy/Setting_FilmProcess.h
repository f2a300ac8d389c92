#pragma once
// The film-process page of the older settings screen's kind, which no screen opens: one of six
// sample photos before and after the classic recipe, beside the recipe's list of effects, with
// round sample buttons below the preview and a before/after switch. While it lives it is the
// recipe list's film-process page (FilmProcessPage): a changed strength renders its sample again
// and shows it here. Renders end on any thread; their results come to the interface thread
// tagged with their sample, and a result for an older sample or a freed page is dropped.
// Main thread.

#include "effects/classic/RecipeInfoListView.h"
#include "settings/legacy/SettingSubView.h"

#include <QImage>

#include <functional>
#include <optional>

class QAbstractButton;
class QHBoxLayout;

namespace kiplo {

class ImageButton;
class PresetImagePreview;

class Setting_FilmProcess : public SettingSubView, public FilmProcessPage {
    Q_OBJECT
public:
    static constexpr int kSampleCount = 6; // "sampleImage0.jpg" … "sampleImage5.jpg"
    static constexpr int kSampleButtonSize = 40;

    explicit Setting_FilmProcess(QWidget* parent = nullptr);
    ~Setting_FilmProcess() override;
    BundlePicture menuIcon() const override;
    void setupIfNeeded() override;

    // The page whose setupIfNeeded ran last, while it lives.
    static Setting_FilmProcess* current();
    // Chooses a position below `count`; tests set their own (empty restores the random one).
    using RandomIndex = std::function<int(int count)>;
    static void setRandomSource(RandomIndex source);

    std::vector<QAbstractButton*> sampleImageButtons;
    PresetImagePreview* preview = nullptr;
    RecipeInfoListView* editViewWidget = nullptr;
    ImageButton* previewOnOffBtn = nullptr;
    QHBoxLayout* buttonStackView = nullptr;
    bool isSetup = false;
    QImage sampleImage;
    int sampleTag = 0;

    void updatePreview();
    void setupSampleButtons();
    void pickRandomSample();
    void changeSample(QAbstractButton* button);
    void previewOnOffBtnTab();
    // The after image shown now (empty before the first).
    std::optional<gpu::Image> afterImage() const { return after_; }

    // FilmProcessPage
    std::optional<gpu::Image> sampleRenderImage() const override { return sampleRenderImage_; }
    RecipeInfoListView* editView() const override { return editViewWidget; }
    void showAfterImage(const gpu::Image& image) override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showAfter(const gpu::Image& image);

    std::optional<gpu::Image> sampleRenderImage_;
    std::optional<gpu::Image> after_;
    QWidget* buttonRow_ = nullptr;
    int sampleGeneration_ = 0;
};

} // namespace kiplo
