/*
 * Turns a list of photos into one composed picture. render() picks the preview or output size,
 * resets the canvas and asks the virtual layer() for a cell per photo; a layout computes only size
 * and centre, and cellLayer() crops, scales and rounds. previewResult() returns a kept result
 * without looking at the settings, so a change of photos, gap, colour or size needs clearCache()
 * before the next preview. Resized cells pass between renders through cells_ and lastCells_.
 */
#include "collage/layer/LayerCollage.h"

#include "gpu/PlatformImageConversions.h"
#include "platform/Log.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace kiplo {

void CollageImage::setImage(const gpu::PlatformImage& image)
{
    const gpu::Image picture = gpu::imageFromPlatformImage(image);
    originalImage = picture;
    previewImage = picture;
    print("[CollageImage] scale ", image.scale());
    const QSizeF points = image.size();
    if (points.width() < kPreviewWidth || points.width() <= 0)
        return;
    // Kept by the context once rendered: every preview of these photos reads the same copy.
    previewImage = picture.resized({kPreviewWidth, points.height() * kPreviewWidth / points.width()})
                       .withCachePolicy(gpu::CachePolicy::Persistent);
}

gpu::Image CollageCanvas::outputImage() const { return gpu::multilayerComposite(backgroundImage, layers); }

BasicCollage::BasicCollage() = default;
BasicCollage::~BasicCollage() = default;

void BasicCollage::clearCache()
{
    resultRenderImage.reset();
    resultImage.reset();
}

void BasicCollage::shuffle()
{
    clearCache();
    if (!imageList)
        return;
    std::random_device device;
    std::mt19937 engine(device());
    const RandomIndex random = random_ ? random_ : RandomIndex([&engine](std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(engine);
    });
    auto& list = *imageList;
    // With three photos, slot 2 swaps with one of 0 to 2, then slot 1 with 0 or 1. std::min keeps
    // a replaced random source within that range.
    for (std::size_t i = list.size(); i > 1; --i)
        std::swap(list[i - 1], list[std::min(random(i), i - 1)]);
}

void BasicCollage::render(bool isPreview)
{
    canvasSize = isPreview ? previewSize : outputSize;
    canvas.layers.clear();
    // The last render's cells move aside so this one can pick from them; the clear() is needed
    // because a moved-from map has no guaranteed contents.
    lastCells_ = std::move(cells_);
    cells_.clear();
    // The negated comparisons also turn away NaN. This exit leaves no layers and an empty
    // background, and does not count as a render.
    if (!canvasSize || !(canvasSize->width > 0) || !(canvasSize->height > 0)) {
        canvas.backgroundImage = {};
        return;
    }
    float r = 1, g = 1, b = 1, a = 1;
    bgColor.getRgbF(&r, &g, &b, &a);
    canvas.backgroundImage = gpu::Image::solid({r, g, b, a}, *canvasSize);
    if (imageList)
        for (std::size_t i = 0; i < imageList->size(); ++i) {
            const std::shared_ptr<CollageImage>& entry = (*imageList)[i];
            const std::optional<gpu::Image>& photo = isPreview ? entry->previewImage : entry->originalImage;
            // A photo without a picture is skipped but the index still advances, so the others
            // keep their cells and its place shows the background.
            if (!photo)
                continue;
            print("[BasicCollage] photo ", int(i), ": ", photo->width(), " x ", photo->height());
            canvas.layers.push_back(layer(int(i), *photo));
        }
    // Lets go of the cells this render did not reuse, so a full render displaces the preview's
    // cells when their sizes differ.
    lastCells_.clear();
    ++renderCount_;
}

gpu::Image BasicCollage::previewResult()
{
    if (resultRenderImage)
        return *resultRenderImage;
    render(true);
    resultRenderImage = canvas.outputImage();
    return *resultRenderImage;
}

gpu::Image BasicCollage::fullResult()
{
    // Renders on each call; a previewResult() after this returns the full-size picture until
    // clearCache() runs.
    render(false);
    resultRenderImage = canvas.outputImage();
    return *resultRenderImage;
}

gpu::Layer BasicCollage::layer(int, const gpu::Image&)
{
    gpu::Layer square;
    square.content = gpu::Image::solid({1, 1, 1, 1}, {100, 100});
    return square;
}

