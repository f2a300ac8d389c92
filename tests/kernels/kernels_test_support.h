/*
 * Turns a function of position into a float image and a rendered image back into plain floats, so
 * tests can state inputs and results as numbers. Images are filled row by row through makeImage,
 * and render sends them through one shared context into a Pixels. A failed render comes back as an
 * empty Pixels, and its accessors do not check bounds, so call empty() before reading a pixel.
 */
#pragma once
// Small images for kernel and renderer tests: build one from a function of the pixel position,
// render one to straight float RGBA and read it back.

#include "gpu/Context.h"
#include "gpu/Image.h"

#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace kiplo::testing {

using Rgba4 = std::array<float, 4>;

// The values of fn are stored as they are; opaque and alpha only tell the image how to read them.
inline gpu::Image makeImage(int w, int h, const std::function<Rgba4(int x, int y)>& fn, bool opaque = false,
                            gpu::AlphaType alpha = gpu::AlphaType::Unpremultiplied)
{
    gpu::PixelBuffer b(w, h, gpu::PixelFormat::RGBA32F);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<float*>(b.row(y));
        for (int x = 0; x < w; ++x) {
            const Rgba4 c = fn(x, y);
            for (int k = 0; k < 4; ++k)
                row[x * 4 + k] = c[size_t(k)];
        }
    }
    return gpu::Image::fromBuffer(b, opaque, alpha);
}

inline gpu::Image flatImage(int w, int h, Rgba4 c)
{
    // Only an alpha of exactly 1 marks the image opaque.
    return makeImage(w, h, [c](int, int) { return c; }, c[3] == 1.0f);
}

struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<float> data; // straight RGBA
    bool empty() const { return data.empty(); }
    const float* at(int x, int y) const { return data.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
    float operator()(int x, int y, int c) const { return at(x, y)[c]; }
    float luma(int x, int y) const { return 0.2125f * at(x, y)[0] + 0.7154f * at(x, y)[1] + 0.0721f * at(x, y)[2]; }
    // Largest absolute difference of any value.
    float maxDifference(const Pixels& o) const
    {
        // Infinity makes a size mismatch fail a check for a small difference.
        if (o.width != width || o.height != height)
            return INFINITY;
        float d = 0;
        for (size_t i = 0; i < data.size(); ++i)
            d = std::max(d, std::abs(data[i] - o.data[i]));
        return d;
    }
    bool allFinite() const
    {
        for (float v : data)
            if (!std::isfinite(v))
                return false;
        return true;
    }
};

inline Pixels render(const gpu::Image& image)
{
    // Created once, on the first call, and then shared by all callers, including concurrent
    // threads.
    static const auto ctx = gpu::Context::create();
    Pixels p;
    if (image.isEmpty())
        return p;
    const gpu::PixelBuffer b = ctx->render(image, gpu::PixelFormat::RGBA32F, gpu::AlphaType::Unpremultiplied);
    if (b.isNull())
        return p;
    p.width = b.width();
    p.height = b.height();
    p.data.reserve(size_t(p.width) * size_t(p.height) * 4);
    for (int y = 0; y < b.height(); ++y) {
        const auto* row = reinterpret_cast<const float*>(b.row(y));
        // Copies just the visible floats of each row, so the data is tightly packed as at()
        // assumes.
        p.data.insert(p.data.end(), row, row + size_t(b.width()) * 4);
    }
    return p;
}

// A dark (0.2) opaque picture with one white square of side w / 8 in the middle.
inline gpu::Image brightSpot(int w, int h)
{
    return makeImage(w, h, [w, h](int x, int y) {
        // Both axes use w, which keeps the spot square on other aspect ratios. Below a width of 16
        // there is no spot.
        const bool spot = std::abs(x - w / 2) < w / 16 && std::abs(y - h / 2) < w / 16;
        return spot ? Rgba4{1, 1, 1, 1} : Rgba4{0.2f, 0.2f, 0.2f, 1};
    }, true);
}

} // namespace kiplo::testing
