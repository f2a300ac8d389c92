/*
 * Parses colour recipes from JSON, evaluates them on single colours and bakes them into lookup
 * cubes. LutRecipe::fromJson rejects values that the later arithmetic cannot handle, such as a
 * zero hue width or gamma, so LutRecipe::apply relies on those checks and does not repeat them.
 * LutCube::build runs apply on the colour stored in each entry of the identity cube.
 * LutCube::toImage and LutCube::fromImage use the same pixel-to-entry mapping and must change
 * together. LutCube::lookup and LutCube::apply sample a finished cube.
 */
#include "LutRecipe.h"

#include <QImage>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <cmath>
#include <set>
#include <stdexcept>
#include <string>

namespace kiplo::resgen {

namespace {

constexpr float kPi = 3.14159265358979f;

float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

float smoothstep(float e0, float e1, float x)
{
    const float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}

// HSV with hue in degrees [0, 360).
Rgb toHsv(const Rgb& c)
{
    const float mx = std::max({c[0], c[1], c[2]});
    const float mn = std::min({c[0], c[1], c[2]});
    const float d = mx - mn;
    float h = 0;
    // Grey has no hue, so it keeps hue 0, the same as pure red. LutRecipe::apply needs its chroma
    // weight for this reason.
    if (d > 0) {
        if (mx == c[0])
            h = 60 * std::fmod((c[1] - c[2]) / d, 6.0f);
        else if (mx == c[1])
            h = 60 * ((c[2] - c[0]) / d + 2);
        else
            h = 60 * ((c[0] - c[1]) / d + 4);
        // With red largest and blue above green the angle is negative: {1, 0, 0.5} gives -30,
        // stored as 330.
        if (h < 0)
            h += 360;
    }
    return {h, mx > 0 ? d / mx : 0, mx};
}

// Accepts hues outside [0, 360) and wraps them, and clamps saturation and value, so callers can
// add adjustments without checking the result. For {30, 1, 1}, c is 1, x is 0.5 and m is 0, giving
// {1, 0.5, 0}.
Rgb fromHsv(const Rgb& hsv)
{
    float h = std::fmod(hsv[0], 360.0f);
    if (h < 0)
        h += 360;
    const float s = clamp01(hsv[1]), v = clamp01(hsv[2]);
    const float c = v * s;
    const float x = c * (1 - std::fabs(std::fmod(h / 60, 2.0f) - 1));
    const float m = v - c;
    Rgb o;
    if (h < 60) o = {c, x, 0};
    else if (h < 120) o = {x, c, 0};
    else if (h < 180) o = {0, c, x};
    else if (h < 240) o = {0, x, c};
    else if (h < 300) o = {x, 0, c};
    else o = {c, 0, x};
    return {o[0] + m, o[1] + m, o[2] + m};
}

float hueDistance(float a, float b)
{
    // Measures the short way round the circle: 350 and 10 differ by 340, which becomes 20. The
    // result lies in [0, 180].
    float d = std::fabs(std::fmod(a - b, 360.0f));
    return d > 180 ? 360 - d : d;
}

// A chroma direction of the given hue with zero luminance.
Rgb toneDirection(float hue)
{
    // Subtracting the luminance from every channel leaves a zero weighted sum because the
    // luminance weights add up to 1. Hue 0 gives about {0.787, -0.213, -0.213}.
    Rgb c = fromHsv({hue, 1, 1});
    const float l = luminance(c);
    return {c[0] - l, c[1] - l, c[2] - l};
}

float number(const nlohmann::json& j, const char* field)
{
    if (!j.is_number())
        throw std::invalid_argument(std::string(field) + ": expected a number");
    return j.get<float>();
}

// With `allowScalar`, a single number applies to all three channels, so 0.1 becomes {0.1, 0.1,
// 0.1}. Matrix rows and monoMix pass false, since equal entries there are more likely to hide a
// missing value than to be a shorthand.
Rgb triple(const nlohmann::json& j, const char* field, bool allowScalar)
{
    if (allowScalar && j.is_number()) {
        const float v = j.get<float>();
        return {v, v, v};
    }
    if (!j.is_array() || j.size() != 3)
        throw std::invalid_argument(std::string(field) + ": expected [r, g, b]");
    return {number(j[0], field), number(j[1], field), number(j[2], field)};
}

ToneCurve parseCurve(const nlohmann::json& j, const char* field)
{
    if (!j.is_array())
        throw std::invalid_argument(std::string(field) + ": expected a list of [x, y] points");
    std::vector<std::array<float, 2>> pts;
    for (const auto& p : j) {
        if (!p.is_array() || p.size() != 2)
            throw std::invalid_argument(std::string(field) + ": expected [x, y] points");
        pts.push_back({number(p[0], field), number(p[1], field)});
    }
    // ToneCurve does not know which field it is built from, so its message is rethrown with the
    // field name in front.
    try {
        return ToneCurve(std::move(pts));
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(std::string(field) + ": " + e.what());
    }
}

SplitTone splitTone(const nlohmann::json& j, const char* field)
{
    if (!j.is_object() || !j.contains("hue") || !j.contains("amount"))
        throw std::invalid_argument(std::string(field) + ": expected {\"hue\": degrees, \"amount\": a}");
    return {number(j["hue"], field), number(j["amount"], field)};
}

} // namespace

float luminance(const Rgb& c) { return 0.2126f * c[0] + 0.7152f * c[1] + 0.0722f * c[2]; }

ToneCurve::ToneCurve(std::vector<std::array<float, 2>> points)
{
    if (points.size() < 2)
        throw std::invalid_argument("a curve needs at least two points");
    for (size_t i = 0; i < points.size(); ++i) {
        const auto& p = points[i];
        if (p[0] < 0 || p[0] > 1 || p[1] < 0 || p[1] > 1)
            throw std::invalid_argument("curve points must lie in [0, 1]");
        // Strictly increasing x also keeps the slope division below from dividing by zero.
        if (i > 0 && p[0] <= points[i - 1][0])
            throw std::invalid_argument("curve x values must increase");
        x_.push_back(p[0]);
        y_.push_back(p[1]);
    }
    // Fritsch–Carlson tangents: monotone data gives a monotone curve.
    const size_t n = x_.size();
    std::vector<float> d(n - 1);
    for (size_t i = 0; i + 1 < n; ++i)
        d[i] = (y_[i + 1] - y_[i]) / (x_[i + 1] - x_[i]);
    m_.resize(n);
    m_[0] = d[0];
    m_[n - 1] = d[n - 2];
    // An interior tangent is the mean of the neighbouring slopes, or 0 where they change sign or
    // one is flat, so the curve does not overshoot at a peak or valley.
    for (size_t i = 1; i + 1 < n; ++i)
        m_[i] = (d[i - 1] * d[i] <= 0) ? 0 : (d[i - 1] + d[i]) / 2;
    for (size_t i = 0; i + 1 < n; ++i) {
        // A flat segment needs zero tangents at both ends to stay flat, and skipping the rest
        // avoids dividing by a zero slope.
        if (d[i] == 0) {
            m_[i] = m_[i + 1] = 0;
            continue;
        }
        const float a = m_[i] / d[i], b = m_[i + 1] / d[i];
        const float s = a * a + b * b;
        // Tangents too steep for their segment are scaled back to a radius of 3. For points (0,
        // 0), (0.5, 0.1), (1, 1) the slopes are 0.2 and 1.8 and the tangents 0.2, 1.0, 1.8. In the
        // first segment a = 1, b = 5 and s = 26, so its tangents shrink to about 0.118 and 0.588.
        // One pass is enough, because a later segment can only shrink a shared tangent further.
        if (s > 9) {
            const float t = 3 / std::sqrt(s);
            m_[i] = t * a * d[i];
            m_[i + 1] = t * b * d[i];
        }
    }
}

// The curve must not be empty, since front() and back() need a point; LutRecipe::apply tests
// empty() before calling.
float ToneCurve::operator()(float v) const
{
    if (v <= x_.front())
        return y_.front();
    if (v >= x_.back())
        return y_.back();
    // The two returns above leave v strictly inside the range, so i is a valid segment start and i
    // + 1 exists. What follows is the cubic Hermite form, with tangents scaled by the segment
    // width h.
    const size_t i = size_t(std::upper_bound(x_.begin(), x_.end(), v) - x_.begin()) - 1;
    const float h = x_[i + 1] - x_[i];
    const float t = (v - x_[i]) / h;
    const float t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * y_[i] + (t3 - 2 * t2 + t) * h * m_[i] + (-2 * t3 + 3 * t2) * y_[i + 1]
           + (t3 - t2) * h * m_[i + 1];
}

LutRecipe LutRecipe::fromJson(const nlohmann::json& j)
{
    if (!j.is_object())
        throw std::invalid_argument("a recipe must be an object");
    // Unknown names are refused so that a misspelt field cannot silently leave its step at the
    // default. `look` is accepted but does not affect the colours.
    static const std::set<std::string> known = {
        "look",      "identity",  "gains",    "offset", "matrix",     "hues",   "saturation",
        "vibrance",  "monochrome", "monoMix", "gamma",  "contrast",   "curve",  "curveR",
        "curveG",    "curveB",    "shadows",  "highlights", "blacks", "whites"};
    for (const auto& [key, value] : j.items())
        if (!known.count(key))
            throw std::invalid_argument("unknown field \"" + key + "\"");

    LutRecipe r;
    // Returns the defaults, which isIdentity() recognises. Only `look` may accompany the flag;
    // with `"identity": false` parsing carries on as usual.
    if (j.contains("identity") && j["identity"].get<bool>()) {
        if (j.size() > 2 || (j.size() == 2 && !j.contains("look")))
            throw std::invalid_argument("an identity recipe takes no other steps");
        return r;
    }
    if (j.contains("gains")) r.gains = triple(j["gains"], "gains", true);
    if (j.contains("offset")) r.offset = triple(j["offset"], "offset", true);
    if (j.contains("matrix")) {
        const auto& m = j["matrix"];
        if (!m.is_array() || m.size() != 3)
            throw std::invalid_argument("matrix: expected three rows");
        r.matrix = std::array<Rgb, 3>{triple(m[0], "matrix", false), triple(m[1], "matrix", false),
                                      triple(m[2], "matrix", false)};
    }
    if (j.contains("hues")) {
        if (!j["hues"].is_array())
            throw std::invalid_argument("hues: expected a list");
        for (const auto& h : j["hues"]) {
            HueAdjust a;
            for (const auto& [key, value] : h.items()) {
                if (key == "center") a.center = number(value, "hues.center");
                else if (key == "width") a.width = number(value, "hues.width");
                else if (key == "shift") a.shift = number(value, "hues.shift");
                else if (key == "saturation") a.saturation = number(value, "hues.saturation");
                else if (key == "value") a.value = number(value, "hues.value");
                else throw std::invalid_argument("hues: unknown field \"" + key + "\"");
            }
            // The falloff divides by the width, and hueDistance never exceeds 180, so a larger
            // width would leave a step at the opposite hue.
            if (a.width <= 0 || a.width > 180)
                throw std::invalid_argument("hues.width must be in (0, 180]");
            r.hues.push_back(a);
        }
        // The shifts must keep the order of hues: a shift steeper than its falloff turns
        // neighbouring hues past each other, and a gradient through them reverses.
        const auto turned = [&r](float h) {
            float shift = 0;
            for (const auto& a : r.hues)
                if (const float d = hueDistance(h, a.center); d < a.width)
                    shift += a.shift * 0.5f * (1 + std::cos(kPi * d / a.width));
            return h + shift;
        };
        // Checks the summed shifts at full weight, the steepest case, since a lower chroma weight
        // only moves the result closer to the unshifted hue. For a single adjustment the limit is
        // a shift of about 0.64 times the width, or roughly 38 degrees at width 60. hueDistance
        // wraps, so the last step to 360 is covered too.
        for (float h = 0; h < 360; h += 0.25f)
            if (turned(h + 0.25f) <= turned(h))
                throw std::invalid_argument("hues: the shifts turn hues near " + std::to_string(int(h)) +
                                            "° past each other (shift less or widen the range)");
    }
    if (j.contains("saturation")) r.saturation = number(j["saturation"], "saturation");
    if (j.contains("vibrance")) r.vibrance = number(j["vibrance"], "vibrance");
    if (j.contains("monochrome")) r.monochrome = j["monochrome"].get<bool>();
    if (j.contains("monoMix")) r.monoMix = triple(j["monoMix"], "monoMix", false);
    if (j.contains("gamma")) r.gamma = number(j["gamma"], "gamma");
    if (r.gamma <= 0)
        throw std::invalid_argument("gamma must be positive");
    if (j.contains("contrast")) r.contrast = number(j["contrast"], "contrast");
    // The slope of the contrast step is 1 - 2 * contrast at both ends and 1 + contrast at the
    // middle. Past 0.5 the ends would turn downwards, and below -1 the middle would.
    if (r.contrast < -1 || r.contrast > 0.5f)
        throw std::invalid_argument("contrast must be in [-1, 0.5] to keep the curve monotone");
    if (j.contains("curve")) r.curve = parseCurve(j["curve"], "curve");
    if (j.contains("curveR")) r.channelCurves[0] = parseCurve(j["curveR"], "curveR");
    if (j.contains("curveG")) r.channelCurves[1] = parseCurve(j["curveG"], "curveG");
    if (j.contains("curveB")) r.channelCurves[2] = parseCurve(j["curveB"], "curveB");
    if (j.contains("shadows")) r.shadows = splitTone(j["shadows"], "shadows");
    if (j.contains("highlights")) r.highlights = splitTone(j["highlights"], "highlights");
    if (j.contains("blacks")) r.blacks = triple(j["blacks"], "blacks", true);
    if (j.contains("whites")) r.whites = triple(j["whites"], "whites", true);

    if (r.monochrome) {
        // Everything after the grey mix must treat the channels alike, or the film is not grey.
        const bool tinted = !r.channelCurves[0].empty() || !r.channelCurves[1].empty()
                            || !r.channelCurves[2].empty() || r.shadows.amount != 0 || r.highlights.amount != 0
                            || r.blacks[0] != r.blacks[1] || r.blacks[1] != r.blacks[2]
                            || r.whites[0] != r.whites[1] || r.whites[1] != r.whites[2];
        if (tinted)
            throw std::invalid_argument("a monochrome recipe cannot tint (channel curves, split toning, "
                                        "per-channel levels)");
        // LutRecipe::apply divides by this sum. Single weights may be negative as long as the
        // total is positive.
        if (r.monoMix[0] + r.monoMix[1] + r.monoMix[2] <= 0)
            throw std::invalid_argument("monoMix must have a positive sum");
    }
    // Catches recipes such as {"saturation": 1}, whose fields all repeat defaults.
    if (r.isIdentity())
        throw std::invalid_argument("the recipe changes nothing; write {\"identity\": true} for a neutral table");
    return r;
}

// Compares settings, not results: a matrix or curve counts as a change even if it maps every
// colour to itself, while a split tone with amount 0 does not, whatever its hue.
bool LutRecipe::isIdentity() const
{
    return gains == Rgb{1, 1, 1} && offset == Rgb{0, 0, 0} && !matrix && hues.empty() && saturation == 1
           && vibrance == 0 && !monochrome && gamma == 1 && contrast == 0 && curve.empty()
           && channelCurves[0].empty() && channelCurves[1].empty() && channelCurves[2].empty()
           && shadows.amount == 0 && highlights.amount == 0 && blacks == Rgb{0, 0, 0} && whites == Rgb{1, 1, 1};
}

Rgb LutRecipe::apply(Rgb c) const
{
    if (isIdentity())
        return c;
    // Clamping here and in later steps keeps channels in [0, 1], which the gamma power and the
    // contrast formula depend on.
    for (int i = 0; i < 3; ++i)
        c[i] = clamp01(c[i] * gains[i] + offset[i]);
    if (matrix) {
        const auto& m = *matrix;
        Rgb o;
        for (int i = 0; i < 3; ++i)
            o[i] = clamp01(m[i][0] * c[0] + m[i][1] * c[1] + m[i][2] * c[2]);
        c = o;
    }
    if (!hues.empty()) {
        Rgb hsv = toHsv(c);
        // Saturation times value is the chroma, max minus min. Near grey the hue is unstable, so
        // adjustments fade in from chroma 0 to 0.15 (half weight at 0.075); without this, an
        // adjustment centred on red would also change pure greys.
        const float chromaWeight = smoothstep(0.0f, 0.15f, hsv[1] * hsv[2]);
        float shift = 0, sat = 1, value = 0;
        for (const auto& a : hues) {
            const float d = hueDistance(hsv[0], a.center);
            if (d >= a.width)
                continue;
            // Raised cosine: full weight at the centre, half at half the width, and zero at the
            // edge, so there is no visible border. Distances use the incoming hue, so overlapping
            // adjustments do not feed into each other.
            const float w = 0.5f * (1 + std::cos(kPi * d / a.width)) * chromaWeight;
            shift += a.shift * w;
            sat *= 1 + (a.saturation - 1) * w;
            value += a.value * w;
        }
        // These sums may leave their ranges; fromHsv wraps the hue and clamps the other two.
        hsv[0] += shift;
        hsv[1] *= sat;
        hsv[2] += value;
        c = fromHsv(hsv);
    }
    if (saturation != 1 || vibrance != 0) {
        const float l = luminance(c);
        float factor = saturation;
        if (vibrance != 0) {
            const float chroma = std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]});
            // Muted colours get the larger boost: with vibrance 0.5 the factor is 1.4 at chroma
            // 0.2 but 1.1 at chroma 0.8.
            factor *= 1 + vibrance * (1 - chroma);
        }
        // Scaling the distance from the luminance keeps brightness unchanged unless a channel
        // clips.
        for (auto& v : c)
            v = clamp01(l + (v - l) * factor);
    }
    if (monochrome) {
        // Dividing by the sum keeps white at white whatever the scale of the weights.
        const float g = (monoMix[0] * c[0] + monoMix[1] * c[1] + monoMix[2] * c[2])
                        / (monoMix[0] + monoMix[1] + monoMix[2]);
        c = {clamp01(g), clamp01(g), clamp01(g)};
    }
    if (gamma != 1)
        for (auto& v : c)
            v = std::pow(v, 1 / gamma);
    if (contrast != 0)
        for (auto& v : c)
            v = clamp01(v + contrast * (v - 0.5f) * 4 * v * (1 - v));
    if (!curve.empty())
        for (auto& v : c)
            v = curve(v);
    for (int i = 0; i < 3; ++i)
        if (!channelCurves[size_t(i)].empty())
            c[size_t(i)] = channelCurves[size_t(i)](c[size_t(i)]);
    if (shadows.amount != 0 || highlights.amount != 0) {
        const float l = luminance(c);
        // Both weights are non-zero between luminance 0.4 and 0.6, so the tints cross-fade; at 0.5
        // each is about 0.074. Black takes only the shadow tint and white only the highlight tint.
        const float ws = 1 - smoothstep(0.0f, 0.6f, l);
        const float wh = smoothstep(0.4f, 1.0f, l);
        const Rgb ds = toneDirection(shadows.hue), dh = toneDirection(highlights.hue);
        for (int i = 0; i < 3; ++i)
            c[i] = clamp01(c[i] + ds[i] * shadows.amount * ws + dh[i] * highlights.amount * wh);
    }
    // Runs last so that no earlier step can undo the fade. Blacks at 0.1 and whites at 0.9 map 0,
    // 0.5 and 1 to 0.1, 0.5 and 0.9.
    for (int i = 0; i < 3; ++i)
        c[i] = clamp01(blacks[i] + c[i] * (whites[i] - blacks[i]));
    return c;
}

