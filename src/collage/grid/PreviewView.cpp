/*
 * Draws one finished picture with its title and two buttons, and turns gestures into zoom and pan.
 * Gestures enter through apply(), which runs the pure reducer, stores the result in zoom_ and
 * passes it to three clock values, at once or through a spring. Painting reads those clock values
 * rather than zoom_, so the picture can glide while the state has already arrived. Sharing runs on
 * a worker and reports back through a guard on lifetime_, with saving_ keeping a second run out
 * meanwhile.
 */
#include "collage/grid/PreviewView.h"

#include "collage/grid/CollageText.h"
#include "platform/BackgroundWork.h"
#include "platform/Log.h"
#include "ui/controls/ClockValue.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/FeedbackGenerators.h"
#include "ui/controls/GestureWatcher.h"
#include "ui/controls/PinchTracker.h"
#include "ui/controls/RoundSymbolButton.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kiplo {

namespace {

QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }

QString shareTitle() { return QStringLiteral("SHARE"); }

} // namespace

// upright_ is made from the member image_, because the parameter has already been moved from; this
// relies on image_ being declared before upright_.
PreviewView::PreviewView(gpu::PlatformImage image, Binding<bool> isPresented,
                         std::function<void(const QString& path)> onShareImage, Saver saveImageToFile, QWidget* parent)
    : QWidget(parent), image_(std::move(image)), upright_(image_.uprightBitmap()), isPresented_(std::move(isPresented)),
      onShareImage_(std::move(onShareImage)), saveImageToFile_(std::move(saveImageToFile)),
      scale_(std::make_unique<ClockValue>(1, [this] { update(); })),
      offsetX_(std::make_unique<ClockValue>(0, [this] { update(); })),
      offsetY_(std::make_unique<ClockValue>(0, [this] { update(); }))
{
    setObjectName(QStringLiteral("PreviewView"));
    // paintEvent() fills the whole rectangle with black, so Qt need not erase the background
    // first. Painting that left a part unfilled would show stale pixels there.
    setAttribute(Qt::WA_OpaquePaintEvent);
    RoundSymbolButtonStyle style;
    style.symbol = QStringLiteral("xmark");
    style.symbolSize = kCloseSymbolSize;
    style.symbolColor = white(kCloseSymbolOpacity);
    style.fill = white(kCloseFillOpacity);
    style.circle = true;
    style.size = QSize(kCloseSize, kCloseSize);
    close_ = new RoundSymbolButton(style, this);
    close_->setObjectName(QStringLiteral("PreviewClose"));
    connect(close_, &QAbstractButton::clicked, this, [this] { isPresented_.set(false); });
    share_ = new PaintedButton(shareSize().toSize(), [this](QPainter& p, const QRectF& frame) { paintShare(p, frame); }, this);
    share_->setObjectName(QStringLiteral("PreviewShare"));
    connect(share_, &QAbstractButton::clicked, this, [this] { share(); });

    PinchTrackerOptions pinch;
    pinch.threshold = kPinchThreshold;
    // The end handler ignores its magnification: the reducer keeps the scale set by the last
    // change.
    GestureWatcher::of(this).trackPinches(pinch,
                                          {[this](double m) { apply(PreviewZoomEvent::pinchChanged(m)); },
                                           [this](double) { apply(PreviewZoomEvent::pinchEnded()); }});
    DragTrackerOptions drag;
    drag.threshold = kDragThreshold;
    drag.axis = DragAxis::free;
    DragHandlers handlers;
    handlers.translated = [this](QPointF t) { apply(PreviewZoomEvent::dragChanged(t)); };
    handlers.translationEnded = [this](QPointF) { apply(PreviewZoomEvent::dragEnded()); };
    handlers.doubleTapped = [this](QPointF) { apply(PreviewZoomEvent::doubleTap()); };
    GestureWatcher::of(this).trackDrags(drag, handlers);
    layoutControls();
}

