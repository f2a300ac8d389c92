#pragma once
// What the print effects share: the frame pictures by name (replaceable for tests), the crop of a
// photo to a frame's proportions, the fixed scale of their drawn canvases, and overlays rendered
// to pixels before they are cached.

#include "gpu/Filters.h"
#include "gpu/Image.h"
#include "gpu/PlatformImage.h"

#include <QImage>

#include <functional>
#include <string>

class QPainter;

namespace kiplo {

// The strips and cards are drawn on canvases of this many pixels per point (the phone's main
// screen scale, fixed here so prints do not depend on the display).
inline constexpr double kPrintCanvasScale = 2.0;

// A transparent canvas of width × height points at kPrintCanvasScale (its device pixel ratio),
// no side beyond 16384 pixels; a null image, logged as "<what>: no canvas of …", when it cannot
// be made.
QImage printCanvas(double width, double height, const std::string& what);
// Antialiased shapes, text and scaled pictures.
void setPrintRenderHints(QPainter& painter);

// A frame picture of the bundle by name; empty when missing or undecodable.
gpu::PlatformImage loadFrameImage(const std::string& name);
// Replaces the loader (tests count loads or hide pictures); null restores the bundle's. Returns
// the previous one.
using FrameImageLoader = std::function<gpu::PlatformImage(const std::string& name)>;
FrameImageLoader setFrameImageLoader(FrameImageLoader loader);

// The part of a W × H photo with the proportions fw : fh, centred: a frame taller than wide (or
// square on a photo no wider than tall) takes the full height, any other the full width. When
// that rectangle would reach beyond the photo, the largest centred rectangle of the frame's
// proportions inside it is used instead. Edges are whole pixels inside the photo. The whole
// photo for sizes without extent.
gpu::Rect aspectCropRect(double W, double H, double fw, double fh);

// The overlay rendered to pixels through the shared context (the cached overlays hold no
// pending graph); the image itself when it cannot be rendered.
gpu::Image renderedOverlay(const gpu::Image& image);

// `layer` drawn over a photo of `photo` size from a rendered copy laid on the photo's pixel grid
// (gpu::layerOnPixelGrid), so that a stamp or strip laid again at the same place is drawn on the
// photo's bytes. `source` is the cached picture the layer's content comes from: the last few
// layers are kept by source and placement. The layer itself when it cannot be rendered.
gpu::Layer gridLaid(const gpu::Image& source, const gpu::Layer& layer, gpu::Size photo);

// "(4032.0, 3024.0)": a size as the print logs write it.
std::string sizeText(double width, double height);
std::string pointText(double x, double y);

// True when the photo has pixels to print on.
bool printable(const gpu::Image& image);

} // namespace kiplo
