#pragma once
// gpu::Device: the one compute device of the process (the CPU, all cores). It hands out textures
// (pixel buffers seen as kernel inputs and outputs, wrapped without copying), pixel-buffer pools,
// and compute pipelines for raw kernels, built once per name and cached.
//
// Raw kernels: the caller binds textures and byte buffers by index and dispatches a grid; the
// kernel runs one invocation per grid cell, row-parallel on all cores.

#include "gpu/PixelBuffer.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kiplo::gpu {

// A pixel buffer used as a texture. Copies share the pixels.
class Texture {
public:
    Texture() = default;
    // Wraps `buffer` without copying: kernel writes land in the buffer.
    static Texture wrap(const PixelBuffer& buffer) { Texture t; t.buffer_ = buffer; return t; }
    bool isNull() const { return buffer_.isNull(); }
    int width() const { return buffer_.width(); }
    int height() const { return buffer_.height(); }
    PixelFormat format() const { return buffer_.format(); }
    PixelBuffer& buffer() { return buffer_; }
    const PixelBuffer& buffer() const { return buffer_; }

private:
    PixelBuffer buffer_;
};

// A byte buffer bound to a raw kernel; shared between copies.
class DeviceBuffer {
public:
    DeviceBuffer() = default;
    explicit DeviceBuffer(size_t size) : bytes_(std::make_shared<std::vector<uint8_t>>(size)) {}
    static DeviceBuffer of(const void* data, size_t size);
    bool isNull() const { return !bytes_; }
    size_t size() const { return bytes_ ? bytes_->size() : 0; }
    uint8_t* data() { return bytes_ ? bytes_->data() : nullptr; }
    const uint8_t* data() const { return bytes_ ? bytes_->data() : nullptr; }

private:
    std::shared_ptr<std::vector<uint8_t>> bytes_;
};

struct RawBindings {
    std::vector<Texture> textures;     // by index
    std::vector<DeviceBuffer> buffers; // by index
};

// One invocation of a raw kernel for each cell (x, y) of the grid; rows [y0, y1) per call.
using RawKernelFn = std::function<void(RawBindings& bindings, int gridWidth, int gridHeight, int y0, int y1)>;
// Optional check run once before a dispatch (bindings complete, formats right).
using RawKernelCheck = std::function<bool(const RawBindings& bindings, int gridWidth, int gridHeight)>;

// A raw kernel in two steps, for results that must not depend on how the rows were shared out
// between threads (e.g. points listed in row-major order): `rows` works on row ranges in
// parallel into state of its own dispatch, then `finish` runs once, after every row.
struct RawKernelPass {
    std::function<void(int y0, int y1)> rows;
    std::function<void()> finish;
};
// Runs once per dispatch and returns the two steps; an empty `rows` fails the dispatch.
using RawKernelSetup = std::function<RawKernelPass(RawBindings& bindings, int gridWidth, int gridHeight)>;

class ComputePipeline {
public:
    ComputePipeline(RawKernelFn fn, RawKernelCheck check, RawKernelSetup setup = {})
        : fn_(std::move(fn)), check_(std::move(check)), setup_(std::move(setup)) {}
    // Runs the kernel over a gridWidth × gridHeight grid and returns when it is done.
    // False (nothing run) when the bindings fail the kernel's check.
    bool dispatch(RawBindings& bindings, int gridWidth, int gridHeight) const;

private:
    RawKernelFn fn_;
    RawKernelCheck check_;
    RawKernelSetup setup_;
};

// Blurs from one texture into another of the same size (8-bit BGRA/RGBA or float RGBA), edges
// clamped; the kinds a depth or mask pass asks for.
enum class TextureBlurKind : uint8_t {
    Gaussian, // sigma > 0
    Box,      // width × height, both positive and odd
    Tent,     // width × height, both positive and odd (a box applied twice, half size each way)
    Median,   // diameter positive and odd
};
struct TextureBlur {
    TextureBlurKind kind = TextureBlurKind::Gaussian;
    float sigma = 0;
    int width = 0;
    int height = 0;
    int diameter = 0;
    // True when the parameters fit the kind (see above).
    bool isValid() const;
};
// False (nothing written) when the textures are null, differ in size or format, the format is
// not supported or the parameters are invalid. `src` and `dst` may be the same texture.
bool blurTexture(const Texture& src, Texture& dst, const TextureBlur& blur);

// The Gaussian blur of 8-bit four-channel pixels that blurTexture uses: sigma as given, the
// kernel reaching three sigmas each way, edges clamped. Above sigma 6 it is worked on a reduced
// copy and stays within about 1.5 levels of the exact blur, edges included. Writes rows [y0, y1) of `dst` (of the
// size and format of `src`, not sharing its memory), so a caller may split the rows among
// threads and get the same result. False for other formats or sizes, or sigma ≤ 0.
bool gaussianBlurRows(const PixelBuffer& src, PixelBuffer& dst, float sigma, int y0, int y1);

class Device {
public:
    // The shared device, created on first use (thread-safe).
    static Device& shared();

    // The pipeline of the raw kernel `name`, built on first request and cached; null when no raw
    // kernel has that name. Safe from any thread.
    std::shared_ptr<const ComputePipeline> pipeline(const std::string& name);
    // True when a pipeline for `name` is in the cache already.
    bool hasCachedPipeline(const std::string& name) const;

    // A new zeroed texture; null when the size is not positive.
    Texture makeTexture(int width, int height, PixelFormat format) const;
    // A texture whose contents are undefined, from the renders' memory pool (already mapped
    // memory, not cleared): for targets a pass overwrites entirely. Null when the size is not
    // positive.
    Texture makeScratchTexture(int width, int height, PixelFormat format) const;
    // A pool of equally shaped buffers.
    std::shared_ptr<PixelBufferPool> makePool(int width, int height, PixelFormat format,
                                              size_t maxBuffers = 8) const;

    // Registers a raw kernel (see the kernels library).
    static void registerRawKernel(const std::string& name, RawKernelFn fn, RawKernelCheck check = {});
    // Registers a two-step raw kernel (see RawKernelPass).
    static void registerRawKernelPass(const std::string& name, RawKernelSetup setup, RawKernelCheck check = {});
    static bool hasRawKernel(const std::string& name);
    // The names of every registered raw kernel, sorted.
    static std::vector<std::string> rawKernelNames();

    struct Impl;
    ~Device();

private:
    Device();
    std::unique_ptr<Impl> impl_;
};

} // namespace kiplo::gpu
