// Raw kernels of the depth-of-field renderer.
//
// "gaussianBlurKernel": textures 0 source, 1 destination (8-bit, four channels, same size and
// format); buffer 0 one float, the radius, used as the Gaussian's sigma: the device's own
// Gaussian (gpu::gaussianBlurRows), so both blurs agree; a radius of 0 or less copies.
//
// "depthBlurKernel": textures 0 sharp, 1 blurred, 2 depth, 3 output (sharp, blurred and output
// 8-bit four channels of one size and format; the depth BGRA8, RGBA8 or Gray8 of any size, read
// at the pixel's relative position); buffer 0 two floats, focus depth and depth range. Each
// output pixel is sharp + (blurred − sharp) × w, where w = smoothstep(0, range / 2, |d − focus|)
// for the depth d = red ÷ 255; a range of 0 or less keeps exactly the focus depth sharp.

#include "kernels/Registration.h"

#include "gpu/Device.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace kiplo::kernels {

namespace {

using gpu::PixelFormat;
using gpu::RawBindings;

bool isColour8(PixelFormat f) { return f == PixelFormat::BGRA8 || f == PixelFormat::RGBA8; }

bool checkGaussian(const RawBindings& b, int gridWidth, int gridHeight)
{
    if (b.textures.size() < 2 || b.buffers.empty() || b.buffers[0].size() < sizeof(float))
        return false;
    const auto& src = b.textures[0];
    const auto& dst = b.textures[1];
    return !src.isNull() && !dst.isNull() && isColour8(src.format()) && src.format() == dst.format()
        && src.width() == dst.width() && src.height() == dst.height() && gridWidth == src.width()
        && gridHeight == src.height() && !src.buffer().sharesMemoryWith(dst.buffer()); // rows run in parallel
}

void gaussianRows(RawBindings& b, int, int, int y0, int y1)
{
    const gpu::PixelBuffer& src = b.textures[0].buffer();
    gpu::PixelBuffer& dst = b.textures[1].buffer();
    float radius = 0;
    std::memcpy(&radius, b.buffers[0].data(), sizeof(float));
    if (radius > 0 && std::isfinite(radius)) {
        gpu::gaussianBlurRows(src, dst, radius, y0, y1);
        return;
    }
    for (int y = y0; y < y1; ++y)
        std::memcpy(dst.row(y), src.row(y), size_t(src.width()) * 4);
}

bool checkDepthBlur(const RawBindings& b, int gridWidth, int gridHeight)
{
    if (b.textures.size() < 4 || b.buffers.empty() || b.buffers[0].size() < 2 * sizeof(float))
        return false;
    const auto& sharp = b.textures[0];
    const auto& depth = b.textures[2];
    if (sharp.isNull() || depth.isNull() || !isColour8(sharp.format()))
        return false;
    if (!isColour8(depth.format()) && depth.format() != PixelFormat::Gray8)
        return false;
    for (int i : {1, 3}) {
        const auto& t = b.textures[size_t(i)];
        if (t.isNull() || t.format() != sharp.format() || t.width() != sharp.width() || t.height() != sharp.height())
            return false;
    }
    return gridWidth <= sharp.width() && gridHeight <= sharp.height();
}

void depthBlurRows(RawBindings& b, int gridWidth, int gridHeight, int y0, int y1)
{
    const gpu::PixelBuffer& sharp = b.textures[0].buffer();
    const gpu::PixelBuffer& blurred = b.textures[1].buffer();
    const gpu::PixelBuffer& depth = b.textures[2].buffer();
    gpu::PixelBuffer& out = b.textures[3].buffer();
    float params[2];
    std::memcpy(params, b.buffers[0].data(), sizeof(params));
    const float focus = params[0], range = params[1];

    // The weight of each depth value.
    float weight[256];
    const float edge = range * 0.5f;
    for (int v = 0; v < 256; ++v) {
        const float diff = std::fabs(float(v) / 255.0f - focus);
        if (!(edge > 0)) {
            weight[v] = diff == 0.0f ? 0.0f : 1.0f;
        } else {
            const float t = std::clamp(diff / edge, 0.0f, 1.0f);
            weight[v] = t * t * (3.0f - 2.0f * t);
        }
    }
    // Red's byte and the step between pixels in the depth texture.
    const int depthStep = int(gpu::bytesPerPixel(depth.format()));
    const int redOffset = depth.format() == PixelFormat::BGRA8 ? 2 : 0;
    const int W = gridWidth, H = gridHeight, dw = depth.width(), dh = depth.height();
    std::vector<int> column(static_cast<size_t>(W));
    for (int x = 0; x < W; ++x)
        column[size_t(x)] = std::min(dw - 1, int((int64_t(2 * x + 1) * dw) / (2 * int64_t(W)))) * depthStep + redOffset;

    std::vector<float> rowWeight(static_cast<size_t>(W));
    for (int y = y0; y < y1; ++y) {
        const int dy = std::min(dh - 1, int((int64_t(2 * y + 1) * dh) / (2 * int64_t(H))));
        const uint8_t* d = depth.row(dy);
        for (int x = 0; x < W; ++x)
            rowWeight[size_t(x)] = weight[d[column[size_t(x)]]];
        const uint8_t* s = sharp.row(y);
        const uint8_t* bl = blurred.row(y);
        uint8_t* o = out.row(y);
        for (int x = 0; x < W; ++x) {
            const float wx = rowWeight[size_t(x)];
            for (int c = 0; c < 4; ++c) {
                const int k = x * 4 + c;
                const float sv = float(s[k]);
                o[k] = uint8_t(sv + (float(bl[k]) - sv) * wx + 0.5f);
            }
        }
    }
}

} // namespace

KIPLO_REGISTER_KERNELS(DepthBlur)
{
    gpu::Device::registerRawKernel("gaussianBlurKernel", gaussianRows, checkGaussian);
    gpu::Device::registerRawKernel("depthBlurKernel", depthBlurRows, checkDepthBlur);
}

} // namespace kiplo::kernels
