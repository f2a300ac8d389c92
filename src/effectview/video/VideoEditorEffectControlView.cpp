/*
 * Ties the effect sliders and the preset list to the user defaults and the video processor. The
 * defaults are the link between them: each slider is bound to a settings key, and after a slider
 * change or a chosen preset the processor reads its settings from there again. A preset can also
 * bring a look, whose type name is stored so that savedEffector can build the same kind of look
 * later.
 */
#include "effectview/video/VideoEditorEffectControlView.h"

#include "effects/looks/VideoEffectorList.h"
#include "effectview/controls/KiploEffectControlView.h"
#include "effectview/video/KiploRND_VideoProcessor.h"
#include "platform/Log.h"
#include "platform/UserDefaults.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewAlpha.h"

namespace kiplo {

namespace {
// The preset button ends at 25 + 30 = 55, which leaves 25 free above the sliders.
constexpr int kStackTop = 80;
constexpr int kStackSpacing = 10;
// The x of 0 isn't used, because layoutViews centres the button.
constexpr QRect kPresetButton(0, 25, 80, 30);
constexpr double kPresetFont = 14;
} // namespace

VideoEditorEffectControlView::VideoEditorEffectControlView(QWidget* parent)
    : QWidget(parent), presetButton_(new QPushButton(QStringLiteral("Preset"), this)),
      slider1_(new Kiplo_AdjustCommonSlider(SliderOrientation::horizontal, this)),
      slider2_(new Kiplo_AdjustCommonSlider(SliderOrientation::horizontal, this)),
      slider3_(new Kiplo_AdjustCustomSlider(SliderOrientation::horizontal, this)),
      slider4_(new Kiplo_ToneSlider(SliderOrientation::horizontal, this)),
      slider5_(std::make_unique<Kiplo_AdjustSpeedSlider>(SliderOrientation::horizontal)),
      presetSelectView_(new VideoEditor_PresetView(this))
{
    setupUI();
}

VideoEditorEffectControlView::~VideoEditorEffectControlView() = default;

// Numbers run from 1 to 5 and others give null. The loops in this class use the result unchecked,
// so their bounds must stay within that range.
Kiplo_AdjustCommonSlider* VideoEditorEffectControlView::slider(int n) const
{
    switch (n) {
    case 1: return slider1_;
    case 2: return slider2_;
    case 3: return slider3_;
    case 4: return slider4_;
    case 5: return slider5_.get();
    }
    return nullptr;
}

void VideoEditorEffectControlView::setupUI()
{
    presetButton_->setFont(KiploViewTheme::font(kPresetFont));
    presetButton_->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: 0.5px solid %1; "
                                                "border-radius: 4px; }")
                                     .arg(KiploTheme::amber().name(), KiploTheme::brick().name()));
    connect(presetButton_, &QPushButton::clicked, this, [this] { presetButtonTapped(); });

    for (int n = 1; n <= 4; ++n)
        slider(n)->autoRotateUI = false;
    // Slider 3 sets vintage, which can therefore be negative: −1 gives applyVintage a radius of
    // −0.85 and a contrast of 0.9.
    slider3_->setRange(-1, 1, 0.1f);
    slider4_->setRange(-1, 1, 0.1f);
    slider5_->setRange(0.5f, 4, 0.5f);
    // Row n − 1 belongs to slider(n), so the order here must follow the switch in slider.
    const std::pair<const char*, const char*> bindings[] = {
        {"Grain", VideoEditKey::Grain}, {"Bloom", VideoEditKey::Bloom}, {"Cinematic", VideoEditKey::Vintage},
        {"Tone", VideoEditKey::Tone},   {"Speed", VideoEditKey::Speed},
    };
    for (int n = 1; n <= 5; ++n) {
        Kiplo_AdjustCommonSlider* s = slider(n);
        s->delegate = this;
        s->setPrefix(QString::fromLatin1(bindings[n - 1].first));
        s->saveKey = bindings[n - 1].second;
        s->loadSliderValue();
        // The speed slider has no parent, and showing it would open it as a window of its own. For
        // the same reason its unique_ptr owns it, while the other sliders belong to this widget.
        if (n <= 4)
            s->show();
    }
    presetSelectView_->delegate.set(this);
    // The preset view lies over the whole control from the start, but fully transparent.
    setAlpha(presetSelectView_, 0);
    presetSelectView_->show();
    presetSelectView_->raise();
    layoutViews();
}

void VideoEditorEffectControlView::layoutViews()
{
    presetButton_->setGeometry((width() - kPresetButton.width()) / 2, kPresetButton.y(), kPresetButton.width(),
                               kPresetButton.height());
    const int h = std::max(0, height() - kStackTop);
    // Four rows share the height left after three gaps: a height of 330 leaves 250, so each row
    // gets (250 − 30) / 4 = 55 and the last ends at 330. The clamps keep a very small widget from
    // getting negative sizes.
    const int row = std::max(0, (h - 3 * kStackSpacing) / 4);
    int y = kStackTop;
    for (int n = 1; n <= 4; ++n) {
        slider(n)->setGeometry(0, y, width(), row);
        y += row + kStackSpacing;
    }
    presetSelectView_->setGeometry(rect());
}

void VideoEditorEffectControlView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutViews();
}

void VideoEditorEffectControlView::presetButtonTapped() { showPresetRow(presetSelectView_); }

// The passed value is ignored, since loadSettings reads the defaults. The slider must therefore
// have stored its value before it calls its delegate.
void VideoEditorEffectControlView::sliderValueChanged(float)
{
    if (targetVideoProcessor)
        targetVideoProcessor->loadSettings();
}

void VideoEditorEffectControlView::presetChanged(const VideoEffectPreset& preset)
{
    log("Delegate_VideoEditor_PresetView_Change : " + preset.describe());
    auto& defaults = UserDefaults::standard();
    // The defaults are written first because both the sliders and the processor reload from them
    // below.
    defaults.set(VideoEditKey::Bloom, Value(preset.bloom));
    defaults.set(VideoEditKey::Grain, Value(preset.grain));
    defaults.set(VideoEditKey::Vintage, Value(preset.vintage));
    defaults.set(VideoEditKey::Tone, Value(preset.tone));
    defaults.set(VideoEditKey::Speed, Value(preset.speed));
    for (int n = 1; n <= 4; ++n)
        slider(n)->loadSliderValue();
    // The processor gets a shared copy of the look, so the preset's own pointer is still valid for
    // the name stored below. A preset without a look leaves the processor's current one in place.
    if (targetVideoProcessor)
        targetVideoProcessor->loadSettings(preset.effector);
    defaults.set(effectorSaveKey, Value(preset.effector ? preset.effector->typeName() : std::string()));
}

// Builds a fresh list of looks at each call and moves the first match out of it; the others are
// destroyed with the list. Matching goes by type name, so changing a look's typeName orphans
// choices already saved. Callers must expect null, both when nothing was saved and when no look
// matches.
std::shared_ptr<Kiplo_Effector> VideoEditorEffectControlView::savedEffector()
{
    const auto name = UserDefaults::standard().string(effectorSaveKey);
    if (!name)
        return nullptr;
    for (auto& look : makeVideoEffectorList())
        if (look && look->typeName() == *name)
            return std::shared_ptr<Kiplo_Effector>(std::move(look));
    log("Kiplo_effector_saveKey names no video look: " + *name);
    return nullptr;
}

} // namespace kiplo
