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
    const double t = std::min(itemTop - 30, 0.0);
    ScrollItemEffect e;
    e.hueDegrees = itemTop / 10;
    e.scale = 1 + t / 700;
    e.offsetY = -t / 1.25;
    e.brightness = -t / 1200;
    e.opacity = 1 - t / 10;
    e.blurRadius = -t / 100;
    return e;
}

const std::vector<MaskStop>& scrollFadeStops()
{
    static const std::vector<MaskStop> stops = {{0, 0}, {0.1, 1}, {0.8, 1}, {1.0, 0}};
    return stops;
}

VisualEffectScrollView::VisualEffectScrollView(std::vector<ScrollItem> content, double itemHeight,
                                               double visibleItems, Binding<int> selectedIndex, QWidget* parent)
    : QWidget(parent),
      content_(std::move(content)),
      itemHeight_(itemHeight),
      visibleItems_(visibleItems),
      selectedIndex_(std::move(selectedIndex)),
      lastSelected_(selectedIndex_.get()),
      scroll_(0)
{
    connect(&scroll_, &AnimatedValue::changed, this, [this] { update(); });
    selectionObserver_ = selectedIndex_.observe([this](const int& index) { selectionChanged(index); });

    DragTrackerOptions drag;
    drag.threshold = kTapSlop;
    drag.axis = DragAxis::vertical;
    drag.thresholdAlongAxis = true;
    DragHandlers handlers;
    handlers.pressed = [this](QPointF) { pressOffset_ = scrollOffset(); };
    handlers.changed = [this](double dy) { setScrollOffset(pressOffset_ - dy); };
    handlers.tapped = [this](QPointF point) {
        if (const auto index = itemAt(point))
            emit itemTapped(*index);
    };
    new DragTracker(this, std::move(drag), std::move(handlers));
}

VisualEffectScrollView::~VisualEffectScrollView() = default;

QRectF VisualEffectScrollView::contentFrame(int index) const
{
    // Padding, the top spacer, then the items, all separated by the stack's spacing.
    double y = padding + topSpacer + spacing;
    for (int i = 0; i < index && i < count(); ++i)
        y += content_[std::size_t(i)].height + spacing;
    const double h = index >= 0 && index < count() ? content_[std::size_t(index)].height : 0;
    return QRectF(padding, y, std::max(0.0, width() - 2 * padding), h);
}

double VisualEffectScrollView::contentHeight() const
{
    double h = padding + topSpacer + spacing;
    for (const ScrollItem& item : content_)
        h += item.height + spacing;
    return h + bottomSpacer + padding;
}

double VisualEffectScrollView::maxScrollOffset() const
{
    return std::max(0.0, contentHeight() - height());
}

void VisualEffectScrollView::setScrollOffset(double offset)
{
    scroll_.set(std::clamp(offset, 0.0, maxScrollOffset()));
}

QRectF VisualEffectScrollView::itemFrame(int index) const
{
    return contentFrame(index).translated(0, -scrollOffset());
}

ScrollItemEffect VisualEffectScrollView::itemEffect(int index) const
{
    return scrollItemEffect(itemFrame(index).top());
}

std::optional<int> VisualEffectScrollView::itemAt(QPointF point) const
{
    for (int i = 0; i < count(); ++i)
        if (itemFrame(i).contains(point))
            return i;
    return std::nullopt;
}

void VisualEffectScrollView::selectionChanged(int index)
{
    if (index == lastSelected_)
        return;
    lastSelected_ = index;
    if (index < 0 || index >= count())
        return;
    const QRectF frame = contentFrame(index);
    const double target = std::clamp(frame.center().y() - height() / 2.0, 0.0, maxScrollOffset());
    scroll_.animateTo(target, AnimationCurve::spring(0.5, 1.0, 0));
}

void VisualEffectScrollView::paintEvent(QPaintEvent*)
{
    const qreal dpr = devicePixelRatioF();
    QImage layer(size() * dpr, QImage::Format_ARGB32_Premultiplied);
    layer.setDevicePixelRatio(dpr);
    layer.fill(Qt::transparent);
    {
        QPainter p(&layer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        for (int i = 0; i < count(); ++i) {
            const ScrollItem& item = content_[std::size_t(i)];
            const QRectF frame = itemFrame(i);
            const ScrollItemEffect e = scrollItemEffect(frame.top());
            const QRectF shown = frame.translated(0, e.offsetY);
            if (shown.bottom() < -item.height || shown.top() > height() + item.height || !item.paint)
                continue;
            // The item drawn on its own, with room for the blur to spread.
            const int margin = int(std::ceil(e.blurRadius * 3));
            QImage picture((frame.size().toSize() + QSize(2 * margin, 2 * margin)) * dpr,
                           QImage::Format_ARGB32_Premultiplied);
            if (picture.isNull())
                continue;
            picture.setDevicePixelRatio(dpr);
            picture.fill(Qt::transparent);
            {
                QPainter ip(&picture);
                ip.setRenderHint(QPainter::Antialiasing);
                item.paint(ip, QRectF(margin, margin, frame.width(), frame.height()));
            }
            rotateHueAndBrighten(picture, e.hueDegrees, e.brightness);
            picture = gaussianBlurred(picture, e.blurRadius * dpr);

            p.save();
            p.translate(shown.center());
            p.scale(e.scale, e.scale);
            p.setOpacity(std::clamp(e.opacity, 0.0, 1.0));
            p.drawImage(QPointF(-frame.width() / 2 - margin, -frame.height() / 2 - margin), picture);
            p.restore();
        }
        // The fade at both ends.
        QLinearGradient mask(0, 0, 0, height());
        for (const MaskStop& stop : scrollFadeStops())
            mask.setColorAt(stop.location, QColor(0, 0, 0, int(std::lround(stop.alpha * 255))));
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(QRectF(0, 0, width(), height()), mask);
    }
    QPainter out(this);
    out.drawImage(0, 0, layer);
}

void VisualEffectScrollView::wheelEvent(QWheelEvent* event)
{
    const double delta = !event->pixelDelta().isNull() ? event->pixelDelta().y()
                                                       : event->angleDelta().y() / 120.0 * kWheelStep;
    setScrollOffset(scrollOffset() - delta);
    event->accept();
}

void VisualEffectScrollView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (!scroll_.isAnimating())
        setScrollOffset(scrollOffset());
}

} // namespace kiplo
