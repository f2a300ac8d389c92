/*
 * Shows a panel over a dimmed backdrop in which two wheels choose the width and height of a custom
 * ratio, with a box previewing it. The wheels write straight into the bound numbers, and a change
 * of either repaints the panel, so no separate copy of the choice is kept. APPLY runs the callback
 * and then closes, while a click on the backdrop just closes; both close by setting the
 * isPresented binding to false. Frames are computed in the overlay's coordinates and shared by
 * painting, child placement and hit testing, so they stay in step. One animated presence value
 * drives the panel's opacity and scale and the backdrop's darkness.
 */
#include "collage/grid/CustomRatioOverlay.h"

#include "collage/grid/CollageGeometry.h"
#include "collage/grid/CollageText.h"
#include "ui/controls/ClockValue.h"
#include "ui/controls/ImageEffects.h"
#include "ui/controls/LayerEffect.h"
#include "ui/controls/PaintedButton.h"
#include "ui/controls/WheelPicker.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace kiplo {

namespace {

QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, float(alpha)); }
QColor black(double alpha) { return QColor::fromRgbF(0, 0, 0, float(alpha)); }

// Room around the panel for its shadow.
constexpr double kShadowRoom = 60;
// The blur the panel lies on: the ultra-thin material's dark tint.
constexpr double kMaterialOpacity = 0.35;
// The wheel's band behind its centre row.
constexpr double kBandOpacity = 0.1, kBandCorner = 8;
constexpr double kWheelFade = 0.35;

QString applyTitle() { return QStringLiteral("APPLY"); }
QString title() { return QStringLiteral("CUSTOM RATIO"); }
QString colon() { return QStringLiteral(":"); }

// The height of one wheel row: the number's line height with padding above and below.
double rowLength()
{
    return QFontMetricsF(collage::collageFont(CustomRatioOverlay::kRowTextSize)).height() + 2 * CustomRatioOverlay::kRowPadding;
}

QSizeF applySize()
{
    const QSizeF text = collage::textSize(applyTitle(), collage::collageFont(CustomRatioOverlay::kApplySize, CustomRatioOverlay::kApplyTracking));
    // Rounded up to whole points because the button takes an integer size: a width of 71.3 becomes
    // 72, where plain rounding would give 71 and squeeze the padding.
    return {std::ceil(text.width() + 2 * CustomRatioOverlay::kApplyPaddingX),
            std::ceil(text.height() + 2 * CustomRatioOverlay::kApplyPaddingY)};
}

double headerHeight()
{
    // The title is measured without its tracking, which affects the width but not the line height
    // used here.
    return std::max(collage::textSize(title(), collage::collageFont(CustomRatioOverlay::kTitleSize)).height(),
                    applySize().height());
}

double colonWidth() { return collage::textSize(colon(), collage::collageFont(CustomRatioOverlay::kColonSize)).width(); }

// Two wheels and the colon, with one spacing on either side of the colon.
double wheelBoxWidth() { return 2 * CustomRatioOverlay::kWheelWidth + 2 * CustomRatioOverlay::kWheelSpacing + colonWidth(); }

double bodyHeight() { return std::max<double>(CustomRatioOverlay::kBoxHeight, CustomRatioOverlay::kWheelHeight); }

} // namespace

// The panel with its shadow, drawn in its own widget so that it can be faded and scaled whole.
class CustomRatioOverlay::Panel : public QWidget {
public:
    Panel(CustomRatioOverlay& overlay) : QWidget(&overlay), overlay_(overlay) {}

