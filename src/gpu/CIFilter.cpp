#include "gpu/CIFilter.h"

#include "gpu/Filters.h"
#include "gpu/Kernel.h"
#include "gpu/detail/Graph.h"
#include "gpu/filters/FilterDetail.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>

namespace kiplo::ci {

using gpu::Image;
using namespace gpu::detail;

namespace {

using Values = std::map<std::string, Value>;
using Apply = std::function<Image(const Image& input, const Values& v)>;

struct Definition {
    Values defaults; // every key with its default; images default to the empty image
    Apply apply;
};

template <typename T> T get(const Values& v, const char* key)
{
    auto it = v.find(key);
    if (it != v.end())
        if (auto d = std::get_if<T>(&it->second))
            return *d;
    return T{};
}

double num(const Values& v, const char* key) { return get<double>(v, key); }
Vector vec(const Values& v, const char* key) { return get<Vector>(v, key); }
Image img(const Values& v, const char* key) { return get<Image>(v, key); }

float smoothstep(float e0, float e1, float x)
{
    const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// Luma of a Gaussian-blurred copy (sigma = radius), or of the image itself for radius ≤ 0.
cv::Mat blurredLuma(const cv::Mat& rgba, float radius)
{
    cv::Mat l = gpu::detail::pooledMat(rgba.rows, rgba.cols, CV_32F);
    gpu::parallelRows(rgba.rows, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const float* p = rgba.ptr<float>(y);
            float* o = l.ptr<float>(y);
            for (int x = 0; x < rgba.cols; ++x, p += 4)
                o[x] = luma(p);
        }
    });
    radius = std::min(radius, 4.0f * float(std::max(rgba.cols, rgba.rows)));
    if (radius > 0) {
        cv::Mat blurred;
        gpu::detail::gaussianBlurBands(l, blurred, radius);
        return blurred;
    }
    return l;
}

// A step that changes each straight pixel p against the local mean luma m of its
// neighbourhood (radius 0: the pixel's own luma): adjust(p, m).
template <typename Adjust>
Image againstLocalLuma(const Image& in, float radius, const char* name, Adjust adjust);

gpu::AlphaType straightAlpha(const Image& in)
{
    return in.alphaType() == gpu::AlphaType::AlphaIsOne ? gpu::AlphaType::AlphaIsOne
                                                        : gpu::AlphaType::Unpremultiplied;
}

template <typename Adjust>
Image againstLocalLuma(const Image& in, float radius, const char* name, Adjust adjust)
{
    const Image s = in.unpremultiplied();
    return makeProcess(
        {s}, s.size(), straightAlpha(s),
        [radius, adjust](const std::vector<cv::Mat>& m, int w, int h) {
            const cv::Mat mean = blurredLuma(m[0], radius);
            // Render memory from the pool: fresh pages of a full-size float image cost more than
            // the adjustment itself.
            cv::Mat out = gpu::detail::pooledMat(h, w, CV_32FC4);
            gpu::parallelRows(h, [&](int y0, int y1) {
                for (int y = y0; y < y1; ++y) {
                    std::copy_n(m[0].ptr<float>(y), size_t(w) * 4, out.ptr<float>(y));
                    float* p = out.ptr<float>(y);
                    const float* mm = mean.ptr<float>(y);
                    for (int x = 0; x < w; ++x, p += 4)
                        adjust(p, mm[x]);
                }
            });
            return out;
        },
        name);
}

// --- CITemperatureAndTint helpers ---------------------------------------------------------------

using Mat3 = std::array<std::array<double, 3>, 3>;

Mat3 mul(const Mat3& a, const Mat3& b)
{
    Mat3 r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[i][j] += a[i][k] * b[k][j];
    return r;
}

// CIE xy of a white of colour temperature T (Kelvin, Planckian locus approximation, clamped to
// 1667..25000 K), moved off the locus by `tint` (Δuv = tint / 3000, positive towards green).
std::array<double, 2> whitePoint(double temperature, double tint)
{
    const double t = std::clamp(temperature, 1667.0, 25000.0);
    auto locus = [](double T) {
        const double t1 = 1e3 / T, t2 = t1 * t1, t3 = t2 * t1;
        double x = T <= 4000 ? -0.2661239 * t3 - 0.2343589 * t2 + 0.8776956 * t1 + 0.179910
                             : -3.0258469 * t3 + 2.1070379 * t2 + 0.2226347 * t1 + 0.240390;
        const double x2 = x * x, x3 = x2 * x;
        double y = T <= 2222   ? -1.1063814 * x3 - 1.34811020 * x2 + 2.18555832 * x - 0.20219683
                   : T <= 4000 ? -0.9549476 * x3 - 1.37418593 * x2 + 2.09137015 * x - 0.16748867
                               : 3.0817580 * x3 - 5.87338670 * x2 + 3.75112997 * x - 0.37001483;
        const double d = -2 * x + 12 * y + 3;
        return std::array<double, 2>{4 * x / d, 6 * y / d}; // CIE 1960 uv
    };
    auto uv = locus(t);
    if (tint != 0) {
        const auto uv2 = locus(std::min(t + 50, 25000.0));
        auto uv1 = locus(std::max(t - 50, 1667.0));
        double du = uv2[0] - uv1[0], dv = uv2[1] - uv1[1];
        const double len = std::hypot(du, dv);
        if (len > 0) {
            // Normal to the locus, oriented towards +v (green).
            double nu = -dv / len, nv = du / len;
            if (nv < 0) {
                nu = -nu;
                nv = -nv;
            }
            uv[0] += nu * tint / 3000.0;
            uv[1] += nv * tint / 3000.0;
        }
    }
    const double d = 2 * uv[0] - 8 * uv[1] + 4;
    return {3 * uv[0] / d, 2 * uv[1] / d};
}

// The RGB matrix that maps whites of `from` to whites of `to` (Bradford, linear sRGB primaries).
Mat3 adaptation(std::array<double, 2> from, std::array<double, 2> to)
{
    const Mat3 bradford{{{0.8951, 0.2664, -0.1614}, {-0.7502, 1.7135, 0.0367}, {0.0389, -0.0685, 1.0296}}};
    const Mat3 bradfordInv{{{0.9869929, -0.1470543, 0.1599627},
                            {0.4323053, 0.5183603, 0.0492912},
                            {-0.0085287, 0.0400428, 0.9684867}}};
    const Mat3 rgbToXyz{{{0.4124564, 0.3575761, 0.1804375},
                         {0.2126729, 0.7151522, 0.0721750},
                         {0.0193339, 0.1191920, 0.9503041}}};
    const Mat3 xyzToRgb{{{3.2404542, -1.5371385, -0.4985314},
                         {-0.9692660, 1.8760108, 0.0415560},
                         {0.0556434, -0.2040259, 1.0572252}}};
    auto lms = [&](std::array<double, 2> xy) {
        const double X = xy[0] / xy[1], Y = 1, Z = (1 - xy[0] - xy[1]) / xy[1];
        std::array<double, 3> r{};
        for (int i = 0; i < 3; ++i)
            r[i] = bradford[i][0] * X + bradford[i][1] * Y + bradford[i][2] * Z;
        return r;
    };
    const auto s = lms(from), d = lms(to);
    Mat3 scale{};
    for (int i = 0; i < 3; ++i)
        scale[i][i] = d[i] / s[i];
    return mul(xyzToRgb, mul(bradfordInv, mul(scale, mul(bradford, rgbToXyz))));
}

// --- the filters ----------------------------------------------------------------------------------

std::map<std::string, Definition> makeDefinitions()
{
    std::map<std::string, Definition> defs;
    const Value noImage{Image()};

    // Saturation, then brightness, then contrast (formulas of gpu::saturation/brightness/contrast).
    defs["CIColorControls"] = {
        {{"inputImage", noImage}, {"inputSaturation", 1.0}, {"inputBrightness", 0.0}, {"inputContrast", 1.0}},
        [](const Image& in, const Values& v) {
            return gpu::contrast(gpu::brightness(gpu::saturation(in, float(num(v, "inputSaturation"))),
                                                 float(num(v, "inputBrightness"))),
                                 float(num(v, "inputContrast")));
        }};

    // rgb × 2^EV.
    defs["CIExposureAdjust"] = {{{"inputImage", noImage}, {"inputEV", 0.0}},
                                [](const Image& in, const Values& v) { return gpu::exposure(in, float(num(v, "inputEV"))); }};

    // Tone of shadows and highlights against the local mean luma m (luma blurred by inputRadius;
    // the pixel's own luma for radius 0). With l the luma:
    //   ws = 1 − smoothstep(0, 0.6, m), wh = smoothstep(0.4, 1, m)
    //   l' = l + 0.5·shadow·ws·(shadow > 0 ? 1 − l : l) + 0.5·(highlight − 1)·wh·(highlight > 1 ? 1 − l : l)
    // clamped to [0, max(1, l)]; rgb scaled by l'/l (shifted by l' − l where l ≈ 0).
    // Neutral: shadow 0, highlight 1.
    defs["CIHighlightShadowAdjust"] = {
        {{"inputImage", noImage}, {"inputHighlightAmount", 1.0}, {"inputShadowAmount", 0.0}, {"inputRadius", 0.0}},
        [](const Image& in, const Values& v) -> Image {
            // The highlight amount tames highlights: 1 leaves them, 0 darkens them most. Larger
            // values are held at 1, so an out-of-range amount cannot wash the picture out.
            const float hi = std::clamp(float(num(v, "inputHighlightAmount")), 0.0f, 1.0f);
            const float sh = float(num(v, "inputShadowAmount"));
            const float radius = float(num(v, "inputRadius"));
            if (hi == 1.0f && sh == 0.0f)
                return in;
            return againstLocalLuma(in, radius, "CIHighlightShadowAdjust", [hi, sh](float* p, float mean) {
                const float l = luma(p);
                const float ws = 1.0f - smoothstep(0.0f, 0.6f, mean);
                const float wh = smoothstep(0.4f, 1.0f, mean);
                float nl = l + 0.5f * sh * ws * (sh > 0 ? 1.0f - l : l) + 0.5f * (hi - 1.0f) * wh * l;
                nl = std::clamp(nl, 0.0f, std::max(1.0f, l));
                if (l > 1e-4f) {
                    const float k = nl / l;
                    p[0] *= k;
                    p[1] *= k;
                    p[2] *= k;
                } else {
                    p[0] += nl - l;
                    p[1] += nl - l;
                    p[2] += nl - l;
                }
            });
        }};

    // Chromatic adaptation: a white lit at inputNeutral (temperature K, tint) is rendered as a
    // white of inputTargetNeutral, through a Bradford transform applied as a colour matrix to the
    // stored values. A target cooler than the neutral warms the picture. Equal vectors: neutral.
    defs["CITemperatureAndTint"] = {
        {{"inputImage", noImage}, {"inputNeutral", Vector{{6500, 0}}}, {"inputTargetNeutral", Vector{{6500, 0}}}},
        [](const Image& in, const Values& v) -> Image {
            const Vector n = vec(v, "inputNeutral"), t = vec(v, "inputTargetNeutral");
            const double nT = n.at(0, 6500), nTint = n.at(1), tT = t.at(0, 6500), tTint = t.at(1);
            if (nT == tT && nTint == tTint)
                return in;
            const Mat3 a = adaptation(whitePoint(nT, nTint), whitePoint(tT, tTint));
            gpu::ColorMatrix m;
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i)
                    m.columns[size_t(j)][size_t(i)] = float(a[size_t(i)][size_t(j)]);
            return gpu::colorMatrix(in, m);
        }};

