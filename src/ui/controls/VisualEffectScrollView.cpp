/*
 * Draws a scrolling column of items whose look depends on how far each has scrolled, and keeps the
 * selected one centred. The drag, the wheel and the centring animation all drive scroll_, and
 * every change of it repaints. Painting takes each item's frame from the subclass, shifts it by
 * the offset, derives the effect from its top edge, and composes the styled pictures in a layer
 * that is faded before it reaches the widget. centred_ links selection and resizing:
 * scrollToCentre sets it, and a drag or wheel turn clears it.
 */
#include "ui/controls/VisualEffectScrollView.h"

#include "ui/controls/DragTracker.h"
#include "ui/controls/ImageEffects.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {
constexpr double kTapSlop = 6;
constexpr double kWheelStep = 48; // points per wheel notch
} // namespace

ScrollItemEffect scrollItemEffect(double itemTop)
{
    // t is 0 until the top edge rises above 30, so lower down only the hue varies. At itemTop =
    // -40, t is -70: the scale is 0.9, the shift 56, the blur 0.7 and the hue -4 degrees. The
    // shown top is then 16, so above the line an item rises at a fifth of the scroll speed.
    const double t = std::min(itemTop - 30, 0.0);
    ScrollItemEffect e;
    e.hueDegrees = itemTop / 10;
    e.scale = 1 + t / 700;
    e.offsetY = -t / 1.25;
    e.brightness = -t / 1200;
    // As t is never positive, this is never below 1; the fading at the top comes from the mask
    // instead.
    e.opacity = 1 - t / 10;
    e.blurRadius = -t / 100;
    return e;
}

const std::vector<MaskStop>& scrollFadeStops()
{
    static const std::vector<MaskStop> stops = {{0, 0}, {0.1, 1}, {0.8, 1}, {1.0, 0}};
    return stops;
}

QImage paintedItem(const QSizeF& size, qreal dpr, const std::function<void(QPainter&, const QRectF&)>& paint)
{
    QImage picture = transparentLayer(size, dpr);
    if (picture.isNull())
        return picture;
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    if (paint)
        paint(p, QRectF(QPointF(0, 0), size));
    return picture;
}

namespace {

// Draws an item restyled by `effect`: the item's picture turned in hue, brightened, blurred,
// scaled about the frame's centre, moved down and drawn at the effect's opacity (at most 1).
void drawScrollItem(QPainter& p, const QImage& picture, const QRectF& frame, const ScrollItemEffect& e)
{
    if (picture.isNull())
        return;
    const qreal dpr = picture.devicePixelRatio();
    // Room for the blur to spread.
    const int margin = int(std::ceil(e.blurRadius * 3));
    QImage styled = transparentLayer(frame.size() + QSizeF(2 * margin, 2 * margin), dpr);
    {
        // The inner scope ends this painter before the image is altered below. Source mode copies
        // the picture's pixels, alpha included, without blending.
        QPainter sp(&styled);
        sp.setCompositionMode(QPainter::CompositionMode_Source);
        sp.drawImage(QPointF(margin, margin), picture);
    }
    rotateHueAndBrighten(styled, e.hueDegrees, e.brightness);
    // The radius is in points and the image in device pixels, hence the factor.
    styled = gaussianBlurred(styled, e.blurRadius * dpr);

    const QRectF shown = frame.translated(0, e.offsetY);
    p.save();
    p.translate(shown.center());
    p.scale(e.scale, e.scale);
    p.setOpacity(p.opacity() * std::clamp(e.opacity, 0.0, 1.0));
    // The origin is now the centre of the shown frame, so half the size plus the margin puts the
    // picture's middle there and the scale acts about it.
    p.drawImage(QPointF(-frame.width() / 2 - margin, -frame.height() / 2 - margin), styled);
    p.restore();
}

// Fades the painted `area` out at both ends by the mask's stops.
void fadeScrollEnds(QPainter& p, const QRectF& area)
{
    QLinearGradient mask(area.topLeft(), area.bottomLeft());
    for (const MaskStop& stop : scrollFadeStops())
        mask.setColorAt(stop.location, QColor(0, 0, 0, int(std::lround(stop.alpha * 255))));
    // DestinationIn multiplies what is already painted by the mask's alpha, so this must come
    // after the items. In a 500-point view the content fades in over the first 50 points and out
    // from 400 to 500.
    p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    p.fillRect(area, mask);
}

} // namespace

// The initial index is stored as lastSelected_, so building the view does not scroll; only a
// later, different index does.
RollingScrollView::RollingScrollView(Binding<int> selectedIndex, QWidget* parent)
    : QWidget(parent), selectedIndex_(std::move(selectedIndex)), lastSelected_(selectedIndex_.get()), scroll_(0)
{
    connect(&scroll_, &AnimatedValue::changed, this, [this] { update(); });
    selectionObserver_ = selectedIndex_.observe([this](const int& index) {
        if (index == lastSelected_)
            return;
        lastSelected_ = index;
        selectionChanged(index);
    });

    DragTrackerOptions drag;
    drag.threshold = kTapSlop;
    drag.axis = DragAxis::vertical;
    drag.thresholdAlongAxis = true;
    DragHandlers handlers;
    handlers.pressed = [this](QPointF) { pressOffset_ = scrollOffset(); };
    handlers.changed = [this](double dy) {
        centred_.reset();
        // dy is measured from the press: pressed at offset 100 and dragged down by 30, the list
        // shows offset 70.
        setScrollOffset(pressOffset_ - dy);
    };
    handlers.tapped = [this](QPointF point) {
        if (const auto index = itemAt(point))
            emit itemTapped(*index);
    };
    GestureWatcher::of(this).trackDrags(std::move(drag), std::move(handlers));
}

