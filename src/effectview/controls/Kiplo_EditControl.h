#pragma once
// The adjustment controls of the editors (exposure, brightness, contrast, saturation,
// highlight, shadow, temperature, tint, sharpening, noise reduction and, for video, vignette):
// the control record, the two shared tables and the render that applies a list of controls.

#include "gpu/Image.h"

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace kiplo {

// A number the interface writes while a render on another thread reads it.
class SharedFloat {
public:
    SharedFloat(float value = 0) : value_(value) {}
    SharedFloat(const SharedFloat& other) : value_(float(other)) {}
    SharedFloat& operator=(float value)
    {
        value_.store(value, std::memory_order_relaxed);
        return *this;
    }
    operator float() const { return value_.load(std::memory_order_relaxed); }

private:
    std::atomic<float> value_;
};

// One control. The tables, the panels and the renders share the same objects, so a value set
// through one holder is what every render over that table reads. Values are set on the main
// thread; a render on a worker may read them meanwhile.
class Kiplo_EditControl_Type {
public:
    Kiplo_EditControl_Type(std::string name, std::string icon, float maxValue, float minValue, float defaultValue)
        : name(std::move(name)), icon(std::move(icon)), maxValue(maxValue), minValue(minValue),
          defaultValue(defaultValue)
    {
    }

    std::string name; // display name, and the key the render recognises
    std::string icon; // symbol image name
    float maxValue;
    float minValue;
    float defaultValue;
    SharedFloat value = 0;
};

using EditControlList = std::vector<std::shared_ptr<Kiplo_EditControl_Type>>;

// The photo table: Exposure, Bright, Contrast, Saturation, Highlight, Shadow, Temperature, Tint,
// Sharp, Noise. Made once per process on first use; not persisted.
class EditControl_Photo_List {
public:
    static const EditControlList& controls();
};

// The same ten controls (objects of its own) and Vignette.
class EditControl_Video_List {
public:
    static const EditControlList& controls();
};

class Kiplo_EditControl_Render {
public:
    explicit Kiplo_EditControl_Render(EditControlList controls) : controls(std::move(controls)) {}

    EditControlList controls;

    // The current values over `image`: brightness 0.2 b, contrast 1 + 0.5 c, saturation 1 + s,
    // exposure 0.5 e; then, on that image as 8-bit pixels (what a render of it gives, rounded
    // within the one render that asks for the result), highlight/shadow (shadow 0.5 sh,
    // highlight 1 − h), temperature and tint, noise reduction 5 n, sharpening and vignette 3 v.
    // A step whose value is 0 is left out; the result is un-premultiplied. Values are read once,
    // at the start; a later control of the same name wins.
    gpu::Image render(const gpu::Image& image) const;
    // "CITemperatureAndTint" with the target neutral (6500 − 11500 t for t < 0, else
    // 6500 − 4500 t; −150 tint).
    static gpu::Image applyTemperature(const gpu::Image& image, float temperature, float tint);
    // "CISharpenLuminance" with sharpness 2 sp below 0, else 5 sp.
    static gpu::Image applySharpen(const gpu::Image& image, float sharp);
};

} // namespace kiplo
