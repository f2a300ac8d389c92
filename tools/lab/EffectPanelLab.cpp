// kiplo-lab effect-panel: one editor tab's panel beside a photo that the photo (or, with --video,
// the video) manager's chain renders again after every change, as the editors do. It runs in a
// home of its own, so the user's settings stay as they are. --tap N taps cell N (frame: ratio
// cell N), --step S then releases the ruler on step S (effect: the Grain ruler); with any option
// the command ends once done: the settings written, each stored "com.kiplo.effect.*" value
// printed, and with --grab OUT.png the window saved.

#include "editor/panels/EffectPanels.h"
#include "editor/panels/KiploEditSettingView.h"
#include "editor/panels/KiploEffectAdjustView.h"
#include "editor/panels/KiploFrameSettingView.h"
#include "editor/panels/KiploOverlaySettingView.h"
#include "editor/panels/KiploPrintSettingView.h"
#include "editor/panels/PresetListPanel.h"
#include "engine/VRXEffectManager.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "lab/FittedPhotoView.h"
#include "lab/Lab.h"
#include "lab/TemporaryHome.h"
#include "platform/Bundle.h"
#include "platform/UserDefaults.h"
#include "ui/controls/IntensityControl.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPainter>

#include <cstdio>
#include <optional>

namespace kiplo::lab {

namespace {

// The ruler a --step releases, and the step it is bound to.
std::pair<IntensityControl_horizon*, Published<int>*> rulerOf(EditorPanel* panel)
{
    if (auto* p = dynamic_cast<PresetListPanel*>(panel))
        return {p->ruler(), &p->selectedIntensityIndex};
    if (auto* p = dynamic_cast<KiploEffectAdjustView*>(panel))
        return {p->ruler(KiploEffectAdjustView::grain), &p->selectedIndex_grain};
    if (auto* p = dynamic_cast<KiploEditSettingView*>(panel))
        return {p->ruler(), &p->selectedIntensityIndex};
    if (auto* p = dynamic_cast<KiploOverlaySettingView*>(panel))
        return {p->ruler(), &p->selectedIntensityIndex};
    return {nullptr, nullptr};
}

// Cell N tapped.
bool tap(EditorPanel* panel, int n)
{
    if (auto* p = dynamic_cast<PresetListPanel*>(panel))
        p->selectPreset(n);
    else if (auto* p = dynamic_cast<KiploEditSettingView*>(panel))
        p->selectControl(n);
    else if (auto* p = dynamic_cast<KiploPrintSettingView*>(panel))
        p->selectEffect(n);
    else if (auto* p = dynamic_cast<KiploFrameSettingView*>(panel); p && p->ratioCell(n))
        p->ratioCell(n)->click();
    else if (auto* p = dynamic_cast<KiploOverlaySettingView*>(panel))
        p->selectOverlay(n);
    else
        return false;
    return true;
}

} // namespace

KIPLO_LAB_COMMAND(effectPanel, "effect-panel",
                  "filter|cinema|effect|edit|print|frame|overlay [--video] [--tap N] [--step S] [--grab OUT.png]",
                  "one editor tab's panel beside a photo rendered again after every change, over the stored effect "
                  "settings")
{
    QStringList rest = args;
    const bool video = rest.removeAll(QStringLiteral("--video")) > 0;
    const auto tapText = takeOption(rest, "--tap");
    const auto stepText = takeOption(rest, "--step");
    const auto grabPath = takeOption(rest, "--grab");
    if (rest.size() != 1)
        return usageError("effect-panel");
    const auto tab = editorTabNamed(rest[0]);
    if (!tab)
        return usageError("effect-panel");
    TemporaryHome home;

    VRXEffectManager& manager = video ? static_cast<VRXEffectManager&>(VRXEffectManager_Video::shared())
                                      : static_cast<VRXEffectManager&>(VRXEffectManager_Photo::shared());
    const QImage source = Bundle::image("RT_Leica.png").scaled(960, 960, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const gpu::Image photo = gpu::Image::fromQImage(source, true);

    QWidget window;
    window.setWindowTitle("Kiplo — effect panel");
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::black);
    window.setPalette(palette);
    auto* row = new QHBoxLayout(&window);
    row->setContentsMargins(0, 0, 0, 0);
    auto* picture = new FittedPhotoView;
    row->addWidget(picture, 1);
    EditorPanel* panel = makeEffectPanel(*tab, manager);
    panel->setFixedWidth(240);
    row->addWidget(panel);

    int renders = 0;
    auto render = [&] {
        gpu::Image result;
        if (video)
            result = static_cast<VRXEffectManager_Video&>(manager).applyEffects(photo);
        else
            static_cast<VRXEffectManager_Photo&>(manager).applyEffects(photo, [&](const gpu::Image& r) { result = r; });
        if (const auto shown = Kiplo_GpuContextHelper::shared().uiImage(result))
            picture->setImage(shown->uprightBitmap());
        ++renders;
    };
    // Every mark of the chain renders once, on the next turn of the main queue.
    bool pending = false;
    Cancellable marks = manager.needsReprocess.subscribeDropFirst([&](const bool& needed) {
        if (!needed || std::exchange(pending, true))
            return;
        MainQueue::async([&] {
            pending = false;
            render();
        });
    });
    render();
    window.resize(720, 520);
    window.show();
    if (!tapText && !stepText && !grabPath)
        return QApplication::exec();

    settle(300);
    if (tapText && !tap(panel, tapText->toInt()))
        std::fprintf(stderr, "the %s panel has no cells to tap\n", qPrintable(rest[0]));
    if (stepText) {
        const auto [ruler, bound] = rulerOf(panel);
        if (ruler) {
            *bound = stepText->toInt();
            ruler->handleValueChanged(stepText->toInt());
        } else {
            std::fprintf(stderr, "the %s panel has no ruler\n", qPrintable(rest[0]));
        }
    }
    settle(900); // the stores, the render and the list's scroll
    std::printf("%s panel: %d renders\n", qPrintable(rest[0]), renders);
    int status = 0;
    if (grabPath) {
        const bool saved = window.grab().save(*grabPath);
        std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(*grabPath));
        status = saved ? 0 : 1;
    }
    if (!UserDefaults::standard().synchronize())
        std::fprintf(stderr, "the settings could not be written\n");
    for (const auto& [key, value] : UserDefaults::standard().dictionaryRepresentation())
        if (key.rfind("com.kiplo.effect.", 0) == 0)
            std::printf("%s = %s\n", key.c_str(), value.describe().c_str());
    return status;
}

} // namespace kiplo::lab