    // The panel inside this widget.
    QRectF shape() const { return QRectF(rect()).adjusted(kShadowRoom, kShadowRoom, -kShadowRoom, -kShadowRoom); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double dpr = devicePixelRatioF();
        QPainterPath path;
        path.addRoundedRect(shape(), kCorner, kCorner);
        // The shadow is kept between paints and redrawn when the size in device pixels changes,
        // for instance on moving from a screen of scale 1 to one of scale 2.
        if (shadow_.isNull() || shadow_.size() != size() * dpr) {
            shadow_ = transparentLayer(size(), dpr);
            QPainter s(&shadow_);
            drawDropShadow(s, path, black(kShadowOpacity), kShadowRadius, QPointF(0, kShadowDrop), size(), dpr);
        }
        p.drawImage(QPointF(0, 0), shadow_);
        p.save();
        // The clip keeps both dark fills inside the rounded corners; it is lifted before the
        // outline, whose outer half would otherwise be cut off.
        p.setClipPath(path);
        p.fillRect(shape(), black(kMaterialOpacity));
        p.fillRect(shape(), black(kPanelOpacity));
        p.restore();
        p.setPen(QPen(white(kOutlineOpacity), kOutlineWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        // In the overlay's coordinates from here.
        p.translate(-pos());
        // The origin is now the overlay's, so the frames it computes can be used as they are. The
        // widget's position was rounded to whole points, and translating by that same position
        // keeps the drawing aligned with them.
        const QRectF content = overlay_.panelFrame().adjusted(kPadding, kPadding, -kPadding, -kPadding);
        const QFont titleFont = collage::collageFont(kTitleSize, kTitleTracking);
        const QSizeF titleSize = collage::textSize(title(), titleFont);
        collage::drawTextAt(p, title(), titleFont, white(kTitleOpacity),
                            QPointF(content.left(), content.top() + (headerHeight() - titleSize.height()) / 2));
        const QRectF colonBox = overlay_.colonFrame();
        collage::drawTextCentred(p, colon(), collage::collageFont(kColonSize), white(kColonOpacity), colonBox.center());
        const QRectF box = overlay_.ratioBoxFrame();
        if (!box.isEmpty()) {
            p.setPen(QPen(white(kBoxStrokeOpacity), kBoxStrokeWidth));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, kBoxCorner, kBoxCorner);
        }
    }

private:
    CustomRatioOverlay& overlay_;
    QImage shadow_;
};

// The panel is made first because the button and the wheels are its children, which lets them fade
// and scale with it.
CustomRatioOverlay::CustomRatioOverlay(Binding<int> customWidth, Binding<int> customHeight, Binding<bool> isPresented,
                                       std::function<void()> onApply, QWidget* parent)
    : QWidget(parent), customWidth_(std::move(customWidth)), customHeight_(std::move(customHeight)),
      isPresented_(std::move(isPresented)), onApply_(std::move(onApply)),
      presence_(std::make_unique<ClockValue>(0, [this] { presenceChanged(); }))
{
    setObjectName(QStringLiteral("CustomRatioOverlay"));
    panel_ = new Panel(*this);
    apply_ = new PaintedButton(applySize().toSize(),
                               [](QPainter& p, const QRectF& frame) {
                                   p.setPen(Qt::NoPen);
                                   p.setBrush(white(kApplyOpacity));
                                   p.drawRoundedRect(frame, kApplyCorner, kApplyCorner);
                                   collage::drawTextCentred(p, applyTitle(), collage::collageFont(kApplySize, kApplyTracking),
                                                            Qt::black, frame.center());
                               },
                               panel_);
    apply_->setObjectName(QStringLiteral("CustomRatioApply"));
    connect(apply_, &QAbstractButton::clicked, this, [this] { applyTapped(); });

    const double row = rowLength();
    for (int i = 0; i < 2; ++i) {
        // A copy of the binding for this wheel. The closures below capture it by value because
        // they outlive this pass of the loop.
        const Binding<int> number = i == 0 ? customWidth_ : customHeight_;
        WheelPickerModel model;
        model.cells = [] {
            std::vector<CellPainter> cells;
            for (int n = kSmallest; n <= kLargest; ++n)
                cells.push_back([n](QPainter& p, const QRectF& frame) {
                    collage::drawTextCentred(p, QString::number(n), collage::collageFont(kRowTextSize), Qt::white,
                                             frame.center());
                });
            return cells;
        };
        // Translates between the bound number and the wheel's row: with a kSmallest of 1, the
        // number 4 is row 3, and choosing row 5 writes 6. Rows outside the wheel are clamped
        // before they are written.
        const Binding<int> position([number] { return rowOf(number.get()); },
                                    [number](const int& r) { number.set(std::clamp(r, 0, kLargest - kSmallest) + kSmallest); },
                                    [number](std::function<void(const int&)> fn) {
                                        return number.observe([fn](const int& n) { fn(rowOf(n)); });
                                    });
        WheelPickerSettings settings = WheelPickerSettings::platformPicker(WheelPickerOrientation::vertical, row);
        settings.alphaFactor = kWheelFade;
        settings.contentWidthOption = WidthOption::Fixed(row);
        auto* wheel = new WheelPickerView(position, std::move(model), settings, WheelPickerStart{rowOf(number.get()), rowOf(number.get()), 0}, panel_);
        wheel->setObjectName(i == 0 ? QStringLiteral("CustomRatioWidth") : QStringLiteral("CustomRatioHeight"));
        wheel->setFixedSize(kWheelWidth, kWheelHeight);
        wheel->setBackgroundPainter([row](QPainter& p) {
            // Half the row padding is taken off at the top and at the bottom, so the band stays
            // centred. A row of 40 with a padding of 8 gives a band 32 high that starts 4 below
            // the row's top.
            const QRectF band(0, (kWheelHeight - row) / 2 + kRowPadding / 2, kWheelWidth, row - kRowPadding);
            p.setPen(Qt::NoPen);
            p.setBrush(white(kBandOpacity));
            p.drawRoundedRect(band, kBandCorner, kBandCorner);
        });
        wheels_[i] = wheel;
        // The box follows the numbers at once.
        observations_.push_back(number.observe([this](const int&) { panel_->update(); }));
    }
    // Comes after the loop because it moves both wheels.
    layoutPanel();
    // Applies the starting presence of 0, so the panel is transparent and at its hidden scale
    // until appear() runs.
    presenceChanged();
}

// Defined where ClockValue is a complete type, as destroying the unique_ptr to it requires.
CustomRatioOverlay::~CustomRatioOverlay() = default;

// A bound number outside the range selects the nearest end row; the number itself is not
// corrected.
int CustomRatioOverlay::rowOf(int number) { return std::clamp(number, kSmallest, kLargest) - kSmallest; }

double CustomRatioOverlay::presence() const { return presence_->value(); }

// True when the full panel and its margins no longer fit the overlay's width. With a panel of 600
// and margins of 20, that is below 640.
bool CustomRatioOverlay::isNarrow() const { return width() < kPanelWidth + 2 * kNarrowMargin; }

QRectF CustomRatioOverlay::panelFrame() const
{
    const bool narrow = isNarrow();
    // A narrow panel stacks the box above the wheels with a gap between; otherwise they stand side
    // by side and the taller one sets the height.
    const double body = narrow ? kBoxHeight + kHeaderGap + kWheelHeight : bodyHeight();
    const double height = 2 * kPadding + headerHeight() + kHeaderGap + body;
    // The narrow width meets kPanelWidth at the threshold, so resizing across it causes no jump in
    // width. It stops at 0 for an overlay smaller than its margins.
    const double width = narrow ? std::max(0.0, double(this->width()) - 2 * kNarrowMargin) : kPanelWidth;
    return QRectF(QRectF(rect()).center() - QPointF(width / 2, height / 2), QSizeF(width, height));
}

// The wheels' row (the two wheels with the colon between them): beside the box, or under it in a
// narrow panel, centred.
QRectF CustomRatioOverlay::wheelRowFrame() const
{
    const QRectF content = panelFrame().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const double top = content.top() + headerHeight() + kHeaderGap;
    if (isNarrow())
        return QRectF(content.center().x() - wheelBoxWidth() / 2, top + kBoxHeight + kHeaderGap, wheelBoxWidth(),
                      kWheelHeight);
    return QRectF(content.right() - wheelBoxWidth(), top, wheelBoxWidth(), bodyHeight());
}

QRectF CustomRatioOverlay::colonFrame() const
{
    const QRectF row = wheelRowFrame();
    // Starts after the left wheel and its spacing and has the full row height, so the colon
    // centred in it lines up with the middle of the wheels.
    return QRectF(row.left() + kWheelWidth + kWheelSpacing, row.top(), colonWidth(), row.height());
}

QRectF CustomRatioOverlay::ratioBoxFrame() const
{
    const QRectF content = panelFrame().adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const double top = content.top() + headerHeight() + kHeaderGap;
    // The area left over for the box: the full content width above the wheels when narrow,
    // otherwise the part to the left of them. The box is centred in it.
    const QRectF area = isNarrow() ? QRectF(content.left(), top, content.width(), kBoxHeight)
                                   : QRectF(content.left(), top, content.width() - wheelBoxWidth(), bodyHeight());
    const QSizeF box = collage::customRatioBoxSize(customWidth_.get(), customHeight_.get());
    return QRectF(area.center() - QPointF(box.width() / 2, box.height() / 2), box);
}

void CustomRatioOverlay::layoutPanel()
{
    const QRectF frame = panelFrame();
    // The widget is larger than the visible panel by the shadow's room on all four sides, the same
    // room that Panel::shape() takes off again.
    panel_->setGeometry(frame.adjusted(-kShadowRoom, -kShadowRoom, kShadowRoom, kShadowRoom).toRect());
    // Read after setGeometry, because child positions are relative to the panel widget and must
    // use its rounded position.
    const QPointF origin = panel_->pos();
    const QRectF content = frame.adjusted(kPadding, kPadding, -kPadding, -kPadding);
    const QSizeF apply = applySize();
    apply_->move((QPointF(content.right() - apply.width(), content.top() + (headerHeight() - apply.height()) / 2) - origin)
                     .toPoint());
    const QRectF row = wheelRowFrame();
    // The row can be taller than a wheel when the box sets the body height, so the wheels are
    // centred in it.
    const double top = row.top() + (row.height() - kWheelHeight) / 2;
    wheels_[0]->move((QPointF(row.left(), top) - origin).toPoint());
    wheels_[1]->move((QPointF(row.right() - kWheelWidth, top) - origin).toPoint());
}

void CustomRatioOverlay::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutPanel();
}

