#pragma once
// The engine's second and third steps: a cinema preset by name at an intensity, and a colour
// lookup table of the bundle by file name at an intensity.

#include "engine/VRXEffectorBase.h"
#include "gpu/Filters.h"

#include <memory>
#include <mutex>
#include <string>

namespace kiplo {

class Kiplo_photoCinemaPreset_Manager;

class VRXCinemaProcessor : public VRXEffectorBase {
public:
    explicit VRXCinemaProcessor(std::string key);
    ~VRXCinemaProcessor() override;

    // The processor's own catalogue.
    const std::unique_ptr<Kiplo_photoCinemaPreset_Manager> presetManager;
    // "preset": the first preset's name ("Original") when nothing is stored.
    Published<std::string> currentPreset{""};
    Published<double> currentIntensity{1.0};

    // A preset other than "" and "Original" at an intensity above 0.
    bool hasEffect() const override;
    // Intensity 0: the input. Otherwise the preset of that name at the intensity; the input when
    // the catalogue has no such preset.
    void applyEffect(const gpu::Image& image, const Completion& completion) override;

private:
    void loadSettings();
    void setupBindings();
};

class VRXFilterProcessor : public VRXEffectorBase {
public:
    explicit VRXFilterProcessor(std::string key);

    // The bundle file name of the table; "" and "Nature.png" mean no filter.
    Published<std::string> currentPreset{""};
    Published<double> currentIntensity{1.0};

    // The table image in use (none until one was found).
    std::optional<gpu::Image> lookupImage() const;
    // Loads the bundle image `name` as the table; a missing image is logged and the previous
    // table stays.
    void loadLookupImage(const std::string& name);

    bool hasEffect() const override;
    // The lookup at the intensity when there is an effect and a table; else the input.
    void applyEffect(const gpu::Image& image, const Completion& completion) override;

private:
    void loadSettings();
    void setupBindings();

    struct Table {
        gpu::Image image;
        gpu::ColorLookupTable table; // decoded once per table
    };
    // Replaced on the main queue while chains on other threads read it: swapped under the
    // lock, and a running apply keeps the table it started with.
    mutable std::mutex tableMutex_;
    std::shared_ptr<const Table> table_;
};

} // namespace kiplo
