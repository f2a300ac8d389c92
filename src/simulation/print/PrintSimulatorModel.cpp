/*
 * Turns a stored index into a print and applies it to an image. The index counts through the
 * groups in one fixed order, so group order and the order inside each group give a saved number
 * its meaning. Saving writes the selected index to the user defaults and then loads it again;
 * loading reads the value on the calling thread and publishes it in a main-queue task. Applying
 * works on a list of shared print instances, except for the film strip print, which is made anew
 * for the call.
 */
#include "simulation/print/PrintSimulatorModel.h"

#include "core/film/FilterSettings.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"
#include "simulation/print/DatePrintFrames.h"
#include "simulation/print/OverlayFrames.h"
#include "simulation/print/Print8mmFrame.h"

namespace kiplo {

PrintEffectList PrintEffectGroups::allEffects() const
{
    PrintEffectList all;
    // The group order defines the flat index: index 9 skips 7 basic and 2 dot prints and lands on
    // the first film print. Reordering the groups, or inserting a print before others, would make
    // saved choices point to different prints.
    for (const PrintEffectList* group : {&basicEffects, &dotEffects, &filmEffects, &handEffects, &polaroidEffects})
        all.insert(all.end(), group->begin(), group->end());
    return all;
}

PrintEffectGroups PrintEffectGroups::make(Kiplo_GpuContextHelper* helper)
{
    PrintEffectGroups g;
    // The first entry holds place 0, which applying treats as no print, so it must stay for the
    // others to keep their numbers. The 8 mm print, at index 4, is the one that receives the
    // helper.
    g.basicEffects = {std::make_shared<BasicEffectClass>(),     std::make_shared<DatePrintFrame>(),
                      std::make_shared<DatePrintFrame_film>(),  std::make_shared<DatePrintFrame_Mono>(),
                      std::make_shared<Print_8mmFrame>(helper), std::make_shared<DatePrintFrame_nn>(),
                      std::make_shared<DatePrintFrame_white>()};
    g.dotEffects = {std::make_shared<DatePrintFrame_dots>(), std::make_shared<DatePrintFrame_dot2>()};
    g.filmEffects = {std::make_shared<FilmOverFrame_01>(), std::make_shared<FilmOverFrame_02>(),
                     std::make_shared<FilmOverFrame_03>(), std::make_shared<FilmOverFrame_04>()};
    g.handEffects = {std::make_shared<DatePrintFrame_hand01>(), std::make_shared<DatePrintFrame_hand02>(),
                     std::make_shared<DatePrintFrame_hand03>()};
    g.polaroidEffects = {std::make_shared<PolaroidFrame_Type3>(), std::make_shared<PolaroidFrame_Type8>(),
                         std::make_shared<PolaroidFrame_Type9>(), std::make_shared<PolaroidFrame_Type11>()};
    return g;
}

PrintSimulatorModel& PrintSimulatorModel::shared()
{
    static SharedInstance<PrintSimulatorModel> instance;
    return instance.get();
}

PrintSimulatorModel::PrintSimulatorModel() : groups(PrintEffectGroups::make())
{
    // The member initialisers have already run, so alive_ exists when the loading task takes its
    // weak reference. Until that task runs the index reads 0.
    loadSettings();
}

PrintSimulatorModel::~PrintSimulatorModel() = default;

gpu::Image PrintSimulatorModel::applyEffectWithoutSaving(const gpu::Image& image, int64_t index)
{
    return applyEffectWithoutSaving(image, index, QDateTime::currentDateTime(), FilterSettings::shared().filterName());
}

gpu::Image PrintSimulatorModel::applyEffectWithoutSaving(const gpu::Image& image, int64_t index, const QDateTime& date,
                                                         const std::string& filmText)
{
    log("PrintSimulatorModel applyEffectWithoutSaving--------------------------------");
    print("effectIndex:", index);
    // This local list must live until the end of the call, because `effect` below is a reference
    // into it.
    const PrintEffectList all = allEffects();
    // With twenty prints, 19 is the last index that applies; 20, 0 and negative values give the
    // input back. The signed check comes first, so the later conversion to size_t cannot wrap.
    if (index <= 0 || index >= int64_t(all.size()))
        return image;
    const std::shared_ptr<BasicEffectClass>& effect = all[size_t(index)];
    // Matched by type and not by index, so the film text follows this print if it moves within the
    // groups. Other prints ignore `filmText`.
    if (dynamic_cast<DatePrintFrame_film*>(effect.get())) {
        // Captures and the interface may print at once: the film's name goes to a print of this
        // call's own instead of the shared one.
        DatePrintFrame_film film;
        film.setCustomText(filmText);
        return film.apply(image, date);
    }
    return effect->apply(image, date);
}

gpu::Image PrintSimulatorModel::applyCurrentEffect(const gpu::Image& image)
{
    log("PrintSimulatorModel applyCurrentEffect--------------------------------");
    print("selectedEffectIndex:", selectedEffectIndex.value());
    saveSettings();
    return applyEffectWithoutSaving(image, selectedEffectIndex.value());
}

void PrintSimulatorModel::saveSettings()
{
    log("PrintSimulatorModel saveSettings--------------------------------");
    print("selectedEffectIndex:", selectedEffectIndex.value());
    // The write has to come before the load, which reads the stored value at once and would
    // otherwise publish the previous choice.
    UserDefaults::standard().set(selectedEffectKey, Value(selectedEffectIndex.value()));
    loadSettings();
}

void PrintSimulatorModel::loadSettings()
{
    log("PrintSimulatorModel loadSettings--------------------------------");
    const int64_t stored = UserDefaults::standard().integer(selectedEffectKey);
    // The task captures a bare `this`, so it carries a weak reference to alive_, which goes away
    // with the model. If that can no longer be locked, the task returns without touching the
    // model.
    std::weak_ptr<int> alive = alive_;
    MainQueue::async([this, alive, stored] {
        const auto living = alive.lock();
        if (!living)
            return;
        selectedEffectIndex = stored;
        print("selectedEffectIndex:", stored);
    });
}

} // namespace kiplo
