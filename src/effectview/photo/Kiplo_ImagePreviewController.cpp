/*
 * Builds the full-screen picture, its close button and its gestures the first time the screen is
 * shown. Three clock values hold the horizontal offset, the vertical offset and the scale;
 * gestures set them directly and animate them back on release. Their frame callback leads to
 * placeImageView, which moves the image view by the offset and repaints it, and painting reads the
 * scale. The picture therefore has to be set before the first show.
 */
#include "effectview/photo/Kiplo_ImagePreviewController.h"

#include "ui/controls/Animation.h"
#include "ui/controls/ClockValue.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/GestureWatcher.h"
#include "ui/controls/PaintedButton.h"
#include "ui/controls/PinchTracker.h"
#include "ui/util/ViewUtils.h"

#include <QPainter>
#include <QTransform>

#include <cmath>
#include <numbers>

namespace kiplo {

namespace {

constexpr double kSpringBack = 0.3;        // seconds
constexpr double kCloseTrailing = 20;      // from the right edge
constexpr QSize kCloseSize{60, 30};

// The picture fitted whole into the view and centred, scaled about the centre.
class PreviewImageView : public QWidget {
public:
    PreviewImageView(const gpu::PlatformImage& image, std::function<double()> scale, QWidget* parent)
        : QWidget(parent), image_(image), scale_(std::move(scale))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (image_.isNull())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QSizeF fitted = image_.size().scaled(size(), Qt::KeepAspectRatio);
        // QRect::center counts in whole pixels, so half a pixel is added: a width of 101 gives 50,
        // then 50.5.
        const QPointF centre = rect().center() + QPointF(0.5, 0.5);
        const double s = scale_();
        // The origin moves to the centre before scaling, and the picture is drawn symmetrically
        // around it, so the centre stays put at any scale.
        p.translate(centre);
        p.scale(s, s);
        image_.draw(p, QRectF(-fitted.width() / 2, -fitted.height() / 2, fitted.width(), fitted.height()));
    }

private:
    gpu::PlatformImage image_;
    std::function<double()> scale_;
};

} // namespace

gpu::PlatformImage rotatedImage(const gpu::PlatformImage& image, double radians)
{
    if (image.isNull())
        return {};
    const QImage source = image.uprightBitmap();
    const double w = source.width(), h = source.height();
    // Only the size of the mapped box is used. A 3000 x 4000 picture turned by a quarter gives
    // 4000 x 3000, and rounding absorbs the tiny errors left by the sine and cosine.
    const QRectF box = QTransform().rotateRadians(radians).mapRect(QRectF(0, 0, w, h));
    QImage canvas(QSize(int(std::lround(box.width())), int(std::lround(box.height()))),
                  QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return {};
    canvas.fill(Qt::transparent);
    QPainter p(&canvas);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(canvas.width() / 2.0, canvas.height() / 2.0);
    // QPainter turns in degrees, so -π/2 becomes -90.
    p.rotate(radians * 180 / std::numbers::pi);
    p.drawImage(QRectF(-w / 2, -h / 2, w, h), source);
    // Painting ends before the canvas is shared with the result.
    p.end();
    return gpu::PlatformImage(canvas, image.scale());
}

Kiplo_ImagePreviewController::Kiplo_ImagePreviewController(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Kiplo_ImagePreviewController"));
}

Kiplo_ImagePreviewController::~Kiplo_ImagePreviewController()
{
    // The frame callbacks capture this, so they are cleared before the members and the child views
    // go. The values are null if the screen was never shown.
    for (auto* value : {offsetX_.get(), offsetY_.get(), scale_.get()})
        if (value)
            value->setFrame({});
}

void Kiplo_ImagePreviewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!loaded_) {
        loaded_ = true;
        viewDidLoad();
    }
}

void Kiplo_ImagePreviewController::viewDidLoad()
{
    setupImageView();
    setupCloseButton();
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);
    setupGestures();
}

