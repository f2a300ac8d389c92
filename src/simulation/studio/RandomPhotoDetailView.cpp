/*
 * Shows one print on black, zoomed by pinch or double tap, and shares it as a JPEG. The zoom keeps
 * a logical scale next to an animated one, and only the animated one sets the geometry of the
 * image view. Sharing starts with a request to the view model, whose published image opens the
 * share state; the JPEG is then encoded on a worker and handed to the sheet. Closing the sheet
 * clears that state and the model's image, ready for the next request.
 */
#include "simulation/studio/RandomPhotoDetailView.h"

#include "gpu/ImageView.h"
#include "gpu/Kiplo_GpuContextHelper.h"
#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "ui/controls/Animation.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/MetalImageViewRepresentable.h"
#include "ui/controls/PinchTracker.h"
#include "ui/controls/ProgressOverlay.h"
#include "ui/controls/ShareSheet.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/style/ViewStyle.h"

#include <QDateTime>
#include <QLabel>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {

using style::white;

RoundSymbolButtonStyle overlayButton(const QString& symbol, double symbolSize)
{
    return RoundSymbolButtonStyle::overlay(symbol, symbolSize, {36, 36}, 8);
}

// The zoom's spring: response 0.5 s, fully damped.
const AnimationCurve kZoomSpring = AnimationCurve::spring(0.5, 1.0, 0);

} // namespace

ShareSheet* RandomPhotoShareSheet::present(QWidget* parent, std::function<void()> closed) const
{
    // Only the first item is shared; an empty list gives empty data.
    const QByteArray data = items.empty() ? QByteArray() : items.front().toByteArray();
    const QString name = "Kiplo Print " + QDateTime::currentDateTime().toString("yyyy-MM-dd HH.mm.ss") + ".jpg";
    // The outcome is ignored, so `closed` runs whether the sheet was used or cancelled.
    return ShareSheet::present(parent, ShareItem::data(data, name), [closed](ShareSheet::Outcome, const QString&) {
        if (closed)
            closed();
    });
}

RandomPhotoDetailView::RandomPhotoDetailView(std::shared_ptr<RandomPhotoPrintViewModel> viewModel, StudioImage image,
                                             QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), image_(std::move(image)),
      displayed_(new AnimatedValue(1, this)), preview_(new gpu::ImageView(this))
{
    setObjectName("RandomPhotoDetailView");
    setAttribute(Qt::WA_OpaquePaintEvent);

    MetalImageViewRepresentable(preview_).makeView();
    preview_->setContentMode(gpu::ContentMode::AspectFit);
    preview_->setAttribute(Qt::WA_TransparentForMouseEvents);
    if (image_ && !image_->isNull())
        preview_->setImage(makeRenderImage(*image_));
    // The zoom resizes the image view itself, so each animation step runs the layout again.
    connect(displayed_, &AnimatedValue::changed, this, [this] { layoutPreview(); });
    DragHandlers taps;
    taps.doubleTapped = [this](QPointF) { doubleTap(); };
    GestureWatcher::of(this).trackDrags({}, std::move(taps));
    GestureWatcher::of(this).trackPinches({}, {[this](double m) { pinchChanged(m); }, [this](double) { pinchEnded(); }});

    close_ = new RoundSymbolButton(overlayButton("xmark", 14), this);
    share_ = new RoundSymbolButton(overlayButton("square.and.arrow.up", 16), this);
    connect(close_, &QAbstractButton::clicked, this, [this] { dismiss(); });
    connect(share_, &QAbstractButton::clicked, this, [this] { share(); });

    error_ = new QLabel(this);
    error_->setFont(Bundle::font("nn1050", 13));
    error_->setStyleSheet("color: white; background: rgba(0, 0, 0, 190); border-radius: 8px; padding: 10px 14px;");
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    error_->hide();

    ProgressOverlayStyle overlay;
    overlay.font = Bundle::font("nn1050", 14);
    overlay.tracking = 2;
    overlay.textColor = white(0.7);
    generating_ = new ProgressOverlay(Bundle::localizedString("Generating full resolution..."), overlay, this);
    generating_->hide();

    auto& m = *viewModel_;
    subscriptions_.push_back(m.isGeneratingFullRes.subscribe([this](bool generating) {
        generating_->setVisible(generating);
        if (generating)
            generating_->raise();
        // Prevents a second request from the button while the first is being generated.
        share_->setEnabled(!generating);
    }));
    // Told after the model's whole step (image first, then the flag), as a view sees changes.
    subscriptions_.push_back(m.fullResImageForShare.subscribeOnMain(
        [this](const StudioImage& image) { fullResolutionChanged(image); }, true));
}

RandomPhotoDetailView::~RandomPhotoDetailView()
{
    // deleteLater lets the sheet finish an event it may be handling.
    if (sheet_)
        sheet_->deleteLater();
}

double RandomPhotoDetailView::displayedScale() const { return displayed_->value(); }

void RandomPhotoDetailView::finishAnimations() { displayed_->finish(); }

void RandomPhotoDetailView::pinchChanged(double magnification)
{
    // A zero, negative or non-finite factor would spoil scale_, and pinchEnded would carry it into
    // the next pinch.
    if (!std::isfinite(magnification) || magnification <= 0)
        return;
    // The factor counts from the start of the pinch: from a scale of 2, a factor of 1.5 gives 3.
    // Limits are not applied until the fingers lift.
    scale_ = lastScale_ * magnification;
    displayed_->set(scale_);
}