void CustomRatioOverlay::presenceChanged()
{
    const double p = presence();
    LayerEffect* effect = LayerEffect::of(panel_);
    // A spring can run past its target, so the opacity is clamped while the scale may overshoot.
    // With a kHiddenScale of 0.9, a presence of 0.5 gives a scale of 0.95 and 1.02 gives 1.002.
    effect->setOpacity(std::clamp(p, 0.0, 1.0));
    const double scale = kHiddenScale + (1 - kHiddenScale) * p;
    effect->setTransform(QTransform::fromScale(scale, scale));
    // Repaints the backdrop, whose darkness follows the same value.
    update();
}

void CustomRatioOverlay::appear()
{
    leaving_ = false;
    show();
    // Puts the overlay above its sibling widgets, so that its backdrop covers them.
    raise();
    presence_->animateTo(1, AnimationCurve::spring(0.3, 0.8));
}

void CustomRatioOverlay::disappear(std::function<void()> gone)
{
    leaving_ = true;
    // The attribute also covers the child widgets, so while the panel fades, clicks go to what
    // lies beneath instead of to the wheels or APPLY.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The overlay does not hide itself; gone is handed to the animation for whoever presented it.
    presence_->animateTo(0, AnimationCurve::spring(0.3, 0.825), std::move(gone));
}

