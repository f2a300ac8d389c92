#pragma once
// The photo well of the AI screens: a 140 × 140 button under a soft shadow that shows the photo
// the user chose (filling the square, corners rounded by 4), or a placeholder asking for one
// ("NO IMAGE", "TAP TO SELECT"). A click asks for the photo picker through `showImagePicker`;
// the well never writes the photo itself and never draws the result.

#include "gpu/PlatformImage.h"
#include "ui/controls/Binding.h"
#include "ui/controls/PaintedButton.h"
#include "ai/screens/widgets/AspectFill.h"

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

    // The screen's current result: kept, never drawn.
    void setResultImage(std::optional<gpu::PlatformImage> resultImage) { resultImage_ = std::move(resultImage); }
    const std::optional<gpu::PlatformImage>& resultImage() const { return resultImage_; }

private:
    void paintFace(QPainter& painter, const QRectF& frame);

    Binding<std::optional<gpu::PlatformImage>> originalImage_;
    std::optional<gpu::PlatformImage> resultImage_;
    Binding<bool> showImagePicker_;
    ai::AspectFillCache photo_;
    Cancellable observation_;
};

} // namespace kiplo