LutCube LutCube::identity()
{
    LutCube cube;
    // Each entry stores its own coordinates as a colour, which lets build() transform entries
    // without knowing their index. The divisor 63 is kLutSize - 1, so the last entry is exactly 1.
    for (int b = 0; b < kLutSize; ++b)
        for (int g = 0; g < kLutSize; ++g)
            for (int r = 0; r < kLutSize; ++r)
                cube.at(r, g, b) = {r / 63.0f, g / 63.0f, b / 63.0f};
    return cube;
}

LutCube LutCube::build(const LutRecipe& recipe)
{
    LutCube cube = identity();
    for (auto& c : cube.data_)
        c = recipe.apply(c);
    return cube;
}

std::optional<LutCube> LutCube::fromImage(const QImage& image)
{
    if (image.width() != kLutImageSize || image.height() != kLutImageSize)
        return std::nullopt;
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    LutCube cube;
    for (int y = 0; y < kLutImageSize; ++y) {
        const uchar* row = rgb.constScanLine(y);
        for (int x = 0; x < kLutImageSize; ++x) {
            // Whole tiles give blue, and the remainders inside the tile give red and green. Pixel
            // (70, 130) is in tile column 1, row 2, so b = 17, r = 6 and g = 2.
            const int b = (y / kLutSize) * kLutTilesPerRow + x / kLutSize;
            cube.at(x % kLutSize, y % kLutSize, b) = {row[3 * x] / 255.0f, row[3 * x + 1] / 255.0f,
                                                      row[3 * x + 2] / 255.0f};
        }
    }
    return cube;
}

