#include "effects/FilmProcessing.h"

#include "effects/FilterObjects.h"
#include "effects/KernelCall.h"
#include "effects/Kiplo_MovieEffect_Common.h"
#include "effects/SurfaceBlurFilter.h"
#include "gpu/Filters.h"
#include "gpu/Kernel.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/SharedInstance.h"

#include <QImage>

#include <memory>
#include <mutex>
#include <random>
#include <utility>

namespace kiplo {

using gpu::Image;

namespace {

// The one lookup filter of all films and the name of the table it holds.
struct SharedFilm {
    std::mutex mutex;
    std::unique_ptr<ColorLookupFilter> filter;
    std::string cachedName;
    FilmProcessing::TableLoader loader;
    CommonProcessing::GrainTimeSource grainTime;
};

SharedFilm& shared()
{
    static SharedInstance<SharedFilm> instance;
    return instance.get();
}

// Highlight/shadow filter on the image un-premultiplied, its output un-premultiplied.
Image highlightShadow(const Image& image, float highlight, float shadow)
{
    HighlightShadowFilter filter;
    filter.inputImage = image.unpremultiplied();
    filter.highlight = highlight;
    filter.shadow = shadow;
    const Image out = filter.outputImage();
    return out.isEmpty() ? filter.inputImage : out.unpremultiplied();
}

// Tone chain of the bright films ("BB White.jpg", "BB Wedding.jpg").
Image toneChainA(const Image& image, float r)
{
    Image out = highlightShadow(image, 0.5f * r, 0.7f * r);
    if (0.02f * r != 0.0f)
        out = gpu::exposure(gpu::brightness(out, 0.02f * r), 0.02f * r);
    if (1.0f - 0.2f * r != 1.0f)
        out = gpu::contrast(gpu::saturation(out, 1.0f - 0.2f * r), 1.0f - 0.2f * r);
    return out;
}

// Tone chain of "KD Ektar 100.jpg".
Image toneChainB(const Image& image, float r)
{
    Image out = highlightShadow(image, 0.5f * r, -0.9f * r);
    if (-0.01f * r != 0.0f)
        out = gpu::brightness(out, -0.01f * r);
    if (0.02f * r != 0.0f)
        out = gpu::exposure(out, 0.02f * r);
    if (1.0f - 0.2f * r != 1.0f)
        out = gpu::saturation(out, 1.0f - 0.2f * r);
    if (1.0f + 0.1f * r != 1.0f)
        out = gpu::contrast(out, 1.0f + 0.1f * r);
    return out;
}

int64_t randomGrainTime()
{
    CommonProcessing::GrainTimeSource source;
    {
        auto& s = shared();
        std::lock_guard lock(s.mutex);
        source = s.grainTime;
    }
    if (source)
        return source();
    thread_local std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<int64_t>(0, 999)(engine);
}

} // namespace

std::optional<Image> FilmProcessing::loadBundleTable(const std::string& name)
{
    const auto path = Bundle::path(QString::fromStdString(name));
    if (!path)
        return std::nullopt;
    const QImage bitmap(*path);
    if (bitmap.isNull())
        return std::nullopt;
    return Image::fromQImage(bitmap, true);
}

FilmProcessing::TableLoader FilmProcessing::setTableLoader(TableLoader loader)
{
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    return std::exchange(s.loader, std::move(loader));
}

std::string FilmProcessing::cachedLutName()
{
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    return s.cachedName;
}

void FilmProcessing::reset()
{
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    s.filter.reset();
    s.cachedName.clear();
}

Image FilmProcessing::applyFilm(const std::string& lutName, const Image& image, float radius, float opacity, float bloom)
{
    Image out = image;
    {
        auto& s = shared();
        std::lock_guard lock(s.mutex);
        if (!s.filter)
            s.filter = std::make_unique<ColorLookupFilter>();
        s.filter->intensity = opacity;
        if (lutName != s.cachedName) {
            const auto table = s.loader ? s.loader(lutName) : loadBundleTable(lutName);
            if (table && !table->isEmpty()) {
                s.filter->setLookupImage(*table);
                s.cachedName = lutName;
            }
        }
        if (opacity != 0.0f) {
            s.filter->inputImage = image;
            const Image looked = s.filter->outputImage();
            s.filter->inputImage = {};
            if (!looked.isEmpty())
                out = looked;
        }
    }

    float grainRadius = radius;
    if (lutName == "Nature.png") {
        out = gpu::saturation(out, 1.0f + 0.1f * opacity);
        grainRadius = radius * 0.7f;
    } else if (lutName == "FJ Provia 400.jpg") {
        out = gpu::saturation(out, 1.0f + 0.05f * opacity);
    } else if (lutName == "BB White.jpg" || lutName == "BB Wedding.jpg") {
        out = toneChainA(out, radius);
    } else if (lutName == "KD Ektar 100.jpg") {
        out = toneChainB(out, radius);
        grainRadius = radius * 1.1f;
    } else if (lutName == "KD TMax 100.jpg") {
        out = FilmProcessing_gray::applyTMax(out, opacity);
    } else if (lutName == "Ilford 100.jpg") {
        out = FilmProcessing_gray::applyIlford(out, opacity);
    } else {
        if (radius == 0.0f && bloom == 0.0f)
            return out;
        print("grain radius :", radius);
        print("sizeRatio :", image.width() / 3200.0);
    }
    return CommonProcessing::applyGrainAndBloom(out, grainRadius, bloom);
}

Image FilmProcessing_gray::applyTMax(const Image& image, float strength)
{
    Image out = image.unpremultiplied();
    if (-0.3f * strength != 0.0f)
        out = gpu::exposure(out, -0.3f * strength);
    out = gpu::saturation(out, 0.0f);
    if (1.0f + 0.5f * strength != 1.0f)
        out = gpu::contrast(out, 1.0f + 0.5f * strength);
    return out;
}

Image FilmProcessing_gray::applyIlford(const Image& image, float strength)
{
    Image out = highlightShadow(image, -0.07f * strength, -0.4f * strength);
    if (-0.15f * strength != 0.0f)
        out = gpu::brightness(out, -0.15f * strength);
    if (-0.05f * strength != 0.0f)
        out = gpu::exposure(out, -0.05f * strength);
    out = gpu::saturation(out, 0.0f);
    if (1.0f + 0.2f * strength != 1.0f)
        out = gpu::contrast(out, 1.0f + 0.2f * strength);
    return out;
}

CommonProcessing::GrainTimeSource CommonProcessing::setGrainTimeSource(GrainTimeSource source)
{
    auto& s = shared();
    std::lock_guard lock(s.mutex);
    return std::exchange(s.grainTime, std::move(source));
}

Kiplo_MovieEffect_Common& CommonProcessing::common()
{
    static Kiplo_MovieEffect_Common instance;
    return instance;
}

Image CommonProcessing::applyGrainAndBloom(const Image& image, float radius, float bloom)
{
    Image img = image.unpremultiplied();
    if (bloom > 0.0f)
        img = common().bloomComposite(img, bloom);
    if (radius > 0.0f) {
        const float kernelRadius = 0.7f * radius + 0.3f;
        const Image grained = runKernel(gpu::Kernel::named("VideoEditFilmGrain"), img,
                                        {{"time", randomGrainTime()},
                                         {"radius", kernelRadius},
                                         {"width", uint64_t(img.pixelWidth())},
                                         {"height", uint64_t(img.pixelHeight())}});
        print("CommonProcessing grainRadius :", kernelRadius);
        return grained;
    }
    return img;
}

} // namespace kiplo