// Ends the lifetime that share() guards its completion with, before the members that completion
// touches are destroyed.
PreviewView::~PreviewView() { lifetime_.end(); }

QString PreviewView::pixelSizeText(const gpu::PlatformImage& image)
{
    // A null image gives "0×0 px". Truncation shows in fractional sizes: 333.3 points at scale 3
    // are 999.9 pixels and read as 999.
    const QSizeF points = image.isNull() ? QSizeF(0, 0) : image.size();
    const auto pixels = [&image](double v) { return QString::number(static_cast<long long>(std::trunc(v * image.scale()))); };
    return pixels(points.width()) + QChar(0x00D7) + pixels(points.height()) + QStringLiteral(" px");
}

double PreviewView::shownScale() const { return scale_->value(); }

QPointF PreviewView::shownOffset() const { return {offsetX_->value(), offsetY_->value()}; }

QRectF PreviewView::fittedFrame() const
{
    const QSizeF size = image_.isNull() ? QSizeF() : image_.size();
    if (size.isEmpty())
        return {};
    // A 2000 × 1000 image in an 800 × 600 view becomes 800 × 400 with its top left corner at (0,
    // 100).
    const QSizeF fitted = size.scaled(QSizeF(this->size()), Qt::KeepAspectRatio);
    return QRectF(QRectF(rect()).center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

QRectF PreviewView::imageFrame() const
{
    const QRectF fitted = fittedFrame();
    const double s = shownScale();
    // The offset is added to the centre after scaling, so a drag moves the picture by the same
    // distance at any zoom. An 800 × 400 fit centred at (400, 300), at scale 2 and offset (50, 0),
    // starts at (-350, -100).
    const QPointF centre = fitted.center() + shownOffset();
    return QRectF(centre - QPointF(fitted.width() * s / 2, fitted.height() * s / 2), fitted.size() * s);
}

QRectF PreviewView::titleFrame() const
{
    const QSizeF title = collage::textSize(QStringLiteral("EXPORT PREVIEW"), collage::collageFont(kTitleSize, kTitleTracking));
    const QSizeF pixels = collage::textSize(pixelSizeText(), collage::collageFont(kPixelSize));
    const double column = title.height() + kTitleSpacing + pixels.height();
    // The text column is centred in a bar as tall as the taller of column and close button: a
    // column 24 high starts 6 below kBarTop.
    const double bar = std::max<double>(column, kCloseSize);
    return QRectF(kSideMargin, kBarTop + (bar - column) / 2, std::max(title.width(), pixels.width()), column);
}

QSizeF PreviewView::shareSize() const
{
    const QSizeF text = collage::textSize(shareTitle(), collage::collageFont(kShareTextSize, kShareTracking));
    // Text sizes can be fractional, so the sums are rounded up to keep the content inside the
    // whole-pixel button. Text 40 wide gives 14 + 8 + 40 + 48 = 110.
    const double content = std::max(kShareSymbolSize, text.height());
    return {std::ceil(kShareSymbolSize + kShareSpacing + text.width() + 2 * kSharePaddingX),
            std::ceil(content + 2 * kSharePaddingY)};
}

void PreviewView::layoutControls()
{
    // The same bar height as in titleFrame(), which keeps the close button and the title on one
    // centre line.
    const double bar = std::max<double>(titleFrame().height(), kCloseSize);
    close_->move(int(std::lround(width() - kSideMargin - kCloseSize)), int(std::lround(kBarTop + (bar - kCloseSize) / 2)));
    const QSize share = share_->size();
    share_->move((width() - share.width()) / 2, int(std::lround(height() - kShareBottom - share.height())));
}

void PreviewView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutControls();
}

void PreviewView::apply(const PreviewZoomEvent& event)
{
    const PreviewZoomStep step = reduce(zoom_, event);
    zoom_ = step.state;
    // Only the drawn values glide. A gesture that begins during the spring builds on zoom_, the
    // spring's target, not on what is drawn at that moment.
    if (step.animated) {
        const AnimationCurve spring = AnimationCurve::spring(kSpringResponse, kSpringDamping);
        scale_->animateTo(zoom_.scale, spring);
        offsetX_->animateTo(zoom_.offset.x(), spring);
        offsetY_->animateTo(zoom_.offset.y(), spring);
    } else {
        scale_->set(zoom_.scale);
        offsetX_->set(zoom_.offset.x());
        offsetY_->set(zoom_.offset.y());
    }
    update();
}

void PreviewView::share()
{
    if (saving_)
        return;
    // The flag also stops direct calls of share(), which a disabled button would not. Both are
    // undone in the completion, with or without a path.
    saving_ = true;
    share_->setEnabled(false);
    // The process lets a started save finish before it ends.
    auto running = std::make_shared<BackgroundWork::Token>(BackgroundWork::begin());
    runOnWorker(
        OwnerGuard(lifetime_),
        [image = image_, saver = saveImageToFile_, running]() -> std::optional<QString> {
            // An absent saver counts as a failed save instead of throwing from an empty
            // std::function.
            return saver ? saver(image) : std::nullopt;
        },
        [this](std::optional<QString> path) {
            saving_ = false;
            share_->setEnabled(true);
            // Captures nothing, so it can still run after onShareImage or isPresented has led to
            // the view's deletion.
            const auto haptic = [] { Kiplo_HapticManager::shared().mediumImpactGenerator.impactOccurred(); };
            if (!path) {
                log("❌ Failed to save image to file");
                haptic();
                return;
            }
            // The presenter may close and delete the preview from here on.
            const auto onShareImage = onShareImage_;
            const Binding<bool> isPresented = isPresented_;
            if (onShareImage)
                onShareImage(*path);
            isPresented.set(false);
            haptic();
        });
}

void PreviewView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!upright_.isNull())
        p.drawImage(imageFrame(), upright_);
    const QRectF title = titleFrame();
    const QFont titleFont = collage::collageFont(kTitleSize, kTitleTracking);
    collage::drawTextAt(p, QStringLiteral("EXPORT PREVIEW"), titleFont, white(kContentOpacity), title.topLeft());
    // Repeats the stacking that titleFrame() measures, one title line plus kTitleSpacing; a change
    // to one needs the other.
    collage::drawTextAt(p, pixelSizeText(), collage::collageFont(kPixelSize), white(0.5),
                        title.topLeft() + QPointF(0, collage::textSize(QStringLiteral("E"), titleFont).height() + kTitleSpacing));
}

