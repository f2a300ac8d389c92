/*
 * Gives the editors' panels their background, close button and animated entry and exit, along with
 * small helpers for a selection frame, symbol buttons and stored indices. A panel is built at its
 * resting place but transparent; showing and hiding then animate opacity and a sideways offset
 * together. The offset is the panel's current width, so its geometry has to be set before either
 * animation starts.
 */
#include "effectview/controls/SlideInPanel.h"

#include "platform/MainThreadHop.h"
#include "platform/UserDefaults.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewAlpha.h"
#include "ui/util/ViewSlide.h"
#include "ui/util/ViewUtils.h"

#include <QPainter>
#include <QPointer>

namespace kiplo {

namespace {
constexpr QSize kCloseSize(50, 50);
constexpr int kCloseInset = 5;
constexpr double kCloseSymbol = 22;
constexpr double kFrameRadius = 8;
} // namespace

SelectionFrameView::SelectionFrameView(QWidget* parent) : QWidget(parent)
{
    // Lets taps and drags through to the widget that lies beneath the frame.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void SelectionFrameView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the whole 1-wide stroke inside the widget: at width 100 the
    // outline runs from 0.5 to 99.5.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(KiploTheme::red(), 1));
    p.setBrush(Qt::black);
    p.drawRoundedRect(box, kFrameRadius, kFrameRadius);
}

RoundSymbolButton* makeSymbolButton(const QString& symbol, QSize size, double symbolSize, QWidget* parent)
{
    RoundSymbolButtonStyle style;
    style.symbol = symbol;
    style.symbolSize = symbolSize;
    style.size = size;
    auto* button = new RoundSymbolButton(style, parent);
    button->show();
    return button;
}

std::optional<int> storedIndex(const std::string& key, int count)
{
    const auto stored = UserDefaults::standard().optionalInteger(key);
    // The bounds are tested before the conversion to int. With a count of 5, index 4 passes and 5
    // does not; with a count of 0 nothing passes.
    if (!stored || *stored < 0 || *stored >= count)
        return std::nullopt;
    return int(*stored);
}

SlideInPanel::SlideInPanel(const QRect& frame, QWidget* parent)
    : QWidget(parent), closeButton_(makeSymbolButton(QStringLiteral("chevron.compact.right"), kCloseSize, kCloseSymbol, this))
{
    setGeometry(frame);
    applyGradient(this, {KiploTheme::surfaceDark(), Qt::black}, QPointF(0, 0.5), QPointF(1, 0.5));
    connect(closeButton_, &QAbstractButton::clicked, this, [this] { closeButtonTapped(); });
    // Needs the geometry set above, as the position comes from the panel's size. During
    // construction this class's closeButtonFrame() runs; an override takes effect from the next
    // resize.
    closeButton_->setGeometry(closeButtonFrame());
}

SlideInPanel::~SlideInPanel() = default;

void SlideInPanel::placeAtAlphaZero()
{
    // Transparent before it is shown, so the panel does not flash up opaque.
    setAlpha(this, 0);
    show();
}

QRect SlideInPanel::closeButtonFrame() const
{
    // For a panel 100 × 300 the button lies at x = 45, y = 125.
    return QRect(width() - kCloseInset - kCloseSize.width(), (height() - kCloseSize.height()) / 2, kCloseSize.width(),
                 kCloseSize.height());
}

void SlideInPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    applyGradient(this, {KiploTheme::surfaceDark(), Qt::black}, QPointF(0, 0.5), QPointF(1, 0.5));
    closeButton_->setGeometry(closeButtonFrame());
}

void SlideInPanel::showAnimated()
{
    // An earlier hideAnimated() may have ended in hide(). The transparent, shifted starting state
    // is then set before the slide begins.
    setVisible(true);
    setAlpha(this, 0);
    setSlideOffset(this, width());
    slideView(this, 1, 0, AnimationCurve::easeInOut(kSlideDuration));
}

void SlideInPanel::hideAnimated()
{
    // The panel is hidden only if the slide reports that it finished; otherwise it remains a
    // visible widget.
    slideView(this, 0, width(), AnimationCurve::easeInOut(kSlideDuration), OwnerGuard(this).guard([this](bool finished) {
        if (finished)
            hide();
    }));
}

void SlideInPanel::closeButtonTapped() { hideAnimated(); }

} // namespace kiplo
