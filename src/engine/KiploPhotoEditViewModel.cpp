/*
 * Renders the edited photo again from the working copy whenever the settings change. Each change
 * is logged and saved, then the edit adjustments, lookup table, cinema preset, grain, bloom,
 * vignette and overlay run in that order, each on the previous result. The print and the frame
 * come last, the frame through blocks queued on the main queue. A generation number, raised by
 * each full render, lets queued blocks of an older render drop out. Blocks that may run after the
 * model is gone test a weak token first.
 */
#include "engine/KiploPhotoEditViewModel.h"

#include "core/album/KiploAlbumSaver.h"
#include "effects/Kiplo_MovieEffect_Common.h"
#include "effects/frame/FrameMaker.h"
#include "effects/print/BasicEffectClass.h"
#include "effectview/controls/Kiplo_OverlaySelectView.h"
#include "effectview/presets/Kiplo_PhotoCinemaPreset.h"
#include "engine/AdjustmentSteps.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "gpu/PhotoReader.h"
#include "media/library/PhotoLibrary.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "simulation/print/DatePrintFrames.h"
#include "simulation/print/OverlayFrames.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {

// Only a longer photo is resized: 1600 × 1200 is edited at its own size, and a long side of
// exactly 1920 is kept as well.
constexpr double kWorkingLongSide = 1920;
constexpr double kFilterDebounce = 0.1;

// Both an empty name and "Nature.png" mean that no table is loaded, so the filter step is skipped
// whatever its intensity.
bool noFilter(const std::string& preset) { return preset.empty() || preset == "Nature.png"; }

// A value that is not finite is left out, as if it were 0.
double finite(double v) { return std::isfinite(v) && std::isfinite(float(v)) ? v : 0.0; }

} // namespace

// The subscription skips the value present at the start, so lastSettings_ is seeded by hand. From
// then on it supplies the old record, which the callback does not receive.
KiploPhotoEditViewModel::KiploPhotoEditViewModel()
    : presetManager(std::make_unique<Kiplo_photoCinemaPreset_Manager>())
{
    lastSettings_ = effectSettings.value();
    effectSettings
        .subscribeDropFirst([this](const KiploEffectSettings& settings) {
            // Copied before lastSettings_ is overwritten; in the other order old and new would be
            // equal and a change of film would go unnoticed.
            const KiploEffectSettings old = lastSettings_;
            lastSettings_ = settings;
            effectSettingsDidChange(old);
        })
        .store(cancellables_);
}

KiploPhotoEditViewModel::~KiploPhotoEditViewModel()
{
    if (editDebounceWorkItem)
        editDebounceWorkItem->cancel();
}

// Queues fn on the main queue and drops it when the model is gone by then. The block holds only a
// weak reference to alive_, so it does not prolong the model's life, and this is used only after
// the token was found alive.
void KiploPhotoEditViewModel::later(std::function<void(KiploPhotoEditViewModel&)> fn)
{
    std::weak_ptr<int> alive = alive_;
    MainQueue::async([this, alive, fn = std::move(fn)] {
        if (alive.lock())
            fn(*this);
    });
}

void KiploPhotoEditViewModel::load(const gpu::Image& photo)
{
    originalImage = photo;
    resizedImage = std::max(photo.width(), photo.height()) > kWorkingLongSide
                       ? resizeRenderImage(photo, kWorkingLongSide)
                       : photo;
    // With this flag set, effectSettingsDidChange stops after saving. The table load and the
    // render are done below instead, once and in that order, as the render needs the table.
    isInitializing = true;
    effectSettings = settingsManager.loadSettings().value_or(KiploEffectSettings{});
    isInitializing = false;
    loadLookupTable(effectSettings.value().filterSettings.preset);
    if (const auto working = resizedImage.value())
        applyAllEffects(*working);
}

// Clears the old table first, so after any early return lookupImage is empty and applyAllEffects
// leaves the filter out rather than using the previous film.
void KiploPhotoEditViewModel::loadLookupTable(const std::string& preset)
{
    lookupImage.reset();
    currentLookupName.reset();
    table_ = {};
    if (noFilter(preset))
        return;
    const auto path = Bundle::path(QString::fromStdString(preset));
    // Tables are read as every picture from outside is: a cut or oversized one is refused.
    const QImage bitmap = path ? gpu::readPhoto(*path).value_or(gpu::PlatformImage()).bitmap() : QImage();
    if (bitmap.isNull()) {
        log("❌ [KiploPhotoEditViewModel] Lookup image not found: " + preset);
        return;
    }
    lookupImage = gpu::Image::fromQImage(bitmap, false);
    table_ = gpu::ColorLookupTable::fromImage(*lookupImage);
    currentLookupName = preset;
}