void PreviewView::paintShare(QPainter& p, const QRectF& frame) const
{
    // A pen is centred on its path, so the shape is inset by half the stroke to keep the outline
    // inside the frame.
    const QRectF shape = frame.adjusted(kShareStrokeWidth / 2, kShareStrokeWidth / 2, -kShareStrokeWidth / 2,
                                        -kShareStrokeWidth / 2);
    p.setPen(Qt::NoPen);
    p.setBrush(white(kShareFillOpacity));
    p.drawRoundedRect(shape, kShareCorner, kShareCorner);
    p.setPen(QPen(white(kShareStrokeOpacity), kShareStrokeWidth));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(shape, kShareCorner, kShareCorner);
    const QFont font = collage::collageFont(kShareTextSize, kShareTracking);
    const QSizeF text = collage::textSize(shareTitle(), font);
    // Symbol, gap and text are centred as one group: with text 40 wide the group is 62 and starts
    // 31 left of the centre.
    const double left = frame.center().x() - (kShareSymbolSize + kShareSpacing + text.width()) / 2;
    drawSymbol(p, QStringLiteral("square.and.arrow.up"), kShareSymbolSize, white(kContentOpacity),
               QPointF(left + kShareSymbolSize / 2, frame.center().y()));
    collage::drawTextAt(p, shareTitle(), font, white(kContentOpacity),
                        QPointF(left + kShareSymbolSize + kShareSpacing, frame.center().y() - text.height() / 2));
}

} // namespace kiplo
