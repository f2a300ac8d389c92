/*
 * Runs the portrait flow as a widget over a SimpleBananaViewModel: two child panels fill the
 * screen, and showStep() swaps them while a snapshot of the leaving one fades out above. Control
 * passes through published values and their subscribers: a picked path starts a read on a worker,
 * the photo it brings raises showingCropView, and the crop writes the photo and its origin into
 * the view model. A generation then publishes generatedImage, which reaches the result panel
 * before the step changes. The crop cover, the error alert and the processing notice are driven by
 * flags in the same way.
 */
#include "ai/screens/profile/SimpleBananaProfileHorizontalView.h"

#include "ai/screens/ProcessingState.h"
#include "ai/screens/frame/AiFeatureScreen.h"
#include "ai/screens/frame/PaneSplit.h"
#include "ai/screens/profile/CombinedSelectionView.h"
#include "ai/screens/profile/PhotoCropView.h"
#include "ai/screens/widgets/ResultButtons.h"
#include "ai/screens/widgets/ToastModifier.h"
#include "gpu/PhotoReader.h"
#include "media/library/PhotoLibrary.h"
#include "platform/Bundle.h"
#include "platform/Dispatch.h"
#include "platform/Log.h"
#include "platform/MainThreadHop.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/AlertOverlay.h"
#include "ui/controls/ClockValue.h"
#include "ui/controls/ImageEffects.h"
#include "ui/style/ViewStyle.h"
#include "ui/theme/KiploTheme.h"

#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {

QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }

constexpr double kShadowOpacity = 0.3, kShadowRadius = 15;

// The leaving step's picture, fading out over the arriving one; it takes no input.
class FadeOut : public QWidget {
public:
    // Both arguments are kept as references, so the picture and the clock must outlive the
    // painting of this widget; the screen holds them as leaving_ and fade_.
    FadeOut(const QPixmap& picture, const ClockValue& fade, QWidget* parent)
        : QWidget(parent), picture_(picture), fade_(fade)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // At a fade of 0.25 the old picture still has an opacity of 0.75; the clamp holds the
        // result between 0 and 1 if the clock's value lies outside that range.
        p.setOpacity(std::clamp(1.0 - fade_.value(), 0.0, 1.0));
        p.drawPixmap(0, 0, picture_);
    }

private:
    const QPixmap& picture_;
    const ClockValue& fade_;
};

} // namespace

// ---- the result step

ResultFullView::ResultFullView(std::optional<gpu::PlatformImage> generatedImage, std::function<void()> onSave,
                               std::function<void()> onShare, std::function<void()> onRestart,
                               std::function<void()> onBack, int rightPanelWidth, QWidget* parent)
    : QWidget(parent), generatedImage_(std::move(generatedImage)), onRestart_(std::move(onRestart)),
      rightPanelWidth_(rightPanelWidth)
{
    setObjectName(QStringLiteral("ResultFullView"));
    // RESTART is not offered: no restart action reaches the group.
    buttons_ = new ResultViewButtonGroup(std::move(onSave), std::move(onShare), false, nullptr, false, this);
    back_ = new BackButton(std::move(onBack), false, this);
}

void ResultFullView::setGeneratedImage(std::optional<gpu::PlatformImage> image)
{
    generatedImage_ = std::move(image);
    // The cached layer has the old portrait painted into it, and paintEvent() rebuilds it just for
    // a null layer or a changed pixel ratio, so it must be dropped here.
    layer_ = QImage();
    update();
}

ai::PaneSplit ResultFullView::split() const
{
    // The band holds the column's contents with the heading's top room below them as well.
    const int band = kHeadingTop + headingHeight() + kHeadingGap + buttons_->height() + kButtonGap + back_->height()
        + kHeadingTop;
    // The fixed gaps come to 30 + 20 + 10 + 30 = 90; the heights of the heading, the buttons and
    // BACK are added to that.
    return ai::splitPanes(size(), rightPanelWidth_, band, 1);
}

