#pragma once
// The LUT film renderer: a film is a colour lookup table in the bundle, chosen by file name.
// applyFilm runs the one shared lookup filter with the film's table at an opacity, applies the
// correction that belongs to the film, and ends with optional bloom and grain. Used by the live
// preview (every frame), the capture pipeline, the print studio and the editors, from any
// thread: loading a table and running the lookup are done under one lock, and an image built by
// a call keeps its table even after another call switches films.

#include "effects/EffectParameters.h"
#include "gpu/Image.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace kiplo {

class Kiplo_MovieEffect_Common;

class FilmProcessing {
public:
    // "radius": the film's grain radius (0 = no grain; also drives some films' tone
    // corrections); "opacity": strength of the lookup; "bloom" ≤ 0: no bloom.
    static constexpr EffectParameter kParameters[] = {
        {"radius", 0, 1, 0},
        {"opacity", 0, 1, 1},
        {"bloom", 0, 1, 0},
    };
    // The film's table at `opacity`, then the film's own correction (effects/FilmCorrections.h),
    // then the bloom and grain pass.
    static gpu::Image applyFilm(const std::string& lutName, const gpu::Image& image, float radius, float opacity,
                                float bloom);

    // Decodes a table image of the bundle by exact file name (opaque, values as stored); none
    // when the bundle has no such image.
    using TableLoader = std::function<std::optional<gpu::Image>(const std::string& name)>;
    static std::optional<gpu::Image> loadBundleTable(const std::string& name);
    // Replaces the loader (tests count decodes); null restores the bundle loader. Returns the
    // previous one.
    static TableLoader setTableLoader(TableLoader loader);

    // The name of the table in the shared filter ("" before any was loaded).
    static std::string cachedLutName();
    // Drops the shared filter and its table (tests).
    static void reset();
};

// The two black-and-white passes selected by film name (their steps: film::kTMaxSteps and
// film::kIlfordSteps). Grey at every strength.
class FilmProcessing_gray {
public:
    static constexpr EffectParameter kParameters[] = {{"strength", 0, 1, 1}};
    // Exposure −0.3 s, saturation 0, contrast 1 + 0.5 s.
    static gpu::Image applyTMax(const gpu::Image& image, float strength);
    // Highlight −0.07 s and shadow −0.4 s, brightness −0.15 s, exposure −0.05 s, saturation 0,
    // contrast 1 + 0.2 s.
    static gpu::Image applyIlford(const gpu::Image& image, float strength);
};

// The bloom and grain pass that ends every filmed image.
class CommonProcessing {
public:
    // Both 0: the image comes back un-premultiplied and otherwise unchanged.
    static constexpr EffectParameter kParameters[] = {{"radius", 0, 1, 0, 0.0f}, {"bloom", 0, 1, 0, 0.0f}};
    // Un-premultiplies; bloom when `bloom` > 0; grain "VideoEditFilmGrain" with a random "time"
    // in 0…999 and kernel radius 0.7 × radius + 0.3 when `radius` > 0.
    static gpu::Image applyGrainAndBloom(const gpu::Image& image, float radius, float bloom);
    // The process-wide bundle of shared kernels used for the bloom.
    static Kiplo_MovieEffect_Common& common();

    // Replaces the draw of the grain's "time" (tests render reproducible grain); null restores
    // the random draw. Returns the previous source.
    using GrainTimeSource = std::function<int64_t()>;
    static GrainTimeSource setGrainTimeSource(GrainTimeSource source);
};

// Names without behaviour of their own.
class FilmProcessing_Kodak {};
class FilmProcessing_BB {};
class FilmProcessing_Ektar {};

} // namespace kiplo
