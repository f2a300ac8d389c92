/*
 * Supplies what prints need for drawing: canvases measured in points, frame images by name, a
 * centred crop in a frame's proportions, and overlays rendered onto the photo's pixel grid. Two
 * pieces of state are shared across the process, the replaceable image loader and a small cache of
 * rendered layers. Each has its own mutex, which is released before an image is loaded or
 * rendered.
 */
#include "simulation/print/PrintSupport.h"

#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/SharedInstance.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace kiplo {

namespace {

// An empty loader means that images come from the bundle.
struct LoaderSlot {
    std::mutex mutex;
    FrameImageLoader loader;
};

LoaderSlot& loaderSlot()
{
    static SharedInstance<LoaderSlot> instance;
    return instance.get();
}

gpu::PlatformImage bundleFrame(const std::string& name)
{
    const auto path = Bundle::imagePath(QString::fromStdString(name));
    return path ? gpu::PlatformImage::fromFile(*path) : gpu::PlatformImage();
}

} // namespace

// Sizes come in points and are scaled to pixels: at a scale of 2, 100.3 x 50 points would give 201
// x 100 pixels. On failure the result is a null image, which the caller has to check before
// painting.
QImage printCanvas(double width, double height, const std::string& what)
{
    constexpr double maxSide = 16384;
    const double pw = std::round(width * kPrintCanvasScale), ph = std::round(height * kPrintCanvasScale);
    QImage canvas;
    // The range checks come before the casts, since converting NaN or an oversized double to int
    // is undefined. A side that rounds to 0 pixels is refused as well.
    if (std::isfinite(pw) && std::isfinite(ph) && pw >= 1 && ph >= 1 && pw <= maxSide && ph <= maxSide)
        canvas = QImage(int(pw), int(ph), QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull()) {
        log(what + ": no canvas of " + sizeText(width, height) + " points");
        return canvas;
    }
    // A new QImage has uninitialised pixels, so it is cleared first. The pixel ratio then lets a
    // painter on this canvas work in points.
    canvas.fill(Qt::transparent);
    canvas.setDevicePixelRatio(kPrintCanvasScale);
    return canvas;
}

// The painter must already be active. Antialiasing and smooth image scaling are off in a new
// QPainter, which would leave jagged edges and blocky scaled images.
void setPrintRenderHints(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
}

gpu::PlatformImage loadFrameImage(const std::string& name)
{
    FrameImageLoader loader;
    {
        auto& slot = loaderSlot();
        std::lock_guard lock(slot.mutex);
        // The loader is copied out so that it runs without the lock; it may be slow or replace the
        // loader itself.
        loader = slot.loader;
    }
    return loader ? loader(name) : bundleFrame(name);
}

FrameImageLoader setFrameImageLoader(FrameImageLoader loader)
{
    auto& slot = loaderSlot();
    std::lock_guard lock(slot.mutex);
    return std::exchange(slot.loader, std::move(loader));
}

gpu::Rect aspectCropRect(double W, double H, double fw, double fh)
{
    // Written as a negated test so that NaN fails it too; the product check catches infinities and
    // overflow. Bad input gives the whole photo, with negative sides taken as 0.
    if (!(W > 0 && H > 0 && fw > 0 && fh > 0) || !std::isfinite(W * H * fw * fh))
        return {0, 0, std::max(0.0, W), std::max(0.0, H)};
    const double d = W * fh / fw; // the frame's height at the photo's width
    double x, y, w, h;
    // A 4000 x 3000 photo with a 16:9 frame gives d = 2250, so the full width is kept and the crop
    // starts at y = 375. With a square frame d equals W, and the full height gives 3000 x 3000
    // starting at x = 500.
    if (W < d || (W == d && H <= W)) {
        w = H * fw / fh;
        h = H;
    } else {
        w = W;
        h = d;
    }
    // Reached when fitting one side overshoots the other: 4000 x 3000 with an 8:7 frame first
    // gives 4000 x 3500, then is cut to about 3428.6 x 3000.
    if (w > W || h > H) {
        // The rectangle would leave the photo: the largest one of the frame's proportions inside.
        if (fw / fh >= W / H) {
            w = W;
            h = W * fh / fw;
        } else {
            h = H;
            w = H * fw / fh;
        }
    }
    x = (W - w) / 2;
    y = (H - h) / 2;
    // Whole pixels, inside the photo.
    const double x0 = std::clamp(std::round(x), 0.0, W), y0 = std::clamp(std::round(y), 0.0, H);
    // The edges are rounded, not the size, so the far edge cannot pass the photo. In the 8:7 case
    // they fall on 286 and 3714, a width of 3428.
    const double x1 = std::clamp(std::round(x + w), x0, W), y1 = std::clamp(std::round(y + h), y0, H);
    return {x0, y0, x1 - x0, y1 - y0};
}

