/*
 * Stacks two image views and a split slider, and shows one image or the other by changing the
 * opacity and mask of the upper view. Slider moves come in through sliderPositionDidChange(),
 * which records the ratio and cuts the before view. Toggling the slider and holding a press both
 * go through animateAlphas(), which fades the before view and the slider. Whether the slider is
 * hidden decides what each of these does, so that state is read from the widget itself each time.
 * The blur views are set up apart from this stack and have no parent here.
 */
#include "ui/controls/PresetImagePreview.h"

#include "gpu/ImageView.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/UserDefaults.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/LayerEffect.h"

#include <QPointer>
#include <cmath>
#include <utility>

namespace kiplo {

namespace {
constexpr double kFade = 0.2;
constexpr double kLongPressMovement = 10;

// Both views share these settings, so two images of the same shape line up exactly at the split.
gpu::ImageView* makeImageView(QWidget* parent)
{
    auto* view = new gpu::ImageView(parent);
    view->setContext(Kiplo_GpuContextHelper::shared().context());
    view->setCornerRadius(12);
    view->setContentMode(gpu::ContentMode::AspectFill);
    view->setBackgroundColor(Qt::transparent);
    return view;
}
} // namespace

QString imageDescription(const gpu::Image& image)
{
    if (image.isEmpty())
        return QStringLiteral("<Image: empty>");
    return QStringLiteral("<Image: extent [0 0 %1 %2]>").arg(image.width()).arg(image.height());
}

PresetImagePreview::PresetImagePreview(QWidget* parent)
    : QWidget(parent),
      beforeImageView_(makeImageView(this)),
      afterImageView_(makeImageView(this)),
      blurView_(std::make_unique<QWidget>()),
      slideView_(new RatioSliderView(this)),
      beforeAlpha_(1),
      sliderAlpha_(1)
{
    blurView_->setStyleSheet(QStringLiteral("background: rgba(0, 0, 0, 128);"));
    // Connected before setupViews(), which may start a fade at once.
    connect(&beforeAlpha_, &AnimatedValue::changed, this,
            [this](double a) { LayerEffect::of(beforeImageView_)->setOpacity(a); });
    connect(&sliderAlpha_, &AnimatedValue::changed, this,
            [this](double a) { LayerEffect::of(slideView_)->setOpacity(a); });
    // Called from the constructor, so this class's own version runs, not an override in a
    // subclass.
    setupViews();
    // A press held still shows the after image alone until it ends; one that moves first is no
    // hold.
    DragTrackerOptions options;
    options.threshold = kLongPressMovement;
    options.axis = DragAxis::free;
    options.longPressDuration = longPressDuration;
    DragHandlers handlers;
    handlers.longPressed = [this](QPointF) {
        longPressActive_ = true;
        handleLongPress(GestureState::began);
    };
    // A drag that never became a long press leaves the flag false, so its moves and release do
    // nothing here.
    handlers.translated = [this](QPointF) {
        if (longPressActive_)
            handleLongPress(GestureState::changed);
    };
    handlers.released = [this](QPointF) {
        // The flag is cleared before the call, so one hold ends once.
        if (std::exchange(longPressActive_, false))
            handleLongPress(GestureState::ended);
    };
    GestureWatcher::of(this).trackDrags(std::move(options), std::move(handlers));
}

PresetImagePreview::~PresetImagePreview() = default;

void PresetImagePreview::setupViews()
{
    log("PresetImagePreview setupViews");
    // The after view at the bottom, the before view over it, the slider over both, each
    // covering the preview.
    afterImageView_->lower();
    // The before view must be placed under the slider first, as the after view is then placed
    // relative to it.
    beforeImageView_->stackUnder(slideView_);
    afterImageView_->stackUnder(beforeImageView_);
    sliderHeightConstraint = 1.0;
    // Lays the views out by hand; with a null event the base class handler is skipped.
    resizeEvent(nullptr);
    slideView_->setDelegate(this);

    // Delayed, so unlike the call from the constructor this one reaches a subclass's override.
    runOnMainAfter(this, 0.3, [this] { setupBlurMask(); });
    // Comes after setDelegate(), since the start with a shown slider reports its position to the
    // delegate.
    loadSlideViewHiddenState();
}

void PresetImagePreview::resizeEvent(QResizeEvent* event)
{
    if (event)
        QWidget::resizeEvent(event);
    const QRect all = rect();
    afterImageView_->setGeometry(all);
    beforeImageView_->setGeometry(all);
    slideView_->setGeometry(0, 0, width(), int(std::lround(height() * sliderHeightConstraint.value_or(1.0))));
    applyMask();
}

void PresetImagePreview::setBeforeImage(const gpu::Image& image)
{
    beforeImageView_->setImage(image);
    log(QStringLiteral("setBeforeImage image : ") + imageDescription(image));
    update();
}

void PresetImagePreview::updateMask(double ratio)
{
    maskRatio_ = ratio;
    applyMask();
}

void PresetImagePreview::applyMask()
{
    // Until a ratio is first set there is no mask and the before view is drawn whole.
    if (!maskRatio_)
        return;
    // Kept as a fraction, so the split follows the handle when the preview is resized.
    LayerEffect::of(beforeImageView_)
        ->setMask(QRectF(0, 0, beforeImageView_->width() * *maskRatio_, beforeImageView_->height()));
}

bool PresetImagePreview::isSlideViewHidden() const
{
    return slideView_->isHidden();
}

// Fades the before view, and the slider too when a value is given; nullopt leaves the slider's
// opacity alone. The completion is handed to one fade only, the slider's if there is one, so it
// does not run for both.
void PresetImagePreview::animateAlphas(double before, std::optional<double> slider,
                                       AnimatedValue::Completion completion)
{
    beforeAlpha_.animateTo(before, AnimationCurve::easeInOut(kFade), slider ? nullptr : completion);
    if (slider)
        sliderAlpha_.animateTo(*slider, AnimationCurve::easeInOut(kFade), std::move(completion));
}

void PresetImagePreview::loadSlideViewHiddenState()
{
    auto& defaults = UserDefaults::standard();
    bool hidden = true;
    // On first use the slider starts hidden, and that choice is stored.
    if (!defaults.contains(slideViewHiddenKey))
        defaults.set(slideViewHiddenKey, Value(true));
    else
        hidden = defaults.boolValue(slideViewHiddenKey);
    print("loadSlideViewHiddenState isHidden :", hidden);

    if (hidden) {
        slideView_->hide();
        animateAlphas(0, 0);
        return;
    }
    // Starts the split in the middle after half a second. With this view as delegate, the report
    // also sets lastMaskRatio_ to 0.5.
    runOnMainAfter(this, 0.5, [this] {
        updateMask(0.5);
        if (auto* delegate = slideView_->delegate())
            delegate->sliderPositionDidChange(0.5);
    });
}

void PresetImagePreview::toggleSlideView()
{
    if (slideView_->isHidden()) {
        slideView_->show();
        animateAlphas(1, 1);
        // Restores the split from before the slider was hidden; updateMask() itself does not
        // change lastMaskRatio_, so hiding with a ratio of 1 does not lose it.
        updateMask(lastMaskRatio_);
        UserDefaults::standard().set(slideViewHiddenKey, Value(false));
        return;
    }
    // The before image is uncovered to its full width, then fades out as a whole. The slider stays
    // visible until the fade completes, and only then is the hidden state stored.
    updateMask(1);
    animateAlphas(0, 0, OwnerGuard(this).guard([this](bool) {
        // Also when another fade takes over: the slider ends hidden, as stored.
        slideView_->hide();
        UserDefaults::standard().set(slideViewHiddenKey, Value(true));
    }));
}

void PresetImagePreview::sliderPositionDidChange(double ratio)
{
    // With the slider hidden, a reported position changes neither the mask nor the remembered
    // ratio.
    if (slideView_->isHidden())
        return;
    lastMaskRatio_ = ratio;
    updateMask(ratio);
    print("sliderPositionDidChange :", ratio);
}

// With the slider hidden, a hold fades the before image in and its end fades it out. With the
// slider shown, a hold fades both the before image and the slider out, leaving the after image,
// and its end brings them back. The slider widget itself is not hidden by this, so the end takes
// the same branch as the start.
void PresetImagePreview::handleLongPress(GestureState state)
{
    const bool hidden = slideView_->isHidden();
    switch (state) {
    case GestureState::began:
        if (hidden)
            animateAlphas(1, std::nullopt);
        else
            animateAlphas(0, 0);
        break;
    case GestureState::ended:
    case GestureState::cancelled:
        if (hidden)
            animateAlphas(0, std::nullopt);
        else
            animateAlphas(1, 1);
        break;
    default:
        break;
    }
}

void PresetImagePreview::setupBlurMask()
{
    QWidget* blur = blurView_.get();
    // Made once; later calls keep the mask view and only renew the styling. A blur view 300 wide
    // gives a mask 300 by 400.
    if (!blurMaskView_) {
        blurMaskView_ = std::make_unique<QWidget>();
        blurMaskView_->setGeometry(0, 0, blur->width(), blur->width() * 4 / 3);
    }
    blur->setStyleSheet(QStringLiteral("background: black;"));
    gradientLayer_ = QLinearGradient(QPointF(0.5, 0), QPointF(0.5, 1));
    // Coordinates run from 0 to 1 over whatever shape is filled, so the gradient does not depend
    // on the view's size.
    gradientLayer_.setCoordinateMode(QGradient::ObjectBoundingMode);
    gradientLayer_.setColorAt(0, QColor(0, 0, 0, 0));
    // 153 of 255 is 0.6, so the opacity equals the position all the way down.
    gradientLayer_.setColorAt(0.6, QColor(0, 0, 0, 153));
    gradientLayer_.setColorAt(1, QColor(0, 0, 0, 255));
    blurMaskView_->setProperty("gradientLayer", QVariant::fromValue(QBrush(gradientLayer_)));
    // The property holds a plain pointer; blurMaskView_ remains the owner.
    blur->setProperty("maskView", QVariant::fromValue(static_cast<QObject*>(blurMaskView_.get())));
}

void PresetImagePreview::finishAnimations()
{
    beforeAlpha_.finish();
    sliderAlpha_.finish();
    slideView_->finishAnimations();
}

} // namespace kiplo
