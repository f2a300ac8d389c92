/*
 * Draws two photos over each other, the upper one cut at a moving boundary, and feeds slider
 * presses and drags back to the model. The model publishes a target position; the constructor's
 * subscription passes it to a clock value, which either glides or jumps there and asks for
 * repaints. Painting reads that clock value, not the model's position, so the two differ during a
 * glide. Showing the widget starts the sweep and hiding it stops it.
 */
#include "ai/screens/widgets/AiEdit_BeforeAfterView.h"

#include "ai/screens/widgets/BeforeAfterViewModel.h"
#include "ui/controls/ClockValue.h"
#include "ui/controls/DragTracker.h"
#include "ui/controls/ImageEffects.h"

#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {
// Room beside the line for its shadow.
constexpr double kDividerRoom = 4;
} // namespace

// At position 0.5 in a frame 300 wide the line covers x 149 to 151. At 0 or 1 half of it lies
// outside the frame, where paintEvent's clip cuts it off.
QRectF DividerLineView::lineRect() const
{
    const double x = maskPosition_ * containerSize_.width();
    return QRectF(x - kWidth / 2, 0, kWidth, containerSize_.height());
}

// The sprite has kDividerRoom on all four sides, so it is 2 + 2 × 4 = 10 wide and `height` + 8
// high; draw() takes the same room off the top left corner to put the line itself on lineRect().
QImage DividerLineView::render(double height, double dpr)
{
    const QSizeF canvas(kWidth + 2 * kDividerRoom, height + 2 * kDividerRoom);
    QImage sprite = transparentLayer(canvas, dpr);
    if (sprite.isNull())
        return sprite;
    QPainter p(&sprite);
    QPainterPath line;
    line.addRect(QRectF(kDividerRoom, kDividerRoom, kWidth, height));
    drawDropShadow(p, line, QColor::fromRgbF(0, 0, 0, 0.3f), kShadowRadius, QPointF(0, 0), canvas, dpr);
    p.fillPath(line, Qt::white);
    return sprite;
}

void DividerLineView::draw(QPainter& painter, const QImage& rendered) const
{
    painter.drawImage(lineRect().topLeft() - QPointF(kDividerRoom, kDividerRoom), rendered);
}

AiEdit_BeforeAfterView::AiEdit_BeforeAfterView(std::optional<gpu::PlatformImage> beforeImage,
                                               std::optional<gpu::PlatformImage> afterImage, QWidget* parent)
    : QWidget(parent), viewModel_(BeforeAfterViewModel::make(std::move(beforeImage), std::move(afterImage)))
{
    // Starts from the model's present value, which is why the subscriptions below can skip their
    // first delivery.
    boundary_ = std::make_unique<ClockValue>(viewModel_->maskPosition.value(), [this] { update(); });

    BeforeAfterViewModel& m = *viewModel_;
    subscriptions_.push_back(m.maskPosition.subscribeDropFirst([this](double position) {
        // The animation has to be read here, during delivery: setMask() clears it as soon as the
        // assignment returns.
        if (const auto& animation = viewModel_->maskAnimation())
            boundary_->animateTo(position, *animation);
        else
            boundary_->set(position);
    }));
    for (auto* image : {&m.beforeImage, &m.afterImage})
        subscriptions_.push_back(image->subscribeDropFirst([this](const auto&) { update(); }));
    subscriptions_.push_back(m.shouldShowDivider.subscribeDropFirst([this](bool) { update(); }));

    // A temporary slider is built just to learn the platform's height; the widget that takes the
    // pointer is a plain child that paints nothing.
    sliderHeight_ = QSlider(Qt::Horizontal).sizeHint().height();
    slider_ = new QWidget(this);
    slider_->setObjectName(QStringLiteral("beforeAfterSlider"));
    DragTrackerOptions options;
    options.axis = DragAxis::horizontal;
    DragHandlers handlers;
    handlers.pressed = [this](QPointF at) { slide(at.x()); };
    // `across` is the distance from the press, so the press point is added to get the pointer's
    // place. The slider begins at the view's left edge, so its x can be used as the view's.
    handlers.changed = [this](double across) { slide(sliderTracker_->pressPoint().x() + across); };
    sliderTracker_ = GestureWatcher::of(slider_).trackDrags(options, handlers);
}