    // rgb × max(0, 1 − intensity · (d / radius)²), d = distance from the centre over half the
    // diagonal (1 in the corners). Intensity 0: neutral.
    defs["CIVignette"] = {
        {{"inputImage", noImage}, {"inputIntensity", 0.0}, {"inputRadius", 1.0}},
        [](const Image& in, const Values& v) -> Image {
            const float intensity = float(num(v, "inputIntensity"));
            const float radius = std::max(1e-3f, float(num(v, "inputRadius")));
            if (intensity == 0.0f)
                return in;
            const float cx = float(in.pixelWidth()) / 2, cy = float(in.pixelHeight()) / 2;
            const float halfDiag = std::hypot(cx, cy);
            return appendPixelOp(in, PixelOp{[=](int y, int x0, int n, float* p) {
                                                 const float dy = (float(y) + 0.5f - cy) / halfDiag;
                                                 for (int i = 0; i < n; ++i, p += 4) {
                                                     const float dx = (float(x0 + i) + 0.5f - cx) / halfDiag;
                                                     const float d = (dx * dx + dy * dy) / (radius * radius);
                                                     const float k = std::max(0.0f, 1.0f - intensity * d);
                                                     p[0] *= k;
                                                     p[1] *= k;
                                                     p[2] *= k;
                                                 }
                                             },
                                             "CIVignette"});
        }};

