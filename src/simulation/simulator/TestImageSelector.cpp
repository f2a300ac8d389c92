/*
 * Shows the chosen photo large, with a scrolling thumbnail strip and a close button to its right.
 * Both widgets read the same selectedIndex binding and repaint when it changes, but neither writes
 * it. A tap goes from the strip to selectThumbnail and on to the owner's callback; the new index
 * comes back through the binding's observers. The strip's scroll position is an offset into its
 * content, clamped before it is set.
 */
#include "simulation/simulator/TestImageSelector.h"

#include "platform/MainThreadHop.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/RoundSymbolButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {

constexpr double kColumnWidth = 80;

// The photo cut to a square (aspect fill) at `side` pixels.
QImage squareThumbnail(const gpu::PlatformImage& image, int side)
{
    const QImage upright = image.uprightBitmap();
    if (upright.isNull())
        return {};
    // Expanding makes the shorter side equal to `side`, then the middle is cut out: a 4000 × 3000
    // photo at 120 becomes 160 × 120 and is copied from x 20.
    const QImage scaled = upright.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    return scaled.copy((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side);
}

} // namespace

VerticalThumbnailView::VerticalThumbnailView(std::vector<gpu::PlatformImage> images, Binding<int64_t> selectedIndex,
                                             std::function<void(int)> onSelect, QWidget* parent)
    : QWidget(parent), selectedIndex_(std::move(selectedIndex)), onSelect_(std::move(onSelect)), scroll_(0)
{
    // Twice the size in points, 120 pixels, keeps the thumbnails sharp on displays with a scale of
    // up to 2.
    const int side = int(std::ceil(kThumbnailSize * 2));
    // A photo without a bitmap still adds an empty thumbnail, so that positions here match the
    // photo indices reported to onSelect_.
    for (const gpu::PlatformImage& image : images)
        thumbnails_.push_back(squareThumbnail(image, side));
    connect(&scroll_, &AnimatedValue::changed, this, [this] { update(); });
    selectionObserver_ = selectedIndex_.observe([this](const int64_t& index) {
        update();
        // Before the first show there is nothing to animate; showEvent places the strip at once.
        if (shownOnce_)
            scroll_.animateTo(centredOffset(int(index)), AnimationCurve::easeInOut(0.35));
    });
    // A press that moves 6 points up or down scrolls the strip; one that does not chooses the
    // thumbnail under its release.
    DragTrackerOptions options;
    options.threshold = 6;
    options.axis = DragAxis::vertical;
    options.thresholdAlongAxis = true;
    DragHandlers handlers;
    handlers.pressed = [this](QPointF) { pressOffset_ = scrollOffset(); };
    // The travel is applied to the offset saved at the press, not to the current one: from 100, a
    // drag of 30 points upwards (dy of -30) gives 130.
    handlers.changed = [this](double dy) { scroll_.set(clampedOffset(pressOffset_ - dy)); };
    handlers.tapped = [this](QPointF at) {
        if (const auto index = thumbnailAt(at); index && onSelect_)
            onSelect_(*index);
    };
    GestureWatcher::of(this).trackDrags(std::move(options), std::move(handlers));
}

VerticalThumbnailView::~VerticalThumbnailView() = default;

QRectF VerticalThumbnailView::thumbnailFrame(int index) const
{
    // Each thumbnail takes 70 points with its gap, so index 2 starts at y 156. The frame ignores
    // scrolling.
    return QRectF((width() - kThumbnailSize) / 2, kPadding + index * (kThumbnailSize + kSpacing), kThumbnailSize,
                  kThumbnailSize);
}

double VerticalThumbnailView::contentHeight() const
{
    // Ten thumbnails need 32 + 600 + 90 = 722 points. The empty strip is a case of its own because
    // count() - 1 would subtract a gap.
    return count() == 0 ? 2 * kPadding : 2 * kPadding + count() * kThumbnailSize + (count() - 1) * kSpacing;
}

double VerticalThumbnailView::clampedOffset(double offset) const
{
    // The inner max keeps the upper bound from falling below 0, which std::clamp does not allow,
    // when the content is shorter than the view.
    return std::clamp(offset, 0.0, std::max(0.0, contentHeight() - height()));
}

double VerticalThumbnailView::centredOffset(int index) const
{
    // In a view 600 high with ten thumbnails, index 5 has its centre at 396 and gives 96; index 0
    // is held at 0 and index 9 at 122, the end of the content.
    return clampedOffset(thumbnailFrame(index).center().y() - height() / 2.0);
}

std::optional<int> VerticalThumbnailView::thumbnailAt(QPointF point) const
{
    // Frames are in content coordinates, so the scroll offset is added first. A point in a gap or
    // beside the strip matches no thumbnail.
    const QPointF content(point.x(), point.y() + scrollOffset());
    for (int i = 0; i < count(); ++i)
        if (thumbnailFrame(i).contains(content))
            return i;
    return std::nullopt;
}

