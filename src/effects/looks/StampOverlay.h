#pragma once
// The text overlays of the videotape looks: the VHS time stamp and the 90cam "PLAY ▶︎" caption.
// They are drawn with QPainter into an image, so any thread may build them.

#include "gpu/Image.h"

#include <QString>

#include <chrono>

namespace kiplo::looks {

// The stamp text of a moment in local time: "PM 03:04:05\nJan. 02 2026" (pattern
// "a hh:mm:ss\nMMM. dd yyyy", English month names).
QString stampText(std::chrono::system_clock::time_point time);

// Where a caption goes and how large it is drawn, in pixels of the image.
struct CaptionLayout {
    double unit = 0;       // d for the stamp, m for the PLAY caption
    double fontSize = 0;   // 80 × unit
    double kerning = 0;    // extra space between characters
    double lineSpacing = 0;// 0.3 × fontSize between lines
    double shadowRadius = 0;
    gpu::Point textOrigin; // top left of the text inside the overlay
    gpu::Size canvas;      // the overlay's size; empty = sized to fit the text
};

// The stamp for an image of `size`: d = longer side / 2400, font 80 d, kerning the integer part
// of −2 d, red shadow of radius 3 d; the overlay is the text's own size.
CaptionLayout stampLayout(gpu::Size size);
// The PLAY caption for an image of `size`: m = min(w / 1920, h / 1080), font 80 m, kerning −2 m,
// black shadow of radius 3 m, text at (20 m, 20 m) on a canvas of the image's size.
CaptionLayout playLayout(gpu::Size size);

// The VHS stamp of `text` for an image of `size` (white "VCROSDMono" text, red shadow).
gpu::Image makeStampOverlay(const QString& text, gpu::Size size);
// The 90cam caption for an image of `size`; logs "imageSize: " and "ratio: ".
gpu::Image makePlayOverlay(gpu::Size size);

// The centre of an overlay of `overlay` size laid over a background `backgroundWidth` wide:
// (0.47 w_o + 0.07 W, yFactor h_o + 0.07 W).
gpu::Point overlayCentre(gpu::Size overlay, double backgroundWidth, double yFactor);
// `overlay` composited over `background` at overlayCentre(), at its own size, opacity 1, normal.
gpu::Image compositeOverlay(const gpu::Image& background, const gpu::Image& overlay, double yFactor);

} // namespace kiplo::looks
