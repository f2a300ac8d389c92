/*
 * Frames a photo: works out a canvas of the chosen aspect ratio that is at least as large as the
 * photo, rounds the photo's corners with a GPU kernel and composites it in the middle of a solid
 * colour. applyFrame drives the work: geometry turns the photo's size and the options into pixel
 * sizes, colorComponents and roundCorners prepare the two layers, and multilayerComposite joins
 * them. geometry is plain arithmetic on sizes, so a caller can have the measurements without
 * rendering.
 */
#include "effects/frame/FrameMaker.h"

#include "effects/KernelCall.h"
#include "gpu/Filters.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>

namespace kiplo {

std::string FrameCorner::label(double ratio)
{
    // The exact comparison works because frameCornerOptions uses the same literals: 0.12 gives
    // "3", while a computed value that is off by a rounding error gives "".
    static constexpr double values[] = {0, 0.05, 0.08, 0.12, 0.16, 0.2};
    for (int i = 0; i < 6; ++i)
        if (ratio == values[i])
            return std::to_string(i);
    return "";
}

double FramePaddingLevel::rawValue(PaddingLevel level)
{
    switch (level) {
    case PaddingLevel::none: return 0;
    case PaddingLevel::extraSmall: return 0.04;
    case PaddingLevel::small: return 0.10;
    case PaddingLevel::medium: return 0.15;
    case PaddingLevel::large: return 0.20;
    case PaddingLevel::extraLarge: return 0.25;
    }
    return 0;
}

double FramePaddingLevel::innerSquareScale(PaddingLevel level)
{
    switch (level) {
    case PaddingLevel::none: return 1.0;
    case PaddingLevel::extraSmall: return 0.8;
    case PaddingLevel::small: return 0.75;
    case PaddingLevel::medium: return 0.6;
    case PaddingLevel::large: return 0.45;
    case PaddingLevel::extraLarge: return 0.35;
    }
    return 1.0;
}

std::vector<FrameSizeRatio> frameRatioOptions()
{
    return {{9, 16, false}, {16, 9, false}, {5, 4, false}, {4, 3, false}, {1, 1, false},
            {3, 4, false},  {4, 5, false},  {2, 3, false}, {1, 1, true}};
}

std::vector<FramePaddingLevel::PaddingLevel> framePaddingOptions()
{
    using L = FramePaddingLevel::PaddingLevel;
    return {L::extraLarge, L::large, L::medium, L::small, L::extraSmall, L::none};
}

std::vector<FrameCorner> frameCornerOptions() { return {{0.2}, {0.16}, {0.12}, {0.08}, {0.05}, {0}}; }

FrameMaker::FrameMaker()
    : effect(gpu::Kernel::named("FrameMaker_Shader_RoundCorner")),
      effect_antialias(gpu::Kernel::named("Metal_Antialiasing"))
{
}

gpu::Image FrameMaker::roundCorners(const gpu::Image& image, double width, double height, double cornerRatio) const
{
    // The largest corner option gives 0.2 × 1.5 = 0.3 of the shorter side: 765 for a photo placed
    // at 3400 × 2550.
    const double radius = std::min(width, height) * cornerRatio * 1.5;
    // If the result is the input image itself, its alpha type stays as it was; only new output is
    // marked unpremultiplied.
    const gpu::Image out =
        runKernel(effect, image, {{"cornerRadius", float(radius)}}, gpu::PixelFormat::RGBA32F);
    // The kernel writes straight colour with the corner coverage as alpha.
    return out.identity() == image.identity() ? out : out.withAlphaType(gpu::AlphaType::Unpremultiplied);
}

std::array<float, 4> FrameMaker::colorComponents(const QColor& colour)
{
    // Without this an invalid QColor would come out as opaque black instead of transparent.
    if (!colour.isValid())
        return {0, 0, 0, 0};
    float r = 0, g = 0, b = 0, a = 0;
    colour.toRgb().getRgbF(&r, &g, &b, &a);
    return {r, g, b, a};
}

std::optional<FrameGeometry> FrameMaker::geometry(gpu::Size photo, const FrameSizeRatio& ratio,
                                                  FramePaddingLevel::PaddingLevel padding, const FrameCorner& corner)
{
    const double W = photo.width, H = photo.height;
    // Written as a negated "greater than" so that NaN is refused along with zero and negative
    // sizes.
    if (!(W > 0 && H > 0) || !std::isfinite(W) || !std::isfinite(H))
        return std::nullopt;
    const double a = W / H;
    FrameGeometry g;
    const bool usableRatio = ratio.widthRatio > 0 && ratio.heightRatio > 0 && std::isfinite(ratio.widthRatio) &&
                             std::isfinite(ratio.heightRatio);
    if (ratio.isOrigin || !usableRatio) {
        g.canvas = {W, H};
    } else {
        const double r = ratio.widthRatio / ratio.heightRatio;
        // The canvas grows in one direction only. A 4000 × 3000 photo (a = 1.33) at 9:16 (r =
        // 0.5625) keeps its width, giving 4000 × 7111.1; at 16:9 it keeps its height, giving
        // 5333.3 × 3000.
        g.canvas = r < a ? gpu::Size{W, W / r} : gpu::Size{r * H, H};
    }
    g.margin = std::min(W, H) * FramePaddingLevel::rawValue(padding);
    // Both stay positive: the canvas is no smaller than the photo, and the two margins take at
    // most 2 × 0.25 of its shorter side.
    const double Aw = g.canvas.width - 2 * g.margin, Ah = g.canvas.height - 2 * g.margin;
    // The 9:16 canvas above with the small margin (300) leaves 3400 × 6511.1; the width is the
    // limit, so the photo is placed at 3400 × 2550.
    g.placed = a < Aw / Ah ? gpu::Size{a * Ah, Ah} : gpu::Size{Aw, Aw / a};
    g.centre = {g.canvas.width / 2, g.canvas.height / 2};
    g.cornerRadius = std::min(g.placed.width, g.placed.height) * corner.cornerRadiusRatio * 1.5;
    return g;
}

std::optional<gpu::Image> FrameMaker::applyFrame(const gpu::Image& image, const FrameSizeRatio& ratio,
                                                 FramePaddingLevel::PaddingLevel padding, const QColor& background,
                                                 const FrameCorner& corner)
{
    // Recorded before the checks below, so it is replaced even when framing fails.
    originalImage = image;
    if (!ratio.isOrigin && !(ratio.widthRatio > 0 && ratio.heightRatio > 0))
        log("FrameMaker: ratio " + toText(ratio.widthRatio) + ":" + toText(ratio.heightRatio) +
            " has no extent, keeping the photo's own");
    const auto g = geometry(image.size(), ratio, padding, corner);
    if (!g) {
        log("FrameMaker: the photo has no extent");
        return std::nullopt;
    }
    const auto c = colorComponents(background);
    const gpu::Image canvas = gpu::Image::solid({c[0], c[1], c[2], c[3]}, g->canvas);
    const gpu::Image rounded = roundCorners(image, g->placed.width, g->placed.height, corner.cornerRadiusRatio);
    gpu::Layer layer;
    layer.content = rounded;
    layer.position = g->centre;
    layer.size = g->placed;
    const gpu::Image framed = gpu::multilayerComposite(canvas, {layer});
    if (framed.isEmpty())
        return std::nullopt;
    return framed;
}

} // namespace kiplo
