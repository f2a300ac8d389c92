/*
 * Keeps named kernels in one process-wide, mutex-guarded table and turns a kernel, its inputs and
 * its parameters into a lazy image. Kernel::apply first rejects bad formats, inputs and
 * parameters, then follows the form the kernel was registered with: pixel kernels become steps
 * appended to the first input, while image kernels become a process over straight copies of their
 * inputs. What runs later, at render time, holds the kernel and its checked parameters by shared
 * pointer, so neither the Kernel object nor the caller's parameters need to live that long. For
 * output other than RGBA32F the result is rounded last.
 */
#include "gpu/Kernel.h"

#include "gpu/Half.h"
#include "gpu/detail/Graph.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <unordered_map>

namespace kiplo::gpu {

using namespace detail;

// --- values ---------------------------------------------------------------------------------------

namespace {

template <typename T> std::optional<T> readLE(const std::vector<uint8_t>& d, size_t offset)
{
    // The second test catches an offset so large that the sum wraps round to a small number. With
    // 16 bytes of data a float at offset 12 is read, and one at 13 is refused.
    if (offset + sizeof(T) > d.size() || offset + sizeof(T) < offset)
        return std::nullopt;
    uint8_t raw[sizeof(T)];
    for (size_t i = 0; i < sizeof(T); ++i)
        raw[i] = d[offset + i]; // little-endian host
    T v;
    std::memcpy(&v, raw, sizeof(T));
    return v;
}

} // namespace

std::optional<float> Bytes::floatAt(size_t offset) const { return readLE<float>(data, offset); }
std::optional<int32_t> Bytes::int32At(size_t offset) const { return readLE<int32_t>(data, offset); }

ParamType typeOf(const ParamValue& v)
{
    // The cast holds only while ParamType lists its values in the order of the alternatives of
    // ParamValue; a new type has to be added at the same place in both.
    return static_cast<ParamType>(v.index());
}

namespace {

bool isNumeric(ParamType t)
{
    return t == ParamType::Int64 || t == ParamType::UInt64 || t == ParamType::Float || t == ParamType::Double ||
           t == ParamType::Bool;
}

double numericValue(const ParamValue& v)
{
    return std::visit(
        [](const auto& x) -> double {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_arithmetic_v<T>)
                return double(x);
            else
                return 0.0;
        },
        v);
}

// Different numeric types are converted through double; vectors and byte blocks convert to nothing
// but themselves. Rounding to integers takes halves away from zero, so 2.5 becomes 3. Infinities
// and NaN are refused, as is a negative number for UInt64, even -0.2, while 0.2 becomes true for
// Bool.
std::optional<ParamValue> convert(const ParamValue& v, ParamType to)
{
    const ParamType from = typeOf(v);
    if (from == to)
        return v;
    if (!isNumeric(from) || !isNumeric(to))
        return std::nullopt;
    const double d = numericValue(v);
    if (!std::isfinite(d))
        return std::nullopt;
    switch (to) {
    case ParamType::Int64: return ParamValue(int64_t(std::llround(d)));
    case ParamType::UInt64: return d < 0 ? std::nullopt : std::optional<ParamValue>(ParamValue(uint64_t(std::llround(d))));
    case ParamType::Float: return ParamValue(float(d));
    case ParamType::Double: return ParamValue(d);
    case ParamType::Bool: return ParamValue(d != 0.0);
    default: return std::nullopt;
    }
}

// Null both when the name is absent and when the value holds another type.
template <typename T> const T* find(const Params& values, const std::string& name)
{
    auto it = values.find(name);
    return it == values.end() ? nullptr : std::get_if<T>(&it->second);
}

} // namespace

// These getters do not convert. A parameter has to be read with the getter of its declared type:
// one declared Float gives 0.0 through float64.
int64_t KernelParams::int64(const std::string& n) const { auto p = find<int64_t>(values_, n); return p ? *p : 0; }
uint64_t KernelParams::uint64(const std::string& n) const { auto p = find<uint64_t>(values_, n); return p ? *p : 0; }
float KernelParams::float32(const std::string& n) const { auto p = find<float>(values_, n); return p ? *p : 0.0f; }
double KernelParams::float64(const std::string& n) const { auto p = find<double>(values_, n); return p ? *p : 0.0; }
bool KernelParams::boolean(const std::string& n) const { auto p = find<bool>(values_, n); return p ? *p : false; }

// The reference points into this object, or to a shared empty vector when there is no such value,
// so it must not outlive the KernelParams.
const FloatVector& KernelParams::floats(const std::string& n) const
{
    static const FloatVector none;
    auto p = find<FloatVector>(values_, n);
    return p ? *p : none;
}

