#pragma once
// Film looks as data: a recipe of smooth colour operations, and the 64³ lookup cube built from it.
//
// Table layout (shared with the colour-lookup filter): a 512 × 512 image of 8 × 8 tiles of 64 × 64.
// Blue index b selects tile b in row order (tile 0 top left); inside a tile red runs along x and
// green along y. Entry values are index / 63.

#include <array>
#include <filesystem>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class QImage;

namespace kiplo::resgen {

using Rgb = std::array<float, 3>;

inline constexpr int kLutSize = 64;
inline constexpr int kLutTilesPerRow = 8;
inline constexpr int kLutImageSize = kLutSize * kLutTilesPerRow;

// A monotone cubic through control points (Fritsch–Carlson), flat outside the end points.
class ToneCurve {
public:
    ToneCurve() = default;
    // Points must have increasing x in [0, 1]; throws std::invalid_argument otherwise.
    explicit ToneCurve(std::vector<std::array<float, 2>> points);
    bool empty() const { return x_.empty(); }
    float operator()(float v) const;

private:
    std::vector<float> x_, y_, m_;
};

// A hue-selective adjustment: colours within `width` degrees of `center` are turned by `shift`
// degrees, their saturation scaled and their value raised, with a smooth falloff.
struct HueAdjust {
    float center = 0;
    float width = 60;
    float shift = 0;
    float saturation = 1;
    float value = 0;
};

// Tint added to a tonal range, keeping luminance: a hue (degrees) and an amount.
struct SplitTone {
    float hue = 0;
    float amount = 0;
};

// Steps run in this order: gains and offset, colour matrix, hue adjustments, saturation and
// vibrance, monochrome mix, gamma, contrast, master curve, channel curves, split toning,
// black and white levels (fade).
struct LutRecipe {
    Rgb gains{1, 1, 1};
    Rgb offset{0, 0, 0};
    std::optional<std::array<Rgb, 3>> matrix; // rows: out.r = row0 · in
    std::vector<HueAdjust> hues;
    float saturation = 1;
    float vibrance = 0;
    bool monochrome = false;
    Rgb monoMix{0.2126f, 0.7152f, 0.0722f};
    float gamma = 1;    // > 1 brightens mid-tones
    float contrast = 0; // S-curve about 0.5, in [-1, 0.5]
    ToneCurve curve;
    std::array<ToneCurve, 3> channelCurves;
    SplitTone shadows;
    SplitTone highlights;
    Rgb blacks{0, 0, 0}; // output level of input black, per channel (fade)
    Rgb whites{1, 1, 1}; // output level of input white, per channel

    // Parses a recipe object; throws std::invalid_argument naming the offending field.
    static LutRecipe fromJson(const nlohmann::json& j);
    bool isIdentity() const;
    Rgb apply(Rgb in) const;
};

float luminance(const Rgb& c);

// The recipe file of the assets folder ("luts.json") and its "tables" object (name → recipe);
// throws std::runtime_error naming the file when it cannot be read or parsed.
std::filesystem::path lutRecipesPath(const std::filesystem::path& assets);
nlohmann::json readLutRecipes(const std::filesystem::path& assets);

// A 64³ colour cube, indexed [b][g][r].
class LutCube {
public:
    static LutCube identity();
    static LutCube build(const LutRecipe& recipe);
    // Reads a table image in the layout above; nullopt when the size is wrong.
    static std::optional<LutCube> fromImage(const QImage& image);

    // Opaque RGB888 image of the table, values rounded to 8 bits.
    QImage toImage() const;

    const Rgb& at(int r, int g, int b) const { return data_[size_t((b * kLutSize + g) * kLutSize + r)]; }
    Rgb& at(int r, int g, int b) { return data_[size_t((b * kLutSize + g) * kLutSize + r)]; }

    // Trilinear lookup of a colour in [0, 1].
    Rgb lookup(const Rgb& in) const;
    // The colour-lookup filter's result: input mixed with the looked-up colour by `intensity`.
    Rgb apply(const Rgb& in, float intensity) const;

private:
    std::vector<Rgb> data_ = std::vector<Rgb>(size_t(kLutSize) * kLutSize * kLutSize);
};

} // namespace kiplo::resgen
