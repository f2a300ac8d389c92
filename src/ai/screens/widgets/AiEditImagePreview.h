#pragma once
// The photo well of the AI screens: a 140 × 140 button under a soft shadow that shows the photo
// the user chose (filling the square, corners rounded by 4), or a placeholder asking for one
// ("NO IMAGE", "TAP TO SELECT"). A click asks for the photo picker through `showImagePicker`;
// the well never writes the photo itself and never draws the result. A screen may give it its own
// image to show and its own placeholder alphas (the style screen: result, photo or sample).

#include "gpu/PlatformImage.h"
#include "ui/controls/Binding.h"
#include "ui/controls/PaintedButton.h"
#include "ai/screens/widgets/FilledPhoto.h"

#include <functional>
#include <optional>
#include <vector>

namespace kiplo {

class AiEditImagePreview : public PaintedButton {
    Q_OBJECT
public:
    static constexpr int kSide = 140;
    static constexpr double kCorner = 4;

    AiEditImagePreview(Binding<std::optional<gpu::PlatformImage>> originalImage,
                       std::optional<gpu::PlatformImage> resultImage, Binding<bool> showImagePicker,
                       QWidget* parent = nullptr);

    // The placeholder's look: its fill and outline gradients (white alphas, top leading to bottom
    // trailing), the symbol, "NO IMAGE" and "TAP TO SELECT" (sizes in points, white alphas).
    struct Look {
        double fillFrom = 0.08, fillTo = 0.04;
        double outlineFrom = 0.3, outlineTo = 0.15;
        double symbolSize = 28, symbolAlpha = 0.7;
        double labelSize = 9, labelAlpha = 0.6;
        double hintSize = 8, hintAlpha = 0.5;
    };
    // The style well's placeholder.
    static Look quietLook();

    // Draws `shown()` in place of the photo, and `look` when it gives none; update() when what it
    // gives changes.
    void setShownImage(std::function<std::optional<gpu::PlatformImage>()> shown, Look look);

    // The screen's current result: kept, never drawn.
    void setResultImage(std::optional<gpu::PlatformImage> resultImage) { resultImage_ = std::move(resultImage); }

private:
    void paintFace(QPainter& painter, const QRectF& frame);

    Binding<std::optional<gpu::PlatformImage>> originalImage_;
    std::optional<gpu::PlatformImage> resultImage_;
    Binding<bool> showImagePicker_;
    std::function<std::optional<gpu::PlatformImage>()> shown_;
    Look look_;
    ai::FilledPhotoCache photo_;
    Cancellable observation_;
};

} // namespace kiplo
