#pragma once
// Filters on gpu::Image. Each returns a new lazy image; an empty input gives an empty output.
// Colour filters work on straight (unpremultiplied) values, RGB only, alpha kept, and are fused
// into one pass when chained. A filter whose parameter is neutral returns its input itself.
// Values may leave 0..1 between steps; 8-bit outputs clamp.
//
// Luma weights (Rec. 709): 0.2125 R + 0.7154 G + 0.0721 B.

#include "gpu/Image.h"

#include <array>
#include <memory>
#include <vector>

namespace kiplo::gpu {

// rgb' = luma + s (rgb − luma). 1 is neutral, 0 grey.
Image saturation(const Image& image, float s);
// rgb' = rgb + b. 0 is neutral.
Image brightness(const Image& image, float b);
// rgb' = rgb × 2^ev. 0 is neutral.
Image exposure(const Image& image, float ev);
// rgb' = (rgb − 0.5) c + 0.5. 1 is neutral.
Image contrast(const Image& image, float c);
// Boosts the saturation of muted colours more than of saturated ones: with the HSV saturation
// sat = (max − min) / max, rgb' = luma + k (rgb − luma), k = max(0, 1 + v (1 − sat)).
// A negative v mutes. 0 is neutral.
Image vibrance(const Image& image, float v);

// out = r × columns[0] + g × columns[1] + b × columns[2] + a × columns[3] + bias, on straight
// RGBA. Identity columns and zero bias are neutral.
struct ColorMatrix {
    std::array<std::array<float, 4>, 4> columns{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    std::array<float, 4> bias{0, 0, 0, 0};
    bool isIdentity() const;
    bool operator==(const ColorMatrix&) const = default;
    static ColorMatrix diagonal(float r, float g, float b, float a = 1);
};
Image colorMatrix(const Image& image, const ColorMatrix& matrix);

// A colour lookup table: a 64³ cube read from a 512 × 512 image of 8 × 8 tiles of 64 × 64
// (blue picks the tile in row order from the top left, red runs along x inside a tile, green
// along y). The values are taken as stored (no colour-space conversion). One table can be
// shared by any number of images; it is decoded once, on first use.
class ColorLookupTable {
public:
    ColorLookupTable() = default;
    // From a table image (usually a bitmap source). Null when the image is empty.
    static ColorLookupTable fromImage(const Image& table);
    // The identity table (maps every colour to itself).
    static ColorLookupTable identity();
    bool isNull() const { return !data_; }
    // The source image (empty for built-in tables).
    Image image() const;
    // Looks up one straight colour (trilinear interpolation, input clamped to 0..1).
    std::array<float, 3> lookup(float r, float g, float b) const;

