/*
 * Builds the graph of nodes behind an Image; the pixel work itself is only recorded here, apart
 * from copying bitmaps and drawing widgets. Sources start a graph from a buffer, a QImage, a
 * widget or a colour, and later operations fill in a fresh or copied Node and pass it through
 * makeNode, which derives its pixel size and freezes it. Unusable input gives an empty Image
 * instead of an error, so calls can be chained without checks between them. Pixel ops gather in
 * one Pointwise node while fusion is on. The one piece of mutable state at file scope is the
 * atomic fusion flag.
 */
#include "gpu/Image.h"

#include "gpu/detail/Graph.h"

#include <QImage>
#include <QPainter>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>

namespace kiplo::gpu {

using namespace detail;

int pixelsFor(double side)
{
    // The negated test also catches NaN, which fails every comparison.
    if (!(side > 0) || !std::isfinite(side))
        return 0;
    // 0.5 gives 1 and 0.49 gives 0. The cap at 2^30 keeps the cast to int within range for huge
    // sides.
    const double r = std::floor(side + 0.5);
    return r > double(1 << 30) ? (1 << 30) : int(r);
}

namespace detail {

namespace {
// Read while a graph is being built, so a change affects ops appended afterwards and leaves
// existing nodes as they are.
std::atomic<bool> fusion{true};
}

void setFusionEnabled(bool enabled) { fusion = enabled; }
bool fusionEnabled() { return fusion; }

// Recomputes the pixel size from the extent, so code that copies a node and changes its extent
// must come back through here. The result is const and has a new identity.
NodePtr makeNode(Node n)
{
    n.pw = pixelsFor(n.extent.width);
    n.ph = pixelsFor(n.extent.height);
    return std::make_shared<const Node>(std::move(n));
}

// The alpha type given is only recorded on the new node; the caller must make sure that op really
// produces it.
Image appendRawPixelOp(const Image& image, PixelOp op, AlphaType alpha)
{
    const Node* src = nodeOf(image);
    if (!src)
        return {};
    Node n;
    n.kind = Kind::Pointwise;
    n.extent = src->extent;
    n.alpha = alpha;
    n.name = op.name;
    if (!fusionEnabled()) {
        n.inputs = {image.node()};
        n.materialise = true;
    } else if (src->kind == Kind::Pointwise) {
        // Fuse with the chain below: one pass over the pixels.
        n.inputs = src->inputs;
        // The ops are copied, so the source image keeps its own shorter chain. The new op goes
        // last because the order of the list is the order of application.
        n.ops = src->ops;
    } else {
        n.inputs = {image.node()};
    }
    n.ops.push_back(std::move(op));
    return Image(makeNode(std::move(n)));
}

// Lets op work on straight colour: a premultiplied input first gains an unpremultiply op, which
// normally fuses into the same node. AlphaIsOne input is not converted and keeps its tag.
Image appendPixelOp(const Image& image, PixelOp op)
{
    const Image straight = image.unpremultiplied();
    if (straight.isEmpty())
        return {};
    const AlphaType out = straight.alphaType() == AlphaType::AlphaIsOne ? AlphaType::AlphaIsOne
                                                                         : AlphaType::Unpremultiplied;
    return appendRawPixelOp(straight, std::move(op), out);
}

// A single empty input makes the whole result empty. An empty list of inputs is accepted, and the
// extent is then all that decides the size.
Image makeProcess(std::vector<Image> inputs, Size extent, AlphaType alpha, ProcessFn fn, std::string name)
{
    Node n;
    n.kind = Kind::Process;
    n.extent = extent;
    n.alpha = alpha;
    n.name = std::move(name);
    for (const Image& in : inputs) {
        if (in.isEmpty())
            return {};
        n.inputs.push_back(in.node());
    }
    n.process = std::move(fn);
    if (pixelsFor(extent.width) == 0 || pixelsFor(extent.height) == 0)
        return {};
    return Image(makeNode(std::move(n)));
}

Image makePlaneProcess(std::vector<Image> inputs, Size extent, AlphaType alpha, PlaneProcessFn fn,
                       std::string name)
{
    // Built with an empty ProcessFn to reuse the input and size checks; the finished node is
    // const, so it is then copied to add the plane function.
    Image img = makeProcess(std::move(inputs), extent, alpha, {}, std::move(name));
    if (img.isEmpty())
        return img;
    Node n = *img.node();
    n.processPlanes = std::move(fn);
    return Image(makeNode(std::move(n)));
}

Image makeRowProcess(std::vector<Image> inputs, AlphaType alpha, RowCombineFn fn, std::string name,
                     RowCombineBytesFn bytes)
{
    if (inputs.empty() || inputs[0].isEmpty())
        return {};
    // Read before the inputs are moved into the call below. The first input alone sets the
    // result's size; the others are not compared with it.
    const Size extent = inputs[0].size();
    return makePlaneProcess(
        std::move(inputs), extent, alpha,
        [fn = std::move(fn), bytes = std::move(bytes)](const std::vector<PlanePtr>& planes, int, int) {
            return rowCombinePlane(planes, fn, bytes);
        },
        std::move(name));
}

} // namespace detail

namespace {

Image sourceImage(const PixelBuffer& buffer, bool opaque, AlphaType alpha,
                  std::shared_ptr<const AlphaRuns> alphaRuns = {})
{
    if (buffer.isNull())
        return {};
    Node n;
    n.kind = Kind::Source;
    n.extent = {double(buffer.width()), double(buffer.height())};
    n.buffer = buffer;
    // A single-channel buffer is tagged AlphaIsOne whatever alpha type the caller passed.
    const bool gray = channelCount(buffer.format()) == 1;
    n.alpha = (opaque || gray) ? AlphaType::AlphaIsOne : alpha;
    n.name = "bitmap";
    n.alphaRuns = std::move(alphaRuns);
    return Image(makeNode(std::move(n)));
}

} // namespace

Image detail::renderedImage(const PixelBuffer& buffer, AlphaType alpha)
{
    // Only the two 8-bit RGBA orders get an AlphaRuns, sized by the buffer's rows; other formats
    // carry none.
    const bool bytes = buffer.format() == PixelFormat::RGBA8 || buffer.format() == PixelFormat::BGRA8;
    return sourceImage(buffer, false, alpha, bytes ? std::make_shared<const AlphaRuns>(buffer.height()) : nullptr);
}

Image Image::fromBuffer(const PixelBuffer& buffer, bool opaque, AlphaType alpha)
{
    return sourceImage(buffer, opaque, alpha);
}

Image Image::fromBufferCopy(const PixelBuffer& buffer, bool opaque, AlphaType alpha)
{
    return sourceImage(buffer.clone(), opaque, alpha);
}

Image Image::fromQImage(const QImage& image, bool opaque)
{
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return {};
    // This flag picks both the format converted to and the alpha tag set at the end, so the two
    // stay in step.
    const bool premultiplied = image.format() == QImage::Format_ARGB32_Premultiplied ||
                               image.format() == QImage::Format_RGBA8888_Premultiplied ||
                               image.format() == QImage::Format_RGBA64_Premultiplied ||
                               image.format() == QImage::Format_ARGB4444_Premultiplied;
    // The pixels in RGBA order, copied once: a picture in another order is converted into a new
    // one, which the image then holds and reads in place; one in that order already (whose memory
    // may be another's) is copied into a buffer of its own.
    const QImage::Format order = premultiplied ? QImage::Format_RGBA8888_Premultiplied : QImage::Format_RGBA8888;
    PixelBuffer buffer;
    if (image.format() != order) {
        auto rgba = std::make_shared<QImage>(image.convertToFormat(order));
        if (rgba->isNull())
            return {};
        // constBits() does not make the QImage detach, so the pointer is to the pixels rgba owns.
        // Passing rgba along ties their lifetime to the buffer, and the stride is the QImage's
        // own.
        buffer = PixelBuffer::wrap(const_cast<uchar*>(std::as_const(*rgba).constBits()), rgba->width(), rgba->height(),
                                   size_t(rgba->bytesPerLine()), PixelFormat::RGBA8, rgba);
    } else {
        buffer = PixelBuffer::uninitialized(image.width(), image.height(), PixelFormat::RGBA8);
        if (buffer.isNull())
            return {};
        // Copied row by row because the two strides may differ; a 100-pixel row copies 400 bytes
        // and leaves any padding out.
        for (int y = 0; y < image.height(); ++y)
            std::memcpy(buffer.row(y), image.constScanLine(y), size_t(image.width()) * 4);
    }
    const bool noAlpha = !image.hasAlphaChannel();
    return sourceImage(buffer, opaque || noAlpha,
                       premultiplied ? AlphaType::Premultiplied : AlphaType::Unpremultiplied);
}

Image Image::solid(const Color& color, Size size)
{
    if (pixelsFor(size.width) == 0 || pixelsFor(size.height) == 0)
        return {};
    Node n;
    n.kind = Kind::Solid;
    n.extent = size;
    n.color = color;
    n.alpha = color.a >= 1.0f ? AlphaType::AlphaIsOne : AlphaType::Unpremultiplied;
    n.name = "solid";
    return Image(makeNode(std::move(n)));
}

Image Image::fromWidget(QWidget* widget)
{
    if (!widget)
        return {};
    const int w = int(widget->width());
    const int h = int(widget->height());
    if (w <= 0 || h <= 0)
        return {};
    QImage canvas(w, h, QImage::Format_RGBA8888_Premultiplied);
    if (canvas.isNull())
        return {};
    // A new QImage has uninitialised pixels, and the widget may not cover them all.
    canvas.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the canvas is read.
        QPainter painter(&canvas);
        // DrawChildren without DrawWindowBackground leaves the widget's own background out, so
        // uncovered parts stay transparent.
        widget->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    PixelBuffer buffer(w, h, PixelFormat::RGBA8);
    if (buffer.isNull())
        return {};
    for (int y = 0; y < h; ++y)
        std::memcpy(buffer.row(y), canvas.constScanLine(y), size_t(w) * 4);
    return sourceImage(buffer, true, AlphaType::AlphaIsOne);
}

// A false result guarantees a non-null node, which the methods below rely on when they dereference
// node_.
bool Image::isEmpty() const
{
    return !node_ || node_->kind == Kind::Empty || node_->pw == 0 || node_->ph == 0;
}

Size Image::size() const { return node_ ? node_->extent : Size{}; }
int Image::pixelWidth() const { return node_ ? node_->pw : 0; }
int Image::pixelHeight() const { return node_ ? node_->ph : 0; }
AlphaType Image::alphaType() const { return node_ ? node_->alpha : AlphaType::AlphaIsOne; }
bool Image::isBitmap() const { return node_ && node_->kind == Kind::Source; }

CachePolicy Image::cachePolicy() const
{
    return node_ && node_->persistent ? CachePolicy::Persistent : CachePolicy::Transient;
}

Image Image::withCachePolicy(CachePolicy policy) const
{
    if (isEmpty() || cachePolicy() == policy)
        return *this;
    Node n = *node_;
    n.persistent = policy == CachePolicy::Persistent;
    return Image(makeNode(std::move(n)));
}

Image Image::unpremultiplied() const
{
    if (isEmpty() || alphaType() != AlphaType::Premultiplied)
        return *this;
    PixelOp op{[](int, int, int n, float* p) {
                   for (int i = 0; i < n; ++i, p += 4) {
                       const float a = p[3];
                       // Zero alpha is skipped to avoid dividing by zero, so such pixels keep
                       // their stored colour. Otherwise 0.25 at alpha 0.5 becomes 0.5.
                       if (a > 0.0f && a != 1.0f) {
                           const float k = 1.0f / a;
                           p[0] *= k;
                           p[1] *= k;
                           p[2] *= k;
                       }
                   }
               },
               "unpremultiply"};
    // The function ignores its first two arguments: each pixel's result depends on its own values
    // alone.
    op.anywhere = true;
    return appendRawPixelOp(*this, std::move(op), AlphaType::Unpremultiplied);
}

Image Image::premultiplied() const
{
    if (isEmpty() || alphaType() != AlphaType::Unpremultiplied)
        return *this;
    PixelOp op{[](int, int, int n, float* p) {
                   for (int i = 0; i < n; ++i, p += 4) {
                       const float a = p[3];
                       // Zero alpha is not skipped here: it turns the colour to 0, which
                       // unpremultiplied() cannot bring back.
                       if (a != 1.0f) {
                           p[0] *= a;
                           p[1] *= a;
                           p[2] *= a;
                       }
                   }
               },
               "premultiply"};
    op.anywhere = true;
    return appendRawPixelOp(*this, std::move(op), AlphaType::Premultiplied);
}

Image Image::withAlphaType(AlphaType alpha) const
{
    if (isEmpty() || alphaType() == alpha)
        return *this;
    Node n = *node_;
    n.alpha = alpha;
    return Image(makeNode(std::move(n)));
}

Image Image::resized(Size size) const
{
    if (isEmpty())
        return {};
    if (pixelsFor(size.width) == 0 || pixelsFor(size.height) == 0)
        return {};
    // Equal pixel counts need no resampling: going from 100 to 100.4 wide still means 100 pixels,
    // so only the extent changes on a copy of the node.
    if (pixelsFor(size.width) == pixelWidth() && pixelsFor(size.height) == pixelHeight()) {
        if (size == this->size())
            return *this;
        Node n = *node_;
        n.extent = size;
        return Image(makeNode(std::move(n)));
    }
    Node n;
    n.kind = Kind::Resize;
    n.extent = size;
    n.alpha = alphaType();
    n.inputs = {node_};
    n.name = "resize";
    // Holds directly above a bitmap and carries on through further resizes and orientations;
    // oriented() applies the same rule.
    n.cacheable = node_->kind == Kind::Source || node_->cacheable;
    return Image(makeNode(std::move(n)));
}

Image Image::cropped(const Rect& rect) const
{
    if (isEmpty())
        return {};
    // Edges are rounded, not the width: x 0.4 with width 10.2 runs from 0 to 11, giving 11 pixels.
    // The right edge uses the unclamped x, so x -5 with width 20 keeps 15 pixels.
    const int x0 = std::clamp(pixelsFor(std::max(0.0, rect.x) + 0.0), 0, pixelWidth());
    const int y0 = std::clamp(pixelsFor(std::max(0.0, rect.y)), 0, pixelHeight());
    const int x1 = std::clamp(pixelsFor(rect.x + rect.width), 0, pixelWidth());
    const int y1 = std::clamp(pixelsFor(rect.y + rect.height), 0, pixelHeight());
    if (x1 <= x0 || y1 <= y0)
        return {};
    if (x0 == 0 && y0 == 0 && x1 == pixelWidth() && y1 == pixelHeight())
        return *this;
    Node n;
    n.kind = Kind::Crop;
    n.alpha = alphaType();
    n.extent = {double(x1 - x0), double(y1 - y0)};
    n.cropX = x0;
    n.cropY = y0;
    // A crop of a crop is one crop of the original.
    if (node_->kind == Kind::Crop) {
        // Offsets add up: a crop at 10 inside a crop at 30 starts at 40 in the original. The edges
        // were already clamped to the inner crop, so the result cannot reach outside it.
        n.cropX += node_->cropX;
        n.cropY += node_->cropY;
        n.inputs = node_->inputs;
    } else {
        n.inputs = {node_};
    }
    n.name = "crop";
    return Image(makeNode(std::move(n)));
}

Image Image::croppedFractions(const Rect& f) const
{
    // Fractions apply to the extent, not the pixel count: on a width of 101, x 0.25 and width 0.5
    // give edges 25.25 and 75.75, rounded to 25 and 76.
    const double w = width(), h = height();
    return cropped({f.x * w, f.y * h, f.width * w, f.height * h});
}

Image Image::oriented(int exif) const
{
    if (isEmpty() || exif < 2 || exif > 8)
        return *this;
    Node n;
    n.kind = Kind::Orient;
    n.alpha = alphaType();
    n.orientation = exif;
    // Orientations 5 to 8 swap the axes, so 400 by 300 becomes 300 by 400.
    n.extent = exif >= 5 ? Size{height(), width()} : size();
    n.inputs = {node_};
    n.name = "orient";
    n.cacheable = node_->kind == Kind::Source || node_->cacheable;
    return Image(makeNode(std::move(n)));
}

Image Image::mirrored(bool horizontally) const
{
    return oriented(horizontally ? 2 : 4);
}

} // namespace kiplo::gpu
