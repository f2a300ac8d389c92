/*
 * Groups the bundle's overlay texture names by family and derives from them, at compile time, one
 * flat list in which each file appears once. The family arrays feed a table of families; one
 * helper walks that table to count the distinct names, and a second walks it in the same order to
 * fill an array of exactly that size. The order of the table matters, because a file named by
 * several families is recorded under the first. Adding or removing a name means changing its
 * array's declared size and, when the distinct total moves, the number in the closing assertion.
 */
#pragma once
// Names of the overlay textures in the bundle, by family. The texture catalogue and the resource
// generator both read these lists. Names are file names, byte-exact.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace kiplo::resources {

// Keep the declared size equal to the number of names. One name too many fails to compile, but one
// too few leaves an empty view at the end, and that view counts as a distinct file. Dropping a
// single unshared name without lowering the 18 would therefore still pass the check for 202 at the
// end.
inline constexpr std::array<std::string_view, 18> kFilmBurnTextures = {
    "03_LO-FI_Leaks_and_Burns_01.jpg", "03_LO-FI_Leaks_and_Burns_02.jpg",
    "03_LO-FI_Leaks_and_Burns_03.jpg", "03_LO-FI_Leaks_and_Burns_04.jpg",
    "03_LO-FI_Leaks_and_Burns_05.jpg", "03_LO-FI_Leaks_and_Burns_06.jpg",
    "03_LO-FI_Leaks_and_Burns_07.jpg", "03_LO-FI_Leaks_and_Burns_08.jpg",
    "03_LO-FI_Leaks_and_Burns_09.jpg", "03_LO-FI_Leaks_and_Burns_10.jpg",
    "03_LO-FI_Leaks_and_Burns_11.jpg", "03_LO-FI_Leaks_and_Burns_12.jpg", "burn01.jpg",
    "burn02.jpg", "burn03.jpg", "burn04.jpg", "ft19.jpg", "ft24.jpg",
};

// These names carry no numbers and follow no alphabetical order, so an entry's position cannot be
// worked out from its name.
inline constexpr std::array<std::string_view, 30> kBokehPhotoTextures = {
    "Bokeh_beam.jpg", "Dusty_shimmer.jpg", "Radiant_bokeh.jpg", "Bokeh_dust.jpg",
    "Dusty_twinkles.jpg", "Shimmer_rays.jpg", "Bokeh_explosion.jpg", "Falling_dust.jpg",
    "Simple_bokeh_dust.jpg", "Bokeh_shimmer.jpg", "Fine_dust.jpg", "Snowy_dust.jpg",
    "Cool_bokeh.jpg", "Floating_dust.jpg", "Sparkle_dust.jpg", "Drifting_dust.jpg",
    "Glitter_beam.jpg", "Sun_kissed_dust.jpg", "Dust_beam.jpg", "Glitter_dust.jpg",
    "Sun_soaked_dust.jpg", "Dust_cloud.jpg", "Gold_dust.jpg", "Twinkle_dust.jpg", "Dusty_bokeh.jpg",
    "Dusty_light_beam.jpg", "Light_beam.jpg", "White_dust.jpg", "Dusty_rays.jpg",
    "Mulitcolored_dust.jpg",
};

// The first five names also stand in kFilmTextures. This family comes earlier in kTextureFamilies,
// so the flat list records those five under index 2, and moving the family below
// "OverTexture_Film" would change their owner.
inline constexpr std::array<std::string_view, 16> kFilmDustTextures = {
    "08_LO-FI_Bonus_09.jpg", "08_LO-FI_Bonus_10.jpg", "08_LO-FI_Bonus_11.jpg",
    "08_LO-FI_Bonus_01.jpg", "08_LO-FI_Bonus_08.jpg", "filmDustTexture_1.jpg",
    "filmDustTexture_2.jpg", "filmDustTexture_3.jpg", "filmDustTexture_4.jpg",
    "filmDustTexture_5.jpg", "filmDustTexture_6.jpg", "filmDustTexture_7.jpg",
    "filmDustTexture_8.jpg", "filmDustTexture_9.jpg", "filmDustTexture_10.jpg",
    "filmDustTexture_11.jpg",
};

