#pragma once
// The overlay panel's flat list of texture file names: the index a panel stores for a texture
// is its position here.

#include <memory>
#include <string>
#include <vector>

namespace kiplo {

class TextureEffectClass;

class Kiplo_OverlaySelectView {
public:
    // The file names of every family of TextureEffectClass::textureList(), family by family in
    // the list's order, each family's files in their own order; duplicates kept. Built anew on
    // every call.
    static std::vector<std::string> allTextureNames();
    // The same over another list of families.
    static std::vector<std::string> allTextureNames(const std::vector<std::shared_ptr<const TextureEffectClass>>& families);
};

} // namespace kiplo
