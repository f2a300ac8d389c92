#pragma once
// Kernels: C++ functions registered under a name and looked up by that name at run time.
//
// Calling: Kernel::named("VideoEditFilmGrain") is empty for an unknown name (callers pass their
// input on). apply(inputs, params, format) yields a lazy image of the first input's pixel size.
// Inputs reach the kernel as straight (unpremultiplied) float RGBA; the output is Unpremultiplied
// (AlphaIsOne when every input is). Output formats: RGBA32F (default), RGBA16F (values rounded to
// half precision), BGRA8 (clamped to 0..1 and rounded to 8 bits).
//
// Parameters are typed. A kernel declares the type of each parameter it reads; a value of another
// type is converted only where the kernel allows that type too (e.g. an integer time passed as a
// double), otherwise apply() yields an empty image. A declared parameter that is missing takes
// the kernel's default.
//
// Writing: a kernel is registered (see KernelRegistry below) as
//  - a pixel kernel: one input, each output pixel from the same input pixel and its position;
//    fused with neighbouring colour filters into one pass;
//  - an image kernel: any inputs read at any position; runs row-parallel over the output;
//  - a raw kernel: textures and buffers bound by index and dispatched by the caller (Device.h).
// Every kernel runs row-parallel on all cores.

#include "gpu/Image.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kiplo::gpu {

// Raw bytes with a fixed little-endian layout (e.g. four floats = 16 bytes).
struct Bytes {
    std::vector<uint8_t> data;
    bool operator==(const Bytes&) const = default;
    template <typename T> static Bytes of(const std::vector<T>& values);
    // Reads a little-endian value at `offset`; nullopt when out of range.
    std::optional<float> floatAt(size_t offset) const;
    std::optional<int32_t> int32At(size_t offset) const;
};

using FloatVector = std::vector<float>;
using ParamValue = std::variant<int64_t, uint64_t, float, double, bool, FloatVector, Bytes>;
using Params = std::map<std::string, ParamValue>;

enum class ParamType : uint8_t { Int64, UInt64, Float, Double, Bool, FloatVector, Bytes };
ParamType typeOf(const ParamValue& v);

// A read-only view of straight float RGBA pixels (4 floats per pixel).
struct FloatImage {
    const float* data = nullptr;
    int width = 0;
    int height = 0;
    size_t stride = 0; // floats per row

    const float* row(int y) const { return data + size_t(y) * stride; }
    // The pixel at (x, y) with coordinates clamped to the edges.
    const float* at(int x, int y) const;
    // Bilinear sample at pixel coordinates (centre of pixel (0,0) is (0.5, 0.5)), edges clamped.
    void sample(float x, float y, float out[4]) const;
};

// A writable view of the output.
struct FloatImageOut {
    float* data = nullptr;
    int width = 0;
    int height = 0;
    size_t stride = 0;
    float* row(int y) const { return data + size_t(y) * stride; }
};

// Parameters after checking and conversion to the declared types.
class KernelParams {
public:
    explicit KernelParams(Params values) : values_(std::move(values)) {}
    int64_t int64(const std::string& name) const;
    uint64_t uint64(const std::string& name) const;
    float float32(const std::string& name) const;
    double float64(const std::string& name) const;
    bool boolean(const std::string& name) const;
    const FloatVector& floats(const std::string& name) const;
    const Bytes& bytes(const std::string& name) const;

private:
    Params values_;
};

struct ParamSpec {
    std::string name;
    ParamType type;
    ParamValue defaultValue;
    // Other types accepted and converted to `type`.
    std::vector<ParamType> alsoAccepts;
};

// Pixel kernel: a setup run once per apply() with the parameters and the image size; it returns
// the function that transforms `count` pixels of row `y` starting at column `x0` in place
// (RGBA floats, straight). It is called for pieces of rows, in any order and from several
// threads at once. Returning an empty function makes apply() yield an empty image.
using PixelRowFn = std::function<void(int y, int x0, int count, float* rgba)>;
using PixelKernelFn = std::function<PixelRowFn(const KernelParams& params, int width, int height)>;

// A piece of a row in planar form: the red, green, blue and alpha lines of `count` floats each.
struct PlanarPixels {
    float* c[4];
};
// The same step on a planar piece, in place. Chains over stored 8-bit pixels whose steps all have
// this form run on planar pieces, which vectorise across pixels; it gives what the interleaved
// form gives, up to the rounding of the last bit.
using PlanarRowFn = std::function<void(int y, int x0, int count, const PlanarPixels& px)>;
// Float RGBA pixels from a planar piece, and a planar piece from them.
void planarToRgba(const PlanarPixels& in, float* out, int n);
void rgbaToPlanar(const float* in, const PlanarPixels& out, int n);
// Both forms of a pixel kernel's step (`planar` optional).
struct PixelKernelForms {
    PixelRowFn rows;
    PlanarRowFn planar;
};
using PixelKernelFormsFn = std::function<PixelKernelForms(const KernelParams& params, int width, int height)>;

