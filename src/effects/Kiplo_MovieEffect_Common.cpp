/*
 * Builds the passes that the film looks share by chaining kernels and colour filters over an
 * image. Film grain and cinema run kernels made once in the constructor, while bloom, halation and
 * tint read no members and look up what they need on each call. Kernels run through runKernel, so
 * a failing step passes its first input to the next one and the chain goes on. The free functions
 * at the end need no object.
 */
#include "effects/Kiplo_MovieEffect_Common.h"

#include "effects/KernelCall.h"
#include "gpu/Filters.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Log.h"

#include <algorithm>
#include <cstring>

namespace kiplo {

using gpu::Image;
using gpu::Kernel;

Kiplo_MovieEffect_Common::Kiplo_MovieEffect_Common()
    : effect_ColorGrain(Kernel::named("Kiplo_ColorGrain")),
      grainKernel(Kernel::named("VideoEditFilmGrain")),
      cinemaHalationKernel(Kernel::named("VideoEditorShader_CinemaHalation")),
      ciFilter(ci::Filter::named("CITemperatureAndTint")),
      cinemaKernel(Kernel::named("VideoEditorShader_Cinema")),
      bloomKernel(Kernel::named("VideoEditorShader_Bloom")),
      shader_detectBright(Kernel::named("Kiplo_Shader_DetectBright")),
      glowKernel(Kernel::named("VideoEditorShader_StarGlow"))
{
}

gpu::Params Kiplo_MovieEffect_Common::filmGrainParams(const Image& image, float x,
                                                      std::chrono::system_clock::time_point now)
{
    const auto seconds = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
    // The double modulo keeps the second in 0…59 even for a clock before 1970, where % alone gives
    // a negative value: −1 becomes 59. The time below then lies in 1…24; second 59 gives 12.
    const int64_t secondOfMinute = ((seconds % 60) + 60) % 60;
    // Scales the grain with the picture: at 3840 pixels on the longer side m is 2, and x = 0.5
    // gives a radius of 0.4 + 0.5 = 0.9.
    const float m = float(std::max(image.width(), image.height()) / 1920.0);
    return {
        {"time", int64_t(secondOfMinute % 24 + 1)},
        {"radius", 0.2f * m + 0.5f * x * m},
        {"width", uint64_t(image.pixelWidth())},
        {"height", uint64_t(image.pixelHeight())},
    };
}

Image Kiplo_MovieEffect_Common::applyFilmGrain(const Image& image, float x)
{
    return runKernel(effect_ColorGrain, image, filmGrainParams(image, x, clock ? clock() : std::chrono::system_clock::now()));
}

Image Kiplo_MovieEffect_Common::applyCinema(const Image& image, float x)
{
    if (x == 0.0f)
        return image;
    return runKernel(cinemaKernel, image, {{"radius", x}});
}

Image Kiplo_MovieEffect_Common::bloomComposite(const Image& image, float s) const
{
    // Only 0 skips: a negative strength still composites (callers that mean "none" for negative
    // values check themselves, as the film renderer does).
    if (s == 0.0f)
        return image;
    // Handed over as one block of four floats, so their order matters. For s = 0.5 they are 0.85,
    // 1, 1 and 0.5.
    const std::vector<float> uniforms = {0.9f - 0.1f * s, 2.0f * s, 1.0f, s};
    return runKernel(Kernel::named("bloomeffect_composite"), image, {{"uniforms", gpu::Bytes::of(uniforms)}},
                     gpu::PixelFormat::RGBA16F);
}

Image Kiplo_MovieEffect_Common::applyHalation(const Image& image, const Rgba& colour, float x) const
{
    if (x == 0.0f) {
        log("getHalation : " + toText(x));
        return image;
    }
    Image small = resizeRenderImage(image, 600);
    // The calls apply from the inside out: grey first, then darker through brightness and
    // exposure, vibrance last. Darkening before the detection leaves fewer areas bright enough to
    // glow.
    small = gpu::vibrance(gpu::exposure(gpu::brightness(gpu::saturation(small, 0.0f), -0.1f), -0.1f), 4.0f);
    const Image bright = runKernel(Kernel::named("Kiplo_Shader_DetectBright"), small, {{"ratio", 0.1}});
    Image glow = runKernel(Kernel::named("VideoEditorShader_StarGlow"), bright, {{"radius", x}});
    GaussianBlurFilter blur;
    // Counted in pixels of the reduced copy, not of the full image: x = 0.5 blurs by 5.
    blur.radius = 10.0f * x;
    blur.inputImage = glow;
    glow = blur.outputImage();
    // The tint has to follow the grey step above, which would have removed it; the saturation
    // after it then deepens the colour as x grows.
    glow = gpu::colorMatrix(glow, gpu::ColorMatrix::diagonal(float(colour.r), float(colour.g), float(colour.b)));
    glow = gpu::saturation(glow, 1.0f + 0.5f * x);
    // The opacity starts just above 0.2 for the smallest positive x and reaches 0.92 at the
    // declared maximum of 1.2, so it stays below 1.
    Image out = gpu::blend(glow, image, gpu::BlendMode::Screen, 0.2f + 0.6f * x);
    // Screening can only brighten, so exposure comes down and contrast goes up a little in
    // proportion to x.
    return gpu::contrast(gpu::exposure(out, -0.1f * x), 1.0f + 0.1f * x);
}

Image Kiplo_MovieEffect_Common::overlayTint(const Image& image, const Rgba& colour, float intensity) const
{
    const Image tint = Image::solid({float(colour.r), float(colour.g), float(colour.b), 1.0f}, {10, 10});
    return gpu::blend(tint, image, gpu::BlendMode::Overlay, intensity);
}

Kiplo_Star_Glitter::Kiplo_Star_Glitter()
    : glowKernel(Kernel::named("KS_DrawBrightGlitter")), test(Kernel::named("KS_Dica_Glitter_test"))
{
}

Image Kiplo_Cinema_Bleach::matrix(const Image& image)
{
    const Image m = gpu::colorMatrix(image, gpu::ColorMatrix::diagonal(0.9f, 0.9f, 0.9f));
    return gpu::contrast(gpu::exposure(gpu::saturation(m, 0.5f), 0.3f), 1.3f);
}

Image applyFilmicKernel(const Image& image, float r)
{
    static const Kernel filmic = Kernel::named("Kiplo_Shader_Filmic");
    return runKernel(filmic, image, {{"radius", r}});
}

float scaledBlurRadius(const Image& image, float factor)
{
    // Keeps a blur in proportion to the picture: factor 10 is 10 pixels at 1920 on the longer side
    // and 20 at 3840.
    return factor * float(std::max(image.width(), image.height()) / 1920.0);
}

Image applyCenterAreaBlend(const Image& image, float blurRadius, float scale)
{
    GaussianBlurFilter blur;
    blur.radius = blurRadius;
    blur.inputImage = image;
    Image blurred = blur.outputImage();
    // The blend needs two inputs; without a blurred one the sharp image fills both places.
    if (blurred.isEmpty())
        blurred = image;
    // The sharp image must stay first, because runKernel returns the first input when the kernel
    // yields nothing.
    return runKernel(Kernel::named("Kiplo_Shader_BlendArea"), {image, blurred},
                     {{"centerX", 0.5}, {"centerY", 0.5}, {"scale", scale}, {"aspectRatio", 16.0 / 9.0}});
}

Image applyHighlightShadowStep(const Image& image, float shadowAmount, float highlightAmount)
{
    const auto rendered = Kiplo_GpuContextHelper::shared().ciImage(image);
    if (!rendered)
        return image;
    ci::Filter filter = ci::Filter::named("CIHighlightShadowAdjust");
    filter.setValue("inputImage", *rendered);
    filter.setValue("inputShadowAmount", double(shadowAmount));
    filter.setValue("inputHighlightAmount", double(highlightAmount));
    const Image out = filter.outputImage();
    // An empty result gives back the caller's image as it came, not the rendered copy and not
    // un-premultiplied.
    return out.isEmpty() ? image : out.unpremultiplied();
}

} // namespace kiplo