// Two numbered series in a row: nine streaks, then sixteen shines, 25 in all.
inline constexpr std::array<std::string_view, 25> kRainbowTextures = {
    "Fine_Prism_Streaks_01.jpg", "Fine_Prism_Streaks_02.jpg", "Fine_Prism_Streaks_03.jpg",
    "Fine_Prism_Streaks_04.jpg", "Fine_Prism_Streaks_05.jpg", "Fine_Prism_Streaks_06.jpg",
    "Fine_Prism_Streaks_07.jpg", "Fine_Prism_Streaks_08.jpg", "Fine_Prism_Streaks_09.jpg",
    "Chromatic_Shines_01.jpg", "Chromatic_Shines_02.jpg", "Chromatic_Shines_03.jpg",
    "Chromatic_Shines_04.jpg", "Chromatic_Shines_05.jpg", "Chromatic_Shines_06.jpg",
    "Chromatic_Shines_07.jpg", "Chromatic_Shines_08.jpg", "Chromatic_Shines_09.jpg",
    "Chromatic_Shines_10.jpg", "Chromatic_Shines_11.jpg", "Chromatic_Shines_12.jpg",
    "Chromatic_Shines_13.jpg", "Chromatic_Shines_14.jpg", "Chromatic_Shines_15.jpg",
    "Chromatic_Shines_16.jpg",
};

// Two series again, twelve names and then nine, each with its own numbering from 01.
inline constexpr std::array<std::string_view, 21> kPrismTextures = {
    "01_PRISM_Special_Crystal_Effects_01.jpg", "01_PRISM_Special_Crystal_Effects_02.jpg",
    "01_PRISM_Special_Crystal_Effects_03.jpg", "01_PRISM_Special_Crystal_Effects_04.jpg",
    "01_PRISM_Special_Crystal_Effects_05.jpg", "01_PRISM_Special_Crystal_Effects_06.jpg",
    "01_PRISM_Special_Crystal_Effects_07.jpg", "01_PRISM_Special_Crystal_Effects_08.jpg",
    "01_PRISM_Special_Crystal_Effects_09.jpg", "01_PRISM_Special_Crystal_Effects_10.jpg",
    "01_PRISM_Special_Crystal_Effects_11.jpg", "01_PRISM_Special_Crystal_Effects_12.jpg",
    "02_PRISM_Soft_Crystal_Bokehs_01.jpg", "02_PRISM_Soft_Crystal_Bokehs_02.jpg",
    "02_PRISM_Soft_Crystal_Bokehs_03.jpg", "02_PRISM_Soft_Crystal_Bokehs_04.jpg",
    "02_PRISM_Soft_Crystal_Bokehs_05.jpg", "02_PRISM_Soft_Crystal_Bokehs_06.jpg",
    "02_PRISM_Soft_Crystal_Bokehs_07.jpg", "02_PRISM_Soft_Crystal_Bokehs_08.jpg",
    "02_PRISM_Soft_Crystal_Bokehs_09.jpg",
};

inline constexpr std::array<std::string_view, 16> kNeonTextures = {
    "NEON_Vivid_Light_Effects_01.jpg", "NEON_Vivid_Light_Effects_02.jpg",
    "NEON_Vivid_Light_Effects_03.jpg", "NEON_Vivid_Light_Effects_04.jpg",
    "NEON_Vivid_Light_Effects_05.jpg", "NEON_Vivid_Light_Effects_06.jpg",
    "NEON_Vivid_Light_Effects_07.jpg", "NEON_Vivid_Light_Effects_08.jpg",
    "NEON_Vivid_Light_Effects_09.jpg", "NEON_Vivid_Light_Effects_10.jpg",
    "NEON_Vivid_Light_Effects_11.jpg", "NEON_Vivid_Light_Effects_12.jpg",
    "NEON_Vivid_Light_Effects_13.jpg", "NEON_Vivid_Light_Effects_14.jpg",
    "NEON_Vivid_Light_Effects_15.jpg", "NEON_Vivid_Light_Effects_16.jpg",
};

// Separate from kBokehPhotoTextures: no name is shared between the two, so both lists enter the
// flat list whole.
inline constexpr std::array<std::string_view, 10> kBokehLightTextures = {
    "07_Bokeh_01.jpg", "07_Bokeh_02.jpg", "07_Bokeh_03.jpg", "07_Bokeh_04.jpg", "07_Bokeh_05.jpg",
    "07_Bokeh_06.jpg", "07_Bokeh_07.jpg", "07_Bokeh_08.jpg", "07_Bokeh_09.jpg", "07_Bokeh_10.jpg",
};