void KiploPhotoEditViewModel::effectSettingsDidChange(const KiploEffectSettings& old)
{
    const KiploEffectSettings now = effectSettings.value();
    log("effectSettings: " + now.description());
    settingsManager.saveSettings(now);
    if (isInitializing)
        return;
    // The table is swapped at once and only the render waits. If another setting changes within
    // the 0.1 s, its immediate render already uses the new table.
    if (now.filterSettings.preset != old.filterSettings.preset) {
        // A new table renders after a short pause, so sliding through films stays fluid; the
        // assignment itself leaves the current image alone.
        loadLookupTable(now.filterSettings.preset);
        // Each new pick cancels the waiting render, so a quick run through several films renders
        // only the last one.
        if (editDebounceWorkItem)
            editDebounceWorkItem->cancel();
        std::weak_ptr<int> alive = alive_;
        editDebounceWorkItem = std::make_shared<DispatchWorkItem>([this, alive] {
            if (!alive.lock())
                return;
            // Read when the block runs, so a photo loaded during the pause is the one rendered.
            if (const auto working = resizedImage.value())
                applyAllEffects(*working);
        });
        MainQueue::asyncAfter(kFilterDebounce, editDebounceWorkItem);
        return;
    }
    if (const auto working = resizedImage.value())
        applyAllEffects(*working);
}

// Always begins with the image passed in, not the last result; otherwise each change would add its
// effects on top of those already applied.
void KiploPhotoEditViewModel::applyAllEffects(const gpu::Image& image)
{
    log("🎛️ Applying all effects");
    if (!originalImage.value()) {
        log("⚠️ No original image to apply effects to");
        return;
    }
    // Outdates every frame block still queued from earlier renders, since those carry a smaller
    // number.
    const uint64_t generation = ++generation_;
    currentImage = image;
    currentImage = applyEditAdjustments(*currentImage.value());

    KiploEffectSettings s = effectSettings.value();
    const double filterIntensity = finite(s.filterSettings.intensity);
    if (filterIntensity > 0 && lookupImage) {
        log("🎨 Applying filter with intensity: " + toText(s.filterSettings.intensity) +
            ", preset: " + s.filterSettings.preset);
        const gpu::Image out = gpu::colorLookup(*currentImage.value(), table_, float(filterIntensity));
        // An empty result is not assigned, so the later steps go on with the unfiltered image.
        if (!out.isEmpty()) {
            currentImage = out;
            log("✅ Filter applied successfully");
        } else {
            log("⚠️ Failed to apply filter effect");
        }
    }

    s = effectSettings.value();
    const double cinemaIntensity = finite(s.cinemaSettings.intensity);
    if (cinemaIntensity > 0)
        if (const auto preset = presetManager->preset(s.cinemaSettings.preset))
            currentImage = presetManager->applyPreset(*currentImage.value(), *preset, float(cinemaIntensity));

    if (finite(effectSettings.value().effectSettings.grain) > 0)
        currentImage = applyGrain(*currentImage.value());
    if (finite(effectSettings.value().effectSettings.bloom) > 0)
        currentImage = applyBloom(*currentImage.value());
    if (finite(effectSettings.value().effectSettings.vignette) > 0)
        currentImage = applyVignette(*currentImage.value());
    // The default record passes this test with intensity 0.7, but its index of -1 makes
    // applyOverlay return the image unchanged.
    if (finite(effectSettings.value().overlaySettings.intensity) > 0)
        currentImage = applyOverlay(*currentImage.value());

    s = effectSettings.value();
    const int64_t index = s.printSettings.effectClassIndex;
    log("effectSettings.printSettings.effectClassIndex: " + std::to_string(index));
    // Index 0 and negative values skip the prints and go straight to the frame.
    if (index < 1) {
        // The image to frame is taken now: a later render must not find it framed already.
        const gpu::Image current = *currentImage.value();
        later([current, generation](KiploPhotoEditViewModel& m) {
            m.frame(current, generation, "✅ Updated current image with frame effect");
        });
    } else {
        gpu::Image p = *currentImage.value();
        auto prints = allPrintEffects();
        // Beyond the end of the list no print is applied, but the image is still framed.
        if (uint64_t(index) < prints.size())
            p = prints[size_t(index)]->apply(p, QDateTime::currentDateTime());
        later([p, generation](KiploPhotoEditViewModel& m) {
            m.frame(p, generation, "✅ Updated current image with print and frame effects");
        });
    }
    log("🎛️ Current filter settings - Intensity: " + toText(s.filterSettings.intensity) +
        ", Preset: " + s.filterSettings.preset);
}

