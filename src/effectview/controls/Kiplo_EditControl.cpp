/*
 * Defines the adjustment controls for photos and videos and renders an image with their values. A
 * control is linked to its effect by name alone: render copies the values into a Values struct
 * through slot(), then applies the steps in a fixed order, whatever the order of the list. The
 * basic colour steps come first on the unrounded image; the filter steps follow on an 8-bit
 * version, and only when one of them is needed. A value of 0 leaves its step out.
 */
#include "effectview/controls/Kiplo_EditControl.h"

#include "gpu/CIFilter.h"
#include "gpu/Filters.h"
#include "gpu/Kernel.h"
#include "platform/SharedInstance.h"

#include <array>

namespace kiplo {

namespace {

// The name doubles as the key that Values::slot compares, so a renamed row needs the same change
// there or its value is ignored.
struct ControlRow {
    const char* name;
    const char* icon;
    float minValue;
    float maxValue;
};

constexpr std::array<ControlRow, 10> kCommonRows{{
    {"Exposure", "plusminus.circle", -1, 1},
    {"Bright", "sun.max.fill", -1, 1},
    {"Contrast", "circle.righthalf.filled", -1, 1},
    {"Saturation", "drop.degreesign", -1, 1},
    {"Highlight", "circle.hexagongrid.circle", 0, 1},
    {"Shadow", "circle.dotted.circle", -1, 1},
    {"Temperature", "thermometer.sun", -1, 1},
    {"Tint", "eyedropper", -1, 1},
    {"Sharp", "righttriangle", -1, 1},
    {"Noise", "eraser", 0, 1},
}};
constexpr ControlRow kVignetteRow{"Vignette", "circle.dashed.inset.filled", 0, 1};

std::unique_ptr<EditControlList> makeTable(bool withVignette)
{
    auto list = std::make_unique<EditControlList>();
    auto add = [&](const ControlRow& r) {
        // The constructor takes the maximum before the minimum, the reverse of the row's field
        // order. The last argument starts the control at 0, which render treats as no change.
        list->push_back(std::make_shared<Kiplo_EditControl_Type>(r.name, r.icon, r.maxValue, r.minValue, 0.0f));
    };
    for (const ControlRow& r : kCommonRows)
        add(r);
    if (withVignette)
        add(kVignetteRow);
    return list;
}

// The values a render reads, by control name.
struct Values {
    float exposure = 0, bright = 0, contrast = 0, saturation = 0, temperature = 0, tint = 0, sharp = 0, noise = 0,
          vignette = 0, highlight = 0, shadow = 0;

