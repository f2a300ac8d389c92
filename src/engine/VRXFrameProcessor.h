#pragma once
// The engine's last step: the image on a coloured canvas of its own or a fixed ratio, with a
// margin and rounded corners, at most 1920 pixels on the longer side.

#include "effects/frame/FrameMaker.h"
#include "engine/VRXEffectorBase.h"

#include <QColor>

#include <optional>

namespace kiplo {

class VRXFrameProcessor : public VRXEffectorBase {
public:
    explicit VRXFrameProcessor(std::string key);

    FrameMaker frameMaker;
    Published<int64_t> currentRatio{0};   // index into ratios()
    Published<int64_t> currentPadding{0}; // index into paddings()
    Published<int64_t> currentCorner{0};  // index into corners()
    // White when nothing is stored.
    Published<QColor> currentBackgroundColor{QColor(0, 0, 0)};

    // Origin, 1:1, 4:3, 5:4, 16:9, 9:16, 3:4, 4:5, 2:3.
    static const std::vector<FrameSizeRatio>& ratios();
    // none … extraLarge.
    static const std::vector<FramePaddingLevel::PaddingLevel>& paddings();
    // 0, 0.05, 0.08, 0.12, 0.16, 0.2.
    static const std::vector<FrameCorner>& corners();

    // A ratio, padding or corner other than the first; the colour alone does not count.
    bool hasEffect() const override;
    void applyEffect(const gpu::Image& image, const Completion& completion) override;
    // The framing of an image of `size` with the current choices (after the reduction to 1920);
    // none for choices outside the lists or an image without extent.
    std::optional<FrameGeometry> frameGeometry(gpu::Size size) const;

private:
    struct Choice {
        FrameSizeRatio ratio;
        FramePaddingLevel::PaddingLevel padding;
        FrameCorner corner;
    };
    // The current choices; none (with a log line) when an index lies outside its list.
    static std::optional<Choice> choiceOf(int64_t ratio, int64_t padding, int64_t corner, bool report);
    static gpu::Size workingSize(gpu::Size size);
    void loadSettings();
    void setupBindings();
};

} // namespace kiplo