const Bytes& KernelParams::bytes(const std::string& n) const
{
    static const Bytes none;
    auto p = find<Bytes>(values_, n);
    return p ? *p : none;
}

// --- float image views ----------------------------------------------------------------------------

const float* FloatImage::at(int x, int y) const
{
    // std::clamp needs its lower bound not to exceed the upper one, so the view must hold at least
    // one pixel.
    x = std::clamp(x, 0, width - 1);
    y = std::clamp(y, 0, height - 1);
    return row(y) + size_t(x) * 4;
}

void FloatImage::sample(float x, float y, float out[4]) const
{
    // Moving by half a pixel puts pixel centres on whole numbers. At x = 1.25, fx is 0.75, so the
    // result takes a quarter of pixel 0 and three quarters of pixel 1. std::floor matters left of
    // the first centre: x = 0.2 gives x0 = -1, and at() clamps both neighbours to the edge.
    const float fx = x - 0.5f, fy = y - 0.5f;
    const int x0 = int(std::floor(fx)), y0 = int(std::floor(fy));
    const float tx = fx - float(x0), ty = fy - float(y0);
    const float* a = at(x0, y0);
    const float* b = at(x0 + 1, y0);
    const float* c = at(x0, y0 + 1);
    const float* d = at(x0 + 1, y0 + 1);
    for (int k = 0; k < 4; ++k) {
        const float top = a[k] + (b[k] - a[k]) * tx;
        const float bottom = c[k] + (d[k] - c[k]) * tx;
        out[k] = top + (bottom - top) * ty;
    }
}

// --- registry -------------------------------------------------------------------------------------

struct Kernel::Impl {
    KernelInfo info;
    // Each registration fills one of pixel, prepared and image, or sets passThrough; apply tests
    // for them and treats what is left as an image kernel.
    PixelKernelFormsFn pixel;
    PreparedPixelKernelFn prepared;
    ImageKernelFn image;
    bool passThrough = false;
};

namespace {

struct Registry {
    std::mutex mutex;
    std::unordered_map<std::string, std::shared_ptr<const Kernel::Impl>> kernels;
};

Registry& registry()
{
    // Built on first use, so a registration made during static initialisation finds it ready
    // whatever the order of the source files.
    static Registry r;
    return r;
}

void add(std::shared_ptr<Kernel::Impl> impl)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    // std::move is only a cast here, so the name is still readable as the key. A second
    // registration under the same name replaces the first, while Kernel objects already handed out
    // keep the one they hold.
    r.kernels[impl->info.name] = std::move(impl);
}

// Rounds the values of a pixel row to what the output format can hold.
PixelOp quantiseOp(PixelFormat f)
{
    // Each value alone: the same on interleaved pixels and on planar lines.
    PixelOp op;
    if (f == PixelFormat::BGRA8 || f == PixelFormat::RGBA8) {
        auto values = [](float* p, int n) {
            for (int i = 0; i < n; ++i) {
                const float low = p[i] > 0.0f ? p[i] : 0.0f; // NaN goes to 0
                // Values are clamped before the cast, as converting an out-of-range float to int
                // is undefined. 0.5 gives 127.5 + 0.5 = 128 and is stored as 128 / 255, still a
                // float.
                const float v = low < 1.0f ? low : 1.0f;
                // v * 255 + 0.5 is positive: truncation is its floor (and vectorises).
                p[i] = float(int(v * 255.0f + 0.5f)) / 255.0f;
            }
        };
        op.run = [values](int, int, int n, float* p) { values(p, n * 4); };
        op.planar = [values](int, int, int n, const PlanarPixels& px) {
            for (float* line : px.c)
                values(line, n);
        };
        op.name = "to8bit";
        op.anywhere = true;
        return op;
    }
    // Interleaved pixels hold four values each, hence n * 4; a planar line holds one per pixel.
    op.run = [](int, int, int n, float* p) { roundToHalves(p, size_t(n) * 4); };
    op.planar = [](int, int, int n, const PlanarPixels& px) {
        for (float* line : px.c)
            roundToHalves(line, size_t(n));
    };
    op.name = "toHalf";
    op.anywhere = true;
    op.roundsToHalves = true;
    return op;
}

} // namespace

void KernelRegistry::addPixelKernel(KernelInfo info, PixelKernelFn fn)
{
    auto impl = std::make_shared<Kernel::Impl>();
    impl->info = std::move(info);
    // Wraps the single-form function as one with two forms and leaves the planar form empty, so
    // apply has only one kind of pixel kernel to handle.
    impl->pixel = [fn = std::move(fn)](const KernelParams& p, int w, int h) { return PixelKernelForms{fn(p, w, h), {}}; };
    add(std::move(impl));
}

