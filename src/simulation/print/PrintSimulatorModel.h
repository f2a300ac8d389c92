#pragma once
// The print choice: one flat index over twenty prints in five groups (basic 0–6, dot 7–8, film
// 9–12, hand 13–15, instant photo 16–19; 0 is no print), kept under
// "LensSimulator_Print_selectedEffect". Every capture is finished through the shared model; the
// layered engine's print step builds the same twenty prints for its own index.

#include "effects/print/BasicEffectClass.h"
#include "platform/Published.h"

#include <QDateTime>

#include <cstdint>
#include <memory>
#include <vector>

namespace kiplo {

class Kiplo_GpuContextHelper;
using PrintEffectList = std::vector<std::shared_ptr<BasicEffectClass>>;

// The five groups of the flat print index, each print a new instance ("Nature" as its text; the
// 8 mm print with its overlay still to set up).
struct PrintEffectGroups {
    PrintEffectList basicEffects;    // None, Date 01, Date 03, Mono M, 8mm Frame, Dasun, Date 02
    PrintEffectList dotEffects;      // Dot, Dot2
    PrintEffectList filmEffects;     // Post 36, Post 17, Post 32, Post 18
    PrintEffectList handEffects;     // DateHand01–03
    PrintEffectList polaroidEffects; // Polaroid 03, 08, 09, 11
    // The twenty in flat-index order (a new list of the same instances).
    PrintEffectList allEffects() const;
    static PrintEffectGroups make(Kiplo_GpuContextHelper* helper = nullptr);
};

class PrintSimulatorModel {
public:
    static constexpr const char* selectedEffectKey = "LensSimulator_Print_selectedEffect";

    // The model of the captures, made on first use.
    static PrintSimulatorModel& shared();
    // A model of its own (the print studio); reads the stored choice too.
    PrintSimulatorModel();
    ~PrintSimulatorModel();

    // Published on the main queue: as stored, also when outside 0–19.
    Published<int64_t> selectedEffectIndex{0};
    PrintEffectGroups groups;

    PrintEffectList allEffects() const { return groups.allEffects(); }
    // The print at `index` over `image` with the current date; the input itself for 0 or an
    // index outside 1–19. The film strip print gets the current film's file name as its text for
    // this call (the shared instance is not changed). Any thread.
    gpu::Image applyEffectWithoutSaving(const gpu::Image& image, int64_t index);
    // The same at `date`, with `filmText` for the film strip print (a capture's own moment and
    // film, however long it waited).
    gpu::Image applyEffectWithoutSaving(const gpu::Image& image, int64_t index, const QDateTime& date,
                                        const std::string& filmText);
    // Saves the choice, then applies it.
    gpu::Image applyCurrentEffect(const gpu::Image& image);
    // Writes the choice and reads it back.
    void saveSettings();
    // Reads the stored choice and publishes it on the main queue while the model lives.
    void loadSettings();

private:
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace kiplo