void RandomPhotoDetailView::pinchEnded()
{
    // The scale reached becomes the base of the next pinch; outside the limits, springTo then
    // replaces both values with the limit.
    lastScale_ = scale_;
    if (scale_ < kMinScale)
        springTo(kMinScale);
    else if (scale_ > kMaxScale)
        springTo(kMaxScale);
}

// Anything enlarged, even 1.3, returns to 1; a scale of 1 or less goes to 2.
void RandomPhotoDetailView::doubleTap() { springTo(scale_ > 1 ? 1 : 2); }

void RandomPhotoDetailView::springTo(double target)
{
    // The logical scale jumps to the target while only the display animates, so a pinch begun
    // during the spring starts from the target.
    scale_ = target;
    lastScale_ = target;
    displayed_->animateTo(target, kZoomSpring);
}

void RandomPhotoDetailView::dismiss()
{
    if (onDismiss)
        onDismiss();
    else
        hide();
}

void RandomPhotoDetailView::share() { viewModel_->prepareFullResolutionForShare(image_); }

ShareSheet* RandomPhotoDetailView::shareSheet() const { return sheet_; }

bool RandomPhotoDetailView::isGeneratingOverlayShown() const { return !generating_->isHidden(); }

QString RandomPhotoDetailView::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

void RandomPhotoDetailView::fullResolutionChanged(const StudioImage& image)
{
    // Clearing the model's image when the sheet closes also reports a change, and the null test
    // ends it here. The flag test keeps a second sheet from opening over the first.
    if (!image || viewModel_->isGeneratingFullRes.value() || showShareSheet_)
        return;
    setShowShareSheet(true);
}

void RandomPhotoDetailView::setShowShareSheet(bool show)
{
    if (show == showShareSheet_)
        return;
    // Set before the encoding starts, so an image arriving meanwhile does not start another one.
    showShareSheet_ = show;
    if (!show) {
        viewModel_->fullResImageForShare = nullptr;
        return;
    }
    // Encoding a full-size photo takes a while: off the interface thread.
    const StudioImage image = viewModel_->fullResImageForShare.value();
    // The lambda holds its own StudioImage, so the worker does not read the view model. A missing
    // image gives empty bytes, which presentShareSheet treats as a failure.
    runOnWorker(this, [image] { return image ? image->jpegData(kJpegQuality) : QByteArray(); },
        [this](const QByteArray& jpeg) { presentShareSheet(jpeg); });
}

void RandomPhotoDetailView::presentShareSheet(const QByteArray& jpeg)
{
    if (jpeg.isEmpty()) {
        showError(Bundle::localizedString("This image could not be prepared for sharing."));
        // No sheet will close in this case, so the state is reset here; otherwise later images
        // would be ignored.
        setShowShareSheet(false);
        return;
    }
    sheet_ = RandomPhotoShareSheet({QVariant(jpeg)}).present(this, OwnerGuard(this).guard([this] { setShowShareSheet(false); }));
}

void RandomPhotoDetailView::showError(const QString& text)
{
    error_->setText(text);
    // The width has to be fixed before adjustSize, which derives the height of the wrapped text
    // from it. Narrow windows keep 20 points on each side.
    error_->setFixedWidth(std::min(300, width() - 40));
    error_->adjustSize();
    error_->move((width() - error_->width()) / 2, height() - error_->height() - 60);
    error_->show();
    error_->raise();
    // With the label as context, the timer's call is dropped if the label is destroyed first.
    QTimer::singleShot(2500, error_, [label = error_] { label->hide(); });
}

void RandomPhotoDetailView::layoutPreview()
{
    // At the scale of 1 the whole print, fitted, keeps a margin from the window's edges; where
    // it would reach the buttons' column (a tall window) it is fitted left of the column instead.
    QRectF box = QRectF(rect()).adjusted(kPrintMargin, kPrintMargin, -kPrintMargin, -kPrintMargin);
    if (image_ && !image_->isNull() && !box.isEmpty()) {
        const QSizeF print = image_->size().scaled(box.size(), Qt::KeepAspectRatio);
        const double column = close_->x() - kPrintMargin;
        // Tests the right edge of the fitted print, not of the box. With a box from x 20 to 580
        // and a column at 500, a print 400 wide ends at 500 and stays; one 560 wide ends at 580,
        // so the box is cut to 500 and the print fitted again.
        if (box.center().x() + print.width() / 2 > column)
            box.setRight(std::max(box.left(), column));
    }
    const double s = displayed_->value();
    // A window smaller than its margins gives a negative size, which is raised to zero here.
    const QSizeF size = box.size().expandedTo(QSizeF(0, 0)) * s;
    const QPointF centre = box.center();
    preview_->setGeometry(QRectF(centre - QPointF(size.width() / 2, size.height() / 2), size).toRect());
}

void RandomPhotoDetailView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Close above share, 16 apart, vertically centred, 20 from the trailing edge.
    const int x = width() - 20 - close_->width();
    // Two buttons 36 high make a column of 88, so in a window 600 high close starts at 256 and
    // share at 308.
    const int top = (height() - (close_->height() + 16 + share_->height())) / 2;
    close_->move(x, top);
    share_->move(x, top + close_->height() + 16);
    // Comes after the buttons are placed, because layoutPreview reads the close button's x.
    layoutPreview();
}

void RandomPhotoDetailView::paintEvent(QPaintEvent*) { QPainter(this).fillRect(rect(), Qt::black); }

} // namespace kiplo
