#pragma once
// The overlay texture catalogue: families of texture images (dust, leaks, bokeh, prisms, burns)
// that the editors blend over a photo, and a random pick that repeats no file until every file
// has been used.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kiplo {

class TextureEffectClass {
public:
    virtual ~TextureEffectClass() = default;
    // The family's display name ("Texture" here).
    virtual std::string name() const { return "Texture"; }
    // The family's texture file names in order, built anew on every read (none here).
    virtual std::vector<std::string> files() const { return {}; }

    // The ten families the editors offer, made once.
    static const std::vector<std::shared_ptr<const TextureEffectClass>>& textureList();
    // The files randomTextureFile has returned in the current cycle.
    static std::vector<std::string> usedRandomFiles();
    // One file of textureList, never one used in the current cycle; a new cycle starts once
    // every file has been returned. Logs "### 랜덤 : " and the name.
    static std::string randomTextureFile();

    // Draws an index in 0 … count − 1. The default draws uniformly from a random seed.
    using RandomSource = std::function<std::size_t(std::size_t count)>;
    // Replaces the random source (null restores the default) and empties the used list.
    static void setRandomSource(RandomSource source);
};

// A family listed by its file names (src/resources/TextureNames.h).
class TextureFamily : public TextureEffectClass {
public:
    std::string name() const override;
    std::vector<std::string> files() const override;

protected:
    explicit TextureFamily(std::string_view className);

private:
    std::size_t family_;
};

class FilmBurnTexture : public TextureFamily {
public:
    FilmBurnTexture() : TextureFamily("FilmBurnTexture") {}
};
class OverTexture_Bokeh_Photo : public TextureFamily {
public:
    OverTexture_Bokeh_Photo() : TextureFamily("OverTexture_Bokeh_Photo") {}
};
class OverTexture_FilmDust : public TextureFamily {
public:
    OverTexture_FilmDust() : TextureFamily("OverTexture_FilmDust") {}
};
class OverTexture_Rainbow : public TextureFamily {
public:
    OverTexture_Rainbow() : TextureFamily("OverTexture_Rainbow") {}
};
class OverTexture_Prism : public TextureFamily {
public:
    OverTexture_Prism() : TextureFamily("OverTexture_Prism") {}
};
class OverTexture_Neon : public TextureFamily {
public:
    OverTexture_Neon() : TextureFamily("OverTexture_Neon") {}
};
class OverTexture_Bokeh : public TextureFamily {
public:
    OverTexture_Bokeh() : TextureFamily("OverTexture_Bokeh") {}
};
class OverTexture_Leak : public TextureFamily {
public:
    OverTexture_Leak() : TextureFamily("OverTexture_Leak") {}
};
class OverTexture_reflect : public TextureFamily {
public:
    OverTexture_reflect() : TextureFamily("OverTexture_reflect") {}
};
class OverTexture_Vibrant : public TextureFamily {
public:
    OverTexture_Vibrant() : TextureFamily("OverTexture_Vibrant") {}
};
// Offered nowhere.
class OverTexture_Light : public TextureFamily {
public:
    OverTexture_Light() : TextureFamily("OverTexture_Light") {}
};
// Offered nowhere.
class OverTexture_Film : public TextureFamily {
public:
    OverTexture_Film() : TextureFamily("OverTexture_Film") {}
};

} // namespace kiplo