void KernelRegistry::addPixelKernel(KernelInfo info, PixelKernelFormsFn fn)
{
    auto impl = std::make_shared<Kernel::Impl>();
    impl->info = std::move(info);
    impl->pixel = std::move(fn);
    add(std::move(impl));
}

void KernelRegistry::addPreparedPixelKernel(KernelInfo info, PreparedPixelKernelFn fn)
{
    auto impl = std::make_shared<Kernel::Impl>();
    impl->info = std::move(info);
    impl->prepared = std::move(fn);
    add(std::move(impl));
}

void KernelRegistry::addImageKernel(KernelInfo info, ImageKernelFn fn)
{
    auto impl = std::make_shared<Kernel::Impl>();
    impl->info = std::move(info);
    impl->image = std::move(fn);
    add(std::move(impl));
}

void KernelRegistry::addPassThrough(const std::string& name, int inputCount)
{
    auto impl = std::make_shared<Kernel::Impl>();
    impl->info.name = name;
    impl->info.inputCount = inputCount;
    impl->passThrough = true;
    add(std::move(impl));
}

std::vector<std::string> KernelRegistry::names()
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    std::vector<std::string> out;
    for (const auto& [name, impl] : r.kernels)
        out.push_back(name);
    // The hash map's order is unspecified; sorting makes the list repeatable.
    std::sort(out.begin(), out.end());
    return out;
}

// --- kernel ---------------------------------------------------------------------------------------

Kernel Kernel::named(const std::string& name)
{
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    Kernel k;
    // Copies the shared pointer under the lock, so the kernel stays valid when its table entry is
    // replaced later.
    if (auto it = r.kernels.find(name); it != r.kernels.end())
        k.impl_ = it->second;
    return k;
}

const std::string& Kernel::name() const
{
    static const std::string none;
    return impl_ ? impl_->info.name : none;
}

const KernelInfo& Kernel::info() const
{
    static const KernelInfo none;
    return impl_ ? impl_->info : none;
}

std::optional<KernelParams> Kernel::checkParams(const Params& params) const
{
    if (!impl_)
        return std::nullopt;
    Params out;
    // The loop runs over the declared parameters, so the result holds exactly those, and
    // undeclared names in params are dropped without an error. A default is stored unchecked and
    // must already have the declared type, or the getters would not find it.
    for (const ParamSpec& spec : impl_->info.params) {
        auto it = params.find(spec.name);
        if (it == params.end()) {
            out[spec.name] = spec.defaultValue;
            continue;
        }
        const ParamType given = typeOf(it->second);
        if (given == spec.type) {
            out[spec.name] = it->second;
            continue;
        }
        // For a Float that also accepts Double, a double 0.5 becomes 0.5f, while an Int64 makes
        // the whole call fail.
        if (std::find(spec.alsoAccepts.begin(), spec.alsoAccepts.end(), given) == spec.alsoAccepts.end())
            return std::nullopt;
        auto converted = convert(it->second, spec.type);
        if (!converted)
            return std::nullopt;
        out[spec.name] = *converted;
    }
    return KernelParams(std::move(out));
}

