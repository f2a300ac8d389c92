/*
 * A timer paced by the screen's refresh rate, running while the view is visible and not paused,
 * calls draw, which takes the newest buffer handed to setPixelBuffer, renders it with a contrast
 * filter into a pooled drawable and asks for a repaint; paintEvent then scales that drawable into
 * the view. The mutex covers just the incoming buffer and its count, so setPixelBuffer may come
 * from another thread while the rest stays on the view's own.
 */
#include "camera/camcorder/PreviewMetalViewLUT.h"

#include "gpu/Filters.h"
#include "platform/Log.h"

#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <cstring>

namespace kiplo {

std::optional<PreviewMetalViewLUT::Rotation> PreviewMetalViewLUT::rotation(int rawValue)
{
    if (rawValue < 0 || rawValue > 3)
        return std::nullopt;
    return Rotation(rawValue);
}

PreviewMetalViewLUT::PreviewMetalViewLUT(QWidget* parent) : PreviewMetalViewLUT(parent, nullptr) {}

PreviewMetalViewLUT::PreviewMetalViewLUT(QWidget* parent, gpu::Device* device_)
    : QWidget(parent), device(device_ ? device_ : &gpu::Device::shared()), displayTimer_(new QTimer(this))
{
    makeTextureCache();
    // Qt no longer clears the background with this set, so paintEvent has to cover every pixel,
    // which its black fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setPoolFactory({});
    setContextFactory({});
    displayTimer_->setTimerType(Qt::PreciseTimer);
    connect(displayTimer_, &QTimer::timeout, this, &PreviewMetalViewLUT::draw);
}

PreviewMetalViewLUT::~PreviewMetalViewLUT() = default;

void PreviewMetalViewLUT::setPixelBuffer(const gpu::PixelBuffer& buffer)
{
    std::lock_guard lock(syncMutex_);
    internalPixelBuffer_ = buffer;
    // draw compares this count, not the buffers, so handing in the same buffer again still renders
    // it again. Of three buffers arriving between two ticks, only the last is drawn.
    ++handedIn_;
}

void PreviewMetalViewLUT::makeTextureCache()
{
    if (auto cache = camcorder::TextureCache::create(device))
        textureCache = std::move(cache);
}

std::optional<gpu::Texture> PreviewMetalViewLUT::makeTexture(const gpu::PixelBuffer& buffer)
{
    return camcorder::previewTexture(textureCache, device, buffer);
}

bool PreviewMetalViewLUT::render(const gpu::Texture& source, gpu::Texture& destination)
{
    if (!mtiContext) {
        // Made on first use; after a failure the next call tries again.
        mtiContext = contextFactory_();
        if (!mtiContext) {
            log("Failed to create the render context");
            return false;
        }
    }
    mtiImage = gpu::contrast(gpu::Image::fromBuffer(source.buffer(), /*opaque*/ true), kContrast);
    std::string error;
    if (!mtiContext->renderInto(mtiImage, destination.buffer(), gpu::AlphaType::Premultiplied, &error)) {
        log("Failed to render the preview: " + error);
        return false;
    }
    return true;
}

bool PreviewMetalViewLUT::hasDrawableSurface() const { return isVisible() && width() > 0 && height() > 0; }

gpu::PixelBuffer PreviewMetalViewLUT::nextDrawable(int width, int height)
{
    if (!hasDrawableSurface() || width < 1 || height < 1)
        return {};
    // The drawables follow the frame's size.
    if (!drawables_ || drawables_->width() != width || drawables_->height() != height)
        drawables_ = std::make_shared<gpu::PixelBufferPool>(width, height, colorPixelFormat, size_t(kMaximumDrawableCount));
    return drawables_->acquire();
}

void PreviewMetalViewLUT::draw()
{
    gpu::PixelBuffer buffer;
    uint64_t frame;
    {
        std::lock_guard lock(syncMutex_);
        buffer = internalPixelBuffer_;
        frame = handedIn_;
    }
    if (buffer.isNull())
        return;
    // With frames at 30 a second on a 60 Hz screen, about every other tick finds nothing new: it
    // skips the render and repaint but still reaches the optional copy below and emits frameDrawn.
    // A hidden or empty view fails this test, gets a null drawable and returns.
    const bool shownAlready = frame == presentedFrame_ && !presented_.isNull() && hasDrawableSurface();
    gpu::PixelBuffer drawable = shownAlready ? presented_ : nextDrawable(buffer.width(), buffer.height());
    if (drawable.isNull())
        return;
    auto texture = makeTexture(buffer);
    if (!texture)
        return;
    gpu::Texture target = gpu::Texture::wrap(drawable);
    if (!shownAlready && !render(*texture, target))
        return;
    log("texture size : " + std::to_string(texture->width()));
    log("drawable size : " + std::to_string(target.width()));
    if (!shownAlready) {
        // Recorded only once the render has succeeded, so a frame that failed is tried again on
        // the next tick.
        presented_ = drawable;
        presentedSource_ = buffer;
        presentedFrame_ = frame;
        update();
    }
    // Copies the source texture, not the drawable, so the result lacks the contrast filter. It is
    // set before the signal, where a directly connected slot can read it, and is null when the
    // copy fails.
    if (renderBuffer)
        resultPixelBuffer = copyToPixelBuffer(*texture);
    emit frameDrawn();
}

gpu::PixelBuffer PreviewMetalViewLUT::copyToPixelBuffer(const gpu::Texture& texture)
{
    const int width = texture.width(), height = texture.height();
    if (!pixelBufferPool || pixelBufferPool->width() != width || pixelBufferPool->height() != height) {
        // Never a buffer of another size: the copy must stay inside it.
        pixelBufferPool.reset();
        pixelBufferPool = camcorder::makePoolOrLog(poolFactory_, width, height);
    }
    if (!pixelBufferPool || !textureCache) {
        log("필수 객체(PixelBufferPool, textureCache, commandQueue)가 없습니다.");
        return {};
    }
    gpu::PixelBuffer buffer = pixelBufferPool->acquire();
    if (buffer.isNull()) {
        log("Pool에서 CVPixelBuffer를 가져오지 못했습니다.");
        return {};
    }
    auto target = textureCache->texture(buffer, width, height);
    // Equal formats are what make rowBytes, computed from the source, right for the target rows
    // too.
    if (!target || texture.format() != target->format()) {
        log("CVMetalTexture 생성 실패");
        return {};
    }
    const size_t rowBytes = size_t(width) * gpu::bytesPerPixel(texture.format());
    // Row by row, because the two buffers may pad their rows differently.
    for (int y = 0; y < height; ++y)
        std::memcpy(target->buffer().row(y), texture.buffer().row(y), rowBytes);
    return buffer;
}

void PreviewMetalViewLUT::setPaused(bool paused)
{
    paused_ = paused;
    updateDisplayCycle();
}

double PreviewMetalViewLUT::preferredFramesPerSecond() const
{
    const QScreen* s = screen();
    const double rate = s ? s->refreshRate() : 0;
    return rate >= 1 ? rate : 60;
}

void PreviewMetalViewLUT::setPoolFactory(camcorder::PoolFactory factory)
{
    poolFactory_ = factory ? std::move(factory) : [](int width, int height) {
        return camcorder::makeBgraPool(width, height, kMinimumBufferCount, kAllocationThreshold);
    };
}

void PreviewMetalViewLUT::setContextFactory(std::function<std::shared_ptr<gpu::Context>()> factory)
{
    contextFactory_ = factory ? std::move(factory) : [] { return gpu::Context::create(); };
}

void PreviewMetalViewLUT::updateDisplayCycle()
{
    if (isVisible() && !paused_) {
        // 60 Hz gives 16.67, rounded to 17 ms; 120 Hz gives 8. The floor of 1 matters above 2000
        // Hz, where rounding would reach 0 and Qt would fire the timer on every event loop pass.
        displayTimer_->setInterval(std::max(1, int(std::lround(1000.0 / preferredFramesPerSecond()))));
        if (!displayTimer_->isActive())
            displayTimer_->start();
    } else {
        displayTimer_->stop();
    }
}

void PreviewMetalViewLUT::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateDisplayCycle();
}

void PreviewMetalViewLUT::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateDisplayCycle();
}

void PreviewMetalViewLUT::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    const gpu::PixelBuffer shown = presented_; // held while painting
    if (shown.isNull())
        return;
    // QImage wraps the buffer's memory without copying it, and RGB32 ignores the alpha byte.
    const QImage picture(shown.data(), shown.width(), shown.height(), qsizetype(shown.stride()), QImage::Format_RGB32);
    // Fitted into the bounds, centred, over black.
    const double scale = std::min(width() / double(shown.width()), height() / double(shown.height()));
    // A 1080 by 1920 frame in a 300 by 400 view scales by min(0.278, 0.208) to 225 by 400, leaving
    // 37.5 black on each side.
    const QSizeF size(shown.width() * scale, shown.height() * scale);
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, picture);
}

} // namespace kiplo
