/*
 * Applies two looks to an image, a named cinema preset and a colour lookup table, each at an
 * intensity. Both processors read their stored settings in the constructor and then bind the
 * published values, so a later change is written back. An apply reads those values afresh and
 * hands its completion either the processed image or the input unchanged. The filter also holds a
 * decoded table, swapped whole under a mutex, that a name change replaces.
 */
#include "engine/VRXLookProcessors.h"

#include "effectview/presets/Kiplo_PhotoCinemaPreset.h"
#include "gpu/PhotoReader.h"
#include "platform/Bundle.h"
#include "platform/Log.h"

#include <QImage>

namespace kiplo {

// --- cinema -----------------------------------------------------------------------------------

VRXCinemaProcessor::VRXCinemaProcessor(std::string key)
    : VRXEffectorBase(std::move(key)), presetManager(std::make_unique<Kiplo_photoCinemaPreset_Manager>())
{
    // Loading comes before binding, so the stored values are assigned while no handler exists yet
    // to save them again.
    loadSettings();
    setupBindings();
}

// Defined here because the header only forward-declares the preset manager, and unique_ptr needs
// the complete type to delete it.
VRXCinemaProcessor::~VRXCinemaProcessor() = default;

void VRXCinemaProcessor::loadSettings()
{
    const std::string first = presetManager->presets.empty() ? "" : presetManager->presets.front()->name;
    currentPreset = readString("preset").value_or(first);
    currentIntensity = readDouble("intensity").value_or(1.0);
}

void VRXCinemaProcessor::setupBindings()
{
    bind<VRXCinemaProcessor>(currentPreset, [](VRXCinemaProcessor* self, const std::string& name) {
        if (!self)
            return;
        log("Cinema Preset changed to: " + name);
        log("currentPreset = " + self->currentPreset.value());
        self->saveParameter(Value(name), "preset", false);
    });
    bind<VRXCinemaProcessor>(currentIntensity, [](VRXCinemaProcessor* self, double value) {
        if (!self)
            return;
        log("Cinema Intensity changed to: " + engine::twoDecimals(value));
        self->saveParameter(Value(value), "intensity", false);
    });
}

bool VRXCinemaProcessor::hasEffect() const
{
    const std::string preset = currentPreset.value();
    return preset != "" && preset != "Original" && currentIntensity.value() > 0;
}

void VRXCinemaProcessor::applyEffect(const gpu::Image& image, const Completion& completion)
{
    const double intensity = currentIntensity.value();
    if (intensity == 0 || !engine::usable(intensity)) {
        completion(image);
        return;
    }
    // The name is not tested here as hasEffect does: even "Original" goes to the catalogue, and a
    // preset found under it is applied.
    const auto preset = presetManager->preset(currentPreset.value());
    completion(preset ? presetManager->applyPreset(image, *preset, float(intensity)) : image);
}

// --- filter -----------------------------------------------------------------------------------

VRXFilterProcessor::VRXFilterProcessor(std::string key) : VRXEffectorBase(std::move(key))
{
    loadSettings();
    setupBindings();
}

void VRXFilterProcessor::loadSettings()
{
    currentPreset = readString("preset").value_or("");
    currentIntensity = readDouble("intensity").value_or(1.0);
    // No binding exists yet at this point, so the table for the stored name has to be loaded by
    // hand.
    loadLookupImage(currentPreset.value());
}

void VRXFilterProcessor::setupBindings()
{
    bind<VRXFilterProcessor>(currentPreset, [](VRXFilterProcessor* self, const std::string& name) {
        if (!self)
            return;
        self->loadLookupImage(name);
        self->saveParameter(Value(name), "preset", false);
    });
    bind<VRXFilterProcessor>(currentIntensity, [](VRXFilterProcessor* self, double value) {
        if (!self)
            return;
        log("Filter Intensity changed to: " + engine::twoDecimals(value));
        self->saveParameter(Value(value), "intensity", false);
    });
}

std::optional<gpu::Image> VRXFilterProcessor::lookupImage() const
{
    std::lock_guard lock(tableMutex_);
    if (!table_)
        return std::nullopt;
    return table_->image;
}

void VRXFilterProcessor::loadLookupImage(const std::string& name)
{
    const auto path = Bundle::path(QString::fromStdString(name));
    // Tables are read as every picture from outside is: a cut or oversized one is refused.
    const QImage bitmap = path ? gpu::readPhoto(*path).value_or(gpu::PlatformImage()).bitmap() : QImage();
    // A name without a bundle path and a file that cannot be read both end as a null bitmap, so
    // one test covers them.
    if (bitmap.isNull()) {
        // "" and "Nature.png" (no filter) are not worth a line.
        if (!name.empty() && name != "Nature.png")
            log("❌ [VRXFilterProcessor] Lookup image not found: " + name);
        return;
    }
    // The table is decoded in full before the lock is taken; the lock then covers one pointer
    // move, and readers never wait for the decoding.
    auto table = std::make_shared<Table>();
    table->image = gpu::Image::fromQImage(bitmap, false);
    table->table = gpu::ColorLookupTable::fromImage(table->image);
    std::lock_guard lock(tableMutex_);
    table_ = std::move(table);
}

bool VRXFilterProcessor::hasEffect() const
{
    const std::string preset = currentPreset.value();
    return currentIntensity.value() > 0 && preset != "Nature.png" && preset != "";
}

void VRXFilterProcessor::applyEffect(const gpu::Image& image, const Completion& completion)
{
    const double intensity = currentIntensity.value();
    const std::string preset = currentPreset.value();
    std::shared_ptr<const Table> table;
    {
        std::lock_guard lock(tableMutex_);
        table = table_;
    }
    // The test of hasEffect is repeated on the two values read above, so a setting that changes
    // meanwhile cannot part the decision from the strength applied.
    const bool effect = intensity > 0 && preset != "Nature.png" && preset != "";
    if (!effect || !table || !engine::usable(intensity)) {
        completion(image);
        return;
    }
    const gpu::Image out = gpu::colorLookup(image, table->table, float(intensity));
    completion(out.isEmpty() ? image : out);
}

} // namespace kiplo