// Rounded up, because the column is laid out in whole coordinates and a height rounded down could
// let the text run into the gap below.
int ResultFullView::headingHeight() { return int(std::ceil(QFontMetricsF(style::tracked(KiploViewTheme::font(10), 2)).height())); }

QRectF ResultFullView::portraitFrame() const
{
    if (!generatedImage_ || generatedImage_->isNull())
        return {};
    const QRectF area = QRectF(split().pane).adjusted(kPortraitPadding, kPortraitPadding, -kPortraitPadding, -kPortraitPadding);
    const QSizeF size = QSizeF(generatedImage_->size());
    if (area.isEmpty() || size.isEmpty())
        return {};
    // A pane of 680 x 480 at the origin leaves an area of 600 x 400 inside the padding; a square
    // portrait is fitted to 400 x 400 there and, centred on (340, 240), starts at (140, 40).
    const QSizeF fitted = size.scaled(area.size(), Qt::KeepAspectRatio);
    return QRectF(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

QRect ResultFullView::headingFrame() const
{
    const QRect column = split().column;
    return QRect(column.left(), column.top() + kHeadingTop, column.width(), headingHeight());
}

void ResultFullView::resizeEvent(QResizeEvent*)
{
    // The layer has the size of the former pane and the portrait placed for it, so the next paint
    // must build a new one.
    layer_ = QImage();
    const QRect column = split().column;
    const int centre = column.left() + column.width() / 2;
    // QRect::bottom() is top + height - 1, so the added 1 leads to the first row below the
    // heading. A heading 14 high in a column starting at 0 covers rows 30 to 43, and the buttons
    // start at 43 + 1 + 20 = 64.
    int y = headingFrame().bottom() + 1 + kHeadingGap;
    buttons_->move(centre - buttons_->width() / 2, y);
    y += buttons_->height() + kButtonGap;
    back_->move(centre - back_->width() / 2, y);
}

void ResultFullView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const ai::PaneSplit panes = split();
    p.fillRect(panes.pane, white(0.02));
    p.fillRect(panes.divider, white(0.1));

    const QRectF frame = portraitFrame();
    if (!frame.isEmpty()) {
        const double dpr = devicePixelRatioF();
        const QSizeF pane = panes.pane.size();
        // The pixel ratio can change without a resize, for instance when the window moves to a
        // denser screen, so it is compared here; a new size or portrait has already cleared the
        // layer.
        if (layer_.isNull() || layer_.devicePixelRatio() != dpr) {
            // Shadow and portrait drawn once per size.
            layer_ = transparentLayer(pane, dpr);
            if (!layer_.isNull()) {
                QPainter l(&layer_);
                l.setRenderHint(QPainter::Antialiasing);
                l.setRenderHint(QPainter::SmoothPixmapTransform);
                QPainterPath shape;
                shape.addRoundedRect(frame, kCorner, kCorner);
                drawDropShadow(l, shape, QColor::fromRgbF(0, 0, 0, float(kShadowOpacity)), kShadowRadius, QPointF(),
                               pane, dpr);
                // The clip is set after the shadow is drawn, since the shadow spreads outside the
                // rounded shape and would be cut away by it.
                l.setClipPath(shape);
                // Scaled to device pixels beforehand: a frame of 400 x 400 at a ratio of 2 takes
                // 800 x 800 pixels. The frame already has the portrait's proportions, so ignoring
                // the aspect ratio changes them by no more than the rounding.
                const QSize pixels = (frame.size() * dpr).toSize();
                l.drawImage(frame, generatedImage_->uprightBitmap().scaled(pixels, Qt::IgnoreAspectRatio,
                                                                          Qt::SmoothTransformation));
            }
        }
        // The frame is in widget coordinates while the layer is as large as the pane, so drawing
        // at (0, 0) relies on the pane starting at the widget's top left corner.
        p.drawImage(QPointF(0, 0), layer_);
    }

    const QFont heading = style::tracked(KiploViewTheme::font(10), 2);
    const QFontMetricsF metrics(heading);
    const QRect line = headingFrame();
    p.setFont(heading);
    p.setPen(white(0.7));
    p.drawText(QRectF(line.left(), line.top(), line.width(), metrics.height()), Qt::AlignCenter, QStringLiteral("RESULT"));
}

// ---- the screen

SimpleBananaProfileHorizontalView::SimpleBananaProfileHorizontalView(QWidget* parent)
    : SimpleBananaProfileHorizontalView(SimpleBananaAPIService::shared(), parent)
{
}

SimpleBananaProfileHorizontalView::SimpleBananaProfileHorizontalView(std::shared_ptr<const SimpleBananaAPIService> service,
                                                                     QWidget* parent)
    : QWidget(parent), viewModel_(std::make_unique<SimpleBananaViewModel>(std::move(service))),
      fade_(std::make_unique<ClockValue>(1, [this] {
          // The clock starts at 1, the value at rest. fadeOut_ is null until a step change, so
          // this callback cannot read fade_ while it is still being constructed. At 1 the overlay
          // is fully transparent and is removed.
          if (fadeOut_) {
              fadeOut_->update();
              if (fade_->value() >= 1) {
                  delete fadeOut_;
                  fadeOut_ = nullptr;
              }
          }
      }))
{
    setObjectName(QStringLiteral("SimpleBananaProfileHorizontalView"));
    // Qt does not clear the background for an opaque widget, so paintEvent() has to cover the
    // whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Comes before the subscriptions, because the one on generatedImage uses result_.
    build();

    SimpleBananaViewModel& vm = *viewModel_;
    // The share sheet opens over this screen, wherever it is shown (no key window needed).
    vm.sharePresenter = [this]() -> QWidget* { return this; };
    // photoRead() sets the item back to none; that change passes through here without starting
    // another read.
    watches_.push_back(selectedItem.subscribeDropFirst([this](const std::optional<QString>& item) {
        if (item)
            loadPicked(*item);
    }));
    watches_.push_back(showingCropView.subscribeDropFirst([this](bool show) { show ? presentCrop() : closeCrop(); }));
    watches_.push_back(vm.showError.subscribeDropFirst([this](bool show) {
        if (show)
            presentError();
    }));
    watches_.push_back(vm.generatedImage.subscribeDropFirst(
        [this](const std::optional<gpu::PlatformImage>& image) { result_->setGeneratedImage(image); }));
    watches_.push_back(vm.isProcessing.subscribeDropFirst([this](bool processing) { processingChanged(processing); }));
    ToastModifier::attach(this, Binding<bool>::of(vm.showSaveToast), QStringLiteral("Saved"),
                          QStringLiteral("checkmark.circle.fill"), kToastSeconds);
}

SimpleBananaProfileHorizontalView::~SimpleBananaProfileHorizontalView()
{
    // Dropped first, so that nothing published during the rest of the teardown calls back into the
    // screen.
    watches_.clear();
    // The hub hears the end of a portrait that this screen takes with it.
    if (reportedProcessing_)
        ai::postProcessingState(false, "profile");
    // The cover is presented by the navigator or is a child of the window, so it does not go away
    // with this widget by itself.
    if (cover_)
        closeCrop();
    if (alert_)
        delete alert_.data();
}

void SimpleBananaProfileHorizontalView::build()
{
    SimpleBananaViewModel& vm = *viewModel_;
    selection_ = new CombinedSelectionView(vm, Binding<std::optional<QString>>::of(selectedItem), [this] { generate(); },
                                           rightPanelWidth, [this] { showStep(ProfileStep::result); }, this);
    // The restart callback clears the portrait before going back, whereas the BACK callback
    // changes the step alone and leaves the portrait in the view model, so the selection panel's
    // last callback can return to it.
    result_ = new ResultFullView(
        vm.generatedImage.value(), [this] { viewModel_->saveToPhotos(); }, [this] { viewModel_->shareImage(); },
        [this] {
            viewModel_->clearResult();
            showStep(ProfileStep::selectImageAndStyle);
        },
        [this] { showStep(ProfileStep::selectImageAndStyle); }, rightPanelWidth, this);
    // Matches the initial currentStep; showStep() returns early for the step already current and
    // would not hide this panel.
    result_->hide();
}

void SimpleBananaProfileHorizontalView::generate()
{
    // A failure reaches the user through showError, and a refused, dropped or cancelled run does
    // not call back, so success alone is handled here. By then generatedImage has been published
    // and the result panel holds the new portrait.
    viewModel_->generateProfileImage(OwnerGuard(this).guard([this](bool succeeded) {
        if (succeeded)
            showStep(ProfileStep::result);
    }));
}

double SimpleBananaProfileHorizontalView::stepProgress() const { return fade_->value(); }

void SimpleBananaProfileHorizontalView::showStep(ProfileStep step)
{
    if (step == currentStep.value())
        return;
    QWidget* leaving = currentStep.value() == ProfileStep::selectImageAndStyle ? static_cast<QWidget*>(selection_)
                       : currentStep.value() == ProfileStep::result            ? static_cast<QWidget*>(result_)
                                                                               : nullptr;
    // Grabbed before the visibility changes below, while the leaving panel still shows. If the
    // screen is hidden or has no size there is nothing to fade from, so leaving_ is emptied and
    // the step switches at once.
    if (leaving && leaving->isVisible() && !size().isEmpty())
        leaving_ = leaving->grab();
    else
        leaving_ = QPixmap();
    currentStep = step;
    // selectImageAndGender and selectStyle show nothing.
    selection_->setVisible(step == ProfileStep::selectImageAndStyle);
    result_->setVisible(step == ProfileStep::result);
    // A step change in the middle of a fade drops the running overlay; a new one starts again from
    // full opacity.
    delete fadeOut_;
    fadeOut_ = nullptr;
    if (!leaving_.isNull()) {
        fadeOut_ = new FadeOut(leaving_, *fade_, this);
        fadeOut_->setGeometry(rect());
        fadeOut_->show();
        fadeOut_->raise();
        // The clock rests at 1, so it is set back to 0 once the overlay exists; when it reaches 1
        // again its callback deletes the overlay.
        fade_->set(0);
        fade_->animateTo(1, AnimationCurve::easeInOut(kStepSeconds));
    }
}

void SimpleBananaProfileHorizontalView::processingChanged(bool processing)
{
    // The view model also writes false when nothing is running, as in reset(); comparing with the
    // last posted value prevents an end without a start.
    if (processing == reportedProcessing_)
        return;
    reportedProcessing_ = processing;
    ai::postProcessingState(processing, "profile");
}

// ---- the photo

void SimpleBananaProfileHorizontalView::loadPicked(const QString& path)
{
    // A count and not a flag, because a second pick can start while the first is still being read;
    // isLoadingPhoto() stays true until both have ended.
    ++loading_;
    struct Read {
        std::optional<gpu::PlatformImage> photo;
        media::PhotoOrigin origin;
    };
    // The first function runs on the worker, so it captures just the path and touches no member;
    // the second updates the screen with what was read.
    runOnWorker(
        this,
        [path] {
            // Upright, within the reader's pixel limit.
            auto read = gpu::readPhoto(path);
            Read picked;
            if (read && !read->isNull()) {
                picked.photo = gpu::PlatformImage(read->uprightBitmap());
                picked.origin = media::photoOriginOfFile(path, media::PhotoLibrary::shared());
            } else {
                log("[SimpleBananaProfileHorizontalView] The picked photo cannot be used: "
                    + (read ? std::string("it holds no picture") : describe(read.error())));
            }
            return picked;
        },
        [this](const Read& picked) { photoRead(picked.photo, picked.origin); });
}

void SimpleBananaProfileHorizontalView::photoRead(const std::optional<gpu::PlatformImage>& photo,
                                                  const media::PhotoOrigin& origin)
{
    // Counted down before the check, so that a failed read, which arrives here without a photo,
    // also ends the loading state.
    --loading_;
    if (!photo)
        return;
    // The photo and its origin must be in place before the flag is raised, because presentCrop()
    // runs from the flag's subscriber and returns without a photo.
    imageForCrop = photo;
    originForCrop_ = origin;
    showingCropView = true;
    // Picking the same file again starts anew.
    selectedItem.set({});
}

// The cast holds because cover_ is assigned in presentCrop() alone, with a PhotoCropView, and is
// otherwise null.
PhotoCropView* SimpleBananaProfileHorizontalView::cropCover() const { return static_cast<PhotoCropView*>(cover_.data()); }

void SimpleBananaProfileHorizontalView::presentCrop()
{
    if (cover_ || !imageForCrop)
        return;
    const OwnerGuard owner(this);
    // The origin is written before selectedImage, so a subscriber to the photo finds the two
    // matching. Writing the photo while a portrait is being made also makes the view model drop
    // that portrait. The flag comes last, as lowering it closes this cover.
    auto* cover = new PhotoCropView(*imageForCrop, owner.guard([this](const gpu::PlatformImage& cropped) {
        // A crop of the photo is still that photo: its date and place stay.
        viewModel_->selectedOrigin = originForCrop_;
        viewModel_->selectedImage = cropped;
        viewModel_->generatedImage = std::nullopt;
        showingCropView = false;
    }));
    // Leaving without a crop keeps the earlier photo and portrait.
    cover->dismiss = owner.guard([this] { showingCropView = false; });
    cover_ = cover;
    // The whole window, over the hub.
    if (Navigator* navigator = Navigator::main()) {
        navigator->present(cover, QStringLiteral("PhotoCropView"));
    } else {
        QWidget* top = window();
        // setParent() hides a widget, so the cover has to be shown again afterwards.
        cover->setParent(top);
        cover->setGeometry(top->rect());
        cover->show();
        cover->raise();
    }
    cover->setFocus(Qt::OtherFocusReason);
}

void SimpleBananaProfileHorizontalView::closeCrop()
{
    QWidget* cover = cover_.data();
    // Emptied before the cover is taken down, so a repeated call finds nothing to close.
    cover_ = nullptr;
    if (!cover)
        return;
    if (Navigator* navigator = Navigator::main(); navigator && navigator->isPresented(cover)) {
        navigator->dismiss(cover);
    } else {
        cover->hide();
        // The cover's own callbacks lead here, so its code may still be running; an immediate
        // delete would destroy it underneath them.
        cover->deleteLater();
    }
}

// ---- the alert

AlertOverlay* SimpleBananaProfileHorizontalView::errorAlert() const { return static_cast<AlertOverlay*>(alert_.data()); }

void SimpleBananaProfileHorizontalView::presentError()
{
    // One alert at a time: a further error opens no second one, and the open alert keeps its text.
    if (alert_)
        return;
    auto* alert = AlertOverlay::present(this, Bundle::localizedString(QStringLiteral("Error")),
                                        QString::fromStdString(viewModel_->errorMessage.value()),
                                        {{Bundle::localizedString(QStringLiteral("OK")), AlertOverlay::Role::cancel, {}}});
    alert_ = alert;
    alert->onClosed = OwnerGuard(this).guard([this] {
        // Emptied before the flag is lowered, so that the next error finds no alert in its way.
        alert_ = nullptr;
        viewModel_->showError = false;
    });
}

// ---- layout and painting

void SimpleBananaProfileHorizontalView::resizeEvent(QResizeEvent*)
{
    // The hidden panel is resized too, so showStep() can swap the panels without laying them out.
    selection_->setGeometry(rect());
    result_->setGeometry(rect());
    if (fadeOut_)
        fadeOut_->setGeometry(rect());
}

void SimpleBananaProfileHorizontalView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    ai::AiFeatureScreen::paintGround(p, rect());
}

} // namespace kiplo