inline constexpr std::array<std::string_view, 24> kLightLeakTextures = {
    "01_LO-FI_Special_Leaks_01.jpg", "01_LO-FI_Special_Leaks_02.jpg",
    "01_LO-FI_Special_Leaks_03.jpg", "01_LO-FI_Special_Leaks_04.jpg",
    "01_LO-FI_Special_Leaks_05.jpg", "01_LO-FI_Special_Leaks_06.jpg",
    "01_LO-FI_Special_Leaks_07.jpg", "01_LO-FI_Special_Leaks_08.jpg",
    "01_LO-FI_Special_Leaks_09.jpg", "01_LO-FI_Special_Leaks_10.jpg",
    "01_LO-FI_Special_Leaks_11.jpg", "01_LO-FI_Special_Leaks_12.jpg",
    "01_LO-FI_Special_Leaks_13.jpg", "01_LO-FI_Special_Leaks_14.jpg",
    "01_LO-FI_Special_Leaks_15.jpg", "01_LO-FI_Special_Leaks_16.jpg",
    "01_LO-FI_Special_Leaks_17.jpg", "01_LO-FI_Special_Leaks_18.jpg",
    "01_LO-FI_Special_Leaks_19.jpg", "01_LO-FI_Special_Leaks_20.jpg",
    "01_LO-FI_Special_Leaks_21.jpg", "01_LO-FI_Special_Leaks_22.jpg",
    "01_LO-FI_Special_Leaks_23.jpg", "01_LO-FI_Special_Leaks_24.jpg",
};

inline constexpr std::array<std::string_view, 16> kReflectTextures = {
    "02_LO-FI_Fade_and_Reflect_01.jpg", "02_LO-FI_Fade_and_Reflect_02.jpg",
    "02_LO-FI_Fade_and_Reflect_03.jpg", "02_LO-FI_Fade_and_Reflect_04.jpg",
    "02_LO-FI_Fade_and_Reflect_05.jpg", "02_LO-FI_Fade_and_Reflect_06.jpg",
    "02_LO-FI_Fade_and_Reflect_07.jpg", "02_LO-FI_Fade_and_Reflect_08.jpg",
    "02_LO-FI_Fade_and_Reflect_09.jpg", "02_LO-FI_Fade_and_Reflect_10.jpg",
    "02_LO-FI_Fade_and_Reflect_11.jpg", "02_LO-FI_Fade_and_Reflect_12.jpg",
    "02_LO-FI_Fade_and_Reflect_13.jpg", "02_LO-FI_Fade_and_Reflect_14.jpg",
    "02_LO-FI_Fade_and_Reflect_15.jpg", "02_LO-FI_Fade_and_Reflect_16.jpg",
};

inline constexpr std::array<std::string_view, 12> kVibrantTextures = {
    "05_LO-FI_Vibrant_Leaks_01.jpg", "05_LO-FI_Vibrant_Leaks_02.jpg",
    "05_LO-FI_Vibrant_Leaks_03.jpg", "05_LO-FI_Vibrant_Leaks_04.jpg",
    "05_LO-FI_Vibrant_Leaks_05.jpg", "05_LO-FI_Vibrant_Leaks_06.jpg",
    "05_LO-FI_Vibrant_Leaks_07.jpg", "05_LO-FI_Vibrant_Leaks_08.jpg",
    "05_LO-FI_Vibrant_Leaks_09.jpg", "05_LO-FI_Vibrant_Leaks_10.jpg",
    "05_LO-FI_Vibrant_Leaks_11.jpg", "05_LO-FI_Vibrant_Leaks_12.jpg",
};

inline constexpr std::array<std::string_view, 8> kLightTextures = {
    "07_LO-FI_Lights_01.jpg", "07_LO-FI_Lights_02.jpg", "07_LO-FI_Lights_03.jpg",
    "07_LO-FI_Lights_04.jpg", "07_LO-FI_Lights_05.jpg", "07_LO-FI_Lights_06.jpg",
    "07_LO-FI_Lights_07.jpg", "07_LO-FI_Lights_08.jpg",
};

// Only 02 to 07 are new to the flat list. 01, 08, 09, 10 and 11 were already taken from
// kFilmDustTextures, so this family adds six files there although it lists eleven.
inline constexpr std::array<std::string_view, 11> kFilmTextures = {
    "08_LO-FI_Bonus_01.jpg", "08_LO-FI_Bonus_02.jpg", "08_LO-FI_Bonus_03.jpg",
    "08_LO-FI_Bonus_04.jpg", "08_LO-FI_Bonus_05.jpg", "08_LO-FI_Bonus_06.jpg",
    "08_LO-FI_Bonus_07.jpg", "08_LO-FI_Bonus_08.jpg", "08_LO-FI_Bonus_09.jpg",
    "08_LO-FI_Bonus_10.jpg", "08_LO-FI_Bonus_11.jpg",
};

