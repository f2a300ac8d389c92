#pragma once
// The layer collage: two to four photos in one of ten fixed layouts on a canvas of a chosen pixel
// size, with gaps, margins and corner radii in proportion to one gap ratio, over a solid
// background, composed with one multilayer composite per collage object.
//
// Sizes and positions are canvas pixels; a cell's position is its centre, y from the top. W and H
// are the canvas size, g the gap ratio; each layout derives a gap unit c from g. A cell that the
// gap leaves without a positive size is left out (the background shows there).
//
// The code-built screen's family (`Kiplo_CollageImage`, `Kiplo_BasicCollage`,
// `Kiplo_Collage_Two_1` …) names the same classes.

#include "gpu/Filters.h"
#include "gpu/Image.h"
#include "gpu/PlatformImage.h"

#include <QColor>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace kiplo {

// One picked photo: the full picture for full renders and a copy at most 1000 points wide for
// previews (the same image when the photo is narrower).
class CollageImage {
public:
    static constexpr double kPreviewWidth = 1000;

    void setImage(const gpu::PlatformImage& image);

    std::optional<gpu::Image> originalImage;
    std::optional<gpu::Image> previewImage;
};

// The background and the layers of one render, and the output they give.
struct CollageCanvas {
    gpu::Image backgroundImage;
    std::vector<gpu::Layer> layers;
    gpu::Image outputImage() const;
};

class BasicCollage {
public:
    // The random source of shuffle(): an index in 0 ... bound - 1.
    using RandomIndex = std::function<std::size_t(std::size_t bound)>;

    BasicCollage();
    virtual ~BasicCollage();
    BasicCollage(const BasicCollage&) = delete;
    BasicCollage& operator=(const BasicCollage&) = delete;

    virtual int imageCount() const { return 2; }
    virtual std::string iconName() const { return "None"; }

    // Clears the cache and permutes the photos (Fisher–Yates).
    virtual void shuffle();
    // Sets the canvas and its layers: the background of bgColor, layer i showing photo i.
    virtual void render(bool isPreview);
    // The cached result, or a preview render kept as the cache.
    virtual gpu::Image previewResult();
    // A full render, kept as the cache.
    gpu::Image fullResult();
    // The layer of cell `index` showing `image`; the base class: a 100 × 100 white square.
    virtual gpu::Layer layer(int index, const gpu::Image& image);
    // `image` filling a width × height cell: aspect fill, cropped centrally, every corner rounded
    // by W · g / 5 (at most half the cell's shorter side). No content for a cell without a
    // positive size.
    gpu::Layer cellLayer(const gpu::Image& image, double width, double height);

    // Clears resultRenderImage and resultImage.
    void clearCache();
    // Replaces the random source of shuffle() (tests); empty: the process's random source.
    void setRandomIndex(RandomIndex random) { random_ = std::move(random); }

    CollageCanvas canvas;
    double fillRatio = 0.85; // declared for the layouts; nothing reads it
    std::optional<gpu::Size> canvasSize;
    std::optional<gpu::Size> previewSize;
    std::optional<gpu::Size> outputSize;
    std::optional<std::vector<std::shared_ptr<CollageImage>>> imageList;
    double gapRatio = 0;
    QColor bgColor = Qt::white;
    std::optional<gpu::Image> resultRenderImage;
    std::optional<gpu::PlatformImage> resultImage;

    // How many renders ran (previewResult() twice renders once).
    int renderCount() const { return renderCount_; }

protected:
    double W() const { return canvasSize ? canvasSize->width : 0; }
    double H() const { return canvasSize ? canvasSize->height : 0; }
    // cellLayer() placed at the centre (x, y).
    gpu::Layer cellAt(const gpu::Image& image, double width, double height, double x, double y);

private:
    RandomIndex random_;
    int renderCount_ = 0;
    // The cells' resized pictures of the last render, by photo, size and crop: a render that
    // changes only the colour or the overlay reuses them (and the context their pixels).
    using CellKey = std::tuple<const void*, std::int64_t, std::int64_t>;
    std::map<CellKey, gpu::Image> cells_, lastCells_;
};

// The ten layouts.
class Collage_Two_1 : public BasicCollage {
public:
    int imageCount() const override { return 2; }
    std::string iconName() const override { return "collage_icon_2_1"; }
    gpu::Layer layer(int index, const gpu::Image& image) override;
};
class Collage_Two_2 : public BasicCollage {
public:
    int imageCount() const override { return 2; }
    std::string iconName() const override { return "collage_icon_2_2"; }
    gpu::Layer layer(int index, const gpu::Image& image) override;
};
class Collage_Three_1 : public BasicCollage {
public:
    int imageCount() const override { return 3; }
    std::string iconName() const override { return "collage_icon_3_1"; }
    gpu::Layer layer(int index, const gpu::Image& image) override;
};
class Collage_Three_2 : public BasicCollage {
public:
    int imageCount() const override { return 3; }
    std::string iconName() const override { return "collage_icon_3_2"; }
    gpu::Layer layer(int index, const gpu::Image& image) override;
};
class Collage_Three_3 : public BasicCollage {
public:
    int imageCount() const override { return 3; }
    std::string iconName() const override { return "collage_icon_3_3"; }
    gpu::Layer layer(int index, const gpu::Image& image) override;
};
class Collage_Three_4 : public BasicCollage {
public:
    int imageCount() const override { return 3; }
    std::string iconName() const override { return "collage_icon_3_4"; }
    gpu::Layer layer(int index, const gpu::Image& image) override;
};
class Collage_Four_1 : public BasicCollage {
public:
    int imageCount() const override { return 4; }
    std::string iconName() const override { return "collage_icon_4_1"; }
    gpu::Layer layer(int index, const gpu::Image& image) override;
};
class Collage_Four_2 : public BasicCollage {
public:
    int imageCount() const override { return 4; }
    std::string iconName() const override { return "collage_icon_4_2"; }
    gpu::Layer layer(int index, const gpu::Image& image) override;
};
class Collage_Four_3 : public BasicCollage {
public:
    int imageCount() const override { return 4; }
    std::string iconName() const override { return "collage_icon_4_3"; }
    gpu::Layer layer(int index, const gpu::Image& image) override;
};
class Collage_Four_4 : public BasicCollage {
public:
    int imageCount() const override { return 4; }
    std::string iconName() const override { return "collage_icon_4_4"; }
    gpu::Layer layer(int index, const gpu::Image& image) override;
};

// One object of each layout, in the pager's order (Two_1, Two_2, Three_1 … Four_4).
std::vector<std::shared_ptr<BasicCollage>> makeAllCollages();

using Kiplo_CollageImage = CollageImage;
using Kiplo_BasicCollage = BasicCollage;
using Kiplo_Collage_Two_1 = Collage_Two_1;
using Kiplo_Collage_Two_2 = Collage_Two_2;
using Kiplo_Collage_Three_1 = Collage_Three_1;
using Kiplo_Collage_Three_2 = Collage_Three_2;
using Kiplo_Collage_Three_3 = Collage_Three_3;
using Kiplo_Collage_Three_4 = Collage_Three_4;
using Kiplo_Collage_Four_1 = Collage_Four_1;
using Kiplo_Collage_Four_2 = Collage_Four_2;
using Kiplo_Collage_Four_3 = Collage_Four_3;
using Kiplo_Collage_Four_4 = Collage_Four_4;

} // namespace kiplo
