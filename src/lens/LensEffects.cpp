/*
 * Turns each effect's intensity into kernel parameters and runs one or more GPU passes over the
 * image. The single-pass effects go straight through pass(), which looks the kernel up by name,
 * while the longer chains feed the output of one step into the next. The chains that blur test the
 * result and fall back to the original image, so a failed step shows as no effect and not as a
 * blank frame. Nothing is carried from one call to the next except the intensity held by the
 * effect object.
 */
#include "lens/LensEffects.h"

#include "effects/FilmGatePasses.h"
#include "effects/KernelCall.h"
#include "gpu/Filters.h"
#include "gpu/Kernel.h"

#include <algorithm>
#include <chrono>

namespace kiplo {

namespace {

// One kernel pass, the kernel looked up anew on every call.
gpu::Image pass(const char* kernel, const std::vector<gpu::Image>& inputs, const gpu::Params& params,
                gpu::PixelFormat format)
{
    return runKernel(gpu::Kernel::named(kernel), inputs, params, format);
}

gpu::Image pass(const char* kernel, const gpu::Image& input, const gpu::Params& params, gpu::PixelFormat format)
{
    // The vector is spelled out so that the call picks the overload above; passing the bare image
    // would call this function again without end.
    return pass(kernel, std::vector<gpu::Image>{input}, params, format);
}

gpu::Image blurred(const gpu::Image& image, float radius)
{
    reportFilterCall("GaussianBlur", {{"radius", radius}}, image);
    return gpu::gaussianBlur(image, radius);
}

} // namespace

gpu::Image LensEffectModel_ND::apply(const gpu::Image& image)
{
    const float i = intensity.value();
    if (image.isEmpty() || i == 0)
        return image;
    return pass("ndfilter_enhanced", image, {{"uniforms", gpu::Bytes::of(std::vector<float>{i, kStops})}},
                gpu::PixelFormat::RGBA16F);
}

float LensEffectModel_Bloom::blurRadius(float intensity, gpu::Size size)
{
    // Scaling by the longer side keeps the glow equally wide relative to the picture: 1920×1080 at
    // intensity 0.5 gives 0.5 × 20 × 1.78, about 17.8 pixels.
    return intensity * 20.0f * float(std::max(size.width, size.height) / 1080.0);
}

gpu::Image LensEffectModel_Bloom::apply(const gpu::Image& image)
{
    const float i = intensity.value();
    if (image.isEmpty())
        return image;
    const gpu::Image glow = pass("Lens_Glow", image, {{"radius", i * 0.5f}}, gpu::PixelFormat::RGBA32F);
    const gpu::Image bloom = pass("Lens_Bloom", glow,
                                  {{"threshold", i * 0.8f}, {"intensity", i * 0.4f}, {"blurSize", i * 20.0f}},
                                  gpu::PixelFormat::BGRA8);
    // The radius comes from the size of the input, not from that of the bloom pass.
    const gpu::Image blur = blurred(bloom, blurRadius(i, image.size()));
    if (blur.isEmpty())
        return image;
    reportFilterCall("Blend", {{"mode", int64_t(gpu::BlendMode::SoftLight)}, {"intensity", i}}, blur);
    const gpu::Image out = gpu::blend(blur, bloom, gpu::BlendMode::SoftLight, i);
    return out.isEmpty() ? image : out;
}

gpu::Image LensEffectModel_Screw::apply(const gpu::Image& image)
{
    const float i = intensity.value();
    if (image.isEmpty())
        return image;
    // The radius shrinks from 0.15 at intensity 0 to the floor of 0.03 at 0.8. Above that only
    // blurAmount still grows, from 8 to 10.
    return pass("Lens_Screw", image, {{"radius", std::max((1.0f - i) * 0.15f, 0.03f)}, {"blurAmount", i * 10.0f}},
                gpu::PixelFormat::RGBA32F);
}

gpu::Image LensEffectModel_Barrel::apply(const gpu::Image& image)
{
    if (image.isEmpty())
        return image;
    return pass("Lens_Barrel", image, {{"radius", intensity.value()}}, gpu::PixelFormat::BGRA8);
}

gpu::Image LensEffectModel_Fisheye::apply(const gpu::Image& image)
{
    if (image.isEmpty())
        return image;
    return pass("Lens_Fisheye", image, {{"radius", intensity.value()}}, gpu::PixelFormat::BGRA8);
}

float LensEffectModel_TiltShift::blurRadius(float intensity, double height)
{
    // A picture 2160 high at intensity 0.5 gets 2 × (2.5 + 2) = 9 pixels. The constant 2 keeps a
    // visible blur at tiny intensities, so apply() needs its cutoff to reach an unblurred picture.
    return float(height / 1080.0) * (intensity * 5.0f + 2.0f);
}

gpu::Image LensEffectModel_TiltShift::apply(const gpu::Image& image)
{
    const float i = intensity.value();
    if (image.isEmpty() || i <= 0.001f)
        return image;
    const gpu::Image blur = blurred(image, blurRadius(i, double(image.pixelHeight())));
    if (blur.isEmpty())
        return image;
    const gpu::Image sharp = gpu::contrast(image, i * 0.2f + 1.0f);
    // The order of the inputs matters: the contrast copy first, the blur second. The radius stays
    // at 0.05 for intensities between the cutoff and 0.05.
    return pass("Lens_TiltShift", {sharp, blur}, {{"radius", std::max(i, 0.05f)}}, gpu::PixelFormat::BGRA8);
}

gpu::Image LensEffectModel_Vignette::apply(const gpu::Image& image)
{
    // Looked up here and not through pass(), because a missing kernel has to be told apart before
    // anything runs.
    const gpu::Kernel kernel = gpu::Kernel::named("VideoEditorShader_Cinema");
    if (image.isEmpty() || !kernel)
        return image;
    return runKernel(kernel, image, {{"radius", intensity.value() * 1.5f}}, gpu::PixelFormat::RGBA32F);
}

gpu::Image LensEffectModel_Halation::apply(const gpu::Image& image)
{
    const float i = intensity.value();
    if (image.isEmpty())
        return image;
    const gpu::Image glow = pass("Lens_Glow", image, {{"radius", i * 0.2f}}, gpu::PixelFormat::RGBA32F);
    // The radius runs from 0.5 at intensity 0 to 0.7 at 1. An absent result gives back the
    // original image, not the glow.
    return applyHalationRed(glow, i * 0.2f + 0.5f).value_or(image);
}

gpu::Image LensEffectModel_Reverse::apply(const gpu::Image& image)
{
    if (image.isEmpty())
        return image;
    return pass("Lens_Reverse", image, {{"radius", intensity.value()}}, gpu::PixelFormat::BGRA8);
}

CameraEffect_8mm::CameraEffect_8mm()
    : effect_CTR(gpu::Kernel::named("Kiplo_Shader_VhsLine")),
      effect_glitch(gpu::Kernel::named("VideoEffectShader_Glitch")),
      effect_Film(gpu::Kernel::named("VideoEditFilmGrain")),
      effectKernel(gpu::Kernel::named("Dica_ColorGrain"))
{
}

gpu::Image CameraEffect_8mm::apply(const gpu::Image& image, float intensity, int64_t timeMs) const
{
    if (image.isEmpty())
        return image;
    // Grain and blur grow with the picture: g is 1 for 1920×1080 and 2 for 3840×2160.
    const float g = float(std::max(image.pixelWidth(), image.pixelHeight())) / 1920.0f;
    // The time parameter cycles through 1 to 24, one step per millisecond: 1000 ms gives 16 + 1 =
    // 17. At g = 1 and intensity 0.5 the radius is 0.2 + 0.25 = 0.45.
    const gpu::Image grain =
        runKernel(effectKernel, image,
                  {{"time", int64_t(timeMs % 24 + 1)},
                   {"radius", 0.2f * g + 0.5f * intensity * g},
                   {"width", uint64_t(image.pixelWidth())},
                   {"height", uint64_t(image.pixelHeight())}},
                  gpu::PixelFormat::BGRA8);
    if (grain.isEmpty())
        return image;
    const gpu::Image blur = blurred(grain, 0.4f * intensity * g);
    return blur.isEmpty() ? image : blur;
}

gpu::Image LensEffectModel_8mm::apply(const gpu::Image& image)
{
    const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::system_clock::now().time_since_epoch())
                            .count();
    // Wall-clock time drives the grain, so applying the effect twice to the same image can give
    // different results.
    return CameraEffect_8mm().apply(image, intensity.value(), now);
}

} // namespace kiplo