// Defined here because destroying the unique_ptr needs the complete ClockValue, which the header
// only declares.
AiEdit_BeforeAfterView::~AiEdit_BeforeAfterView() = default;

double AiEdit_BeforeAfterView::drawnMaskPosition() const { return boundary_->value(); }

QRect AiEdit_BeforeAfterView::sliderRect() const
{
    return QRect(0, (height() - sliderHeight_) / 2, width(), sliderHeight_);
}

void AiEdit_BeforeAfterView::slide(double x)
{
    if (width() <= 0)
        return;
    viewModel_->setMaskFromSlider(std::clamp(x / width(), 0.0, 1.0));
}

void AiEdit_BeforeAfterView::resizeEvent(QResizeEvent*) { slider_->setGeometry(sliderRect()); }

void AiEdit_BeforeAfterView::showEvent(QShowEvent* event)
{
    // The window coming back from the system (unminimised) is no new appearance.
    if (event->spontaneous())
        return;
    BeforeAfterViewModel& m = *viewModel_;
    m.isVisible = true;
    if (m.beforeImage.value() && m.afterImage.value())
        m.startAutoPlay();
}

void AiEdit_BeforeAfterView::hideEvent(QHideEvent* event)
{
    if (event->spontaneous())
        return;
    // Stopping also puts the mask back to 0, so the next appearance sweeps from the left edge
    // again.
    viewModel_->isVisible = false;
    viewModel_->stopAutoPlay();
}

void AiEdit_BeforeAfterView::paintEvent(QPaintEvent*)
{
    if (width() <= 0 || height() <= 0)
        return;
    QPainter p(this);
    const double dpr = devicePixelRatioF();
    const QSize pixels(int(std::lround(width() * dpr)), int(std::lround(height() * dpr)));
    const QRectF frame(rect());
    const BeforeAfterViewModel& m = *viewModel_;
    // Each picture comes with its corners already rounded; the after one is cut at the boundary.
    if (const auto before = m.beforeImage.value()) {
        const QImage& picture = before_.get(*before, pixels, kCorner * dpr);
        if (!picture.isNull())
            p.drawImage(frame, picture);
    }
    const double position = std::clamp(drawnMaskPosition(), 0.0, 1.0);
    if (const auto after = m.afterImage.value(); after && position > 0) {
        const QImage& picture = after_.get(*after, pixels, kCorner * dpr);
        if (!picture.isNull()) {
            // Source and target are cut at the same whole device pixel, so the picture is not
            // rescaled as the boundary moves: 600 pixels at 0.3333 give 199.98, rounded to 200,
            // which is 100 points at ratio 2.
            const double shownPixels = std::round(position * pixels.width());
            p.drawImage(QRectF(0, 0, shownPixels / dpr, height()), picture, QRectF(0, 0, shownPixels, pixels.height()));
        }
    }
    if (m.shouldShowDivider.value()) {
        // The sprite is kept between frames and rendered again only for a new pixel ratio or
        // height. Moving the boundary or changing the width reuses it.
        if (divider_.isNull() || divider_.devicePixelRatio() != dpr
            || divider_.height() != int(std::lround((height() + 2 * kDividerRoom) * dpr)))
            divider_ = DividerLineView::render(height(), dpr);
        QPainterPath clip;
        clip.addRoundedRect(frame, kCorner, kCorner);
        p.setClipPath(clip);
        // Takes the drawn position, so the line stays on the cut during a glide.
        DividerLineView(position, frame.size()).draw(p, divider_);
    }
}

} // namespace kiplo