    // Glow: screen of the image with intensity × gaussianBlur(image, radius). Intensity 0: neutral.
    defs["CIBloom"] = {
        {{"inputImage", noImage}, {"inputRadius", 10.0}, {"inputIntensity", 0.5}},
        [](const Image& in, const Values& v) -> Image {
            const float intensity = float(num(v, "inputIntensity"));
            if (intensity == 0.0f)
                return in;
            const Image glow = gpu::colorMatrix(gpu::gaussianBlur(in, float(num(v, "inputRadius"))).unpremultiplied(),
                                                gpu::ColorMatrix::diagonal(intensity, intensity, intensity, 1));
            return gpu::blend(glow, in, gpu::BlendMode::Screen, 1);
        }};

    // Luminance sharpening: rgb + sharpness · (l − m), l the luma, m the luma blurred by radius.
    auto sharpenLuma = [](const Image& in, float sharpness, float radius) -> Image {
        if (sharpness == 0.0f || !(radius > 0))
            return in;
        return againstLocalLuma(in, radius, "CISharpenLuminance", [sharpness](float* p, float mean) {
            const float d = sharpness * (luma(p) - mean);
            p[0] += d;
            p[1] += d;
            p[2] += d;
        });
    };
    defs["CISharpenLuminance"] = {
        {{"inputImage", noImage}, {"inputSharpness", 0.4}, {"inputRadius", 1.69}},
        [sharpenLuma](const Image& in, const Values& v) {
            return sharpenLuma(in, float(num(v, "inputSharpness")), float(num(v, "inputRadius")));
        }};

