#pragma once
// The before/after comparison of the AI screens: the AI result covers the user's photo from the
// left edge to a boundary, each filling the frame on its own (aspect kept, overflow cut), all
// clipped to a rounded rectangle of radius 16. On screen it sweeps the boundary across and back
// by itself with a white divider on it; a press or drag on the invisible slider across its
// middle ends the sweep and puts the boundary under the pointer. Each view has its own
// `BeforeAfterViewModel`; the view draws the model's jumps as glides on the main-queue clock.
// The photos are scaled once per view size; a frame of the sweep only draws and clips them.

#include "gpu/PlatformImage.h"
#include "platform/Cancellable.h"
#include "ai/screens/widgets/FilledPhoto.h"

#include <QImage>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace kiplo {

class BeforeAfterViewModel;
class ClockValue;
class DragTracker;

// The divider on the boundary: a white line 2 wide and as high as the frame, centred on
// x = maskPosition × width, with a shadow of black at 30 %, radius 2.
class DividerLineView {
public:
    static constexpr double kWidth = 2, kShadowRadius = 2;

    DividerLineView(double maskPosition, QSizeF containerSize) : maskPosition_(maskPosition), containerSize_(containerSize) {}
    QRectF lineRect() const;
    // The line and its shadow for a frame `height` high, drawn centred on the boundary by draw().
    static QImage render(double height, double devicePixelRatio);
    void draw(QPainter& painter, const QImage& rendered) const;

private:
    double maskPosition_;
    QSizeF containerSize_;
};

class AiEdit_BeforeAfterView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kCorner = 16;

    AiEdit_BeforeAfterView(std::optional<gpu::PlatformImage> beforeImage, std::optional<gpu::PlatformImage> afterImage,
                           QWidget* parent = nullptr);
    ~AiEdit_BeforeAfterView() override;

    const std::shared_ptr<BeforeAfterViewModel>& viewModel() const { return viewModel_; }
    // The boundary as drawn now, a share of the width (it glides after the model's jumps).
    double drawnMaskPosition() const;
    // The invisible slider: the whole width, a platform slider's height, vertically centred.
    QRect sliderRect() const;

    // View state that nothing reads.
    bool isAnimating = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void slide(double x);

    std::shared_ptr<BeforeAfterViewModel> viewModel_;
    std::unique_ptr<ClockValue> boundary_;
    QWidget* slider_ = nullptr;
    DragTracker* sliderTracker_ = nullptr;
    int sliderHeight_ = 0;
    ai::FilledPhotoCache before_;
    ai::FilledPhotoCache after_;
    QImage divider_;
    std::vector<Cancellable> subscriptions_;
};

} // namespace kiplo