// What a prepared pixel kernel reads of its input before its step runs: single pixels anywhere.
// Where the steps below it give them cheaply (stored pixels through steps that do the same to a
// pixel wherever it lies), they are computed as they are asked for; otherwise the input is
// computed once and stored first, in half precision.
struct InputSamples {
    int width = 0;
    int height = 0;
    // The straight pixels at (x[i], y[i]), i < n ≤ 256, into planar lines. Safe from several
    // threads at once.
    std::function<void(const int32_t* x, const int32_t* y, int n, const PlanarPixels& out)> gather;
    // Starts fetching the memory of the pixels at (x[i], y[i]), i < n, to be gathered next.
    std::function<void(const int32_t* x, const int32_t* y, int n)> prefetch;
    // Set where the input was stored first: `n` straight pixels of row y from column x0 (RGBA),
    // as cheap a pixel as a gathered one, so the whole input may be read.
    std::function<void(int y, int x0, int n, float* rgba)> rows;
};
// A pixel kernel that looks at its whole input first (a glow found on a reduced copy of it): run
// once per render, before any output row, it reads what it needs of the input and returns the
// step's forms, which then run inside the row pass of the steps around it. Empty rows make the
// render fail.
using PreparedPixelKernelFn =
    std::function<PixelKernelForms(const KernelParams& params, const InputSamples& input, int width, int height)>;

// Image kernel: computes rows [y0, y1) of `out` from the inputs; called in parallel on row
// ranges. `prepare` (optional) runs once first and may reject the call (return false).
//
// Or, with `setup` set (then `prepare` and `rows` are not used): a function run once per render
// that may compute whole-image data first (a blurred copy, a first pass) and returns the row
// function that uses it; the data lives as long as that function. An empty function fails the
// render.
using ImageRowsFn = std::function<void(const FloatImageOut& out, int y0, int y1)>;

// An input read a piece of a row at a time: `n` straight RGBA floats of row y from column x0.
// Safe from several threads at once; each read computes the row anew (nothing is stored).
struct RowSource {
    int width = 0;
    int height = 0;
    std::function<void(int y, int x0, int n, float* out)> read;
};
// Output pixels computed as they are read: `n` straight RGBA floats of row y from column x0.
// Called from several threads at once, for any piece in any order.
using OutputRowsFn = std::function<void(int y, int x0, int n, float* out)>;

struct ImageKernelFn {
    std::function<bool(const KernelParams&, const std::vector<FloatImage>&, int width, int height)> prepare;
    std::function<void(const KernelParams&, const std::vector<FloatImage>& inputs,
                       const FloatImageOut& out, int y0, int y1)>
        rows;
    std::function<ImageRowsFn(const KernelParams&, const std::vector<FloatImage>& inputs, int width, int height)>
        setup;
    // Or, with `stream` set (none of the above is then used): a kernel that reads its inputs row
    // by row, builds what whole-image data it needs (a reduced glow, a first pass) and returns
    // the function that computes any piece of an output row from it on demand. Neither a
    // full-size float copy of the inputs nor the output is stored for it (unless the output is
    // used twice), so it runs inside the row pass of the steps around it. An empty function
    // fails the render.
    std::function<OutputRowsFn(const KernelParams&, const std::vector<RowSource>& inputs, int width, int height)>
        stream;
};

struct KernelInfo {
    std::string name;
    int inputCount = 1;
    std::vector<ParamSpec> params;
    PixelFormat defaultFormat = PixelFormat::RGBA32F; // the format its callers ask for (for reference)
};

class Kernel {
public:
    Kernel() = default;
    // The kernel registered under exactly `name`, or an empty kernel.
    static Kernel named(const std::string& name);
    bool isNull() const { return !impl_; }
    explicit operator bool() const { return !isNull(); }
    const std::string& name() const;
    const KernelInfo& info() const;

    // Runs over `inputs` (the first gives the output size). Empty when the kernel is empty,
    // an input is missing or empty, or a parameter has a type the kernel does not accept.
    Image apply(const std::vector<Image>& inputs, const Params& params = {},
                PixelFormat format = PixelFormat::RGBA32F) const;
    Image apply(const Image& input, const Params& params = {},
                PixelFormat format = PixelFormat::RGBA32F) const
    {
        return apply(std::vector<Image>{input}, params, format);
    }
    // Checks and converts `params` against the declaration; nullopt when a type is not accepted.
    std::optional<KernelParams> checkParams(const Params& params) const;

    struct Impl;

private:
    std::shared_ptr<const Impl> impl_;
};

// Whole-image scratch of a kernel run: `floats` uninitialised floats from the render pool, which
// takes the memory back when the last reference goes (see Context::clearCaches).
std::shared_ptr<float> renderScratch(size_t floats);

// Runs fn(y0, y1) over [0, height) split into row ranges on all cores.
void parallelRows(int height, const std::function<void(int y0, int y1)>& fn);
// The processors this process may run on (its affinity mask; at least 1): the row pool has one
// thread per processor, the caller included.
int usableProcessors();
// The widest float vectors the processor runs: 16 lanes (AVX-512 F, DQ, VL and BW), 8 (AVX2 with
// FMA) or 4 (any x86-64). Kernels written per vector width choose their path by it.
int widestVectorLanes();

class KernelRegistry {
public:
    static void addPixelKernel(KernelInfo info, PixelKernelFn fn);
    // A pixel kernel with a planar form too.
    static void addPixelKernel(KernelInfo info, PixelKernelFormsFn fn);
    static void addPreparedPixelKernel(KernelInfo info, PreparedPixelKernelFn fn);
    static void addImageKernel(KernelInfo info, ImageKernelFn fn);
    // A kernel that returns its first input (for kernels that are created but never run).
    static void addPassThrough(const std::string& name, int inputCount = 1);
    static std::vector<std::string> names();
};

template <typename T> Bytes Bytes::of(const std::vector<T>& values)
{
    Bytes b;
    b.data.resize(values.size() * sizeof(T));
    const auto* p = reinterpret_cast<const uint8_t*>(values.data());
    b.data.assign(p, p + b.data.size());
    return b;
}

} // namespace kiplo::gpu
