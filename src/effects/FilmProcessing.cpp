/*
 * Renders a film in three stages: a colour lookup through one process-wide filter, tone steps for
 * films that have a correction, then un-premultiplying with optional bloom and grain. The filter,
 * the name of its table, the table loader and the grain time source sit in one struct under one
 * mutex, because renders and setters may come from different threads. A render holds that mutex
 * for the lookup stage and again briefly to fetch the time source; the rest works on the call's
 * own image.
 */
#include "effects/FilmProcessing.h"

#include "effects/FilmCorrections.h"
#include "effects/FilterObjects.h"
#include "effects/KernelCall.h"
#include "effects/Kiplo_MovieEffect_Common.h"
#include "gpu/Filters.h"
#include "gpu/Kernel.h"
#include "gpu/PhotoReader.h"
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

int64_t randomGrainTime()
{
    CommonProcessing::GrainTimeSource source;
    {
        auto& s = shared();
        std::lock_guard lock(s.mutex);
        // Copied under the lock but called after it is released, so a slow source does not hold up
        // lookups and may itself use functions that take this mutex.
        source = s.grainTime;
    }
    if (source)
        return source();
    // One engine per thread, so drawing a number needs no lock.
    thread_local std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<int64_t>(0, 999)(engine);
}

} // namespace

std::optional<Image> FilmProcessing::loadBundleTable(const std::string& name)
{
    const auto path = Bundle::path(QString::fromStdString(name));
    // A name the bundle does not know returns quietly; only a file that is found but cannot be
    // read is logged.
    if (!path)
        return std::nullopt;
    const auto table = gpu::readPhoto(*path);
    if (!table) {
        log("❌ [FilmProcessing] The lookup table " + name + " cannot be used: " + describe(table.error()));
        return std::nullopt;
    }
    return Image::fromQImage(table->bitmap(), true);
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
    // Filter and name must go together: with the old name left behind, the next applyFilm for that
    // film would skip loading and run a new filter that has no table.
    s.filter.reset();
    s.cachedName.clear();
}

Image FilmProcessing::applyFilm(const std::string& lutName, const Image& image, float radius, float opacity, float bloom)
{
    Image out = image;
    {
        // This scope has to close before the grain pass, since randomGrainTime locks the same
        // non-recursive mutex.
        auto& s = shared();
        std::lock_guard lock(s.mutex);
        if (!s.filter)
            s.filter = std::make_unique<ColorLookupFilter>();
        s.filter->intensity = opacity;
        if (lutName != s.cachedName) {
            // The loader runs with the mutex held, so it must not call setTableLoader,
            // cachedLutName, reset or applyFilm. The name changes only after a table was set, so a
            // failed load is tried again on the next call.
            const auto table = s.loader ? s.loader(lutName) : loadBundleTable(lutName);
            if (table && !table->isEmpty()) {
                s.filter->setLookupImage(*table);
                s.cachedName = lutName;
            }
        }
        if (opacity != 0.0f) {
            s.filter->inputImage = image;
            const Image looked = s.filter->outputImage();
            // Lets go of the frame, which the shared filter would otherwise keep alive until the
            // next render.
            s.filter->inputImage = {};
            if (!looked.isEmpty())
                out = looked;
        }
    }

    const FilmCorrection* correction = filmCorrection(lutName);
    if (!correction) {
        // The live preview's path: the lookup result itself, without the final pass (which would
        // un-premultiply it). Only these films log the two lines, as the system always has.
        if (radius == 0.0f && bloom == 0.0f)
            return out;
        print("grain radius :", radius);
        print("sizeRatio :", image.width() / 3200.0);
        return CommonProcessing::applyGrainAndBloom(out, radius, bloom);
    }
    // Films with a correction always take the final pass, so their result is un-premultiplied even
    // when radius and bloom are both 0.
    out = applyToneSteps(correction->steps, out, correction->driver == CorrectionDriver::Radius ? radius : opacity);
    return CommonProcessing::applyGrainAndBloom(out, radius * correction->grainScale, bloom);
}

Image FilmProcessing_gray::applyTMax(const Image& image, float strength)
{
    return applyToneSteps(film::kTMaxSteps, image, strength);
}

Image FilmProcessing_gray::applyIlford(const Image& image, float strength)
{
    return applyToneSteps(film::kIlfordSteps, image, strength);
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
    // Bloom goes first so that the grain lies over the glow and is not spread by it.
    if (bloom > 0.0f)
        img = common().bloomComposite(img, bloom);
    if (radius > 0.0f) {
        // Maps a radius in (0, 1] to a kernel radius above 0.3 and up to 1: 0.5 gives 0.65. Grain
        // therefore starts at a visible size instead of growing from nothing.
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
