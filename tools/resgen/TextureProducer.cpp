// The overlay textures of the editors (src/resources/TextureNames.h): 2048 × 1536 JPEG pictures
// of bright features on black, one seed per file name.

#include "ImageWriters.h"
#include "Producers.h"
#include "TextureDrawing.h"
#include "resources/TextureNames.h"

namespace kiplo::resgen {

namespace {

// Part of every texture's fingerprint: raise it when TextureDrawing draws something different.
constexpr const char* kTextureCodeVersion = "textures-4";
constexpr uint64_t kTextureSalt = 0x7e47;

class TextureProducer : public Producer {
public:
    std::string_view name() const override { return "textures"; }

    std::vector<Job> jobs(const GenContext&) const override
    {
        std::vector<Job> list;
        for (const auto& texture : resources::kAllTextureFiles) {
            const std::string file(texture.file);
            const TextureLook look = textureLookOf(resources::kTextureFamilies[texture.family].className);
            list.push_back({file,
                            [file, look](const std::filesystem::path& dest) {
                                writeJpeg(drawTexture(look, file, seedFor(file, kTextureSalt)), dest, 90,
                                          ChromaSampling::s420);
                            },
                            std::string(kTextureCodeVersion) + " " + std::to_string(int(look))});
        }
        return list;
    }
};

} // namespace

std::unique_ptr<Producer> makeTextureProducer() { return std::make_unique<TextureProducer>(); }

} // namespace kiplo::resgen
