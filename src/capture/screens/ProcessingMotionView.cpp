#include "capture/screens/ProcessingMotionView.h"

#include "platform/MainThreadHop.h"
#include "ui/controls/Animation.h"
#include "ui/util/ViewAlpha.h"

#include <QPainter>
#include <QPainterPath>

#include <numbers>

namespace kiplo {

namespace {

constexpr double kDim = 0.75;
constexpr double kArcRadius = 16;
constexpr double kArcCentre = 18;
constexpr double kLineWidth = 2;
constexpr double kStrokeAlpha = 0.9;
// The part of the circle drawn: the first quarter, clockwise from the right.
constexpr double kStrokeEnd = 0.25;

// The arc: a full circle's path stroked up to kStrokeEnd of its length.
class ArcLayer : public QWidget {
public:
    explicit ArcLayer(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor::fromRgbF(1, 1, 1, kStrokeAlpha), kLineWidth);
        pen.setCapStyle(Qt::RoundCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const QRectF circle(kArcCentre - kArcRadius, kArcCentre - kArcRadius, 2 * kArcRadius, 2 * kArcRadius);
        // Qt's angles run counter-clockwise in sixteenths of a degree; the screen's y points down,
        // so clockwise from the right is a negative span.
        p.drawArc(circle, 0, int(-kStrokeEnd * 360 * 16));
    }
};

} // namespace

ProcessingMotionView::ProcessingMotionView(QWidget* parent)
    : QWidget(parent), spinnerContainer_(new QWidget(this)), spinner_(new ArcLayer(spinnerContainer_))
{
    setupView();
}

std::shared_ptr<ProcessingMotionView> ProcessingMotionView::make(QWidget* parent)
{
    auto* view = new ProcessingMotionView(parent);
    if (parent)
        view->setGeometry(parent->rect());
    return std::shared_ptr<ProcessingMotionView>(view, [owner = OwnerGuard(view)](ProcessingMotionView* shown) {
        if (owner.alive())
            shown->deleteLater();
    });
}

void ProcessingMotionView::setupView()
{
    setAttribute(Qt::WA_StyledBackground, false);
    spinnerContainer_->setObjectName("spinnerContainer");
    spinnerContainer_->setAttribute(Qt::WA_TranslucentBackground);
    spinnerContainer_->resize(kSpinnerSide, kSpinnerSide);
    centreSpinner();
    setupSpinner();
}

void ProcessingMotionView::setupSpinner()
{
    spinner_->setObjectName("spinner");
    spinner_->setGeometry(0, 0, kSpinnerSide, kSpinnerSide);
}

void ProcessingMotionView::hide(std::function<void()> completion)
{
    if (!fade_) {
        fade_ = new AnimatedValue(alpha(this), this);
        connect(fade_, &AnimatedValue::changed, this, [this](double value) { setAlpha(this, value); });
    }
    fade_->animateTo(0, AnimationCurve::easeInOut(kHideDuration), [this, completion = std::move(completion)](bool) {
        // Nothing animates the arc; the overlay leaves the screen and goes once control returns
        // to the event loop (a holder's reference sees it gone).
        QWidget::hide();
        deleteLater();
        if (completion)
            completion();
    });
}

void ProcessingMotionView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgbF(0, 0, 0, kDim));
}

void ProcessingMotionView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    centreSpinner();
}

void ProcessingMotionView::centreSpinner()
{
    // Centred on the overlay, as flexible margins on all four sides keep it.
    spinnerContainer_->move((width() - kSpinnerSide) / 2, (height() - kSpinnerSide) / 2);
}

} // namespace kiplo
