#include "simulation/FilmSimulatorModel.h"

#include "effects/KernelCall.h"
#include "effects/SurfaceBlurFilter.h"
#include "gpu/Kernel.h"
#include "platform/Log.h"
#include "platform/SharedInstance.h"
#include "platform/UserDefaults.h"

#include <cmath>
#include <limits>

namespace kiplo {

namespace {

SharedInstance<FilmSimulatorModel> sharedModel;

double storedOr(const char* key, double fallback)
{
    const auto value = UserDefaults::standard().optionalDouble(key);
    return value && std::isfinite(*value) ? *value : fallback;
}

} // namespace

FilmSimulatorModel& FilmSimulatorModel::shared() { return sharedModel.get(); }

FilmSimulatorModel::FilmSimulatorModel() { loadSettings(); }

void FilmSimulatorModel::loadSettings()
{
    filmSimulator_GrainStrength = storedOr(kGrainKey, kDefaultGrain);
    filmSimulator_Beauty = storedOr(kBeautyKey, kDefaultBeauty);
    filmSimulator_Burn = storedOr(kBurnKey, kDefaultBurn);
    log("loadSettings--------------------------------");
    log(std::string(kGrainKey) + ": " + toText(filmSimulator_GrainStrength.value()));
    log(std::string(kBeautyKey) + ": " + toText(filmSimulator_Beauty.value()));
    log(std::string(kBurnKey) + ": " + toText(filmSimulator_Burn.value()));
}

void FilmSimulatorModel::saveSettings()
{
    const double grain = filmSimulator_GrainStrength.value();
    const double beauty = filmSimulator_Beauty.value();
    const double burn = filmSimulator_Burn.value();
    auto& defaults = UserDefaults::standard();
    defaults.set(kGrainKey, Value(grain));
    defaults.set(kBeautyKey, Value(beauty));
    defaults.set(kBurnKey, Value(burn));
    log("saveSettings--------------------------------");
    log(std::string(kGrainKey) + ": " + toText(grain));
    log(std::string(kBeautyKey) + ": " + toText(beauty));
    log(std::string(kBurnKey) + ": " + toText(burn));
}

gpu::Image FilmSimulatorModel::applyFilmEffects(const gpu::Image& image)
{
    saveSettings();
    const double grain = filmSimulator_GrainStrength.value();
    const double beauty = filmSimulator_Beauty.value();
    const double burn = filmSimulator_Burn.value();
    gpu::Image working = beauty != 0 ? beautySurfaceBlur(image, beauty) : image;
    working = applyGrain(working, grain);
    if (burn == 0)
        return working;
    return burnFilter.apply(working, burn);
}

int64_t FilmSimulatorModel::grainTime(std::chrono::system_clock::time_point now)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    const int64_t m = int64_t(ms) % 100;
    return m < 0 ? m + 100 : m;
}

gpu::Image FilmSimulatorModel::applyGrain(const gpu::Image& image, double intensity)
{
    log("VRXEffectProcessor! applyGrain intensity: " + toText(intensity));
    if (intensity == 0)
        return image;
    const gpu::Kernel kernel = gpu::Kernel::named("VideoEditFilmGrain");
    if (!kernel)
        return image;
    const gpu::Params params = {
        {"time", int64_t(grainTime(std::chrono::system_clock::now()))},
        {"radius", float(intensity)},
        {"width", uint64_t(std::max(0, image.pixelWidth()))},
        {"height", uint64_t(std::max(0, image.pixelHeight()))},
    };
    return runKernel(kernel, image, params, gpu::PixelFormat::RGBA32F);
}

int32_t beautyRadius(double strength)
{
    const double r = std::trunc(strength * 15.0);
    if (!std::isfinite(r) || r < double(std::numeric_limits<int32_t>::min()) ||
        r > double(std::numeric_limits<int32_t>::max()))
        return 0;
    return int32_t(r);
}

gpu::Image beautySurfaceBlur(const gpu::Image& image, double strength)
{
    const int32_t r = beautyRadius(strength);
    if (r == 0)
        return image;
    // One filter per call: concurrent callers never share one, and each call renders with the
    // radius of its own strength.
    SurfaceBlurFilter filter(r);
    filter.inputImage = image;
    gpu::Image out = filter.outputImage();
    return out.isEmpty() ? image : out;
}

} // namespace kiplo
