#pragma once
// The classic image editor's effect chain. The editor snapshots its values on the interface
// thread (ImageEditSettings); one renderer, used by one thread at a time (the editor's render
// worker), builds the chain from a snapshot: blend, colour lookup, brightness, blur, glitch,
// film, texture overlay, preset look, bloom, vintage, tone, grain, print frame.

#include "effects/FilterObjects.h"
#include "effects/Kiplo_MovieEffect_Common.h"
#include "effectview/video/KiploRND_VideoProcessor.h"
#include "gpu/Image.h"

#include <QDateTime>

#include <memory>
#include <string>

namespace kiplo {

class BasicEffectClass;
class ImageEffectPreset;

// A strength floored to hundredths: floor(v × 100 + 0.0001) / 100 in double precision, so a
// single-precision −0.3 stays −0.3 and 0.009 floors to 0.
double flooredHundredths(double value);

struct ImageEditSettings {
    float grainValue = 0;
    float bloomValue = 0;
    float glitchValue = 0;
    float blendValue = 0;
    float brightValue = 0;
    float blurValue = 0;
    float toneValue = 0;
    float vintage = 0;
    std::shared_ptr<ImageEffectPreset> preset;
    // The editor's film (a bundle lookup image) and its strength.
    std::string filmName;
    float filmOpacity = 1;
    // The texture overlay and the print frame (none: skipped), and the frame's date.
    std::shared_ptr<BasicEffectClass> overlay;
    std::shared_ptr<BasicEffectClass> frame;
    QDateTime date;
};

class ImageEditRenderer {
public:
    Kiplo_MovieEffect_Common commonFilter;
    ColorLookupFilter colorLookupFilter;
    KiploRND_VideoProcessor videoFilter;

    // The chain over `image` (lazy: nothing is rendered here). The preset's look is driven here,
    // so a preset is rendered by one renderer at a time.
    gpu::Image renderEffects(const gpu::Image& image, const ImageEditSettings& settings);
};

} // namespace kiplo