// One row of the family table. The span drops the array's length from the type, which lets
// families of 8 and of 30 files sit in the same std::array.
struct TextureFamilyNames {
    // Not interchangeable with the display name: "OverTexture_Bokeh_Photo" is shown as "Bokeh",
    // while "OverTexture_Bokeh" is shown as "Bokeh Light".
    std::string_view className;
    std::string_view name; // display name
    // A view, not a copy: the array behind it must have static storage, as the constexpr lists
    // above do.
    std::span<const std::string_view> files;
};

// Every family: first the ten the editors offer, in list order, then the two offered nowhere.
inline constexpr std::array<TextureFamilyNames, 12> kTextureFamilies = {{
    {"FilmBurnTexture", "Film Burn", kFilmBurnTextures},
    {"OverTexture_Bokeh_Photo", "Bokeh", kBokehPhotoTextures},
    {"OverTexture_FilmDust", "Film Dust", kFilmDustTextures},
    {"OverTexture_Rainbow", "Rainbow", kRainbowTextures},
    {"OverTexture_Prism", "Prism", kPrismTextures},
    {"OverTexture_Neon", "Neon", kNeonTextures},
    {"OverTexture_Bokeh", "Bokeh Light", kBokehLightTextures},
    {"OverTexture_Leak", "Light Leak", kLightLeakTextures},
    {"OverTexture_reflect", "Right Reflect", kReflectTextures},
    {"OverTexture_Vibrant", "Vibrant", kVibrantTextures},
    {"OverTexture_Light", "Light", kLightTextures},
    {"OverTexture_Film", "Film", kFilmTextures},
}};

// The families of the editors' texture list are the first ten.
inline constexpr std::size_t kOfferedTextureFamilyCount = 10;

// A texture file and the first family that names it.
struct TextureFile {
    // Views the same string literal as the family's list, so it stays valid for the whole run.
    std::string_view file;
    std::size_t family; // index into kTextureFamilies
};

namespace detail {
// Counts each name at its first appearance only, by looking back over everything listed before it.
// The cost is quadratic, but it is paid by the compiler when the result is used as a template
// argument.
constexpr std::size_t countDistinctTextures()
{
    std::size_t n = 0;
    for (std::size_t f = 0; f < kTextureFamilies.size(); ++f)
        for (std::size_t i = 0; i < kTextureFamilies[f].files.size(); ++i) {
            bool seen = false;
            // Earlier families are searched to their end, the entry's own family only up to i, so
            // an entry is never compared with itself. For "08_LO-FI_Bonus_01.jpg" in the film
            // family (f = 11, i = 0) the match turns up at g = 2, j = 3, and both searches stop
            // there.
            for (std::size_t g = 0; g <= f && !seen; ++g)
                for (std::size_t j = 0; j < (g == f ? i : kTextureFamilies[g].files.size()) && !seen; ++j)
                    seen = kTextureFamilies[g].files[j] == kTextureFamilies[f].files[i];
            n += seen ? 0 : 1;
        }
    // The twelve families list 207 names; the five repeats leave 202.
    return n;
}

// Collects the distinct names together with the index of the family that introduced them. N has to
// arrive as a template argument because an array's size must be a constant, and it must equal
// countDistinctTextures(): a smaller N makes the write below run past the array, which is an error
// in constant evaluation, and a larger one leaves empty entries at the end.
template <std::size_t N>
constexpr std::array<TextureFile, N> distinctTextures()
{
    // The braces give every entry a value, family index included, before the loops start.
    std::array<TextureFile, N> out{};
    std::size_t n = 0;
    for (std::size_t f = 0; f < kTextureFamilies.size(); ++f)
        for (auto file : kTextureFamilies[f].files) {
            bool seen = false;
            // Only the n entries already written are compared; the rest of the array is still
            // empty.
            for (std::size_t k = 0; k < n && !seen; ++k)
                seen = out[k].file == file;
            // Since families are visited in table order, f is the first family that names the
            // file. A later family naming it again leaves the entry as it is.
            if (!seen)
                out[n++] = {file, f};
        }
    return out;
}
} // namespace detail

// Every texture file of the bundle once (families share some files), in family order.
inline constexpr auto kAllTextureFiles = detail::distinctTextures<detail::countDistinctTextures()>();
// Catches a name added, removed or duplicated by accident. Update the number together with the
// lists when the distinct total changes on purpose.
static_assert(kAllTextureFiles.size() == 202);

} // namespace kiplo::resources