QImage LutCube::toImage() const
{
    QImage img(kLutImageSize, kLutImageSize, QImage::Format_RGB888);
    for (int y = 0; y < kLutImageSize; ++y) {
        uchar* row = img.scanLine(y);
        for (int x = 0; x < kLutImageSize; ++x) {
            const int b = (y / kLutSize) * kLutTilesPerRow + x / kLutSize;
            const Rgb& c = at(x % kLutSize, y % kLutSize, b);
            // Clamping before the cast keeps an out-of-range value from wrapping around in the
            // byte; 0.5 becomes 127.5 and rounds to 128.
            for (int i = 0; i < 3; ++i)
                row[3 * x + i] = uchar(std::lround(clamp01(c[size_t(i)]) * 255));
        }
    }
    return img;
}

Rgb LutCube::lookup(const Rgb& in) const
{
    int i0[3], i1[3];
    float f[3];
    for (int k = 0; k < 3; ++k) {
        const float p = clamp01(in[size_t(k)]) * (kLutSize - 1);
        // Capping at 62 keeps the upper neighbour inside the cube. An input of 1 gives cell 62
        // with fraction 1, which selects entry 63 exactly.
        i0[k] = std::min(int(p), kLutSize - 2);
        i1[k] = i0[k] + 1;
        f[k] = p - float(i0[k]);
    }
    Rgb out{};
    // Bits 0, 1 and 2 of `corner` pick the lower or upper neighbour in red, green and blue. The
    // eight weights sum to 1.
    for (int corner = 0; corner < 8; ++corner) {
        const int r = (corner & 1) ? i1[0] : i0[0];
        const int g = (corner & 2) ? i1[1] : i0[1];
        const int b = (corner & 4) ? i1[2] : i0[2];
        const float w = ((corner & 1) ? f[0] : 1 - f[0]) * ((corner & 2) ? f[1] : 1 - f[1])
                        * ((corner & 4) ? f[2] : 1 - f[2]);
        const Rgb& c = at(r, g, b);
        for (int k = 0; k < 3; ++k)
            out[size_t(k)] += w * c[size_t(k)];
    }
    return out;
}

Rgb LutCube::apply(const Rgb& in, float intensity) const
{
    const Rgb l = lookup(in);
    Rgb out;
    // Intensity 0 returns the input and 1 the table colour. Only the lookup clamps the input; the
    // mix uses it as given.
    for (int k = 0; k < 3; ++k)
        out[size_t(k)] = in[size_t(k)] + (l[size_t(k)] - in[size_t(k)]) * intensity;
    return out;
}

std::filesystem::path lutRecipesPath(const std::filesystem::path& assets) { return assets / "luts.json"; }

nlohmann::json readLutRecipes(const std::filesystem::path& assets)
{
    const auto path = lutRecipesPath(assets);
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot read " + path.string());
    try {
        // at() throws when "tables" is absent, and that exception shares its base class with parse
        // errors, so both reach the handler below.
        return nlohmann::json::parse(in).at("tables");
    } catch (const nlohmann::json::exception& e) {
        throw std::runtime_error(path.string() + ": " + e.what());
    }
}

} // namespace kiplo::resgen
