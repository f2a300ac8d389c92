/*
 * Recolours and softens one frame at a time by passing it through a chain in which each step takes
 * the previous step's image. Strength x sets the amounts linearly, often with a constant part, so
 * several looks still change the picture at x = 0. Steps that may yield an empty image are guarded
 * here by falling back to their input. The filter members and effectCount are changed during
 * apply(), so one look object must not run two calls at once.
 */
#include "effects/looks/ToneLooks.h"

#include "effects/KernelCall.h"
#include "gpu/CIFilter.h"
#include "gpu/Filters.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Bundle.h"
#include "platform/Color.h"
#include "resources/FilmNames.h"

#include <cmath>

namespace kiplo {

using gpu::Image;

namespace {

Rgba hex(std::string_view text) { return colorFromHex(text, HexMode::AlphaFromLongForm); }

// Centre-area blend with radius factor × L / 1920 and `scale`.
Image centreBlend(const Image& image, float factor, float scale)
{
    return applyCenterAreaBlend(image, scaledBlurRadius(image, factor), scale);
}

// Runs a reusable filter object for one call. The output must be taken before the input is
// cleared, and clearing it keeps the filter from holding on to the frame until the next call. If
// the filter yields nothing, the unblurred image stands in, so the blends that follow still have
// both operands.
Image blurred(GaussianBlurFilter& filter, const Image& image, float radius)
{
    filter.radius = radius;
    filter.inputImage = image;
    Image out = filter.outputImage();
    filter.inputImage = {};
    return out.isEmpty() ? image : out;
}

} // namespace

Image Kiplo_Effector_Day::apply(const Image& image, float x) { return gpu::vibrance(image, 0.5f * x); }

Image Kiplo_Effector_Cinema::apply(const Image& image, float x)
{
    effectCount += 1;
    Image out = gpu::vibrance(image, 0.1f * x);
    out = gpu::contrast(gpu::exposure(out, -0.05f), 1.02f + 0.08f * x);
    out = Kiplo_Cinema_TealOrange::matrix(out, x);
    out = commonFilter.overlayTint(out, hex("254141"), 0.2f * x);
    // e runs from 0.3 to 1, so the centre blend never vanishes: x = 0 gives radius factor 0.6 and
    // scale 0.09, x = 1 gives 2 and 0.3.
    const float e = 0.7f * x + 0.3f;
    return centreBlend(out, 2 * e, 0.3f * e);
}

Image Kiplo_Effector_Nagative::apply(const Image& image, float x)
{
    effectCount += 1;
    Image out = applyHighlightShadowStep(image, -0.35f * x, 1 - 0.7f * x);
    out = centreBlend(out, x, 0.15f * x);
    // The darkened image serves twice, as the source of the blur and as the other operand of the
    // hard light. The blend grows from 0.1 to 0.7 and the blur radius from 1.5 to 3.
    const Image b = gpu::brightness(out, -0.05f * x);
    const Image blur = blurred(blurFilter, b, 1.5f + 1.5f * x);
    return gpu::blend(blur, b, gpu::BlendMode::HardLight, 0.1f + 0.6f * x);
}

Image Kiplo_Effector_Dica::apply(const Image& image, float x)
{
    // The chain below is not neutral at zero, where e would still be 0.3 and the saturation 0.8,
    // so zero has to leave before it.
    if (x == 0.0f)
        return image;
    const float e = 0.7f * x + 0.3f;
    Image out = centreBlend(image, 2 * e, 0.3f * e);
    out = gpu::saturation(out, 0.8f - 0.2f * x);
    out = applyLut(out, std::string(resources::kDicaLookTable), 0.2f + 0.2f * x);
    return gpu::contrast(out, 1 + 0.2f * x);
}

// Teal reads its table on every call instead of once through applyLut, so a call that finds no
// table leaves the lookup out rather than using one decoded earlier.
Image Kiplo_Effector_Teal::apply(const Image& image, float x)
{
    // Starting from the input lets a missing path, an unreadable table or an empty lookup result
    // all fall through to the halation.
    Image out = image;
    if (const auto path = Bundle::path(QString::fromUtf8(resources::kEmeraldLookTable.data(),
                                                         qsizetype(resources::kEmeraldLookTable.size())))) {
        const gpu::PlatformImage table = gpu::PlatformImage::fromFile(*path);
        if (!table.isNull()) {
            lutFilter.setLookupImage(makeRenderImage(table));
            lutFilter.intensity = 0.1f + 0.4f * x;
            lutFilter.inputImage = image;
            const Image looked = lutFilter.outputImage();
            lutFilter.inputImage = {};
            if (!looked.isEmpty())
                out = looked;
        }
    }
    return commonFilter.applyHalation(out, hex("EB2B11"), 0.5f * x);
}

Image Kiplo_Effector_Glow::glowSource(const Image& image) { return resizeRenderImage(image, 200); }

Image Kiplo_Effector_Glow::apply(const Image& image, float x)
{
    effectCount += 1;
    const Image small = glowSource(image);
    // The radius is in pixels of the reduced copy, so the glow keeps its extent relative to the
    // picture: 40 of 200 pixels is a fifth of the longer side, or 800 pixels of a 4000-pixel
    // photo.
    Image blur = gpu::gaussianBlur(small, 40 * x);
    if (blur.isEmpty())
        blur = small;
    const Image out = gpu::blend(blur, image, gpu::BlendMode::Screen, 0.2f * x);
    return commonFilter.applyHalation(out, Rgba{1, 1, 1, 1}, 0.5f * x);
}

Image Kiplo_Effector_Halo::apply(const Image& image, float x)
{
    effectCount += 1;
    const Image out = applyHighlightShadowStep(image, -0.5f * x, 1 - 0.7f * x);
    return commonFilter.applyHalation(out, hex("EB5F11"), 0.75f * x + 0.1f);
}

Image Kiplo_Effector_Mini::apply(const Image& image, float x)
{
    // The effect kernel has to be assigned before the first call. Radius runs from 1 to 2.2 and
    // limit from 1 to 1.4.
    return runKernel(effect, image, {{"radius", 1 + 1.2f * x}, {"limit", 1 + 0.4f * x}});
}

Image Kiplo_Effector_Ghibli::apply(const Image& image, float x)
{
    // The contrast of 0.85 does not depend on x, and the tint below starts at 0.3, so this look is
    // visible even at zero strength.
    Image out = gpu::vibrance(gpu::contrast(image, 0.85f), 0.7f * x);
    out = commonFilter.overlayTint(out, hex("008383"), 0.3f * x + 0.3f);
    out = commonFilter.bloomComposite(out, 0.4f * x);
    return commonFilter.applyHalation(out, hex("DF9983"), 1.2f * x);
}

Kiplo_Effector_BW::Kiplo_Effector_BW()
    : effect(gpu::Kernel::named("VideoEditorShader_BW")), effect_scratch(gpu::Kernel::named("VideoEditorShader_videoScratch"))
{
}

Image Kiplo_Effector_BW::apply(const Image& image, float x)
{
    // Counted before the kernel runs, because the new value is its time input; the same photo
    // rendered twice therefore passes two different times.
    effectCount += 1;
    Image out = applyHighlightShadowStep(image, -0.5f * x, 1 - 0.3f * x);
    out = runKernel(effect, out, {{"time", effectCount}, {"radius", 0.5}});
    // Desaturating after the kernel also removes any colour the kernel introduced. The halation
    // colour that follows has equal channels and brings no hue of its own.
    out = gpu::saturation(gpu::contrast(out, 1.3f + 0.5f * x), 0.0f);
    return commonFilter.applyHalation(out, hex("666666"), 0.9f * x);
}

Image Kiplo_Effector_LALA::apply(const Image& image, float x)
{
    effectCount += 1;
    Image out = applyHighlightShadowStep(image, -0.5f * x, 1 - 0.7f * x);
    out = applyFilmicKernel(out, x);
    return gpu::saturation(gpu::contrast(out, 1 + 0.2f * x), 1 + 0.4f * x);
}

Image Kiplo_Effector_Polaroid::apply(const Image& image, float x)
{
    effectCount += 1;
    Image out = applyHighlightShadowStep(image, 0.5f * x, 1 - 0.7f * x);
    // The bleach matrix takes no strength, so it applies in full at any x; only the steps around
    // it scale.
    out = Kiplo_Cinema_Bleach::matrix(out);
    out = applyFilmicKernel(out, 0.1f + 0.4f * x);
    out = gpu::contrast(gpu::exposure(out, -0.1f * x), 1.2f + 0.3f * x);
    return centreBlend(out, 1.6f * x, 0.24f * x);
}

Image Kiplo_Effector_Blossom::apply(const Image& image, float)
{
    // A bloom of −0.5 gives b = 0.5: blur radius 4, screen 0.15, saturation 0.9 and contrast 1.1.
    // At b = 0 the highlight adjustment and the saturation of 0.95 remain.
    const float b = std::fabs(bloom);
    ci::Filter adjust = ci::Filter::named("CIHighlightShadowAdjust");
    adjust.setValue("inputImage", image);
    adjust.setValue("inputHighlightAmount", 10.0);
    adjust.setValue("inputShadowAmount", 0.0);
    Image h = adjust.outputImage();
    if (h.isEmpty())
        h = image;
    const Image blur = blurred(blurFilter, h, 8 * b);
    Image out = gpu::blend(blur, h, gpu::BlendMode::Screen, 0.3f * b);
    return gpu::contrast(gpu::saturation(out, 0.95f - 0.1f * b), 1 + 0.2f * b);
}

} // namespace kiplo
