/*
 * Puts a frame around an image, using a ratio, a padding and a corner picked by index from fixed
 * lists, and a background colour. The indexes and colour components are loaded at construction and
 * saved on change. A render checks the indexes against the lists, limits the image's longer side
 * and hands both to the frame maker; whenever no frame can be made, the input goes on unchanged.
 * The geometry query follows the same index and size rules without drawing.
 */
#include "engine/VRXFrameProcessor.h"

#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Log.h"

#include <algorithm>

namespace kiplo {

namespace {

constexpr double kLongSide = 1920;

} // namespace

VRXFrameProcessor::VRXFrameProcessor(std::string key) : VRXEffectorBase(std::move(key))
{
    loadSettings();
    setupBindings();
}

const std::vector<FrameSizeRatio>& VRXFrameProcessor::ratios()
{
    // The position in this list is what gets stored, 4 being 16:9, so reordering or inserting
    // entries would change the meaning of saved choices. The padding and corner lists work the
    // same way.
    static const std::vector<FrameSizeRatio> list = {{1, 1, true},  {1, 1, false}, {4, 3, false},
                                                     {5, 4, false}, {16, 9, false}, {9, 16, false},
                                                     {3, 4, false}, {4, 5, false}, {2, 3, false}};
    return list;
}

const std::vector<FramePaddingLevel::PaddingLevel>& VRXFrameProcessor::paddings()
{
    using L = FramePaddingLevel::PaddingLevel;
    static const std::vector<L> list = {L::none, L::extraSmall, L::small, L::medium, L::large, L::extraLarge};
    return list;
}

const std::vector<FrameCorner>& VRXFrameProcessor::corners()
{
    static const std::vector<FrameCorner> list = {{0}, {0.05}, {0.08}, {0.12}, {0.16}, {0.2}};
    return list;
}

void VRXFrameProcessor::loadSettings()
{
    currentRatio = readInt("ratio").value_or(0);
    currentPadding = readInt("padding").value_or(0);
    currentCorner = readInt("corner").value_or(0);
    const double r = readCGFloat("backgroundColor.red").value_or(1.0);
    const double g = readCGFloat("backgroundColor.green").value_or(1.0);
    const double b = readCGFloat("backgroundColor.blue").value_or(1.0);
    const double a = readCGFloat("backgroundColor.alpha").value_or(1.0);
    // Each missing component falls back to 1 on its own, so with nothing stored the background is
    // opaque white.
    currentBackgroundColor = QColor::fromRgbF(float(r), float(g), float(b), float(a));
}

void VRXFrameProcessor::setupBindings()
{
    auto index = [this](Published<int64_t>& parameter, const char* storedName) {
        // The handler outlives this function, so it owns a copy of the name and receives the
        // processor as an argument.
        bind<VRXFrameProcessor>(parameter, [name = std::string(storedName)](VRXFrameProcessor* self, int64_t value) {
            if (self)
                self->saveParameter(Value(value), name, false);
        });
    };
    index(currentRatio, "ratio");
    index(currentPadding, "padding");
    index(currentCorner, "corner");
    bind<VRXFrameProcessor>(currentBackgroundColor, [](VRXFrameProcessor* self, const QColor& colour) {
        if (!self)
            return;
        const auto c = FrameMaker::colorComponents(colour);
        // The manager hears of the colour once, after all four components are stored.
        self->saveParameter(Value(double(c[3])), "backgroundColor.alpha", true);
        self->saveParameter(Value(double(c[0])), "backgroundColor.red", true);
        self->saveParameter(Value(double(c[1])), "backgroundColor.green", true);
        self->saveParameter(Value(double(c[2])), "backgroundColor.blue", false);
    });
}

bool VRXFrameProcessor::hasEffect() const
{
    // The background colour does not count: without a ratio, padding or corner choice it is never
    // drawn.
    return currentRatio.value() != 0 || currentPadding.value() != 0 || currentCorner.value() != 0;
}

std::optional<VRXFrameProcessor::Choice> VRXFrameProcessor::choiceOf(int64_t ratio, int64_t padding, int64_t corner,
                                                                     bool report)
{
    // Stored indexes may not fit the lists. There are nine ratios, so 8 is the last valid index
    // and 9 is refused, as is any negative one.
    auto inside = [](int64_t i, size_t n) { return i >= 0 && uint64_t(i) < n; };
    if (!inside(ratio, ratios().size()) || !inside(padding, paddings().size()) || !inside(corner, corners().size())) {
        if (report)
            log("VRXFrameProcessor: frame choice outside the lists (ratio " + std::to_string(ratio) + ", padding " +
                std::to_string(padding) + ", corner " + std::to_string(corner) + "), image left unframed");
        return std::nullopt;
    }
    return Choice{ratios()[size_t(ratio)], paddings()[size_t(padding)], corners()[size_t(corner)]};
}

gpu::Size VRXFrameProcessor::workingSize(gpu::Size size)
{
    // A longer side of exactly 1920 is kept; 4000 × 3000 goes through the resize.
    return std::max(size.width, size.height) > kLongSide ? resizedSizeForLongSide(size, kLongSide) : size;
}

std::optional<FrameGeometry> VRXFrameProcessor::frameGeometry(gpu::Size size) const
{
    // Passes false so that asking for the geometry does not write a log line; only a render
    // reports a bad choice.
    const auto choice = choiceOf(currentRatio.value(), currentPadding.value(), currentCorner.value(), false);
    if (!choice)
        return std::nullopt;
    // Uses the same size limit as applyEffect, so the two must change together or the geometry no
    // longer matches the rendered frame.
    return FrameMaker::geometry(workingSize(size), choice->ratio, choice->padding, choice->corner);
}

void VRXFrameProcessor::applyEffect(const gpu::Image& image, const Completion& completion)
{
    const int64_t ratio = currentRatio.value(), padding = currentPadding.value(), corner = currentCorner.value();
    const QColor background = currentBackgroundColor.value();
    // Leaves before the resize, so an unframed photo keeps its full resolution even above 1920.
    if (ratio == 0 && padding == 0 && corner == 0) {
        completion(image);
        return;
    }
    const auto choice = choiceOf(ratio, padding, corner, true);
    // A bad index or an empty image still has to reach completion, because the rest of the chain
    // runs from there.
    if (!choice || image.isEmpty()) {
        completion(image);
        return;
    }
    const gpu::Image p =
        std::max(image.width(), image.height()) > kLongSide ? resizeRenderImage(image, kLongSide) : image;
    const auto framed = frameMaker.applyFrame(p, choice->ratio, choice->padding, background, choice->corner);
    // Falls back to the image as it came in, not to the reduced copy, so a failed frame costs no
    // resolution.
    completion(framed && !framed->isEmpty() ? *framed : image);
}

} // namespace kiplo
