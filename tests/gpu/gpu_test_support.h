/*
 * Turns plain pixel lists into buffers and images, and renders images back into lists that a test
 * can compare. Lists run row by row, so pixel (x, y) sits at index y * w + x in both directions.
 * Rendering goes through one context shared by all callers, in 8-bit form or in float form.
 */
#pragma once
// Small helpers for image tests: build buffers from pixel lists, render and read pixels back.

#include "gpu/Context.h"
#include "gpu/Image.h"
#include "gpu/PixelBuffer.h"

#include <array>
#include <cstdint>
#include <vector>

namespace kiplo::gpu::test {

using Rgba8 = std::array<uint8_t, 4>;
using RgbaF = std::array<float, 4>;

// The list must hold at least w * h entries, as the index is not checked. Formats other than BGRA8
// are written in RGBA order with four bytes per pixel.
inline PixelBuffer bufferOf(int w, int h, const std::vector<Rgba8>& px, PixelFormat f = PixelFormat::RGBA8)
{
    PixelBuffer b(w, h, f);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const Rgba8& p = px[size_t(y * w + x)];
            uint8_t* d = b.row(y) + x * 4;
            // Red and blue trade places: {10, 20, 30, 255} is stored as 30, 20, 10, 255.
            if (f == PixelFormat::BGRA8) {
                d[0] = p[2];
                d[1] = p[1];
                d[2] = p[0];
                d[3] = p[3];
            } else {
                d[0] = p[0];
                d[1] = p[1];
                d[2] = p[2];
                d[3] = p[3];
            }
        }
    return b;
}

// A deterministic opaque test picture with varied colours.
inline PixelBuffer pattern(int w, int h, PixelFormat f = PixelFormat::RGBA8)
{
    // The remainder keeps each channel within a byte: at (7, 0) red is 259 % 256 = 3, green is 52
    // and blue is 101.
    std::vector<Rgba8> px;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            px.push_back({uint8_t((x * 37 + y * 11) % 256), uint8_t((x * 5 + y * 53 + 17) % 256),
                          uint8_t((x * y * 7 + 101) % 256), 255});
    return bufferOf(w, h, px, f);
}

// Bytes come back in storage order, so a BGRA8 buffer yields blue first.
inline std::vector<Rgba8> pixels8(const PixelBuffer& b)
{
    std::vector<Rgba8> out;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            const uint8_t* p = b.row(y) + x * 4;
            out.push_back({p[0], p[1], p[2], p[3]});
        }
    return out;
}

inline std::vector<RgbaF> pixelsF(const PixelBuffer& b)
{
    std::vector<RgbaF> out;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x) {
            // The cast comes before the offset, so x * 4 counts floats, not bytes; the buffer must
            // be RGBA32F.
            const float* p = reinterpret_cast<const float*>(b.row(y)) + x * 4;
            out.push_back({p[0], p[1], p[2], p[3]});
        }
    return out;
}

inline std::shared_ptr<Context> context()
{
    // Created on the first call and kept until the program ends, so state inside the context
    // carries over between tests.
    static std::shared_ptr<Context> ctx = Context::create();
    return ctx;
}

inline std::vector<Rgba8> render8(const Image& image)
{
    return pixels8(context()->render(image, PixelFormat::RGBA8));
}

inline std::vector<RgbaF> renderF(const Image& image, AlphaType alpha = AlphaType::AlphaIsOne)
{
    return pixelsF(context()->render(image, PixelFormat::RGBA32F, alpha));
}

inline Image imageOf(const std::vector<RgbaF>& px, int w, int h, AlphaType alpha = AlphaType::Unpremultiplied)
{
    PixelBuffer b(w, h, PixelFormat::RGBA32F);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* d = reinterpret_cast<float*>(b.row(y)) + x * 4;
            const RgbaF& p = px[size_t(y * w + x)];
            for (int c = 0; c < 4; ++c)
                d[c] = p[size_t(c)];
        }
    // The alpha type is only passed along; the values were stored as given, with no multiplication
    // by alpha here.
    return Image::fromBuffer(b, false, alpha);
}

} // namespace kiplo::gpu::test