    // Returns null for an unknown name, and render then skips that control.
    float* slot(const std::string& name)
    {
        static constexpr std::pair<const char*, float Values::*> kSlots[] = {
            {"Exposure", &Values::exposure},       {"Bright", &Values::bright},     {"Contrast", &Values::contrast},
            {"Saturation", &Values::saturation},   {"Temperature", &Values::temperature}, {"Tint", &Values::tint},
            {"Sharp", &Values::sharp},             {"Noise", &Values::noise},       {"Vignette", &Values::vignette},
            {"Highlight", &Values::highlight},     {"Shadow", &Values::shadow},
        };
        for (const auto& [key, member] : kSlots)
            if (name == key)
                return &(this->*member);
        return nullptr;
    }
};

} // namespace

const EditControlList& EditControl_Photo_List::controls()
{
    // A local static is initialised once, even when two threads make the first call together.
    static SharedInstance<EditControlList> instance([] { return makeTable(false); });
    return instance.get();
}

const EditControlList& EditControl_Video_List::controls()
{
    static SharedInstance<EditControlList> instance([] { return makeTable(true); });
    return instance.get();
}

gpu::Image Kiplo_EditControl_Render::applyTemperature(const gpu::Image& image, float temperature, float tint)
{
    // Two slopes that meet at 6500: −1 gives 18000, 0 gives 6500 and 1 gives 2000. A single slope
    // could not reach both ends.
    const float x = temperature < 0 ? 6500.0f - 11500.0f * temperature : 6500.0f - 4500.0f * temperature;
    const float y = -150.0f * tint;
    ci::Filter filter = ci::Filter::named("CITemperatureAndTint");
    filter.setValue("inputImage", image);
    filter.setValue("inputTargetNeutral", ci::Vector{{double(x), double(y)}});
    return filter.outputImage();
}

gpu::Image Kiplo_EditControl_Render::applySharpen(const gpu::Image& image, float sharp)
{
    ci::Filter filter = ci::Filter::named("CISharpenLuminance");
    filter.setValue("inputImage", image);
    // Softening and sharpening have different strengths: −1 gives −2, while 0.5 gives 2.5 and 1
    // gives 5.
    filter.setValue("inputSharpness", double(sharp < 0 ? 2.0f * sharp : 5.0f * sharp));
    return filter.outputImage();
}

gpu::Image Kiplo_EditControl_Render::render(const gpu::Image& image) const
{
    const gpu::Image straight = image.unpremultiplied();
    if (controls.empty())
        return straight;
    Values v;
    // The values are read once, so all later steps use the same set. If two controls share a name,
    // the later one wins.
    for (const auto& control : controls)
        if (control)
            if (float* slot = v.slot(control->name))
                *slot = control->value;

    gpu::Image out = straight;
    // Each slider value is scaled round the step's neutral point: bright 0.5 adds 0.1, contrast −1
    // gives a factor of 0.5, saturation −1 gives 0 and exposure 1 gives 0.5.
    if (v.bright != 0)
        out = gpu::brightness(out, 0.2f * v.bright);
    if (v.contrast != 0)
        out = gpu::contrast(out, 1.0f + 0.5f * v.contrast);
    if (v.saturation != 0)
        out = gpu::saturation(out, 1.0f + v.saturation);
    if (v.exposure != 0)
        out = gpu::exposure(out, 0.5f * v.exposure);

    // Highlight with shadow, and temperature with tint, share one filter each, so either value is
    // enough to run it.
    const bool highlightShadow = v.highlight != 0 || v.shadow != 0;
    const bool temperature = v.temperature != 0 || v.tint != 0;
    // Leaves before the rounding below, so an image with only the basic steps keeps its full
    // precision.
    if (!highlightShadow && !temperature && v.noise == 0 && v.sharp == 0 && v.vignette == 0)
        return out.unpremultiplied();
    // The Core Image steps work on the adjusted image as 8-bit pixels: rounded within the render
    // that asks for the result (as a render of it apart would give them), so a render queue only
    // builds the picture's steps and the pixels are all made in one render.
    static const gpu::Kernel eightBits = gpu::Kernel::named("Kiplo_RoundTo8Bits");
    gpu::Image ci = eightBits.apply(out);
    // If the rounding yields no image, the result still carries the basic steps but none of the
    // filter steps.
    if (ci.isEmpty())
        return out.unpremultiplied();
    // Each call feeds the current image in and puts the result back in ci, so the calls below form
    // a chain and their order matters.
    auto run = [&ci](const char* name, std::initializer_list<std::pair<const char*, ci::Value>> values) {
        ci::Filter filter = ci::Filter::named(name);
        filter.setValue("inputImage", ci);
        for (const auto& [key, value] : values)
            filter.setValue(key, value);
        ci = filter.outputImage();
    };
    // Highlight is inverted: 0 passes 1.0, which leaves highlights alone, and 1 passes 0. Shadow
    // is halved, so −1 … 1 becomes −0.5 … 0.5.
    if (highlightShadow)
        run("CIHighlightShadowAdjust",
            {{"inputShadowAmount", double(0.5f * v.shadow)}, {"inputHighlightAmount", double(1.0f - v.highlight)}});
    if (temperature)
        ci = applyTemperature(ci, v.temperature, v.tint);
    // Noise reduction runs before sharpening, so that grain is not sharpened first.
    if (v.noise != 0)
        run("CINoiseReduction", {{"inputNoiseLevel", double(5.0f * v.noise)}});
    if (v.sharp != 0)
        ci = applySharpen(ci, v.sharp);
    // Comes last, so the darkened edges are not altered by the other filters.
    if (v.vignette != 0)
        run("CIVignette", {{"inputIntensity", double(3.0f * v.vignette)}});
    return ci.unpremultiplied();
}

} // namespace kiplo
