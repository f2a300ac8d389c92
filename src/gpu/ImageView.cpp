#include "gpu/ImageView.h"

#include "gpu/Context.h"
#include "gpu/Filters.h"
#include "platform/Dispatch.h"
#include "platform/SharedInstance.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <mutex>

namespace kiplo::gpu {

namespace {

// Where a picture of `src` size goes inside `box` for a content mode.
QRectF placement(QSizeF src, QRectF box, ContentMode mode)
{
    if (src.isEmpty() || box.isEmpty() || mode == ContentMode::ScaleToFill)
        return box;
    const double sx = box.width() / src.width(), sy = box.height() / src.height();
    const double s = mode == ContentMode::AspectFit ? std::min(sx, sy) : std::max(sx, sy);
    const QSizeF size(src.width() * s, src.height() * s);
    return QRectF(box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(),
                  size.height());
}

} // namespace

// State shared with the render worker; outlives the view while a render runs. Everything that
// crosses threads goes through `mutex`; the GUI thread is only woken (a queued call without
// arguments) and then takes what it needs under the mutex.
struct RenderQueue {
    std::mutex mutex;
    ImageView* receiver = nullptr; // cleared when the view goes away
    bool queued = false;           // waiting on the render queue
    bool pending = false;          // a render is asked for
    Image image;
    std::shared_ptr<Context> context;
    QSize pixelSize;
    ContentMode mode = ContentMode::AspectFit;
    quint64 generation = 0;
    // Finished render, waiting for the GUI thread.
    bool resultReady = false;
    quint64 resultGeneration = 0;
    QImage result;
    // An image set from another thread, waiting for the GUI thread.
    bool incomingSet = false;
    Image incoming;
};

namespace {

// One serial queue renders for every image view, the newest request of each view only. A render
// handed to it holds the process's end until it has run: none uses the image library while the
// process tears it down.
DispatchQueue& viewRenderer()
{
    static SharedInstance<DispatchQueue> queue([] { return DispatchQueue::holdingProcessEnd("com.kiplo.imageView.render"); });
    return queue.get();
}

} // namespace

struct ImageView::Impl {
    std::shared_ptr<RenderQueue> queue = std::make_shared<RenderQueue>();
    Image image;
    std::shared_ptr<Context> context;
    ContentMode mode = ContentMode::AspectFit;
    QColor background = Qt::black;
    double cornerRadius = 0;
    QImage picture;
    int rendered = 0;
    quint64 shownGeneration = 0; // of the render shown
};

void ImageView::renderOnce(const std::shared_ptr<RenderQueue>& q)
{
    Image image;
    std::shared_ptr<Context> ctx;
    QSize px;
    ContentMode mode;
    quint64 generation;
    {
        std::lock_guard lock(q->mutex);
        q->queued = false;
        if (!q->pending || !q->receiver)
            return;
        q->pending = false;
        image = q->image;
        ctx = q->context;
        px = q->pixelSize;
        mode = q->mode;
        generation = q->generation;
    }
    QImage picture;
    if (ctx && !image.isEmpty() && !px.isEmpty()) {
        // Render only as many pixels as the view shows.
        const QRectF target = placement(QSizeF(image.width(), image.height()), QRectF(QPointF(0, 0), QSizeF(px)), mode);
        Image scaled = image;
        if (target.width() < image.width() || target.height() < image.height())
            scaled = image.resized({target.width(), target.height()});
        if (mode == ContentMode::AspectFill) {
            const double x = (target.width() - px.width()) / 2, y = (target.height() - px.height()) / 2;
            if (x > 0 || y > 0) {
                const double k = scaled.width() / target.width();
                scaled = scaled.cropped({std::max(0.0, x) * k, std::max(0.0, y) * k,
                                         std::min(target.width(), double(px.width())) * k,
                                         std::min(target.height(), double(px.height())) * k});
            }
        }
        picture = ctx->renderQImage(scaled);
    }
    std::lock_guard lock(q->mutex);
    if (!q->receiver)
        return;
    q->result = std::move(picture);
    q->resultGeneration = generation;
    q->resultReady = true;
    QMetaObject::invokeMethod(q->receiver, "deliverResult", Qt::QueuedConnection);
}

ImageView::ImageView(QWidget* parent) : QWidget(parent), d_(std::make_unique<Impl>())
{
    d_->queue->receiver = this;
    setAttribute(Qt::WA_OpaquePaintEvent, false);
}

ImageView::~ImageView()
{
    std::lock_guard lock(d_->queue->mutex);
    d_->queue->receiver = nullptr;
}

void ImageView::setContext(std::shared_ptr<Context> context)
{
    d_->context = std::move(context);
    scheduleRender();
}

std::shared_ptr<Context> ImageView::context() const { return d_->context; }

void ImageView::setImage(const Image& image)
{
    if (thread() != QThread::currentThread()) {
        std::lock_guard lock(d_->queue->mutex);
        d_->queue->incoming = image;
        d_->queue->incomingSet = true;
        QMetaObject::invokeMethod(this, "takeIncomingImage", Qt::QueuedConnection);
        return;
    }
    d_->image = image;
    scheduleRender();
}

void ImageView::takeIncomingImage()
{
    Image image;
    {
        std::lock_guard lock(d_->queue->mutex);
        if (!d_->queue->incomingSet)
            return; // an earlier wake-up took it already
        d_->queue->incomingSet = false;
        image = std::move(d_->queue->incoming);
        d_->queue->incoming = Image();
    }
    setImage(image);
}

Image ImageView::image() const { return d_->image; }

void ImageView::redraw() { scheduleRender(); }

void ImageView::setContentMode(ContentMode mode)
{
    d_->mode = mode;
    scheduleRender();
}

ContentMode ImageView::contentMode() const { return d_->mode; }

void ImageView::setBackgroundColor(const QColor& color)
{
    d_->background = color;
    update();
}

QColor ImageView::backgroundColor() const { return d_->background; }

void ImageView::setCornerRadius(double radius)
{
    d_->cornerRadius = std::max(0.0, radius);
    update();
}

double ImageView::cornerRadius() const { return d_->cornerRadius; }
QImage ImageView::displayedImage() const { return d_->picture; }
int ImageView::renderedCount() const { return d_->rendered; }

bool ImageView::showsCurrentImage() const
{
    if (d_->image.isEmpty() || d_->picture.isNull())
        return false;
    std::lock_guard lock(d_->queue->mutex);
    return d_->shownGeneration == d_->queue->generation;
}

void ImageView::scheduleRender()
{
    auto q = d_->queue;
    const qreal dpr = devicePixelRatioF();
    {
        std::lock_guard lock(q->mutex);
        q->image = d_->image;
        q->context = d_->context;
        q->pixelSize = QSize(int(std::lround(width() * dpr)), int(std::lround(height() * dpr)));
        q->mode = d_->mode;
        ++q->generation;
        q->pending = true;
    }
    if (d_->image.isEmpty()) {
        d_->picture = QImage();
        update();
    }
    {
        std::lock_guard lock(q->mutex);
        if (q->queued)
            return;
        q->queued = true;
    }
    viewRenderer().async([q] { renderOnce(q); });
}

void ImageView::deliverResult()
{
    QImage picture;
    {
        std::lock_guard lock(d_->queue->mutex);
        if (!d_->queue->resultReady)
            return;
        d_->queue->resultReady = false;
        if (d_->queue->resultGeneration != d_->queue->generation)
            return; // a newer image is on its way
        picture = std::move(d_->queue->result);
        d_->queue->result = QImage();
        d_->shownGeneration = d_->queue->resultGeneration;
    }
    d_->picture = picture;
    ++d_->rendered;
    update();
    emit imageRendered();
}

void ImageView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF box = rect();
    if (d_->cornerRadius > 0) {
        QPainterPath clip;
        clip.addRoundedRect(box, d_->cornerRadius, d_->cornerRadius);
        p.setClipPath(clip);
    }
    p.fillRect(box, d_->background);
    if (d_->picture.isNull())
        return;
    const QSizeF logical = d_->image.isEmpty() ? QSizeF(d_->picture.size())
                                               : QSizeF(d_->image.width(), d_->image.height());
    QRectF target = placement(logical, box, d_->mode);
    if (d_->mode == ContentMode::AspectFill)
        target = target.intersected(box);
    p.drawImage(target, d_->picture);
}

void ImageView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    scheduleRender();
}

} // namespace kiplo::gpu
