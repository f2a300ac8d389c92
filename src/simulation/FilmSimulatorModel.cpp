/*
 * Runs an image through up to three passes whose strengths live in the user defaults. Construction
 * loads the strengths, and each run stores them before it reads them for the passes. The output of
 * one pass is the input of the next: blur, then grain, then burn. A pass that has nothing to do
 * hands its input on, so the chain still returns an image.
 */
#include "simulation/FilmSimulatorModel.h"

#include "effects/KernelCall.h"
#include "effects/SurfaceBlurFilter.h"
#include "gpu/Kernel.h"
#include "platform/Log.h"
#include "platform/SharedInstance.h"

#include <cmath>
#include <limits>

namespace kiplo {

namespace {
SharedInstance<FilmSimulatorModel> sharedModel;
} // namespace

FilmSimulatorModel& FilmSimulatorModel::shared() { return sharedModel.get(); }

FilmSimulatorModel::FilmSimulatorModel() { loadSettings(); }

void FilmSimulatorModel::loadSettings()
{
    for (auto* strength : strengths())
        strength->load();
    log("loadSettings--------------------------------");
    for (auto* strength : strengths())
        log(strength->key() + ": " + toText(strength->value()));
}

void FilmSimulatorModel::saveSettings()
{
    // Stores all three values first, then logs what save() returned instead of reading the
    // strengths again.
    std::array<double, 3> saved{};
    for (size_t i = 0; i < saved.size(); ++i)
        saved[i] = strengths()[i]->save();
    log("saveSettings--------------------------------");
    for (size_t i = 0; i < saved.size(); ++i)
        log(strengths()[i]->key() + ": " + toText(saved[i]));
}

gpu::Image FilmSimulatorModel::applyFilmEffects(const gpu::Image& image)
{
    saveSettings();
    const double grain = filmSimulator_GrainStrength.value();
    const double beauty = filmSimulator_Beauty.value();
    const double burn = filmSimulator_Burn.value();
    // The blur runs before the grain, so it does not smooth the grain away.
    gpu::Image working = beauty != 0 ? beautySurfaceBlur(image, beauty) : image;
    working = applyGrain(working, grain);
    if (burn == 0)
        return working;
    return burnFilter.apply(working, burn);
}

int64_t FilmSimulatorModel::grainTime(std::chrono::system_clock::time_point now)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    // The remainder takes the sign of the dividend, so a time before 1970 can give a negative one:
    // -1 ms gives -1, which becomes 99. The result stays within 0 to 99.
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
    // The range is checked before the cast because converting a double that does not fit is
    // undefined. A strength of 0.3 gives 4.5 and so radius 4; 0.05 gives 0.75 and so 0.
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
    // If the filter yields an empty image, the unblurred input goes on to the next pass.
    return out.isEmpty() ? image : out;
}

} // namespace kiplo
