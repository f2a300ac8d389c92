/*
 * Renders a portrait by splitting one coloured picture into a person path and a background path
 * and joining them again through the mask. The sliders and the photo's width are first turned into
 * a Parameters value, and the steps take their radii and amounts from it. Both paths start from
 * the same bokeh, glow and film result, so their colours match before they diverge. The last
 * decoded film table is kept in a process-wide cache behind a mutex.
 */
#include "effects/portrait/PortaitEffect.h"

#include "core/film/EditorFilmChoices.h"
#include "core/film/FilterSettings.h"
#include "effects/FilmProcessing.h"
#include "effects/SurfaceBlurFilter.h"
#include "gpu/Filters.h"
#include "platform/Log.h"
#include "platform/SharedInstance.h"

#include <cmath>
#include <mutex>
#include <optional>
#include <string>

namespace kiplo {

namespace {

// The last look table decoded, so slider steps do not decode it again.
struct LookCache {
    std::mutex mutex;
    std::string name;
    gpu::ColorLookupTable table;
    // Tells a filled cache from an untouched one, since a stored table may be null and a name may
    // be empty.
    bool loaded = false;
};

LookCache& lookCache()
{
    static SharedInstance<LookCache> instance;
    return instance.get();
}

gpu::ColorLookupTable lookTable(const std::string& name)
{
    auto& cache = lookCache();
    {
        std::lock_guard lock(cache.mutex);
        if (cache.loaded && cache.name == name)
            return cache.table;
    }
    // Decoding happens outside the lock, so other threads are not held up by it. Two threads may
    // then decode the same table; the later one overwrites the entry, with name and table replaced
    // together under the lock.
    const auto image = FilmProcessing::loadBundleTable(name);
    const gpu::ColorLookupTable table = image ? gpu::ColorLookupTable::fromImage(*image) : gpu::ColorLookupTable();
    std::lock_guard lock(cache.mutex);
    cache.name = name;
    cache.table = table;
    // A table that failed to load is remembered too, so the same name is not tried again until
    // another name replaces it or clearLookCache() runs.
    cache.loaded = true;
    return table;
}

// Converting NaN or infinity to an integer is undefined behaviour, so these count as 0.
int32_t truncated(float v) { return std::isfinite(v) ? int32_t(v) : 0; }

} // namespace

int32_t PortaitEffect::surfaceBlurRadius(float b, float g)
{
    // Each term is cut separately: b = 0.5 and g = 0.5 give 2 + 2 = 4, although the uncut sum is
    // 5.
    const int32_t p = truncated(b * 5.0f) + truncated(b * 10.0f * g);
    return p < 2 ? 1 : p;
}

PortaitEffect::Parameters PortaitEffect::parameters(float a, float b, float c, float g)
{
    Parameters p;
    // With a 2000-pixel-wide photo g is 0.5; a = 0.5 then gives bokeh radius 15, bokeh brightness
    // 0.7 and unsharp amount 0.05 + 0.25 = 0.3.
    p.bokehRadius = g * 60.0f * a;
    p.bokehBrightness = a * 0.3f + 0.55f;
    p.glowIntensity = c * 0.6f;
    p.personBrightness = a * 0.05f;
    p.skinAmount = b * 0.3f + b * 0.8f * g;
    p.surfaceRadius = surfaceBlurRadius(b, g);
    p.unsharpAmount = a * 0.2f * g + 2.0f * a * g * g;
    p.filmPass = c != 0;
    p.backgroundBlur = p.filmPass ? c * 0.2f * g : 0.0f;
    return p;
}

void PortaitEffect::clearLookCache()
{
    auto& cache = lookCache();
    std::lock_guard lock(cache.mutex);
    cache.name.clear();
    cache.table = {};
    cache.loaded = false;
}

gpu::Image PortaitEffect::apply(const gpu::Image& image, const gpu::Image& mask, float a, float b, float c)
{
    if (image.isEmpty())
        return image;
    const float g = float(image.width()) / 4000.0f;
    const std::string lookName = FilterViewControllerPortrait::filterName();
    const float lookIntensity = FilterViewControllerPortrait::filterOpacity();

    const Parameters p = parameters(a, b, c, g);

    // 1. The background mask: 1 on the background, 0 on the person.
    const gpu::Mask background(mask, gpu::MaskChannel::Red, true);
    // 2. Bokeh of the background only.
    const gpu::Image bokeh = gpu::hexagonalBokehBlur(image, p.bokehRadius, p.bokehBrightness, background);
    // 3. Glow: soft light of the bokeh over itself.
    const gpu::Image glow = gpu::blend(bokeh, bokeh, gpu::BlendMode::SoftLight, p.glowIntensity);
    // 4. The portrait film.
    print("### filterName : " + lookName);
    // Without a usable table or lookup result, both paths continue from the uncoloured glow.
    gpu::Image look = glow;
    if (const gpu::ColorLookupTable table = lookTable(lookName); !table.isNull()) {
        const gpu::Image looked = gpu::colorLookup(glow, table, lookIntensity);
        if (!looked.isEmpty())
            look = looked;
    }

    // 5. The person: brighter, skin-smoothed, surface-blurred, sharpened.
    gpu::Image person = gpu::brightness(look, p.personBrightness);
    person = gpu::highPassSkinSmoothing(person, p.skinAmount);
    print("surfaceBlurRadius : " + toText(p.surfaceRadius) + " : " + toText(b));
    SurfaceBlurFilter surface(p.surfaceRadius);
    surface.inputImage = person;
    person = surface.outputImage();
    person = gpu::unsharpMask(person, unsharpRadius, p.unsharpAmount);

    // 6. The background: filmed and blurred by the blend strength.
    gpu::Image back = look;
    print("bgImage cache : " + toText(int(back.cachePolicy())));
    if (p.filmPass) {
        // This opacity is a separate setting from lookIntensity above. The background passes
        // through the same named film a second time here, while the person path does not.
        const float opacity = float(FilterSettings::shared().filterOpacity());
        back = FilmProcessing::applyFilm(lookName, back, c, opacity, c);
    }
    back = gpu::gaussianBlur(back, p.backgroundBlur);

    // 7. The background path where the mask says background, the person path elsewhere.
    const gpu::Image out = gpu::blendWithMask(back, person, background);
    return out.isEmpty() ? image : out;
}

} // namespace kiplo
