#pragma once
// Overlay textures: bright features on black, meant for screen blending over a photo. Each
// picture depends only on its family, its file name and a seed.
//
// Broad light (glows, leaks, discs, beams) is laid down on a quarter-size float canvas, toned,
// and enlarged; fine detail (dust, hairs, scratches, twinkles, crystal shards) is drawn at full
// size afterwards, so a 2048 × 1536 picture costs a few milliseconds besides its encoding.

#include <QImage>

#include <cstdint>
#include <string_view>

namespace kiplo::resgen {

// The look of a family of textures.
enum class TextureLook {
    filmBurn,    // orange, red and yellow flares entering from an edge or corner
    bokehPhoto,  // discs, motes, twinkles and beams as the file name says
    filmDust,    // white flecks, hairs and scratches
    rainbow,     // thin prism streaks and chromatic arcs
    prism,       // crystal shards near an edge, or soft crystal bokeh
    neon,        // saturated glowing shapes and streaks
    bokehLight,  // large soft coloured discs
    lightLeak,   // warm gradients from one or two edges
    reflect,     // washed fades and lens ghosts
    vibrant,     // saturated multi-colour leaks
    lights,      // light rays and flares
    film,        // dust and scratch frames
};

// The look of the family with that class name (src/resources/TextureNames.h); throws for an
// unknown class.
TextureLook textureLookOf(std::string_view className);

inline constexpr int kTextureWidth = 2048;
inline constexpr int kTextureHeight = 1536;

// Draws one texture as an RGB888 image of the given size (4:3 works best; both sides divisible
// by 4).
QImage drawTexture(TextureLook look, std::string_view fileName, uint64_t seed, int width = kTextureWidth,
                   int height = kTextureHeight);

} // namespace kiplo::resgen
