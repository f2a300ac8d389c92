/*
 * Serves texture file names from the resource table and picks among them at random. Each family
 * object holds only an index into that table and reads names and files from it on demand.
 * randomTextureFile flattens the families of textureList, drops what the shared RandomState lists
 * as used, draws from the rest and records the pick. One mutex guards that state, and
 * setRandomSource restarts the cycle.
 */
#include "film/TextureCatalogue.h"

#include "platform/Log.h"
#include "platform/SharedInstance.h"
#include "resources/TextureNames.h"

#include <algorithm>
#include <mutex>
#include <random>
#include <stdexcept>
#include <unordered_set>

namespace kiplo {

// The class name must match a table entry exactly; an unknown one throws, so textureList cannot be
// built with a family that has no entry.
TextureFamily::TextureFamily(std::string_view className)
{
    const auto& families = resources::kTextureFamilies;
    const auto it = std::find_if(families.begin(), families.end(), [&](const auto& f) { return f.className == className; });
    if (it == families.end())
        throw std::invalid_argument("no texture family " + std::string(className));
    family_ = std::size_t(it - families.begin());
}

std::string TextureFamily::name() const { return std::string(resources::kTextureFamilies[family_].name); }

std::vector<std::string> TextureFamily::files() const
{
    const auto& names = resources::kTextureFamilies[family_].files;
    return {names.begin(), names.end()};
}

namespace {

struct TextureList {
    std::vector<std::shared_ptr<const TextureEffectClass>> list{
        std::make_shared<FilmBurnTexture>(),     std::make_shared<OverTexture_Bokeh_Photo>(),
        std::make_shared<OverTexture_FilmDust>(), std::make_shared<OverTexture_Rainbow>(),
        std::make_shared<OverTexture_Prism>(),   std::make_shared<OverTexture_Neon>(),
        std::make_shared<OverTexture_Bokeh>(),   std::make_shared<OverTexture_Leak>(),
        std::make_shared<OverTexture_reflect>(), std::make_shared<OverTexture_Vibrant>()};
};

struct RandomState {
    std::mutex mutex;
    std::vector<std::string> used;
    TextureEffectClass::RandomSource source;
    std::mt19937_64 engine{std::random_device{}()};
};

RandomState& randomState()
{
    static SharedInstance<RandomState> shared;
    return shared.get();
}

} // namespace

const std::vector<std::shared_ptr<const TextureEffectClass>>& TextureEffectClass::textureList()
{
    static SharedInstance<TextureList> shared;
    return shared.get().list;
}

std::vector<std::string> TextureEffectClass::usedRandomFiles()
{
    auto& s = randomState();
    std::lock_guard lock(s.mutex);
    return s.used;
}

void TextureEffectClass::setRandomSource(RandomSource source)
{
    auto& s = randomState();
    std::lock_guard lock(s.mutex);
    s.source = std::move(source);
    s.used.clear();
}

std::string TextureEffectClass::randomTextureFile()
{
    std::vector<std::string> all;
    for (const auto& family : textureList()) {
        auto files = family->files();
        all.insert(all.end(), files.begin(), files.end());
    }
    auto& s = randomState();
    bool cycleEnded = false;
    std::unordered_set<std::string> used;
    RandomSource source;
    {
        std::lock_guard lock(s.mutex);
        // With three files and three used the list is emptied, so the next pick may be any of
        // them, even the one returned last.
        if (s.used.size() >= all.size()) {
            cycleEnded = true;
            s.used.clear();
        }
        used.insert(s.used.begin(), s.used.end());
        // Copied so that it can run after the lock is released: a source that calls
        // usedRandomFiles() would otherwise block on the same mutex.
        source = s.source;
    }
    std::vector<std::string> kept;
    for (auto& name : all)
        if (!used.contains(name))
            kept.push_back(std::move(name));
    // Without candidates, as when no family has files, the result is an empty string and nothing
    // is recorded. The check also keeps size() - 1 below from wrapping.
    if (kept.empty())
        return {};
    std::size_t index = 0;
    if (source) {
        // Clamped because the source is the caller's: with three candidates an answer of 3 becomes
        // 2, the last index.
        index = std::min(source(kept.size()), kept.size() - 1);
    } else {
        std::lock_guard lock(s.mutex);
        index = std::uniform_int_distribution<std::size_t>(0, kept.size() - 1)(s.engine);
    }
    const std::string chosen = kept[index];
    {
        std::lock_guard lock(s.mutex);
        s.used.push_back(chosen);
    }
    if (cycleEnded)
        log("### 랜덤 모두 사용");
    log("### 랜덤 : " + chosen);
    return chosen;
}

} // namespace kiplo