gpu::Layer BasicCollage::cellLayer(const gpu::Image& image, double width, double height)
{
    gpu::Layer cell;
    if (image.isEmpty() || !(width >= 1) || !(height >= 1) || !std::isfinite(width) || !std::isfinite(height))
        return cell; // no content: left out
    // Sizes are keyed in sixteenths of a pixel, so 249.98 and 250.01 both give 4000 and share a
    // picture. The crop needs no part in the key because photo and size determine it.
    const CellKey key{image.identity(), std::llround(width * 16), std::llround(height * 16)};
    gpu::Image content;
    if (const auto it = lastCells_.find(key); it != lastCells_.end())
        content = it->second;
    else if (const auto same = cells_.find(key); same != cells_.end())
        content = same->second;
    else {
        // The centred part of the photo with the cell's proportions, scaled to the cell.
        const double iw = image.width(), ih = image.height();
        gpu::Rect crop{0, 0, iw, ih};
        // Compares the proportions without dividing. A 3000 × 2000 photo in a 400 × 400 cell gives
        // 1200000 > 800000, so the crop is 2000 wide from x = 500, at full height.
        if (iw * height > ih * width) {
            crop.width = ih * width / height;
            crop.x = (iw - crop.width) / 2;
        } else {
            crop.height = iw * height / width;
            crop.y = (ih - crop.height) / 2;
        }
        content = image.cropped(crop).resized({width, height}).withCachePolicy(gpu::CachePolicy::Persistent);
    }
    // Stored on every path, so a reused picture also survives into the next render.
    cells_[key] = content;
    cell.content = content;
    cell.size = {width, height};
    cell.cornerRadius = float(std::min(W() * gapRatio / 5, std::min(width, height) / 2));
    return cell;
}

gpu::Layer BasicCollage::cellAt(const gpu::Image& image, double width, double height, double x, double y)
{
    gpu::Layer cell = cellLayer(image, width, height);
    cell.position = {x, y};
    return cell;
}

// On a 1000 × 1000 canvas with a ratio of 0.2, c is 100: the cells span x 50 to 475 and 525 to
// 950. The c / 8 shift is what makes the outer margins and the gap equal, c / 2 each.
gpu::Layer Collage_Two_1::layer(int index, const gpu::Image& image)
{
    const double W = this->W(), H = this->H(), c = gapRatio * W / 2;
    const double x = index == 0 ? W / 4 + c / 8 : 3 * W / 4 - c / 8;
    return cellAt(image, W / 2 - 3 * c / 4, H - c, x, H / 2);
}

// c is the whole W · g here, twice that of Collage_Two_1, so the same ratio gives margins and a
// gap twice as wide.
gpu::Layer Collage_Two_2::layer(int index, const gpu::Image& image)
{
    const double W = this->W(), H = this->H(), c = gapRatio * W;
    const double y = index == 0 ? H / 4 + c / 8 : 3 * H / 4 - c / 8;
    return cellAt(image, W - c, H / 2 - 3 * c / 4, W / 2, y);
}

gpu::Layer Collage_Three_1::layer(int index, const gpu::Image& image)
{
    const double W = this->W(), H = this->H(), c = gapRatio * W / 2;
    if (index <= 1) {
        const double y = index == 0 ? H / 4 + c / 8 : 3 * H / 4 - c / 8;
        return cellAt(image, W / 2 - 3 * c / 4, H / 2 - 3 * c / 4, W / 4 + c / 8, y);
    }
    return cellAt(image, W / 2 - 3 * c / 4, H - c, 3 * W / 4 - c / 8, H / 2);
}

gpu::Layer Collage_Three_2::layer(int index, const gpu::Image& image)
{
    const double W = this->W(), H = this->H(), c = gapRatio * W / 2;
    if (index == 0)
        return cellAt(image, W - c, H / 2 - c / 2, W / 2, H / 4 + c / 4);
    // Photo 1 goes to the right and photo 2 to the left.
    const double x = index == 1 ? 3 * W / 4 - c / 8 : W / 4 + c / 8;
    return cellAt(image, W / 2 - 3 * c / 4, H / 2 - c, x, 3 * H / 4);
}

