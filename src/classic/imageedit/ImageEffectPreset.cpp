/*
 * Builds the table of effect presets the classic image editor offers and finds one again by name.
 * makeList holds the table as local rows and turns each into a shared ImageEffectPreset, calling
 * the row's factory for its film look, so two lists share no preset or look. restorable searches a
 * list the caller already holds and returns one of its own objects, not a copy.
 */
#include "classic/imageedit/ImageEffectPreset.h"

#include "effects/looks/ClipLooks.h"
#include "effects/looks/ToneLooks.h"

#include <functional>

namespace kiplo {

namespace {

struct Row {
    const char* name;
    // Rows are filled by position, and this order differs from that of ImageEffectValues: in
    // SUNSET the 0.6 is blend and the -0.2 is bright.
    float grain, bloom, vintage, tone, blend, glitch, bright, blur;
    // A factory rather than a finished look; left empty, as in DAY, when the preset has only
    // values.
    std::function<std::shared_ptr<Kiplo_Effector>()> look;
};

template <class Look>
std::function<std::shared_ptr<Kiplo_Effector>()> look()
{
    return [] { return std::make_shared<Look>(); };
}

} // namespace

std::vector<std::shared_ptr<ImageEffectPreset>> ImageEffectPreset::makeList()
{
    const Row rows[] = {
        {"NONE", 0, 0, 0, 0, 0, 0, 0, 0, {}},
        {"DAY", 0.1f, 0.3f, 0.2f, -0.1f, 0, 0, 0, 0, {}},
        {"CINEMA", 0.2f, 0.25f, 0.3f, 0.3f, 0, 0, 0, 0, look<Kiplo_Effector_Cinema>()},
        {"NAGATIVE", 0.2f, 0.4f, 0.3f, 0, 0.2f, 0, 0, 0, look<Kiplo_Effector_Nagative>()},
        {"DICA", 0, 0, 0, 0, 0, 0, 0, 0, look<Kiplo_Effector_Dica>()},
        {"POLAROID", 0.2f, 0.3f, 0.3f, 0.5f, 0, 0, 0, 0, look<Kiplo_Effector_Polaroid>()},
        {"TEAL", 0.2f, 0.5f, 0.2f, 0, 0, 0, 0, 0, look<Kiplo_Effector_Teal>()},
        {"GLOW", 0, 0.4f, 0, 0, 0, 0, 0, 0, look<Kiplo_Effector_Glow>()},
        {"HALO", 0, 0.4f, 0, 0.2f, 0, 0, 0, 0, look<Kiplo_Effector_Halo>()},
        {"VHS", 0.5f, 0.4f, 0.2f, 0.2f, 0, 0, 0, 0, look<Kiplo_Effector_VHS>()},
        {"90's Cam", 0.2f, 0.2f, 0, -0.4f, 0, 0, 0, 0, look<Kiplo_Effector_90cam>()},
        {"LALA", 0.2f, 0.4f, 0.5f, -0.75f, 0, 0, 0, 0, look<Kiplo_Effector_LALA>()},
        {"8mm", 0.2f, 0.6f, 0.4f, 0.2f, 0, 0, 0, 0, look<Kiplo_Effector_8mm>()},
        {"16mm", 0.2f, 0.2f, 0.2f, 0.2f, 0, 0, 0, 0, look<Kiplo_Effector_16mm>()},
        {"BW", 0.2f, 0.3f, 0.2f, 0, 0, 0, 0, 0, look<Kiplo_Effector_BW>()},
        {"WEDDING", 0, 0.4f, 0, -0.3f, 0, 0, 0, 0, {}},
        {"SUNSET", 0.3f, 0.2f, 0.2f, -0.6f, 0.6f, 0, -0.2f, 0, {}},
        {"90's", 0.4f, 0.5f, 0.5f, -0.2f, 0.2f, 0.2f, -0.1f, 0.3f, {}},
    };
    std::vector<std::shared_ptr<ImageEffectPreset>> list;
    list.reserve(std::size(rows));
    for (const Row& r : rows) {
        auto p = std::make_shared<ImageEffectPreset>();
        p->name = r.name;
        p->grain = r.grain;
        p->bloom = r.bloom;
        p->vintage = r.vintage;
        p->tone = r.tone;
        p->blend = r.blend;
        p->glitch = r.glitch;
        p->bright = r.bright;
        p->blur = r.blur;
        // Calling an empty std::function throws, so rows without a look skip this and keep a null
        // cinemaEffect.
        if (r.look)
            p->cinemaEffect = r.look();
        list.push_back(std::move(p));
    }
    return list;
}

std::shared_ptr<ImageEffectPreset> ImageEffectPreset::restorable(
    const std::vector<std::shared_ptr<ImageEffectPreset>>& list, const std::string& name)
{
    // A matching name is not enough: DAY gives null just as an unknown name does, while DICA, all
    // zeros but with a look, is found.
    for (const auto& p : list)
        if (p->name == name && p->cinemaEffect)
            return p;
    return nullptr;
}

} // namespace kiplo