// The GPU adjustments come first, then the Core Image filters on one shared chain. A filter is
// added only when its value is not 0, so with all of them at 0 the chain returns its source
// without rendering it.
gpu::Image KiploPhotoEditViewModel::applyEditAdjustments(const gpu::Image& image) const
{
    const auto& e = effectSettings.value().editSettings;
    const gpu::Image s = engine::gpuAdjustments(image.unpremultiplied(), finite(e.brightness), finite(e.contrast),
                                                finite(e.saturation), finite(e.exposure));
    engine::CoreImageChain chain(s, contextHelper ? *contextHelper : Kiplo_GpuContextHelper::shared());
    // Highlight, shadow, sharpness, noise and vignette are judged as single precision.
    const float hi = float(finite(e.highlight)), sh = float(finite(e.shadow)), sp = float(finite(e.sharpness)),
                n = float(finite(e.noise)), v = float(finite(e.vignette));
    const double t = finite(e.temperature), ti = finite(e.tint);
    if (hi != 0 || sh != 0)
        chain.run("CIHighlightShadowAdjust",
                  {{"inputShadowAmount", double(sh) * 0.5}, {"inputHighlightAmount", 1.0 - double(hi)}});
    if (t != 0 || ti != 0) {
        // The two sides of 6500 have different slopes: temperature 1 gives 2000 and -1 gives
        // 18000. Tint 0.5 gives -75.
        const double x = 6500 - (t < 0 ? 11500 : 4500) * t, y = ti * -150;
        chain.run("CITemperatureAndTint", {{"inputTargetNeutral", ci::Vector{{x, y}}}});
    }
    if (sp != 0)
        chain.run("CISharpenLuminance", {{"inputSharpness", double(sp) * (sp < 0 ? 2.0 : 5.0)}});
    if (n != 0)
        chain.run("CINoiseReduction", {{"inputNoiseLevel", double(n) * 5.0}});
    if (v != 0)
        chain.run("CIVignette", {{"inputIntensity", double(v) * 3.0}});
    return chain.result();
}

gpu::Image KiploPhotoEditViewModel::applyGrain(const gpu::Image& image) const
{
    // Ties the grain to the image size, with a long side of 1920 as 1. At 960 the scale is 0.5, so
    // grain 0.6 reaches the kernel as 0.3.
    const float scale = float(std::max(image.width(), image.height()) / 1920.0);
    const float grain = float(finite(effectSettings.value().effectSettings.grain));
    return engine::filmGrain(image, grain * scale);
}

gpu::Image KiploPhotoEditViewModel::applyBloom(const gpu::Image& image) const
{
    // The two factors cancel out, so bloom 0.4 arrives as a strength of 0.4.
    const float strength = float(finite(effectSettings.value().effectSettings.bloom) * 2) * 0.5f;
    return Kiplo_MovieEffect_Common().applyHalation(image, Rgba{1, 1, 1, 1}, strength);
}

gpu::Image KiploPhotoEditViewModel::applyVignette(const gpu::Image& image) const
{
    const float v = float(finite(effectSettings.value().effectSettings.vignette));
    // Squaring keeps low settings gentle: 0.5 gives about 0.21, and 1 gives 0.85.
    return engine::cinemaVignette(image, v * v * 0.85f);
}

gpu::Image KiploPhotoEditViewModel::applyOverlay(const gpu::Image& image) const
{
    const auto overlay = effectSettings.value().overlaySettings;
    const double intensity = finite(overlay.intensity);
    // Checked before the cast to unsigned below, and written as a negated comparison so that
    // anything not above 0 returns early.
    if (overlay.index < 0 || !(intensity > 0))
        return image;
    const std::vector<std::string> names = Kiplo_OverlaySelectView::allTextureNames();
    if (uint64_t(overlay.index) >= names.size())
        return image;
    const std::string& name = names[size_t(overlay.index)];
    // The texture is decoded once for a run of renders with the same overlay.
    if (!overlayTexture_ || overlayTexture_->first != name) {
        const auto path = Bundle::path(QString::fromStdString(name));
        const QImage bitmap = path ? QImage(*path) : QImage();
        // A texture that cannot be read leaves the cache alone; its entry keeps its own name, so
        // it is not mistaken for this one.
        if (bitmap.isNull())
            return image;
        overlayTexture_.emplace(name, gpu::Image::fromQImage(bitmap, false));
    }
    const gpu::Image texture = overlayTexture_->second;
    const gpu::Image out = gpu::blend(texture, image, gpu::BlendMode::Screen, float(intensity));
    if (out.isEmpty())
        return image;
    Kiplo_GpuContextHelper::shared().resetContext();
    return out;
}

