#pragma once
// The per-film corrections of the film renderer, as data. A film with a correction of its own
// lists the tone steps that follow its lookup, each amount a linear function of one of the
// film's settings (its radius or its opacity), and the factor on the grain radius it hands to
// the final bloom and grain pass. Films not listed have no correction. Keys are film names of
// resources/FilmNames.h, compared as exact text.

#include "gpu/Image.h"
#include "resources/FilmNames.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace kiplo {

enum class ToneStepKind : uint8_t {
    Unpremultiply,   // the image taken un-premultiplied
    HighlightShadow, // HighlightShadowFilter on the image un-premultiplied (highlight `amount`,
                     // shadow `shadow`, radius left at its default), output un-premultiplied
    Brightness,
    Exposure,
    Saturation,
    Contrast,
};

// base + slope × v, v the setting that drives the correction.
struct LinearAmount {
    float base = 0;
    float slope = 0;
    constexpr float at(float v) const { return base + slope * v; }
};

struct ToneStep {
    ToneStepKind kind;
    LinearAmount amount;
    LinearAmount shadow{}; // HighlightShadow only
};

// Runs `steps` in order on `image` with the driving value `v`. Steps whose amount is neutral
// (brightness or exposure 0, saturation or contrast 1, highlight and shadow 0) change nothing:
// the filters pass their input on.
gpu::Image applyToneSteps(std::span<const ToneStep> steps, const gpu::Image& image, float v);

enum class CorrectionDriver : uint8_t { Radius, Opacity };

struct FilmCorrection {
    std::string_view film;
    CorrectionDriver driver;
    std::span<const ToneStep> steps;
    // Grain radius handed to the final pass = the film's radius × grainScale.
    float grainScale = 1;
};

namespace film {

using K = ToneStepKind;

// Tone chain of the bright films: highlight 0.5 r, shadow 0.7 r; brightness and exposure
// 0.02 r; saturation and contrast 1 − 0.2 r.
inline constexpr ToneStep kBrightToneChain[] = {
    {K::HighlightShadow, {0, 0.5f}, {0, 0.7f}}, {K::Brightness, {0, 0.02f}}, {K::Exposure, {0, 0.02f}},
    {K::Saturation, {1, -0.2f}},                {K::Contrast, {1, -0.2f}},
};
// Tone chain of Ektar: highlight 0.5 r, shadow −0.9 r; brightness −0.01 r; exposure 0.02 r;
// saturation 1 − 0.2 r; contrast 1 + 0.1 r.
inline constexpr ToneStep kEktarToneChain[] = {
    {K::HighlightShadow, {0, 0.5f}, {0, -0.9f}}, {K::Brightness, {0, -0.01f}}, {K::Exposure, {0, 0.02f}},
    {K::Saturation, {1, -0.2f}},                 {K::Contrast, {1, 0.1f}},
};
// The two black-and-white passes, with strength s.
inline constexpr ToneStep kTMaxSteps[] = {
    {K::Unpremultiply, {}}, {K::Exposure, {0, -0.3f}}, {K::Saturation, {0, 0}}, {K::Contrast, {1, 0.5f}},
};
inline constexpr ToneStep kIlfordSteps[] = {
    {K::HighlightShadow, {0, -0.07f}, {0, -0.4f}}, {K::Brightness, {0, -0.15f}}, {K::Exposure, {0, -0.05f}},
    {K::Saturation, {0, 0}},                       {K::Contrast, {1, 0.2f}},
};
inline constexpr ToneStep kNatureSteps[] = {{K::Saturation, {1, 0.1f}}};
inline constexpr ToneStep kProviaSteps[] = {{K::Saturation, {1, 0.05f}}};

} // namespace film

inline constexpr FilmCorrection kFilmCorrections[] = {
    {"Nature.png", CorrectionDriver::Opacity, film::kNatureSteps, 0.7f},
    {"FJ Provia 400.jpg", CorrectionDriver::Opacity, film::kProviaSteps},
    {"BB White.jpg", CorrectionDriver::Radius, film::kBrightToneChain},
    {"BB Wedding.jpg", CorrectionDriver::Radius, film::kBrightToneChain},
    {"KD Ektar 100.jpg", CorrectionDriver::Radius, film::kEktarToneChain, 1.1f},
    {"KD TMax 100.jpg", CorrectionDriver::Opacity, film::kTMaxSteps},
    {"Ilford 100.jpg", CorrectionDriver::Opacity, film::kIlfordSteps},
};

// The correction of `film`, or null when it has none.
constexpr const FilmCorrection* filmCorrection(std::string_view film)
{
    for (const auto& c : kFilmCorrections)
        if (c.film == film)
            return &c;
    return nullptr;
}

namespace film {
constexpr bool keysAreDefaultFilms()
{
    for (size_t i = 0; i < std::size(kFilmCorrections); ++i) {
        bool known = false;
        for (auto name : resources::kDefaultFilmNames)
            known = known || name == kFilmCorrections[i].film;
        if (!known || filmCorrection(kFilmCorrections[i].film) != &kFilmCorrections[i])
            return false;
    }
    return true;
}
static_assert(keysAreDefaultFilms(), "every corrected film is a film of the catalogue, listed once");
} // namespace film

} // namespace kiplo
