/*
 * Holds the shared frame model and maps the editor tabs to and from their names.
 */
#include "engine/KiploFrameViewModel.h"

#include "platform/SharedInstance.h"

namespace kiplo {

KiploFrameViewModel& KiploFrameViewModel::shared()
{
    static SharedInstance<KiploFrameViewModel> instance;
    return instance.get();
}

const std::array<KiploUI_EffectCategory, 7>& allEffectCategories()
{
    using C = KiploUI_EffectCategory;
    static constexpr std::array<C, 7> all{C::filter, C::cinema, C::effect, C::print, C::edit, C::frame, C::overlay};
    return all;
}

std::string rawValue(KiploUI_EffectCategory category)
{
    // Indexed by the enum's value, so the names must keep the enum's order.
    static constexpr const char* names[] = {"Filter", "Cinema", "Effect", "Print", "Edit", "Frame", "Overlay"};
    return names[size_t(category)];
}

std::optional<KiploUI_EffectCategory> effectCategoryFromRawValue(const std::string& raw)
{
    // Exact, case-sensitive match: "filter" finds nothing.
    for (KiploUI_EffectCategory c : allEffectCategories())
        if (rawValue(c) == raw)
            return c;
    return std::nullopt;
}

} // namespace kiplo