void VerticalThumbnailView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(0, -scrollOffset());
    const int64_t selected = selectedIndex_.get();
    for (int i = 0; i < count(); ++i) {
        const QRectF frame = thumbnailFrame(i);
        QPainterPath shape;
        shape.addRoundedRect(frame, 8, 8);
        // Shadow: black at 20 %, 2 points down, softened over 3 points.
        for (int k = 3; k >= 1; --k) {
            // Three passes of alpha 17 overlap under the thumbnail and thin out to one at the rim.
            // The radius grows with k to keep the corners parallel.
            QPainterPath shadow;
            shadow.addRoundedRect(frame.translated(0, 2).adjusted(-k, -k, k, k), 8 + k, 8 + k);
            p.fillPath(shadow, QColor(0, 0, 0, 51 / 3));
        }
        p.save();
        p.setClipPath(shape);
        p.drawImage(frame, thumbnails_[size_t(i)]);
        // The clip has to go before the outline is drawn, since half of its 2-point pen lies
        // outside the shape, and before the next thumbnail.
        p.restore();
        if (i == selected) {
            p.setPen(QPen(Qt::white, 2));
            p.setBrush(Qt::NoBrush);
            p.drawPath(shape);
        }
    }
}

void VerticalThumbnailView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Later shows keep the offset the strip had.
    if (!shownOnce_) {
        shownOnce_ = true;
        scroll_.set(centredOffset(int(selectedIndex_.get())));
    }
}

void VerticalThumbnailView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The centring offset depends on the height, so once shown the strip returns to the selected
    // thumbnail on a resize, even after a manual scroll.
    scroll_.set(shownOnce_ ? centredOffset(int(selectedIndex_.get())) : clampedOffset(scroll_.value()));
}

void VerticalThumbnailView::wheelEvent(QWheelEvent* event)
{
    // A usual wheel notch is 120 units, which moves the strip 30 points.
    scroll_.set(clampedOffset(scrollOffset() - event->angleDelta().y() / 4.0));
}

TestImageSelector::TestImageSelector(std::vector<gpu::PlatformImage> testImages, Binding<int64_t> selectedIndex,
                                     std::function<void(int)> onSelect, std::function<void()> onDismiss,
                                     QWidget* parent)
    : QWidget(parent),
      testImages_(std::move(testImages)),
      selectedIndex_(std::move(selectedIndex)),
      onSelect_(std::move(onSelect)),
      onDismiss_(std::move(onDismiss))
{
    // Qt no longer clears the background, so paintEvent has to fill the whole rectangle.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // With fewer than two photos, thumbnailColumn_ and thumbnails_ stay null, and the layout tests
    // for that.
    if (testImages_.size() >= 2) {
        thumbnailColumn_ = new QWidget(this);
        thumbnailColumn_->setAutoFillBackground(true);
        QPalette palette = thumbnailColumn_->palette();
        palette.setColor(QPalette::Window, QColor(0, 0, 0, 128));
        thumbnailColumn_->setPalette(palette);
        thumbnails_ = new VerticalThumbnailView(testImages_, selectedIndex_, [this](int i) { selectThumbnail(i); },
                                                thumbnailColumn_);
    }
    // The "multiply" symbol, 16 points, white, with 12 points around it, on a black circle at
    // 60 % outlined in white at 15 %.
    RoundSymbolButtonStyle close;
    close.symbol = QStringLiteral("multiply");
    close.fill = QColor(0, 0, 0, 153);
    close.outline = QColor(255, 255, 255, 38);
    close.outlineWidth = 1;
    close.circle = true;
    close.size = QSize(40, 40);
    closeButton_ = new RoundSymbolButton(close, this);
    closeButton_->setAccessibleName(QStringLiteral("Close"));
    connect(closeButton_, &QAbstractButton::clicked, this, [this] {
        if (onDismiss_)
            onDismiss_();
    });
    selectionObserver_ = selectedIndex_.observe([this](const int64_t&) { update(); });
}

TestImageSelector::~TestImageSelector() = default;

void TestImageSelector::selectThumbnail(int index)
{
    if (index == selectedIndex_.get() || isChangingImage_)
        return;
    // Set before the callback, so a selection made from within it is refused too. The guard ends
    // after a fixed time, whether or not the index has changed.
    isChangingImage_ = true;
    if (onSelect_)
        onSelect_(index);
    runOnMainAfter(this, kChangeGuard, [this] { isChangingImage_ = false; });
}

QRectF TestImageSelector::photoFrame() const
{
    // The row: the photo takes what the thumbnail column (80 + 16) and the close column
    // (40 + 20) leave, less 20 points around it.
    double right = width() - (40 + 20);
    if (thumbnailColumn_)
        right -= kColumnWidth + 16;
    // A 1000 × 700 view with thumbnails gives an area of 804 × 660 at (20, 20). The fixed widths
    // here have to match layoutChildren, which puts that column at x 844.
    return QRectF(20, 20, std::max(0.0, right - 40), std::max(0, height() - 40));
}

void TestImageSelector::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const int64_t index = selectedIndex_.get();
    // An index without a photo leaves the view black.
    if (index < 0 || index >= int64_t(testImages_.size()))
        return;
    const gpu::PlatformImage& photo = testImages_[size_t(index)];
    const QRectF area = photoFrame();
    QSizeF size = photo.size();
    if (size.isEmpty() || area.isEmpty())
        return;
    size.scale(area.size(), Qt::KeepAspectRatio);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    photo.draw(p, QRectF(area.center() - QPointF(size.width() / 2, size.height() / 2), size));
}

void TestImageSelector::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutChildren();
}

void TestImageSelector::layoutChildren()
{
    const int closeX = width() - 20 - closeButton_->width();
    closeButton_->move(closeX, (height() - closeButton_->height()) / 2);
    if (thumbnailColumn_) {
        thumbnailColumn_->setGeometry(closeX - 16 - int(kColumnWidth), 0, int(kColumnWidth), height());
        thumbnails_->setGeometry(thumbnailColumn_->rect());
    }
}

} // namespace kiplo
