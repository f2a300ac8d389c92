#include "effectview/controls/Kiplo_OverlaySelectView.h"

#include "film/TextureCatalogue.h"

namespace kiplo {

std::vector<std::string> Kiplo_OverlaySelectView::allTextureNames()
{
    return allTextureNames(TextureEffectClass::textureList());
}

std::vector<std::string> Kiplo_OverlaySelectView::allTextureNames(
    const std::vector<std::shared_ptr<const TextureEffectClass>>& families)
{
    std::vector<std::string> names;
    for (const auto& family : families) {
        if (!family)
            continue;
        const std::vector<std::string> files = family->files();
        names.insert(names.end(), files.begin(), files.end());
    }
    return names;
}

} // namespace kiplo