RollingScrollView::~RollingScrollView() = default;

double RollingScrollView::maxScrollOffset() const
{
    // Content shorter than the view gives 0, which pins the list to its top.
    return std::max(0.0, contentHeight() - height());
}

void RollingScrollView::setScrollOffset(double offset)
{
    scroll_.set(std::clamp(offset, 0.0, maxScrollOffset()));
}

QRectF RollingScrollView::itemFrame(int index) const
{
    return contentFrame(index).translated(0, -scrollOffset());
}

ScrollItemEffect RollingScrollView::itemEffect(int index) const
{
    return scrollItemEffect(itemFrame(index).top());
}

std::optional<int> RollingScrollView::itemAt(QPointF point) const
{
    // Tests the layout frames, not the shrunken and shifted pictures; the lowest index wins if
    // frames overlap.
    for (int i = 0; i < count(); ++i)
        if (itemFrame(i).contains(point))
            return i;
    return std::nullopt;
}

void RollingScrollView::selectionChanged(int index) { scrollToCentre(index); }

double RollingScrollView::centreTarget(int index) const
{
    // In a 300-point view, an item centred at 500 gives an offset of 350, while one centred at 80
    // would give -70 and is held at 0.
    return std::clamp(contentFrame(index).center().y() - height() / 2.0, 0.0, maxScrollOffset());
}

void RollingScrollView::scrollToCentre(int index)
{
    if (index < 0 || index >= count())
        return;
    centred_ = index;
    scroll_.animateTo(centreTarget(index), AnimationCurve::spring(0.5, 1.0, 0));
}

void RollingScrollView::paintEvent(QPaintEvent*)
{
    const qreal dpr = devicePixelRatioF();
    // The fade needs a layer of its own: applied directly to the widget, it would also erase the
    // background beneath the items.
    QImage layer = transparentLayer(size(), dpr);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < count(); ++i) {
            const QRectF frame = itemFrame(i);
            const ScrollItemEffect e = scrollItemEffect(frame.top());
            const QRectF shown = frame.translated(0, e.offsetY);
            // Scaled about its centre, an item never reaches beyond its frame's height around it.
            if (shown.bottom() < -frame.height() || shown.top() > height() + frame.height())
                continue;
            drawScrollItem(p, itemPicture(i, dpr), frame, e);
        }
        fadeScrollEnds(p, QRectF(0, 0, width(), height()));
    }
    QPainter out(this);
    out.drawImage(0, 0, layer);
}

void RollingScrollView::wheelEvent(QWheelEvent* event)
{
    // Touchpads that report pixels scroll by exactly that amount; otherwise a notch of 120 units
    // becomes 48 points. A positive delta lowers the offset, towards the top of the list.
    const double delta = !event->pixelDelta().isNull() ? event->pixelDelta().y()
                                                       : event->angleDelta().y() / 120.0 * kWheelStep;
    centred_.reset();
    setScrollOffset(scrollOffset() - delta);
    event->accept();
}

void RollingScrollView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // An item centred before the view had its size (a panel synced as it is shown) is centred
    // again at the new size.
    if (centred_ && *centred_ < count()) {
        // The centring offset depends on the view's height, so a running scroll is redirected to
        // the new target, and a list at rest jumps there without animating.
        const double target = centreTarget(*centred_);
        if (scroll_.isAnimating())
            scroll_.animateTo(target, AnimationCurve::spring(0.5, 1.0, 0));
        else
            scroll_.set(target);
        return;
    }
    // A taller view lowers the maximum offset, so setting the same value again clamps it into the
    // new range.
    if (!scroll_.isAnimating())
        setScrollOffset(scrollOffset());
}

VisualEffectScrollView::VisualEffectScrollView(std::vector<ScrollItem> content, double itemHeight,
                                               double visibleItems, Binding<int> selectedIndex, QWidget* parent)
    : RollingScrollView(std::move(selectedIndex), parent),
      content_(std::move(content)),
      itemHeight_(itemHeight),
      visibleItems_(visibleItems)
{
}

VisualEffectScrollView::~VisualEffectScrollView() = default;

QRectF VisualEffectScrollView::contentFrame(int index) const
{
    // Padding, the top spacer, then the items, all separated by the stack's spacing.
    double y = padding + topSpacer + spacing;
    // The first item starts at 16 + 30 + 8 = 54; with 40-point items the second starts at 102. An
    // index outside the list gets a frame of zero height.
    for (int i = 0; i < index && i < count(); ++i)
        y += content_[std::size_t(i)].height + spacing;
    const double h = index >= 0 && index < count() ? content_[std::size_t(index)].height : 0;
    return QRectF(padding, y, std::max(0.0, width() - 2 * padding), h);
}

double VisualEffectScrollView::contentHeight() const
{
    // Each item adds its spacing after it, the last one too, which separates it from the bottom
    // spacer: ten 40-point items give 54 + 480 + 56 = 590.
    double h = padding + topSpacer + spacing;
    for (const ScrollItem& item : content_)
        h += item.height + spacing;
    return h + bottomSpacer + padding;
}

QImage VisualEffectScrollView::itemPicture(int index, qreal dpr)
{
    // The index is not checked here; paintEvent passes only values from 0 to count() - 1. The null
    // image of an item without a painter is skipped by drawScrollItem.
    const ScrollItem& item = content_[std::size_t(index)];
    if (!item.paint)
        return {};
    return paintedItem(contentFrame(index).size(), dpr, item.paint);
}

} // namespace kiplo
