#pragma once
// Filter objects over the gpu filter functions, for renderers that keep a filter with its
// settings between calls: set the input and the settings, read the output. The output image
// holds everything it needs by value, so changing a filter later never alters an image it has
// already produced. A filter object is used by one thread at a time unless its owner guards it.

#include "gpu/Filters.h"
#include "gpu/Image.h"

namespace kiplo {

// Colour lookup with a table image and an intensity.
class ColorLookupFilter {
public:
    gpu::Image inputImage;
    float intensity = 1;

    // Sets the table from a 512 × 512 table image (an empty image clears it).
    void setLookupImage(const gpu::Image& table);
    const gpu::ColorLookupTable& table() const { return table_; }
    bool hasTable() const { return !table_.isNull(); }

    // The looked-up input; empty without an input or without a table.
    gpu::Image outputImage() const;

private:
    gpu::ColorLookupTable table_;
};

// Gaussian blur (sigma = radius pixels); radius 0 passes the input on.
struct GaussianBlurFilter {
    gpu::Image inputImage;
    float radius = 10;
    gpu::Image outputImage() const { return gpu::gaussianBlur(inputImage, radius); }
};

// Bokeh blur with a hexagonal aperture.
struct HexagonalBokehBlurFilter {
    gpu::Image inputImage;
    float radius = 10;
    float brightness = 0;
};

} // namespace kiplo
