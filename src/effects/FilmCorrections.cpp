#include "effects/FilmCorrections.h"

#include "effects/SurfaceBlurFilter.h"
#include "gpu/Filters.h"

namespace kiplo {

namespace {

// Highlight/shadow filter on the image un-premultiplied, its output un-premultiplied.
gpu::Image highlightShadow(const gpu::Image& image, float highlight, float shadow)
{
    HighlightShadowFilter filter;
    filter.inputImage = image.unpremultiplied();
    filter.highlight = highlight;
    filter.shadow = shadow;
    const gpu::Image out = filter.outputImage();
    return out.isEmpty() ? filter.inputImage : out.unpremultiplied();
}

} // namespace

// Neutral amounts need no test here: each filter hands its input on at its neutral value.
gpu::Image applyToneSteps(std::span<const ToneStep> steps, const gpu::Image& image, float v)
{
    gpu::Image out = image;
    for (const ToneStep& step : steps) {
        const float a = step.amount.at(v);
        switch (step.kind) {
        case ToneStepKind::Unpremultiply: out = out.unpremultiplied(); break;
        case ToneStepKind::HighlightShadow: out = highlightShadow(out, a, step.shadow.at(v)); break;
        case ToneStepKind::Brightness: out = gpu::brightness(out, a); break;
        case ToneStepKind::Exposure: out = gpu::exposure(out, a); break;
        case ToneStepKind::Saturation: out = gpu::saturation(out, a); break;
        case ToneStepKind::Contrast: out = gpu::contrast(out, a); break;
        }
    }
    return out;
}

} // namespace kiplo
