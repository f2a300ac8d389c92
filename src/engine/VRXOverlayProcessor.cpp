/*
 * Lays one texture of the overlay list over an image and keeps the scaled texture between calls.
 * An apply checks the settings, refills the cache when the index or the image size has changed,
 * and passes the cached texture on to the compositing. The cache members have no lock, so applies
 * on one instance must not overlap. Changes to the published index and intensity are saved through
 * bindings set up after the stored values are loaded.
 */
#include "engine/VRXOverlayProcessor.h"

#include "effectview/controls/Kiplo_OverlaySelectView.h"
#include "gpu/Filters.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Bundle.h"
#include "platform/Log.h"

#include <QImage>

#include <algorithm>

namespace kiplo {

namespace {

std::string sizeText(double w, double h)
{
    return "(" + toText(w) + ", " + toText(h) + ")";
}

} // namespace

VRXOverlayProcessor::VRXOverlayProcessor(std::string key) : VRXEffectorBase(std::move(key))
{
    loadSettings();
    setupBindings();
}

void VRXOverlayProcessor::loadSettings()
{
    // With nothing stored the index becomes -1, which replaces the member's initial 0 and means no
    // overlay, where 0 would pick the first texture.
    currentOverlayIndex = readInt("overlayIndex").value_or(-1);
    currentIntensity = readDouble("intensity").value_or(0.7);
}

void VRXOverlayProcessor::setupBindings()
{
    bind<VRXOverlayProcessor>(currentOverlayIndex, [](VRXOverlayProcessor* self, int64_t index) {
        if (self)
            self->saveParameter(Value(index), "overlayIndex", false);
    });
    bind<VRXOverlayProcessor>(currentIntensity, [](VRXOverlayProcessor* self, double value) {
        if (!self)
            return;
        log("Overlay Intensity changed to: " + engine::twoDecimals(value));
        self->saveParameter(Value(value), "intensity", false);
    });
}

bool VRXOverlayProcessor::hasEffect() const
{
    return currentIntensity.value() > 0 && currentOverlayIndex.value() >= 0;
}

void VRXOverlayProcessor::applyEffect(const gpu::Image& image, const Completion& completion)
{
    const double intensity = currentIntensity.value();
    const int64_t index = currentOverlayIndex.value();
    // Written as a negation so that NaN also leaves here; usable sees the value after narrowing to
    // float, the form in which it reaches the compositing.
    if (!(intensity > 0) || index < 0 || !engine::usable(double(float(intensity))) || image.isEmpty()) {
        completion(image);
        return;
    }
    const gpu::Size size = image.size();
    if (lastOverlayIndex != index || !lastBaseSize || *lastBaseSize != size) {
        const std::vector<std::string> names = Kiplo_OverlaySelectView::allTextureNames();
        if (index >= int64_t(names.size())) {
            // The cache still holds the texture of another index: laying it under this one
            // would show the wrong texture.
            completion(image);
            return;
        }
        // A texture that fails to load is remembered too: the index and size are stored beside an
        // empty cache, so later frames of that size pass through without trying the file again.
        cachedOverlayImage = loadOverlayImage(names[size_t(index)], size.width, size.height);
        lastOverlayIndex = index;
        lastBaseSize = size;
    }
    completion(cachedOverlayImage ? compositeOverlay(image, *cachedOverlayImage, float(intensity)) : image);
}

std::optional<gpu::Image> VRXOverlayProcessor::loadOverlayImage(const std::string& name, double width, double height)
{
    const auto path = Bundle::path(QString::fromStdString(name));
    const QImage bitmap = path ? QImage(*path) : QImage();
    if (bitmap.isNull() || bitmap.width() <= 0 || bitmap.height() <= 0)
        return std::nullopt;
    const gpu::Image texture = gpu::Image::fromQImage(bitmap, false);
    const double e = double(bitmap.width()) / double(bitmap.height());
    const double m = std::max(width, height);
    // The shorter side becomes m, so the texture covers the image in either orientation: for a
    // 1000 × 1500 image m is 1500, and a 2000 × 1000 texture (e = 2) becomes 3000 × 1500, a 1000 ×
    // 2000 one (e = 0.5) 1500 × 3000.
    const gpu::Size target = e > 1 ? gpu::Size{m * e, m} : gpu::Size{m, m / e};
    gpu::Image resized = texture.resized(target);
    if (resized.isEmpty())
        resized = texture;
    // Kept as pixels: the scale is worked out once for a run of frames of one size, not on
    // every render.
    if (auto pixels = Kiplo_GpuContextHelper::shared().ciImage(resized))
        resized = *pixels;
    log("baseSize: " + sizeText(width, height));
    log("resizedImage size: " + sizeText(resized.width(), resized.height()));
    return resized;
}

gpu::Image VRXOverlayProcessor::compositeOverlay(const gpu::Image& image, const gpu::Image& overlay, float opacity)
{
    gpu::Layer layer;
    layer.content = overlay;
    layer.position = {image.width() * 0.5, image.height() * 0.5};
    layer.opacity = opacity;
    layer.blendMode = gpu::BlendMode::Screen;
    const gpu::Image out = gpu::multilayerComposite(image, {layer});
    if (out.isEmpty())
        return image;
    Kiplo_GpuContextHelper::shared().resetContext();
    return out;
}

} // namespace kiplo