// The position in this list is the effectClassIndex kept in the saved settings: 1 is
// DatePrintFrame and 18 is PolaroidFrame_Type11. New prints belong at the end, as moving an entry
// would change what stored records select.
std::vector<std::unique_ptr<BasicEffectClass>> KiploPhotoEditViewModel::allPrintEffects()
{
    std::vector<std::unique_ptr<BasicEffectClass>> list;
    list.reserve(19);
    list.push_back(std::make_unique<BasicEffectClass>());
    list.push_back(std::make_unique<DatePrintFrame>());
    list.push_back(std::make_unique<DatePrintFrame_film>());
    list.push_back(std::make_unique<DatePrintFrame_Mono>());
    list.push_back(std::make_unique<DatePrintFrame_nn>());
    list.push_back(std::make_unique<DatePrintFrame_white>());
    list.push_back(std::make_unique<DatePrintFrame_dots>());
    list.push_back(std::make_unique<DatePrintFrame_dot2>());
    list.push_back(std::make_unique<FilmOverFrame_01>());
    list.push_back(std::make_unique<FilmOverFrame_02>());
    list.push_back(std::make_unique<FilmOverFrame_03>());
    list.push_back(std::make_unique<FilmOverFrame_04>());
    list.push_back(std::make_unique<DatePrintFrame_hand01>());
    list.push_back(std::make_unique<DatePrintFrame_hand02>());
    list.push_back(std::make_unique<DatePrintFrame_hand03>());
    list.push_back(std::make_unique<PolaroidFrame_Type3>());
    list.push_back(std::make_unique<PolaroidFrame_Type8>());
    list.push_back(std::make_unique<PolaroidFrame_Type9>());
    list.push_back(std::make_unique<PolaroidFrame_Type11>());
    return list;
}

void KiploPhotoEditViewModel::composeFrame(const gpu::Image& p)
{
    frame(p, generation_, "✅ Updated current image with print and frame effects");
}

// Frames under the current generation without raising it, so a full render started before the
// result is delivered replaces it.
void KiploPhotoEditViewModel::applyFrameToCurrentImage()
{
    if (const auto current = currentImage.value())
        frame(*current, generation_, "✅ Updated current image with frame effect");
}

// Reads the shared frame choice when it runs, not when the render was started. The result is
// delivered through a second queued block, which tests the generation again because a newer render
// may have begun in between.
void KiploPhotoEditViewModel::frame(const gpu::Image& p, uint64_t generation, const char* doneLine)
{
    if (generation != generation_)
        return; // a newer render frames its own result
    const KiploFrameSettings settings = KiploFrameViewModel::shared().settings.value();
    FrameMaker maker;
    const auto framed = maker.applyFrame(p, settings.ratio, settings.padding, settings.backgroundColor, settings.corner);
    // When framing fails, currentImage keeps what it held before.
    if (framed && !framed->isEmpty()) {
        const gpu::Image output = *framed;
        later([output, settings, generation](KiploPhotoEditViewModel& m) {
            if (generation == m.generation_)
                m.finishFrame(output, settings);
        });
    }
    log(doneLine);
}

// The image is set before the settings, so a listener told of the settings finds the framed image
// already in place.
void KiploPhotoEditViewModel::finishFrame(const gpu::Image& output, const KiploFrameSettings& settings)
{
    currentImage = output;
    KiploFrameViewModel::shared().settings = settings;
}

void KiploPhotoEditViewModel::saveToAlbum()
{
    // Saves what is shown, at the working size, rather than originalImage.
    const auto current = currentImage.value();
    const auto platform = current ? Kiplo_GpuContextHelper::shared().uiImage(*current) : std::nullopt;
    if (!platform) {
        log("No current image available to save.");
        return;
    }
    // The converted image is copied into the callback, which does not use the model, so later
    // edits or the model's end do not affect a save waiting for permission.
    media::PhotoLibrary::requestAuthorization([image = *platform](media::PhotoAuthorizationStatus status) {
        KiploAlbumSaver::shared().handleAuthorization(
            status,
            [](bool success, std::optional<AlbumSaverError> error) {
                if (success)
                    log("Image successfully saved to album 'Kiplo'.");
                else
                    log("Error saving image: " + (error ? error->localizedDescription : std::string("Unknown error")));
            },
            image);
    });
    Kiplo_GpuContextHelper::shared().resetContext();
}

} // namespace kiplo
