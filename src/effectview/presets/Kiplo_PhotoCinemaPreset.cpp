/*
 * Builds the cinema presets from a static table and renders an image through one of them. The
 * table holds numbers and look factories, not looks; the manager's constructor runs the factories,
 * so each manager owns separate look objects. applyPreset tints, then saturates, then runs the
 * look, into which it first writes settings, so being const does not make two simultaneous calls
 * on one preset independent.
 */
#include "effectview/presets/Kiplo_PhotoCinemaPreset.h"

#include "effects/looks/ClipLooks.h"
#include "effects/looks/ToneLooks.h"
#include "gpu/Filters.h"

#include <cmath>
#include <functional>

namespace kiplo {

namespace {

// makeLook is a factory because the table is shared by all managers, while a look carries settings
// that applyPreset changes. Empty means no look.
struct CatalogueRow {
    const char* name;
    float grain, bloom, vintage, tone, blend, glitch, bright, blur, saturation;
    std::function<std::unique_ptr<Kiplo_Effector>()> makeLook;
};

template <class Look>
std::unique_ptr<Kiplo_Effector> make()
{
    return std::make_unique<Look>();
}

// This look needs its kernel handed to it, which make<Look>() does not do.
std::unique_ptr<Kiplo_Effector> makeMini()
{
    gpu::Kernel kernel = gpu::Kernel::named("VideoEffectShader_mini");
    auto mini = std::make_unique<Kiplo_Effector_Mini>();
    mini->effect = std::move(kernel);
    return mini;
}

// The catalogue, in its order.
const std::vector<CatalogueRow>& catalogue()
{
    // Rows are filled by position, so the numbers must follow CatalogueRow's order: in "DAY" the
    // -0.1 is tone and the last 0.1 is saturation.
    static const std::vector<CatalogueRow> rows = {
        {"Original", 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
        {"DAY", 0.1f, 0, 0, -0.1f, 0.2f, 0, 0, 0, 0.1f, make<Kiplo_Effector_Day>},
        {"CINEMA", 0.2f, 0.4f, 0.3f, 0, 0, 0, 0, 0, 0, make<Kiplo_Effector_Cinema>},
        {"NAGATIVE", 0.3f, 0.5f, 0.2f, 0, 0, 0, 0, 0, 0, make<Kiplo_Effector_Nagative>},
        {"DICA", 0, 0, 0, 0, 0, 0, 0, 0, 0, make<Kiplo_Effector_Dica>},
        {"POLAROID", 0.2f, 0.3f, 0.3f, 0.5f, 0, 0, 0, 0, 0, make<Kiplo_Effector_Polaroid>},
        {"TEAL", 0.2f, 0.5f, 0.2f, 0, 0, 0, 0, 0, 0, make<Kiplo_Effector_Teal>},
        {"GLOW", 0, 0.4f, 0, 0, 0, 0, 0, 0, 0, make<Kiplo_Effector_Glow>},
        {"HALO", 0, 0.4f, 0, 0.2f, 0, 0, 0, 0, 0, make<Kiplo_Effector_Halo>},
        {"MINI", 0, 0.3f, 0.2f, 0.2f, 0, 0, 0, 0, 0, makeMini},
        {"GHIBLI", 0.3f, 0.2f, 0.2f, 0, 0, 0, 0, 0, 0, make<Kiplo_Effector_Ghibli>},
        {"VHS", 0.5f, 0.2f, 0.5f, -0.2f, 0, 0, 0, 0, 0, make<Kiplo_Effector_VHS>},
        {"90's Cam", 0.2f, 0, 0, -0.4f, 0, 0, 0, 0, 0, make<Kiplo_Effector_90cam>},
        // The "8mm" preset renders with the camcorder look.
        {"8mm", 0.2f, 0.6f, 0.4f, 0.2f, 0, 0.1f, 0, 0, 0, make<Kiplo_Effector_Camcorder>},
        {"16mm", 0.2f, 0.2f, 0.2f, 0.2f, 0, 0, 0, 0, 0, make<Kiplo_Effector_16mm>},
        {"BW", 0.2f, 0.3f, 0.2f, 0, 0, 0, 0, 0, 0, make<Kiplo_Effector_BW>},
        {"LALA", 0.2f, 0.4f, 0.3f, -0.75f, 0.1f, 0, 0, 0, 0.2f, make<Kiplo_Effector_LALA>},
    };
    return rows;
}

} // namespace

Kiplo_photoCinemaPreset_Manager::Kiplo_photoCinemaPreset_Manager()
    : effectKernel(gpu::Kernel::named("VideoEditFilmGrain")),
      blurKernel(gpu::Kernel::named("VideoEditorShader_Blur")),
      bloomKernel(gpu::Kernel::named("VideoEditorShader_Bloom")),
      halationKernel(gpu::Kernel::named("VideoEditorShader_Halation")),
      halationRedKernel(gpu::Kernel::named("VideoEditorShader_Halation_RED")),
      cinemaKernel(gpu::Kernel::named("VideoEditorShader_Cinema"))
{
    presets.reserve(catalogue().size());
    for (const CatalogueRow& row : catalogue()) {
        // "Original" has an empty factory, and calling an empty std::function throws, so it is
        // tested first.
        auto look = row.makeLook ? row.makeLook() : nullptr;
        auto preset = std::make_shared<Kiplo_PhotoCinemaPreset>();
        preset->name = row.name;
        preset->grain = row.grain;
        preset->bloom = row.bloom;
        preset->vintage = row.vintage;
        preset->tone = row.tone;
        preset->blend = row.blend;
        preset->glitch = row.glitch;
        preset->bright = row.bright;
        preset->blur = row.blur;
        preset->saturation = row.saturation;
        preset->cinemaEffect = std::move(look);
        presets.push_back(std::move(preset));
    }
}

Kiplo_photoCinemaPreset_Manager::~Kiplo_photoCinemaPreset_Manager() = default;

// The comparison is exact, so "day" finds nothing. The caller shares the preset object with this
// manager and sees changes made to it.
CinemaPresetPtr Kiplo_photoCinemaPreset_Manager::preset(const std::string& name) const
{
    for (const auto& p : presets)
        if (p->name == name)
            return p;
    return nullptr;
}

gpu::Image Kiplo_photoCinemaPreset_Manager::applyPreset(const gpu::Image& image, Kiplo_PhotoCinemaPreset& preset,
                                                        float intensity) const
{
    gpu::Image out = image;
    // "POLAROID" (tone 0.5, vintage 0.3) gives strength 0.35 and so an overlay intensity of about
    // 0.347. "DAY" has no vintage, yet the 0.2 still gives it about 0.248.
    if (preset.tone != 0.0f)
        out = VideoEditor_Filter_Temperature::blendOverlay(out, preset.tone, std::abs(preset.vintage) * 0.5f + 0.2f);
    // A factor of 1 would leave the colours alone: "DAY" with 0.1 gets 1.1, "LALA" with 0.2 gets
    // 1.2.
    if (preset.saturation != 0.0f)
        out = gpu::saturation(out, 1.0f + preset.saturation);
    if (!preset.cinemaEffect)
        return out;
    // Both are set on the look before the call, because apply is handed only the image and the
    // intensity.
    preset.cinemaEffect->vintage = preset.vintage;
    preset.cinemaEffect->_isPhoto = true;
    return preset.cinemaEffect->apply(out, intensity);
}

} // namespace kiplo