// Without a context, or when flattening fails, the input comes back unrendered, so a caller that
// needs a bitmap must test for one.
gpu::Image renderedOverlay(const gpu::Image& image)
{
    const auto context = Kiplo_GpuContextHelper::shared().context();
    if (!context || image.isEmpty())
        return image;
    std::string error;
    const gpu::Image flat = context->flatten(image, &error);
    if (flat.isEmpty()) {
        log("print overlay could not be rendered: " + error);
        return image;
    }
    return flat;
}

namespace {

struct GridLayers {
    struct Entry {
        gpu::Image source; // held, so that its identity is not reused while kept
        gpu::Layer layer;
        gpu::Size photo;
        gpu::Layer laid;
    };
    std::mutex mutex;
    // Ordered by insertion: a hit does not move its entry, and the oldest one leaves first.
    std::vector<Entry> entries; // most recent last
};

GridLayers& gridLayers()
{
    static SharedInstance<GridLayers> instance;
    return instance.get();
}

// The content is not compared, because the source's identity stands for it in the lookup. Any
// further layer property that affects the rendering has to be compared here, or a stale layer
// would be returned.
bool samePlace(const gpu::Layer& a, const gpu::Layer& b)
{
    return a.position == b.position && a.size == b.size && a.rotation == b.rotation && a.opacity == b.opacity &&
           a.blendMode == b.blendMode;
}

} // namespace

// Returns the layer rendered on the photo's pixel grid, from the cache when source, place and
// photo size all match. If the grid content is empty or does not render to a bitmap, the original
// layer is returned and nothing is cached, so the next call tries again.
gpu::Layer gridLaid(const gpu::Image& source, const gpu::Layer& layer, gpu::Size photo)
{
    constexpr size_t kKept = 4;
    auto& cache = gridLayers();
    {
        std::lock_guard lock(cache.mutex);
        for (const auto& e : cache.entries)
            if (e.source.identity() == source.identity() && e.photo == photo && samePlace(e.layer, layer))
                return e.laid;
    }
    gpu::GridLayer grid = gpu::layerOnPixelGrid(layer, photo);
    if (grid.content.isEmpty())
        return layer;
    grid.layer.content = renderedOverlay(grid.content);
    if (!grid.layer.content.isBitmap())
        return layer;
    // Rendering ran unlocked, so two threads may add equal entries; a lookup takes the first.
    // Removing the front entry at four before adding keeps the cache at four.
    std::lock_guard lock(cache.mutex);
    if (cache.entries.size() >= kKept)
        cache.entries.erase(cache.entries.begin());
    cache.entries.push_back({source, layer, photo, grid.layer});
    return grid.layer;
}

std::string sizeText(double width, double height) { return "(" + toText(width) + ", " + toText(height) + ")"; }

std::string pointText(double x, double y) { return "(" + toText(x) + ", " + toText(y) + ")"; }

bool printable(const gpu::Image& image) { return image.pixelWidth() > 0 && image.pixelHeight() > 0; }

} // namespace kiplo
