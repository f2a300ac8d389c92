#pragma once
// The film stage of the simulated camera: beauty (surface blur), grain and film burn, with the
// three strengths persisted in the standard user defaults under the names of the fields.
//
// FilmSimulatorModel::shared() is the camera's instance; other owners (the print studio) make
// their own. Every instance reads the stored strengths when it is made. The strengths are
// observable; applyFilmEffects() stores them again on every call (the defaults store absorbs the
// writes). The passes only build lazy images: nothing renders until a context renders the result.

#include "gpu/Image.h"
#include "platform/PublishedSetting.h"
#include "simulation/FilmSimulator_Burn.h"

#include <array>
#include <chrono>
#include <cstdint>

namespace kiplo {

class FilmSimulatorModel {
public:
    static constexpr const char* kGrainKey = "filmSimulator_GrainStrength";
    static constexpr const char* kBeautyKey = "filmSimulator_Beauty";
    static constexpr const char* kBurnKey = "filmSimulator_Burn";
    static constexpr double kDefaultGrain = 0.3;
    static constexpr double kDefaultBeauty = 0.0;
    static constexpr double kDefaultBurn = 0.0;

    static FilmSimulatorModel& shared();

    // Defaults first, then the stored values (loadSettings()).
    FilmSimulatorModel();
    FilmSimulatorModel(const FilmSimulatorModel&) = delete;
    FilmSimulatorModel& operator=(const FilmSimulatorModel&) = delete;

    PublishedSetting<double> filmSimulator_GrainStrength{{kGrainKey, kDefaultGrain, finiteOnly}};
    PublishedSetting<double> filmSimulator_Beauty{{kBeautyKey, kDefaultBeauty, finiteOnly}};
    PublishedSetting<double> filmSimulator_Burn{{kBurnKey, kDefaultBurn, finiteOnly}};
    // The burn pass with its cache of the last strength's shape; one owner at a time.
    FilmSimulator_Burn burnFilter;

    // Reads the three keys (grain, beauty, burn); a missing value or one that is not a number
    // gives that key's default. Every value is assigned (observers hear of each), then logged.
    void loadSettings();
    // Stores the three values as doubles and logs them.
    void saveSettings();

    // saveSettings(), then beauty (unless 0), grain, burn (unless 0) with the current strengths.
    gpu::Image applyFilmEffects(const gpu::Image& image);

    // Grain "VideoEditFilmGrain" with "radius" = intensity and a "time" from the wall clock;
    // intensity 0 (or a missing kernel) returns the image. Always logs the intensity.
    static gpu::Image applyGrain(const gpu::Image& image, double intensity);
    // The grain pattern number for a moment: whole milliseconds since 1970 modulo 100.
    static int64_t grainTime(std::chrono::system_clock::time_point now);

private:
    // The stored strengths in load, save and log order.
    std::array<PublishedSetting<double>*, 3> strengths()
    {
        return {&filmSimulator_GrainStrength, &filmSimulator_Beauty, &filmSimulator_Burn};
    }
};

// The beauty pass: surface blur with radius = strength × 15 truncated toward zero; a radius of 0
// (strength below 1/15) returns the image, as does a strength that is not a finite number or
// whose radius does not fit 32 bits. Safe to call from several threads at once.
gpu::Image beautySurfaceBlur(const gpu::Image& image, double strength);
// The radius beautySurfaceBlur uses for `strength` (0 when it passes the image through).
int32_t beautyRadius(double strength);

} // namespace kiplo