    // Noise reduction: b = gaussianBlur(image, 1); where the luma differs from b's by d, the
    // pixel moves towards b by w = 1 for d ≤ noise, falling linearly to 0 at d = 2·noise; then
    // luminance sharpening with inputSharpness (radius 1.69). Noise level 0 skips the smoothing.
    defs["CINoiseReduction"] = {
        {{"inputImage", noImage}, {"inputNoiseLevel", 0.02}, {"inputSharpness", 0.4}},
        [sharpenLuma](const Image& in, const Values& v) -> Image {
            const float noise = float(num(v, "inputNoiseLevel"));
            const float sharpness = float(num(v, "inputSharpness"));
            Image out = in;
            if (noise > 0.0f) {
                const Image s = in.unpremultiplied();
                out = makeProcess(
                    {s}, s.size(), straightAlpha(s),
                    [noise](const std::vector<cv::Mat>& m, int w, int h) {
                        cv::Mat b;
                        gpu::detail::gaussianBlurBands(m[0], b, 1.0);
                        cv::Mat out = gpu::detail::pooledMat(h, w, CV_32FC4);
                        gpu::parallelRows(h, [&](int y0, int y1) {
                            for (int y = y0; y < y1; ++y) {
                                std::copy_n(m[0].ptr<float>(y), size_t(w) * 4, out.ptr<float>(y));
                                float* p = out.ptr<float>(y);
                                const float* q = b.ptr<float>(y);
                                for (int x = 0; x < w; ++x, p += 4, q += 4) {
                                    const float d = std::abs(luma(p) - luma(q));
                                    const float wgt = std::clamp(2.0f - d / noise, 0.0f, 1.0f);
                                    for (int c = 0; c < 3; ++c)
                                        p[c] += (q[c] - p[c]) * wgt;
                                }
                            }
                        });
                        return out;
                    },
                    "CINoiseReduction");
            }
            return sharpenLuma(out, sharpness, 1.69f);
        }};