void CustomRatioOverlay::applyTapped()
{
    // Closed already (its presenter takes it away next).
    if (leaving_ || !isPresented_.get())
        return;
    // Runs before the binding is cleared, so the callback finds the overlay still presented.
    if (onApply_)
        onApply_();
    isPresented_.set(false);
}

// Closes without onApply_. Numbers already chosen on the wheels stay in the bindings, since the
// wheels write them directly.
void CustomRatioOverlay::backdropTapped()
{
    if (!leaving_)
        isPresented_.set(false);
}

void CustomRatioOverlay::paintEvent(QPaintEvent*)
{
    QPainter(this).fillRect(rect(), black(kBackdropOpacity * std::clamp(presence(), 0.0, 1.0)));
}

void CustomRatioOverlay::mousePressEvent(QMouseEvent* event)
{
    // Tested against the panel's frame because presses that the panel widget ignores, including
    // those in its shadow room, are passed up to the overlay. Accepting the event stops it from
    // going on to the parent.
    backdropPressed_ = event->button() == Qt::LeftButton && !panelFrame().contains(event->position());
    event->accept();
}

void CustomRatioOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    // Press and release must both fall outside the panel, so a drag that starts on the panel and
    // ends on the backdrop does not close it. The exchange resets the flag for the next press.
    const bool onBackdrop = std::exchange(backdropPressed_, false) && !panelFrame().contains(event->position());
    event->accept();
    if (onBackdrop)
        backdropTapped();
}

} // namespace kiplo
