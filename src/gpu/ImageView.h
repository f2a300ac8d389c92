#pragma once
// gpu::ImageView: a widget that shows a gpu::Image through a render context. Renders run on a
// worker thread at the widget's device-pixel size; only the newest image is rendered (older
// pending ones are dropped) and the finished picture is shown on the GUI thread.

#include "gpu/Image.h"

#include <QColor>
#include <QImage>
#include <QWidget>
#include <memory>

namespace kiplo::gpu {

class Context;
struct RenderQueue;

enum class ContentMode : uint8_t { AspectFit, AspectFill, ScaleToFill };

class ImageView : public QWidget {
    Q_OBJECT
public:
    explicit ImageView(QWidget* parent = nullptr);
    ~ImageView() override;

    // The context used to render; without one the view draws only its background.
    void setContext(std::shared_ptr<Context> context);
    std::shared_ptr<Context> context() const;

    // Safe from any thread: the render is queued and shown when done.
    void setImage(const Image& image);
    Image image() const;
    // Renders the current image again (after its shared pixels changed, or to show it anew).
    void redraw();

    void setContentMode(ContentMode mode);
    ContentMode contentMode() const;
    void setBackgroundColor(const QColor& color);
    QColor backgroundColor() const;
    void setCornerRadius(double radius);
    double cornerRadius() const;

    // The last picture rendered for display (null before the first render ends).
    QImage displayedImage() const;
    // Number of renders finished and shown (for tests).
    int renderedCount() const;
    // Whether the picture shown is the finished render of the current image at the view's
    // current size and mode: false for an empty image and while a newer render is on its way.
    bool showsCurrentImage() const;

signals:
    void imageRendered();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Q_INVOKABLE void deliverResult();
    Q_INVOKABLE void takeIncomingImage();
    void scheduleRender();

public:
    // Internal: runs the pending render of one view (on the render worker).
    static void renderOnce(const std::shared_ptr<RenderQueue>& queue);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace kiplo::gpu