void Kiplo_ImagePreviewController::setupImageView()
{
    // A picture taller than wide is turned a quarter counter-clockwise; a square one is not.
    shown_ = image;
    if (!image.isNull() && image.size().height() > image.size().width())
        shown_ = rotatedImage(image, -std::numbers::pi / 2);
    // The clock values are made before the view because its painting reads scale_.
    const auto repaint = [this] { placeImageView(); };
    offsetX_ = std::make_unique<ClockValue>(0.0, repaint);
    offsetY_ = std::make_unique<ClockValue>(0.0, repaint);
    scale_ = std::make_unique<ClockValue>(1.0, repaint);
    imageView_ = new PreviewImageView(shown_, [this] { return scale_->value(); }, this);
    imageView_->setObjectName(QStringLiteral("imageView"));
    imageView_->show();
    placeImageView();
}

void Kiplo_ImagePreviewController::setupCloseButton()
{
    closeButton_ = new PaintedButton(
        kCloseSize,
        [](QPainter& p, const QRectF& frame) { drawSymbol(p, QStringLiteral("xmark.circle.fill"), frame, Qt::white); },
        this);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    connect(closeButton_, &PaintedButton::clicked, this, [this] { closeButtonTapped(); });
    closeButton_->show();
    closeButton_->raise();
    // The screen may have got its size before the button existed, so the layout is run by hand;
    // the null event skips the base class handler.
    resizeEvent(nullptr);
}

void Kiplo_ImagePreviewController::setupGestures()
{
    DragTrackerOptions drag;
    drag.threshold = DragTrackerOptions::firstMove;
    drag.axis = DragAxis::free;
    drag.screenDistances = true; // the view moves under the pointer
    DragHandlers handlers;
    // A press during a spring-back takes the offset as it stands then, so the picture does not
    // jump.
    handlers.pressed = [this](QPointF) { offsetAtPress_ = imageOffset(); };
    handlers.translated = [this](QPointF t) {
        offsetX_->set(offsetAtPress_.x() + t.x());
        offsetY_->set(offsetAtPress_.y() + t.y());
        placeImageView();
    };
    handlers.translationEnded = [this](QPointF) {
        offsetX_->animateTo(0, AnimationCurve::easeInOut(kSpringBack));
        offsetY_->animateTo(0, AnimationCurve::easeInOut(kSpringBack));
    };
    GestureWatcher& watcher = GestureWatcher::of(imageView_);
    watcher.trackDrags(drag, handlers);

    PinchHandlers pinch;
    pinch.changed = [this](double magnification) {
        // The magnification counts from the start of the pinch, so the starting scale is kept on
        // the first change. From scale 1, reports of 1.5 and then 2 give 1.5 and 2, not 3.
        if (!pinching_) {
            pinching_ = true;
            scaleAtPinch_ = scale_->value();
        }
        scale_->set(scaleAtPinch_ * magnification);
        placeImageView();
    };
    pinch.ended = [this](double) {
        pinching_ = false;
        scale_->animateTo(1, AnimationCurve::easeInOut(kSpringBack));
    };
    watcher.trackPinches({}, pinch);
}

QPointF Kiplo_ImagePreviewController::imageOffset() const
{
    return offsetX_ ? QPointF(offsetX_->value(), offsetY_->value()) : QPointF();
}

double Kiplo_ImagePreviewController::imageScale() const { return scale_ ? scale_->value() : 1.0; }

void Kiplo_ImagePreviewController::placeImageView()
{
    if (!imageView_)
        return;
    const QPointF offset = imageOffset();
    imageView_->setGeometry(rect().translated(int(std::lround(offset.x())), int(std::lround(offset.y()))));
    // A pinch can change the scale without moving the view, and the same geometry alone would not
    // cause a repaint.
    imageView_->update();
}

void Kiplo_ImagePreviewController::resizeEvent(QResizeEvent* event)
{
    if (event)
        QWidget::resizeEvent(event);
    placeImageView();
    // On a 1000 x 600 screen the button lands at x = 1000 - 20 - 60 = 920 and y = (600 - 30) / 2 =
    // 285.
    if (closeButton_)
        closeButton_->move(width() - int(kCloseTrailing) - kCloseSize.width(), (height() - kCloseSize.height()) / 2);
}

void Kiplo_ImagePreviewController::closeButtonTapped() { dismissScreen(this); }

} // namespace kiplo
