#pragma once
// Named filters with keyed parameters, run on gpu::Image:
//
//   auto f = ci::Filter::named("CIColorControls");
//   f.setValue("inputImage", image);
//   f.setValue("inputSaturation", 0.5);
//   gpu::Image out = f.outputImage();
//
// named() gives a null filter for an unknown name. outputImage() is empty without an
// "inputImage". Unknown keys and values of the wrong kind are ignored (the default stays).
// Each filter documents its keys, defaults and formula in CIFilter.cpp; a filter object is used
// by one thread at a time, the images it returns are independent of later changes.
//
// Filters: CIColorControls, CIExposureAdjust, CIHighlightShadowAdjust, CITemperatureAndTint,
// CIVignette, CIBloom, CINoiseReduction, CISharpenLuminance, CIUnsharpMask, CIGaussianBlur,
// CIColorMatrix, CIBlendWithMask.

#include "gpu/Image.h"

#include <map>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace kiplo::ci {

// A vector value ("inputNeutral" = (6500, 0), "inputRVector" = (1, 0, 0, 0), …).
struct Vector {
    std::vector<double> values;
    double at(size_t i, double fallback = 0) const { return i < values.size() ? values[i] : fallback; }
    bool operator==(const Vector&) const = default;
};

using Value = std::variant<double, Vector, gpu::Image>;

class Filter {
public:
    Filter() = default;
    static Filter named(const std::string& name);

    bool isNull() const { return !impl_; }
    explicit operator bool() const { return !isNull(); }
    const std::string& name() const;

    // Sets a key; false (value ignored) when the filter has no such key or the kind differs.
    bool setValue(const std::string& key, const Value& value);
    bool setValue(const std::string& key, const gpu::Image& image) { return setValue(key, Value(image)); }
    bool setValue(const std::string& key, double value) { return setValue(key, Value(value)); }
    bool setValue(const std::string& key, const Vector& value) { return setValue(key, Value(value)); }
    // The current value of a key (the default until set); nullptr for an unknown key.
    const Value* value(const std::string& key) const;
    // Restores every key to its default and forgets the images.
    void setDefaults();

    gpu::Image outputImage() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

} // namespace kiplo::ci
