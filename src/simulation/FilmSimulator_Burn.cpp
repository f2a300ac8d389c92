/*
 * Draws a random burn shape scaled by the strength and passes it to a render kernel. The shape is
 * cached with its strength, so repeated renders match until the strength changes.
 */
#include "simulation/FilmSimulator_Burn.h"

#include "effects/KernelCall.h"
#include "platform/Log.h"

namespace kiplo {

// ---- FilmSimulator_Burn

FilmSimulator_Burn::FilmSimulator_Burn()
    : random_([source = std::make_shared<ClosedRangeRandom>()](float a, float b) { return source->next(a, b); })
{
}

FilmSimulator_Burn::FilmSimulator_Burn(RandomSource random) : random_(std::move(random)) {}

int32_t FilmSimulator_Burn::patternFor(float u)
{
    // With evenly spread draws, pattern 0 comes up 40% of the time, 3 30%, 1 20% and 2 10%.
    if (u < 0.4f)
        return 0;
    if (u < 0.7f)
        return 3;
    if (u < 0.9f)
        return 1;
    return 2;
}

FilmSimulator_Burn::Uniforms FilmSimulator_Burn::uniforms(float r)
{
    if (cachedRadius && *cachedRadius == r && cachedUniforms)
        return *cachedUniforms;
    Uniforms u;
    // The draw order matters to a seeded source. Strength 0.5 gives widths from 7.5 to 17.5;
    // rotation and pattern do not scale.
    u.width = random_(15, 35) * r;
    u.intensity = random_(120, 150) * r;
    u.position = random_(0, 100) * r;
    u.distortion = random_(60, 95) * r;
    u.rotation = random_(0, 360);
    u.patternType = patternFor(random_(0, 1));
    cachedRadius = r;
    cachedUniforms = u;
    return u;
}

gpu::Image FilmSimulator_Burn::apply(const gpu::Image& image, double x)
{
    log("EffectOverlay_FilmBurn radius > " + toText(x));
    if (x == 0)
        return image;
    const Uniforms u = uniforms(float(x));
    const gpu::Kernel kernel = gpu::Kernel::named("Kiplo_FilmBurn");
    if (!kernel)
        return image;
    return runKernel(kernel, image, {{"uniforms", u.data()}}, gpu::PixelFormat::RGBA16F);
}

} // namespace kiplo