Image Kernel::apply(const std::vector<Image>& inputs, const Params& params, PixelFormat format) const
{
    if (!impl_)
        return {};
    if (format != PixelFormat::RGBA32F && format != PixelFormat::RGBA16F && format != PixelFormat::BGRA8 &&
        format != PixelFormat::RGBA8)
        return {};
    // At least one input is needed even if a kernel declares none, because the first gives the
    // output size. Inputs beyond the declared count are ignored.
    const int needed = std::max(1, impl_->info.inputCount);
    if (int(inputs.size()) < needed)
        return {};
    for (int i = 0; i < needed; ++i)
        if (inputs[size_t(i)].isEmpty())
            return {};
    auto checked = checkParams(params);
    if (!checked)
        return {};
    // A pass-through kernel returns its input as it is, so the requested format has no effect.
    if (impl_->passThrough)
        return inputs[0];

    const int w = inputs[0].pixelWidth(), h = inputs[0].pixelHeight();
    if (impl_->pixel) {
        // The setup of a pixel kernel runs now, within apply, so its refusal shows at once as an
        // empty image. The other forms are set up later and can only fail the render.
        PixelKernelForms forms = impl_->pixel(*checked, w, h);
        if (!forms.rows)
            return {};
        PixelOp op{std::move(forms.rows), impl_->info.name};
        op.planar = std::move(forms.planar);
        Image out = appendPixelOp(inputs[0], std::move(op));
        if (format != PixelFormat::RGBA32F)
            out = appendRawPixelOp(out, quantiseOp(format), out.alphaType());
        return out;
    }
    if (impl_->prepared) {
        PixelOp op;
        op.name = impl_->info.name;
        op.prepare = [impl = impl_, kp = std::make_shared<KernelParams>(std::move(*checked))](const InputSamples& in) {
            return impl->prepared(*kp, in, in.width, in.height);
        };
        Image out = appendPixelOp(inputs[0], std::move(op));
        if (format != PixelFormat::RGBA32F)
            out = appendRawPixelOp(out, quantiseOp(format), out.alphaType());
        return out;
    }

    std::vector<Image> straight;
    bool allOpaque = true;
    for (int i = 0; i < needed; ++i) {
        straight.push_back(inputs[size_t(i)].unpremultiplied());
        // The output counts as opaque only if each input that is used does.
        allOpaque = allOpaque && straight.back().alphaType() == AlphaType::AlphaIsOne;
    }
    auto impl = impl_;
    auto kp = std::make_shared<KernelParams>(std::move(*checked));
    const AlphaType outAlpha = allOpaque ? AlphaType::AlphaIsOne : AlphaType::Unpremultiplied;
    if (impl_->image.stream) {
        Image out = makePlaneProcess(
            straight, inputs[0].size(), outAlpha,
            [impl, kp](const std::vector<PlanePtr>& planes, int width, int height) -> PlanePtr {
                std::vector<RowSource> sources;
                // Each source captures its plane by value, which keeps the plane alive as long as
                // the source.
                for (const PlanePtr& p : planes)
                    sources.push_back({p->width, p->height, [p](int y, int x0, int n, float* o) { p->readRow(y, x0, n, o); }});
                // The vector of sources ends with this call, so the function that stream returns
                // must hold copies of the sources it reads, not references.
                OutputRowsFn rows = impl->image.stream(*kp, sources, width, height);
                if (!rows)
                    return nullptr;
                // The inputs stay alive while the output is read.
                return computedPlane(width, height, std::move(rows), planes);
            },
            impl_->info.name);
        if (format != PixelFormat::RGBA32F)
            out = appendRawPixelOp(out, quantiseOp(format), out.alphaType());
        return out;
    }
    return makeProcess(
        straight, inputs[0].size(), outAlpha,
        [impl, kp, format](const std::vector<cv::Mat>& in, int width, int height) -> cv::Mat {
            std::vector<FloatImage> views;
            // The views own nothing and are valid only while the matrices in `in` are. step1()
            // counts floats rather than bytes, as FloatImage::stride requires.
            for (const cv::Mat& m : in)
                views.push_back(FloatImage{m.ptr<float>(0), m.cols, m.rows, m.step1()});
            ImageRowsFn rows;
            if (impl->image.setup) {
                rows = impl->image.setup(*kp, views, width, height);
            } else if (impl->image.rows && (!impl->image.prepare || impl->image.prepare(*kp, views, width, height))) {
                // Capturing by reference is enough, since rows is called only before this lambda
                // returns. If prepare refuses, rows stays empty and the render fails below.
                rows = [&](const FloatImageOut& o, int y0, int y1) { impl->image.rows(*kp, views, o, y0, y1); };
            }
            if (!rows)
                return {};
            // Every kernel writes every pixel of its rows, so the output is not cleared first.
            cv::Mat out = pooledMat(height, width, CV_32FC4);
            // The NaN fill makes a pixel the kernel left unwritten stand out, where it would
            // otherwise show old contents of the pooled memory.
            if (outputPoisoned())
                out.setTo(cv::Scalar::all(std::numeric_limits<double>::quiet_NaN()));
            const FloatImageOut o{out.ptr<float>(0), width, height, out.step1()};
            parallelRows(height, [&](int y0, int y1) { rows(o, y0, y1); });
            // Unlike the rounding step of pixel kernels, which keeps floats, this stores the
            // pixels in the smaller type.
            if (format != PixelFormat::RGBA32F) {
                const bool eight = format == PixelFormat::BGRA8 || format == PixelFormat::RGBA8;
                cv::Mat q = pooledMat(height, width, eight ? CV_8UC4 : CV_16FC4);
                // 8 bits saturating and rounded; half precision kept until read.
                parallelRows(height, [&](int y0, int y1) {
                    // dst is a header over rows of q with the size and type that convertTo asks
                    // for, so the conversion writes into q. With a different type, convertTo would
                    // allocate new memory and leave q unfilled. In 8 bits, 1.2 scales to 306 and
                    // is stored as 255.
                    cv::Mat dst = q.rowRange(y0, y1);
                    out.rowRange(y0, y1).convertTo(dst, eight ? CV_8U : CV_16F, eight ? 255.0 : 1.0);
                });
                return q;
            }
            return out;
        },
        impl_->info.name);
}

} // namespace kiplo::gpu
