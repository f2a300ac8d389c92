#pragma once
// The older video editor presented over a window of its own with its panels set, for the
// benchmarks: a film at 0.7, the Effect panel's three rulers, the cinema preset "CINEMA" at 0.7,
// contrast 0.3 (and temperature 0.4 when asked), a frame ratio cell (or none). Header only: its
// benchmarks link the editors' looks library.

#include "BenchSupport.h"
#include "effects/frame/FrameMakerView.h"
#include "effectview/controls/FilterView.h"
#include "effectview/controls/KiploEffectControlView.h"
#include "effectview/controls/Kiplo_CinemaEffectCellectView.h"
#include "effectview/controls/Kiplo_EditControl.h"
#include "effectview/controls/Kiplo_EditControl_Panel.h"
#include "effectview/video/KiploRND_VideoEditor.h"
#include "gpu/Context.h"
#include "gpu/Image.h"
#include "platform/ui/Navigator.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace kiplo::bench {

struct RndPanels {
    std::string film;
    float grain = 0, bloom = 0, cinematic = 0;
    bool temperature = false; // 0.4 beside the contrast
    int frameRatio = -1;      // none
};

struct RndEditorStage {
    QWidget host;
    std::unique_ptr<Navigator> navigator;
    QPointer<KiploRND_VideoEditor> editor;

    ~RndEditorStage()
    {
        if (navigator)
            navigator->dismissAll();
        Navigator::setMain(nullptr);
        runEventsUntil([&] { return !editor; }, 5000);
    }

    // False, the benchmark skipped saying why, when the editor or a panel does not take its part.
    bool make(benchmark::State& state, std::optional<QUrl> clip, const RndPanels& panels)
    {
        host.resize(844, 390);
        navigator = std::make_unique<Navigator>(&host);
        Navigator::setMain(navigator.get());
        host.show();
        editor = KiploRND_VideoEditor::present(&host, clip);
        if (!editor || !runEventsUntil([&] { return editor->controlView() != nullptr; }, 5000)) {
            state.SkipWithError("the editor did not load");
            return false;
        }
        editor->filterBtnTapped();
        FilterView& filter = *editor->filterView();
        const auto& names = filter.preset();
        const auto film = std::find(names.begin(), names.end(), panels.film);
        if (film == names.end()) {
            state.SkipWithError("the film is not in the film panel");
            return false;
        }
        filter.chageEffect(int(film - names.begin()));
        filter.sliderValueChanged(0.7f);

        editor->effectBtnTapped();
        KiploEffectControlView& effect = *editor->effectView();
        runEventsUntil([] { return false; }, 400); // the rulers build their wheels when shown
        effect.slider1()->scrollToValue(panels.grain);
        effect.slider2()->scrollToValue(panels.bloom);
        effect.slider3()->scrollToValue(panels.cinematic);

        editor->cinemaBtnTapped();
        Kiplo_CinemaEffectCellectView& cinema = *editor->cinemaView();
        for (std::size_t i = 0; i < cinema.preset().size(); ++i)
            if (cinema.preset()[i]->name == "CINEMA")
                cinema.chageEffect(int(i));
        cinema.sliderValueChanged(0.7f);

        editor->colorEditorTapped();
        for (const auto& control : EditControl_Photo_List::controls())
            control->value = control->name == "Contrast"                          ? 0.3f
                             : control->name == "Temperature" && panels.temperature ? 0.4f
                                                                                    : 0.0f;
        bool framed = true;
        if (panels.frameRatio >= 0) {
            editor->frameBtnTapped();
            editor->frameMakerView()->selectOption(panels.frameRatio);
            framed = editor->frameMakerView()->selectedRatioIndex == panels.frameRatio;
        }
        const bool loaded = runEventsUntil([&] { return filter.loadedTableName() == panels.film; }, 10000);
        if (!loaded || !framed || effect.slider1()->currentValue() != panels.grain ||
            effect.slider3()->currentValue() != panels.cinematic ||
            cinema.preset()[size_t(cinema.savedIndex())]->name != "CINEMA") {
            state.SkipWithError("a panel did not take its setting");
            return false;
        }
        return true;
    }
};

// One picture through the editor's applyPanels rendered to BGRA (ms).
inline double rndPanelsOnce(KiploRND_VideoEditor& editor, const gpu::Image& picture)
{
    QElapsedTimer timer;
    timer.start();
    const gpu::Image result = editor.applyPanels(picture);
    const gpu::PixelBuffer pixels = benchContext()->render(result, gpu::PixelFormat::BGRA8);
    benchmark::DoNotOptimize(pixels.data());
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace kiplo::bench