gpu::Layer Collage_Three_3::layer(int index, const gpu::Image& image)
{
    const double W = this->W(), H = this->H(), c = gapRatio * W / 3;
    const double x = index == 0 ? W / 6 + c / 8 : index == 1 ? W / 2 : 5 * W / 6 - c / 8;
    return cellAt(image, W / 3 - 3 * c / 4, H - c, x, H / 2);
}

gpu::Layer Collage_Three_4::layer(int index, const gpu::Image& image)
{
    const double W = this->W(), H = this->H(), c = gapRatio * H / 3;
    const double y = index == 0 ? H / 6 + c / 8 : index == 1 ? H / 2 : 5 * H / 6 - c / 8;
    return cellAt(image, W - c, H / 3 - 3 * c / 4, W / 2, y);
}

gpu::Layer Collage_Four_1::layer(int index, const gpu::Image& image)
{
    const double W = this->W(), H = this->H(), c = gapRatio * H / 2;
    const double x = index % 2 == 0 ? W / 4 + c / 8 : 3 * W / 4 - c / 8;
    const double y = index < 2 ? H / 4 + c / 8 : 3 * H / 4 - c / 8;
    return cellAt(image, W / 2 - 3 * c / 4, H / 2 - 3 * c / 4, x, y);
}

gpu::Layer Collage_Four_2::layer(int index, const gpu::Image& image)
{
    const double W = this->W(), H = this->H();
    if (index == 0) {
        const double t = gapRatio * W;
        return cellAt(image, W - 3 * t / 8, H / 2 - t / 4, W / 2, H / 4 + t / 16);
    }
    const double c = gapRatio * W / 3;
    // Left to right, the bottom row shows photos 3, 1 and 2.
    const double x = index == 1 ? W / 2 : index == 2 ? 5 * W / 6 - c / 8 : W / 6 + c / 8;
    return cellAt(image, W / 3 - 3 * c / 4, H / 2 - c, x, 3 * H / 4);
}

// The left column splits at two thirds of the height, the right at one third. With W = H = 600 and
// a ratio of 0.2, the left cells span y 30 to 385 and 415 to 570.
gpu::Layer Collage_Four_3::layer(int index, const gpu::Image& image)
{
    const double W = this->W(), H = this->H(), c = gapRatio * W / 2, w = W / 2 - 3 * c / 4;
    switch (index) {
    case 0: return cellAt(image, w, 2 * H / 3 - 3 * c / 4, W / 4 + c / 8, H / 3 + c / 8);
    case 1: return cellAt(image, w, H / 3 - 3 * c / 4, 3 * W / 4 - c / 8, H / 6 + c / 8);
    case 2: return cellAt(image, w, H / 3 - 3 * c / 4, W / 4 + c / 8, 5 * H / 6 - c / 8);
    default: return cellAt(image, w, 2 * H / 3 - 3 * c / 4, 3 * W / 4 - c / 8, 2 * H / 3 - c / 8);
    }
}

gpu::Layer Collage_Four_4::layer(int index, const gpu::Image& image)
{
    const double W = this->W(), H = this->H();
    if (index <= 2) {
        const double c = gapRatio * W / 3;
        const double y = index == 0 ? H / 6 + c / 8 : index == 1 ? H / 2 : 5 * H / 6 - c / 8;
        return cellAt(image, W / 3 - 3 * c / 4, H / 3 - 3 * c / 4, W / 6 + c / 8, y);
    }
    // b is twice the c of the left column. With W = 1200 and a ratio of 0.25 the cell spans x 421
    // to 1154, so the gap beside the column and the right margin are both about 46.
    const double b = gapRatio * 2 * W / 3;
    return cellAt(image, 2 * W / 3 - b / 3, H - b / 2, 2 * W / 3 - b / 16, H / 2);
}

// The order matters: the layout pager keeps an index into the layouts that fit, so moving an entry
// can change what that index selects.
std::vector<std::shared_ptr<BasicCollage>> makeAllCollages()
{
    return {std::make_shared<Collage_Two_1>(),   std::make_shared<Collage_Two_2>(),   std::make_shared<Collage_Three_1>(),
            std::make_shared<Collage_Three_2>(), std::make_shared<Collage_Three_3>(), std::make_shared<Collage_Three_4>(),
            std::make_shared<Collage_Four_1>(),  std::make_shared<Collage_Four_2>(),  std::make_shared<Collage_Four_3>(),
            std::make_shared<Collage_Four_4>()};
}

} // namespace kiplo
