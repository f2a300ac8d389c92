#pragma once
// The film-burn pass of the film simulator: a random light leak drawn by the render kernel
// "Kiplo_FilmBurn". Its random shape is kept while the strength stays the same, so a preview
// rendered again and again with one strength shows the same burn. Not synchronised: one owner
// at a time.

#include "effects/FilmBurnUniforms.h"
#include "gpu/Image.h"
#include "gpu/Kernel.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace kiplo {

class FilmSimulator_Burn {
public:
    // The kernel's 24-byte uniform block (shared with the classic film burn).
    using Uniforms = FilmBurnUniforms;

    // Draws a value in [a, b] (both ends reachable).
    using RandomSource = std::function<float(float a, float b)>;

    FilmSimulator_Burn();
    // With draws taken from `random` (tests: seeded or counting sources).
    explicit FilmSimulator_Burn(RandomSource random);

    std::optional<float> cachedRadius;
    std::optional<Uniforms> cachedUniforms;

    // The shape for strength r: the cached one when r equals the cached strength exactly,
    // otherwise six new draws (kept for next time).
    Uniforms uniforms(float r);
    // The burn over `image` with strength x (16-bit float output); x = 0 returns the image and
    // draws nothing; a kernel that yields nothing hands the image on.
    gpu::Image apply(const gpu::Image& image, double x);

    // The pattern for a draw u in [0, 1]: below 0.4 → 0, below 0.7 → 3, below 0.9 → 1, else 2.
    static int32_t patternFor(float u);

private:
    RandomSource random_;
};

} // namespace kiplo
