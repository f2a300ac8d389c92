/*
 * Builds the effect chain by passing one image through a fixed order of steps, each working on the
 * result of the one before. A step is left out when its strength does not call for it or its
 * effect is absent, but the film is applied on every call. The strengths up to glitch are floored
 * to hundredths before they are tested, while bloom, vintage, tone and grain are tested as they
 * come. Building the chain writes to the renderer's own filter objects, so two threads must not
 * use one renderer at once.
 */
#include "classic/imageedit/ImageEditRender.h"

#include "classic/imageedit/ImageEffectPreset.h"
#include "effects/FilmProcessing.h"
#include "effects/KernelCall.h"
#include "effects/Kiplo_Effector.h"
#include "effects/print/BasicEffectClass.h"
#include "effectview/presets/VideoEditor_Filter_Temperature.h"
#include "gpu/Filters.h"
#include "gpu/Kernel.h"
#include "platform/Log.h"

#include <cmath>

namespace kiplo {

namespace {

// A step that yields nothing leaves the image of the step before.
gpu::Image orKeep(const gpu::Image& result, const gpu::Image& before) { return result.isEmpty() ? before : result; }

// std::to_string gives six decimals, so 0.300000 is cut to 0.3, while 1.000000 is cut to "1." and
// then gets one zero back.
std::string number(double v)
{
    std::string s = std::to_string(v);
    while (s.size() > 1 && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.push_back('0');
    return s;
}

} // namespace

double flooredHundredths(double value) { return std::floor(value * 100 + 0.0001) / 100; }

gpu::Image ImageEditRenderer::renderEffects(const gpu::Image& input, const ImageEditSettings& s)
{
    gpu::Image image = input;
    // Blend: the image multiplied with itself.
    if (const double blend = flooredHundredths(s.blendValue); blend > 0) {
        const float intensity = float(blend * 1.5);
        reportFilterCall("multiply", {{"intensity", intensity}}, image);
        image = orKeep(gpu::blend(image, image, gpu::BlendMode::Multiply, intensity), image);
    }
    // The general lookup step: it holds no table, so it passes the image on.
    log("colorLookupFilter.intensity : " + number(colorLookupFilter.intensity));
    if (colorLookupFilter.intensity > 0) {
        colorLookupFilter.inputImage = image;
        image = orKeep(colorLookupFilter.outputImage(), image);
        // Emptied again because the filter outlives this call and would otherwise keep hold of the
        // photo.
        colorLookupFilter.inputImage = {};
    } else {
        log("필터 적용 안함");
    }
    if (const double bright = flooredHundredths(s.brightValue); bright != 0) {
        const float b = float(bright * 0.2);
        reportFilterCall("brightness", {{"brightness", b}}, image);
        image = orKeep(gpu::brightness(image, b), image);
    }
    // Blur 0.5 gives a radius of 0.5 × 10 × 1920 / 4000 + 0.5 = 2.9 on an image 1920 wide, and 5.5
    // on one 4000 wide.
    if (const double blur = flooredHundredths(s.blurValue); blur > 0) {
        log("EffectChange blurValue : " + number(blur));
        // Scaled by the width so the preview and the full-size render look alike.
        const float radius = float(blur * 10 * (image.width() / 4000.0) + 0.5);
        reportFilterCall("gaussianBlur", {{"radius", radius}}, image);
        image = orKeep(gpu::gaussianBlur(image, radius), image);
    }
    if (const double glitch = flooredHundredths(s.glitchValue); glitch > 0) {
        static const gpu::Kernel kernel = gpu::Kernel::named("ColorGlitch");
        image = runKernel(kernel, image, {{"ratio", float(glitch * 0.02)}}, gpu::PixelFormat::RGBA32F);
    }
    reportFilterCall("applyFilm", {{"opacity", s.filmOpacity}}, image);
    image = FilmProcessing::applyFilm(s.filmName, image, 0, s.filmOpacity, 0);
    // The texture overlay right after the film, so the looks below grade it with the photo.
    if (s.overlay) {
        reportFilterCall("overlay", {}, image);
        image = orKeep(s.overlay->apply(image, s.date), image);
    }
    if (s.preset) {
        log("selectedEffectPreset != nil");
        if (s.preset->cinemaEffect) {
            // Bloom drives the look but cannot switch it off: 0 gives 0.5, and both 1 and −1 give
            // 1.
            const float value = std::fabs(s.bloomValue) * 0.5f + 0.5f;
            reportFilterCall(s.preset->cinemaEffect->typeName(), {{"value", value}}, image);
            image = orKeep(s.preset->cinemaEffect->apply(image, value), image);
        } else {
            log("selectedEffectPreset.cinemaEffect == nil");
        }
    }
    if (s.bloomValue != 0) {
        videoFilter.bloom = s.bloomValue;
        videoFilter.tone = s.toneValue;
        const float strength = s.bloomValue * 0.5f + 0.3f;
        reportFilterCall("bloom", {{"strength", strength}}, image);
        image = commonFilter.bloomComposite(image, strength);
    }
    if (s.vintage != 0) {
        // videoFilter keeps its fields between renders, so they are set right before the step
        // runs. The sign of vintage is dropped here: −0.4 acts as 0.4.
        videoFilter.tone = s.toneValue;
        videoFilter.vintage = std::fabs(s.vintage);
        image = videoFilter.applyVintage(image);
    }
    if (s.toneValue != 0) {
        // The tone value places the overlay and the vintage value sets its strength, so the two
        // controls act together here.
        reportFilterCall("toneOverlay", {{"position", s.toneValue}, {"strength", s.vintage}}, image);
        image = orKeep(VideoEditor_Filter_Temperature::blendOverlay(image, s.toneValue, s.vintage), image);
    }
    if (s.grainValue != 0) {
        videoFilter.grain = s.grainValue * 0.5f;
        image = videoFilter.applyGrain(image);
    }
    // The print frame last: a date stamp or a card lies over the finished photo.
    if (s.frame) {
        reportFilterCall("frame", {}, image);
        image = orKeep(s.frame->apply(image, s.date), image);
    }
    log("EffectChange grainValue : " + number(flooredHundredths(s.grainValue)));
    return image;
}

} // namespace kiplo
