#pragma once
// Framing a photo: a solid-colour canvas of a chosen aspect ratio, a margin that is a fraction
// of the photo's shorter side, and rounded corners on the photo. The frame editor panel, the
// photo and video editors and the engine's frame step use the option types and geometry here.

#include "gpu/Image.h"
#include "gpu/Kernel.h"

#include <QColor>

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace kiplo {

struct FrameSizeRatio {
    double widthRatio = 1;
    double heightRatio = 1;
    // True for the entry that keeps the photo's own proportions.
    bool isOrigin = false;
    bool operator==(const FrameSizeRatio&) const = default;
};

struct FrameCorner {
    // The corner radius as a fraction of the placed photo's shorter side (before the 1.5 of
    // FrameMaker::roundCorners).
    double cornerRadiusRatio = 0;
    bool operator==(const FrameCorner&) const = default;

    // "0" … "5" for 0, 0.05, 0.08, 0.12, 0.16, 0.2 (exact comparison); "" for any other value.
    static std::string label(double cornerRadiusRatio);
};

struct FramePaddingLevel {
    double top = 0, left = 0, bottom = 0, right = 0;

    // The margin on every side as a fraction of the photo's shorter side.
    enum class PaddingLevel { none, extraSmall, small, medium, large, extraLarge };
    static double rawValue(PaddingLevel level);
    // The side of the inner square of the level's option cell, as a fraction of the cell.
    static double innerSquareScale(PaddingLevel level);
};

// The editor's option lists, in cell order.
// 9:16, 16:9, 5:4, 4:3, 1:1, 3:4, 4:5, 2:3, then Origin (1:1, isOrigin).
std::vector<FrameSizeRatio> frameRatioOptions();
// extraLarge … none.
std::vector<FramePaddingLevel::PaddingLevel> framePaddingOptions();
// 0.2, 0.16, 0.12, 0.08, 0.05, 0.
std::vector<FrameCorner> frameCornerOptions();

// The sizes of one framing, in pixels (the canvas may be fractional: 4000 × 7111.1).
struct FrameGeometry {
    gpu::Size canvas;
    double margin = 0;
    gpu::Size placed;
    gpu::Point centre;
    double cornerRadius = 0; // the kernel's "cornerRadius"
};

class FrameMaker {
public:
    FrameMaker();

    // The last photo given to applyFrame.
    std::optional<gpu::Image> originalImage;
    gpu::Kernel effect;           // "FrameMaker_Shader_RoundCorner"
    gpu::Kernel effect_antialias; // "Metal_Antialiasing" (held, never run)

    // The image with everything outside a rounded rectangle of radius
    // min(width, height) × ratio × 1.5 (in the image's pixels) made transparent; width and
    // height are the size the photo is placed at. 32-bit float output of the image's size.
    gpu::Image roundCorners(const gpu::Image& image, double width, double height, double cornerRatio) const;
    // Red, green, blue and alpha of a colour (0 each for an invalid colour).
    static std::array<float, 4> colorComponents(const QColor& colour);
    // The framed photo; none when the photo has no extent or compositing yields nothing. A
    // ratio without extent logs and frames as Origin.
    std::optional<gpu::Image> applyFrame(const gpu::Image& image, const FrameSizeRatio& ratio,
                                         FramePaddingLevel::PaddingLevel padding, const QColor& background,
                                         const FrameCorner& corner);

    // The geometry applyFrame uses for a photo of `photo` pixels; none for a photo without
    // extent.
    static std::optional<FrameGeometry> geometry(gpu::Size photo, const FrameSizeRatio& ratio,
                                                 FramePaddingLevel::PaddingLevel padding, const FrameCorner& corner);
};

} // namespace kiplo
