/*
 * Makes the video editor's preset list from a table of numbers and look factories. Each call of
 * makeVideoEffectPresets runs the factories again, so two lists share no look, while copies of one
 * preset do. describe writes a preset out as text for the log.
 */
#include "effectview/presets/VideoEffectPreset.h"

#include "effects/looks/ClipLooks.h"
#include "effects/looks/ToneLooks.h"
#include "gpu/Kernel.h"
#include "platform/Log.h"

#include <functional>

namespace kiplo {

namespace {

// The loop in makeVideoEffectPresets calls look without testing it, so a row must never leave it
// empty; a row without a film look uses the base Kiplo_Effector.
struct Row {
    const char* name;
    float grain, bloom, vintage, tone, speed;
    std::function<std::shared_ptr<Kiplo_Effector>()> look;
};

template <class Look>
std::shared_ptr<Kiplo_Effector> make()
{
    return std::make_shared<Look>();
}

// The kernel has to be set on this look after it is made, so it cannot use make<Look>().
std::shared_ptr<Kiplo_Effector> makeMini()
{
    auto mini = std::make_shared<Kiplo_Effector_Mini>();
    mini->effect = gpu::Kernel::named("VideoEffectShader_mini");
    return mini;
}

} // namespace

// A preset without an effector is written with "nil" in place of the type name.
std::string VideoEffectPreset::describe() const
{
    return "VideoEffectPreset(name: " + name + ", grain: " + toText(grain) + ", bloom: " + toText(bloom) +
           ", vintage: " + toText(vintage) + ", tone: " + toText(tone) + ", speed: " + toText(speed) +
           ", effector: " + (effector ? effector->typeName() : std::string("nil")) + ")";
}

std::vector<VideoEffectPreset> makeVideoEffectPresets()
{
    // clang-format off
    const Row rows[] = {
        {"ORIGIN",   0,    0,    0,    0,     1, make<Kiplo_Effector>},
        {"DAY",      0.1f, 0.3f, 0.2f, -0.1f, 1, make<Kiplo_Effector>},
        {"CINEMA",   0.2f, 0.3f, 0.3f, 0,     1, make<Kiplo_Effector_Cinema>},
        {"NAGATIVE", 0.2f, 0.3f, 0.3f, 0,     1, make<Kiplo_Effector_Nagative>},
        {"DICA",     0,    0,    0.2f, 0,     1, make<Kiplo_Effector_Dica>},
        {"POLAROID", 0.2f, 0.5f, 0.3f, 0,     1, make<Kiplo_Effector_Polaroid>},
        {"TEAL",     0.2f, 0.3f, 0.5f, 0,     1, make<Kiplo_Effector_Teal>},
        {"GLOW",     0,    0.4f, 0,    0,     1, make<Kiplo_Effector_Glow>},
        {"HALO",     0,    0.8f, 0,    0.2f,  1, make<Kiplo_Effector_Halo>},
        {"MINI",     0,    0,    0,    0.2f,  4, makeMini},
        {"CHUNKING", 0,    0,    0,    0.7f,  1, make<Kiplo_Effector_LongExposure>},
        {"GHIBLI",   0.2f, 0.4f, 0.2f, 0,     1, make<Kiplo_Effector_Ghibli>},
        {"VHS",      0.5f, 0.2f, 0.2f, -0.2f, 1, make<Kiplo_Effector_VHS>},
        {"90's Cam", 0.2f, 0,    0.2f, -0.4f, 1, make<Kiplo_Effector_90cam>},
        {"8mm",      0.4f, 0.6f, 0.2f, 0.2f,  1, make<Kiplo_Effector_8mm>},
        {"16mm",     0.2f, 0.2f, 0.2f, 0.2f,  1, make<Kiplo_Effector_16mm>},
        {"BW",       0.2f, 0.3f, 0.2f, 0,     1, make<Kiplo_Effector_BW>},
        {"LALA",     0.2f, 0.4f, 0.2f, -0.75f, 1, make<Kiplo_Effector_LALA>},
        {"WEDDING",  0,    0.4f, 0,    -0.3f, 1, make<Kiplo_Effector>},
    };
    // clang-format on
    std::vector<VideoEffectPreset> presets;
    // The braces fill VideoEffectPreset by position. Its members and this list must keep the same
    // order, or the floats land in the wrong settings without a compile error: "MINI" would lose
    // its speed of 4 to another field.
    for (const Row& r : rows)
        presets.push_back({r.name, r.grain, r.bloom, r.vintage, r.tone, r.speed, r.look()});
    return presets;
}

} // namespace kiplo
