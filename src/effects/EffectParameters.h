#pragma once
// Declared parameters of looks and effects. A look or effect lists the inputs it reads once, as
// data beside its class: the name, the range its callers pass, the value an editor starts from,
// and the value at which it hands its input back unchanged (when one does). Editors build their
// controls from the list, presets keep stored values inside the ranges, tests sweep them.

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>

namespace kiplo {

struct EffectParameter {
    std::string_view name;
    float minimum = 0;
    float maximum = 1;
    float defaultValue = 0;
    // With every parameter at its neutral value the effect renders its input unchanged (to the
    // rounding of a pass that renders through 8 bits); none when no value does.
    std::optional<float> neutral;

    constexpr bool contains(float v) const { return v >= minimum && v <= maximum; }
    // `v` kept inside the range; a value that is not a number gives the default.
    constexpr float clamped(float v) const { return v == v ? std::clamp(v, minimum, maximum) : defaultValue; }
};

using EffectParameters = std::span<const EffectParameter>;

// The parameter `name` of `list`, or null.
constexpr const EffectParameter* findParameter(EffectParameters list, std::string_view name)
{
    for (const auto& p : list)
        if (p.name == name)
            return &p;
    return nullptr;
}

// The strength x of a look's apply(image, x), as the editors pass it.
inline constexpr EffectParameter kLookStrength{"strength", 0, 1, 0.5f};
// The same for looks that render their input unchanged at strength 0.
inline constexpr EffectParameter kLookStrengthNeutralAtZero{"strength", 0, 1, 0.5f, 0.0f};

} // namespace kiplo
