#pragma once
// The camcorder's LUT preview: a view that draws the newest camera frame handed to it, with the
// contrast doubled, on the display cycle, and on request copies each drawn frame into a pooled
// buffer for a consumer.
//
// Like a GPU view it draws into a drawable (a BGRA texture, here of the frame's size, one of
// three) which it then shows fitted into its bounds over black. Frames may be handed in from
// any thread; drawing runs on the GUI thread while the view is shown.

#include "camera/camcorder/BufferSupport.h"
#include "gpu/Context.h"
#include "gpu/Image.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

class QTimer;

namespace kiplo {

class PreviewMetalViewLUT : public QWidget {
    Q_OBJECT
public:
    enum class Rotation : int { rotate0Degrees = 0, rotate90Degrees = 1, rotate180Degrees = 2, rotate270Degrees = 3 };
    // None for any raw value but 0…3.
    static std::optional<Rotation> rotation(int rawValue);

    static constexpr float kContrast = 2.0f;
    // Buffers of the copy pool: made at once, and at most.
    static constexpr int kMinimumBufferCount = 3;
    static constexpr int kAllocationThreshold = 5;
    // Drawables in flight at most (one shown, others being drawn or held by a consumer).
    static constexpr int kMaximumDrawableCount = 3;

    // On the process's compute device.
    explicit PreviewMetalViewLUT(QWidget* parent = nullptr);
    // On `device`; none means the process's device.
    PreviewMetalViewLUT(QWidget* parent, gpu::Device* device);
    ~PreviewMetalViewLUT() override;

    // Copy each drawn frame into resultPixelBuffer.
    bool renderBuffer = false;
    // Made for the first copied frame, made again when the frame size changes.
    std::shared_ptr<gpu::PixelBufferPool> pixelBufferPool;
    // The copy of the frame drawn last (null when the copy failed).
    gpu::PixelBuffer resultPixelBuffer;
    // Held for a consumer; the draw cycle does not use them.
    Rotation textureRotation = Rotation::rotate0Degrees;
    bool textureMirroring = false;
    std::shared_ptr<camcorder::TextureCache> textureCache;
    gpu::Device* device = nullptr;
    // Made at the first draw and kept.
    std::shared_ptr<gpu::Context> mtiContext;
    // The image drawn last.
    gpu::Image mtiImage;
    // The drawable format.
    const gpu::PixelFormat colorPixelFormat = gpu::PixelFormat::BGRA8;

    // The frame to draw from the next display cycle on; from any thread.
    void setPixelBuffer(const gpu::PixelBuffer& buffer);

    // Makes the texture cache on the device; without one nothing changes.
    virtual void makeTextureCache();
    // The source with its contrast doubled, rendered into the destination (of the source's
    // size). False, and nothing drawn, without a render context or when the render fails.
    virtual bool render(const gpu::Texture& source, gpu::Texture& destination);
    // A texture over the buffer without a copy; none with "Failed to create preview texture"
    // for an empty or non-BGRA buffer.
    virtual std::optional<gpu::Texture> makeTexture(const gpu::PixelBuffer& buffer);
    // One display cycle: the newest frame drawn and shown, the two size lines logged, and the
    // copy made when renderBuffer is on. Nothing (and no line) before a frame has come, while
    // the view is hidden or empty, or while every drawable is taken. A frame already shown is
    // not rendered again: its drawable is still the picture.
    void draw();
    // A pooled buffer of the texture's size holding a copy of it, or null (logged).
    gpu::PixelBuffer copyToPixelBuffer(const gpu::Texture& texture);

    // The drawable shown now and the frame it was drawn from (null before the first draw).
    gpu::PixelBuffer presentedDrawable() const { return presented_; }
    gpu::PixelBuffer presentedSource() const { return presentedSource_; }

    // Stops or resumes the display cycle (draw() may still be called).
    void setPaused(bool paused);
    // Display cycles per second: the screen's refresh rate.
    double preferredFramesPerSecond() const;

    // Where the copy pool and the render context come from (tests make them fail); an empty
    // function restores the default.
    void setPoolFactory(camcorder::PoolFactory factory);
    void setContextFactory(std::function<std::shared_ptr<gpu::Context>()> factory);

signals:
    // After a frame was drawn and shown.
    void frameDrawn();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateDisplayCycle();
    // Shown and not empty: there is something to draw into.
    bool hasDrawableSurface() const;
    gpu::PixelBuffer nextDrawable(int width, int height);

    std::mutex syncMutex_; // guards internalPixelBuffer_ (the frame handed in) and its number
    gpu::PixelBuffer internalPixelBuffer_;
    uint64_t handedIn_ = 0;  // frames handed in so far
    uint64_t presentedFrame_ = 0; // the number of the frame shown (0: none)
    std::shared_ptr<gpu::PixelBufferPool> drawables_;
    gpu::PixelBuffer presented_, presentedSource_;
    QTimer* displayTimer_ = nullptr;
    bool paused_ = false;
    camcorder::PoolFactory poolFactory_;
    std::function<std::shared_ptr<gpu::Context>()> contextFactory_;
};

} // namespace kiplo