    struct Data;
    const std::shared_ptr<Data>& data() const { return data_; }

private:
    std::shared_ptr<Data> data_;
};

// rgb' = mix(rgb, table(rgb), intensity), the table interpolated trilinearly between its
// entries; intensity 0 returns the input itself. A null table
// gives an empty image (the lookup cannot run).
Image colorLookup(const Image& image, const ColorLookupTable& table, float intensity = 1);

// Blend modes; B(Cb, Cs) on straight colour, background Cb, foreground Cs:
//   Normal Cs; Multiply Cb·Cs; Screen Cb + Cs − Cb·Cs; Overlay HardLight(Cs, Cb);
//   HardLight Cs ≤ 0.5 ? 2·Cb·Cs : Screen(Cb, 2·Cs − 1); SoftLight (W3C):
//     Cs ≤ 0.5 ? Cb − (1 − 2Cs)·Cb·(1 − Cb) : Cb + (2Cs − 1)·(D(Cb) − Cb),
//     D(x) = x ≤ 0.25 ? ((16x − 12)x + 4)x : √x;
//   Darken min; Lighten max; ColorDodge Cb = 0 ? 0 : min(1, Cb / (1 − Cs)) (1 when Cs = 1);
//   ColorBurn Cb = 1 ? 1 : 1 − min(1, (1 − Cb) / Cs) (0 when Cs = 0); Difference |Cb − Cs|;
//   Exclusion Cb + Cs − 2·Cb·Cs; Add Cb + Cs; Subtract Cb − Cs (neither clamped).
// Composite with foreground coverage as = alpha(Cs) × intensity and background alpha ab:
//   alpha = as + ab (1 − as);
//   colour = (as (1 − ab) Cs + as ab B + (1 − as) ab Cb) / alpha.
enum class BlendMode : uint8_t {
    Normal, Multiply, Screen, Overlay, SoftLight, HardLight, Darken, Lighten, ColorDodge, ColorBurn,
    Difference, Exclusion, Add, Subtract,
};
const char* blendModeName(BlendMode mode);

// The foreground is stretched to the background's extent. Intensity 0 returns the background.
Image blend(const Image& foreground, const Image& background, BlendMode mode, float intensity = 1);

// A mask: one channel of an image (straight values, clamped to 0..1), optionally inverted
// (1 − value). An image converts to a mask of its luma.
enum class MaskChannel : uint8_t { Red, Green, Blue, Alpha, Luma };
struct Mask {
    Image image;
    MaskChannel channel = MaskChannel::Luma;
    bool inverted = false;
    Mask() = default;
    Mask(Image i, MaskChannel c = MaskChannel::Luma, bool inv = false) : image(std::move(i)), channel(c), inverted(inv) {}
};

// mix(background, foreground, m) with m the mask's value, each image stretched to the
// background's extent.
Image blendWithMask(const Image& foreground, const Image& background, const Mask& mask);

// Gaussian blur with sigma = radius pixels (the kernel reaches 3 sigma); edges clamp. The extent
// is kept. Radius 0 or less returns the input.
Image gaussianBlur(const Image& image, float radius);
// out = in + amount × (in − gaussianBlur(in, radius)) on RGB. Amount 0 returns the input.
Image unsharpMask(const Image& image, float radius, float amount);
// Bokeh blur with a hexagonal aperture of the given radius (pixels): three line blurs at 0°,
// 60° and 120° whose sum is a hexagon; edges clamp. `brightness` > 0 lifts highlights before the
// blur (c' = c × (1 + brightness × c²)) so they bloom into discs. Radii above 16 blur a copy
// reduced to about 8 and enlarge it. Radius below 1 returns the input.
// With a mask (stretched to the image), the mask value m says how much of each pixel is blurred
// (0 keeps it sharp) and only pixels with m > 0 feed the blur, weighted by m, so a sharp subject
// does not bleed into the blurred surroundings: out = mix(in, Σ(m·c)/Σ(m), m).
Image hexagonalBokehBlur(const Image& image, float radius, float brightness = 0, const Mask& mask = {});
// Skin smoothing: a detail mask from the high-pass of the green channel (g − blur(g, radius)
// + 0.5, sharpened by three hard-light passes) keeps edges; flat areas take the blurred image.
// out = mix(in, blur(in, radius), amount × (1 − detail)). Amount 0 returns the input.
Image highPassSkinSmoothing(const Image& image, float amount, float radius = 8);

// One layer of a multilayer composite.
struct Layer {
    Image content;
    Point position;        // centre of the layer in pixels from the background's top left
    Size size{-1, -1};     // drawn size in pixels; negative = the content's own size
    float rotation = 0;    // radians, clockwise on screen
    float opacity = 1;
    BlendMode blendMode = BlendMode::Normal;
    // All four corners rounded with this radius in drawn pixels, anti-aliased over one pixel;
    // at most half the drawn size's shorter side (larger radii are clamped), 0 for square corners.
    float cornerRadius = 0;
};
// Draws the layers in order over the background (bilinear). The result has the background's
// extent. Layers with empty content, opacity 0 or a value that is not finite are skipped.
Image multilayerComposite(const Image& background, const std::vector<Layer>& layers);

// A layer laid on the pixel grid of a background of `background` size: `content` is what the
// layer draws over the pixels of its bounding box (straight colour and coverage, opacity
// included, clear where it draws nothing) and `layer` draws that content there as it stands
// (upright, own size, whole-pixel position, opacity 1, the layer's blend mode). Rendered to 8 bits
// once (Context::flatten) and kept, it lays a layer that comes back at one place on bytes, within
// a level of drawing the layer itself. Empty content when the layer misses the background.
struct GridLayer {
    Image content;
    Layer layer;
};
GridLayer layerOnPixelGrid(const Layer& layer, Size background);

// Convenience: resize so that the longer side is `longSide` (ties count as landscape).
Image resizeLongSide(const Image& image, double longSide);

} // namespace kiplo::gpu