    // gpu::unsharpMask(image, inputRadius, inputIntensity).
    defs["CIUnsharpMask"] = {
        {{"inputImage", noImage}, {"inputRadius", 2.5}, {"inputIntensity", 0.5}},
        [](const Image& in, const Values& v) {
            return gpu::unsharpMask(in, float(num(v, "inputRadius")), float(num(v, "inputIntensity")));
        }};

    // gpu::gaussianBlur(image, inputRadius): sigma = radius.
    defs["CIGaussianBlur"] = {{{"inputImage", noImage}, {"inputRadius", 10.0}},
                              [](const Image& in, const Values& v) {
                                  return gpu::gaussianBlur(in, float(num(v, "inputRadius")));
                              }};

    // out.r = dot(rgba, inputRVector) + bias.r, likewise g, b, a (vectors are rows).
    defs["CIColorMatrix"] = {
        {{"inputImage", noImage},
         {"inputRVector", Vector{{1, 0, 0, 0}}},
         {"inputGVector", Vector{{0, 1, 0, 0}}},
         {"inputBVector", Vector{{0, 0, 1, 0}}},
         {"inputAVector", Vector{{0, 0, 0, 1}}},
         {"inputBiasVector", Vector{{0, 0, 0, 0}}}},
        [](const Image& in, const Values& v) {
            const Vector rows[4] = {vec(v, "inputRVector"), vec(v, "inputGVector"), vec(v, "inputBVector"),
                                    vec(v, "inputAVector")};
            const Vector bias = vec(v, "inputBiasVector");
            gpu::ColorMatrix m;
            for (size_t i = 0; i < 4; ++i) {
                for (size_t j = 0; j < 4; ++j)
                    m.columns[j][i] = float(rows[i].at(j));
                m.bias[i] = float(bias.at(i));
            }
            return gpu::colorMatrix(in, m);
        }};

    // mix(background, image, luma(mask)); without a background, transparent; without a mask,
    // no output.
    defs["CIBlendWithMask"] = {
        {{"inputImage", noImage}, {"inputBackgroundImage", noImage}, {"inputMaskImage", noImage}},
        [](const Image& in, const Values& v) -> Image {
            const Image mask = img(v, "inputMaskImage");
            Image bg = img(v, "inputBackgroundImage");
            if (mask.isEmpty())
                return {};
            if (bg.isEmpty())
                bg = Image::solid({0, 0, 0, 0}, in.size());
            return gpu::blendWithMask(in, bg, mask);
        }};

    return defs;
}

const std::map<std::string, Definition>& definitions()
{
    static const std::map<std::string, Definition> defs = makeDefinitions();
    return defs;
}

} // namespace

struct Filter::Impl {
    std::string name;
    const Definition* def = nullptr;
    Values values;
};

Filter Filter::named(const std::string& name)
{
    Filter f;
    const auto& defs = definitions();
    auto it = defs.find(name);
    if (it == defs.end())
        return f;
    f.impl_ = std::make_shared<Impl>();
    f.impl_->name = name;
    f.impl_->def = &it->second;
    f.impl_->values = it->second.defaults;
    return f;
}

const std::string& Filter::name() const
{
    static const std::string none;
    return impl_ ? impl_->name : none;
}

bool Filter::setValue(const std::string& key, const Value& value)
{
    if (!impl_)
        return false;
    auto it = impl_->values.find(key);
    if (it == impl_->values.end() || it->second.index() != value.index())
        return false;
    it->second = value;
    return true;
}

const Value* Filter::value(const std::string& key) const
{
    if (!impl_)
        return nullptr;
    auto it = impl_->values.find(key);
    return it == impl_->values.end() ? nullptr : &it->second;
}

void Filter::setDefaults()
{
    if (impl_)
        impl_->values = impl_->def->defaults;
}

Image Filter::outputImage() const
{
    if (!impl_)
        return {};
    const Image in = img(impl_->values, "inputImage");
    if (in.isEmpty())
        return {};
    return impl_->def->apply(in, impl_->values);
}

} // namespace kiplo::ci
