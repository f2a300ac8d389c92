#pragma once
// Compares an image before and after an effect. The "before" view lies over the "after" view;
// with the split slider shown the before image covers only the part left of the handle, with
// the slider hidden the after image shows and holding a finger on the view shows the before
// image. Whether the slider is shown is remembered under "slideViewHidden".

#include "platform/MainQueue.h"
#include "ui/controls/Animation.h"
#include "ui/controls/RatioSliderView.h"
#include "ui/controls/ViewGestures.h"

#include <QLinearGradient>
#include <QWidget>
#include <memory>
#include <optional>

namespace kiplo {

namespace gpu {
class Image;
class ImageView;
} // namespace gpu

class PresetImagePreview : public QWidget, public RatioSliderViewDelegate {
    Q_OBJECT
public:
    static constexpr const char* slideViewHiddenKey = "slideViewHidden";
    static constexpr double longPressDuration = 0.15;

    explicit PresetImagePreview(QWidget* parent = nullptr);
    ~PresetImagePreview() override;

    gpu::ImageView* beforeImageView() const { return beforeImageView_; }
    // Owners set the after image on this view directly.
    gpu::ImageView* afterImageView() const { return afterImageView_; }
    RatioSliderView* slideView() const { return slideView_; }
    QWidget* blurView() const { return blurView_.get(); }
    QWidget* blurMaskView() const { return blurMaskView_.get(); }
    const QLinearGradient& gradientLayer() const { return gradientLayer_; }
    // The slider's height as a multiple of the preview's (set when the views are laid out).
    std::optional<double> sliderHeightConstraint;
    double sliderHeightRatio = 0.5;
    double lastMaskRatio() const { return lastMaskRatio_; }

    virtual void setupViews();
    virtual void handleLongPress(GestureState state);
    virtual void setupBlurMask();
    virtual void setBeforeImage(const gpu::Image& image);
    // Shows the before image left of `ratio` × its width (1: all of it).
    virtual void updateMask(double ratio);
    void sliderPositionDidChange(double ratio) override;
    virtual void loadSlideViewHiddenState();
    virtual void toggleSlideView();

    // The state drawn now: the before view's and the slider's opacity, the before view's mask.
    bool isSlideViewHidden() const;
    double beforeAlpha() const { return beforeAlpha_.value(); }
    double sliderAlpha() const { return sliderAlpha_.value(); }
    std::optional<double> maskRatio() const { return maskRatio_; }
    void finishAnimations();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyMask();
    void animateAlphas(double before, std::optional<double> slider, AnimatedValue::Completion completion = {});

    gpu::ImageView* beforeImageView_;
    gpu::ImageView* afterImageView_;
    std::unique_ptr<QWidget> blurView_;
    std::unique_ptr<QWidget> blurMaskView_;
    QLinearGradient gradientLayer_;
    RatioSliderView* slideView_;
    double lastMaskRatio_ = 0.5;
    std::optional<double> maskRatio_;
    AnimatedValue beforeAlpha_;
    AnimatedValue sliderAlpha_;

    bool longPressActive_ = false;
};

// A short text for an image in log lines: its extent.
QString imageDescription(const gpu::Image& image);

} // namespace kiplo
