/*
 * Lays a column of preset buttons over the vertical picker, fading it in while the wheel moves and
 * out afterwards. Movement arrives in rowsMoved(), which starts the fade in and rearms a one-shot
 * timer for the fade out; the animated opacity reaches the buttons through applyColumnAlpha(). A
 * tap flashes its button and hands the preset's value to the base's selectValue(), so it is
 * reported on the same path as other values. The buttons are made once, when the view first has a
 * parent.
 */
#include "controls/BiasSliderView.h"

#include "controls/BiasSliderValues.h"
#include "platform/MainThreadHop.h"
#include "ui/theme/KiploTheme.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>

namespace kiplo {

using namespace controls;

namespace {
QColor plainPresetBackground() { return QColor(0, 0, 0, 102); } // black at 0.4
} // namespace

// --- ExtendedTouchButton ---------------------------------------------------------------------

// The touch area is the 44-point square centred on the drawing: the whole button.
ExtendedTouchButton::ExtendedTouchButton(QSizeF drawnSize, QWidget* parent)
    : PaintedButton(QSize(int(kPresetCell), int(kPresetCell)),
                    [this](QPainter& p, const QRectF&) {
                        // The lambda is made before this class's members are initialised; it reads
                        // them when called, so each repaint takes the current opacity and colour.
                        p.setOpacity(opacity_);
                        QPainterPath round;
                        round.addRoundedRect(drawnRect(), 15, 15);
                        p.fillPath(round, background_);
                        p.setFont(KiploViewTheme::font(14));
                        p.setPen(Qt::white);
                        p.drawText(drawnRect(), Qt::AlignCenter, text());
                    },
                    parent),
      drawnSize_(drawnSize), background_(plainPresetBackground())
{
}

QRectF ExtendedTouchButton::drawnRect() const
{
    // A 30-point drawing in the 44-point square leaves (44 − 30) / 2 = 7 points on each side.
    return QRectF((width() - drawnSize_.width()) / 2, (height() - drawnSize_.height()) / 2, drawnSize_.width(),
                  drawnSize_.height());
}

void ExtendedTouchButton::setBackground(const QColor& color)
{
    background_ = color;
    update();
}

void ExtendedTouchButton::setOpacity(double opacity)
{
    opacity_ = opacity;
    update();
}

// --- BiasSliderView --------------------------------------------------------------------------

BiasSliderView::BiasSliderView(bool orientation, bool isLabelRightAligned, std::optional<std::string> identifier,
                               QWidget* parent)
    : Kiplo_VPickerView(orientation, isLabelRightAligned, std::move(identifier), parent)
{
    connect(&columnAlpha_, &AnimatedValue::changed, this, [this](double alpha) { applyColumnAlpha(alpha); });
    // While the base constructors run, a virtual call does not reach this class's event(), so a
    // parent given here is handled directly.
    if (parent)
        didMoveToSuperview();
}

BiasSliderView::~BiasSliderView()
{
    if (hideTimer_)
        hideTimer_->invalidate();
    if (pendingPlain_)
        pendingPlain_->cancel();
}

bool BiasSliderView::event(QEvent* event)
{
    const bool handled = Kiplo_VPickerView::event(event);
    // Removing the parent sends ParentChange as well; the second test leaves that case out.
    if (event->type() == QEvent::ParentChange && parentWidget())
        didMoveToSuperview();
    return handled;
}

void BiasSliderView::didMoveToSuperview()
{
    setupPresetButtons();
    // Another parent starts another delay, but the flag only goes from true to false, so the
    // column is not held back a second time.
    runOnMainAfter(this, 1.0, [this] { isInitialDelay_ = false; });
}

void BiasSliderView::setupPresetButtons()
{
    if (presetsAdded_)
        return;
    presetsAdded_ = true;
    for (std::size_t i = 0; i < kBiasPresets.size(); ++i) {
        auto* button = new ExtendedTouchButton(QSizeF(kPresetButton, kPresetButton), this);
        button->setText(QString::fromUtf8(kBiasPresets[i].title));
        // The tag is the index into kBiasPresets that presetButtonTapped() reads back.
        button->setProperty("tag", int(i));
        connect(button, &QAbstractButton::clicked, this, [this, button] { presetButtonTapped(button); });
        presetButtons_.push_back(button);
    }
    // The frame may have been set before the buttons existed, so they are placed now; the starting
    // opacity of 0 hides them.
    placePresets();
    applyColumnAlpha(columnAlpha_.value());
}

void BiasSliderView::placePresets()
{
    const QRectF c = content();
    for (std::size_t i = 0; i < presetButtons_.size(); ++i) {
        // biasPresetCell() counts from the frame's corner, which lies inside the widget by the
        // margins.
        const QRectF cell = biasPresetCell(c.width(), c.height(), int(i)).translated(c.topLeft());
        presetButtons_[i]->move(cell.topLeft().toPoint());
        presetButtons_[i]->raise();
    }
}

void BiasSliderView::frameChanged()
{
    // Set around the base call alone: the rows it moves must not show the column, though the base
    // may still report them.
    placing_ = true;
    Kiplo_VPickerView::frameChanged();
    placing_ = false;
    placePresets();
}

void BiasSliderView::applyColumnAlpha(double alpha)
{
    // A column too faint to see takes no touches, as on the phone.
    for (auto* button : presetButtons_) {
        button->setOpacity(alpha);
        button->setVisible(alpha > 0.01);
    }
}

QRectF BiasSliderView::touchArea() const
{
    return content().adjusted(-kBiasTouchMargin, -kBiasTouchMargin, kBiasTouchMargin, kBiasTouchMargin);
}

void BiasSliderView::rowsMoved()
{
    // The base comes first and unconditionally, so values are reported even while the column is
    // held back.
    Kiplo_VPickerView::rowsMoved();
    if (!isInitialDelay_ && !placing_)
        showPresets();
}

void BiasSliderView::showPresets()
{
    // Restarts the two seconds: with movement at 0 s and 1.5 s the fade out begins at 3.5 s.
    if (hideTimer_)
        hideTimer_->invalidate();
    columnAlpha_.animateTo(1, AnimationCurve::easeInOut(0.3));
    hideTimer_ = Timer::scheduled(2.0, false, OwnerGuard(this).guard([this](Timer&) {
        columnAlpha_.animateTo(0, AnimationCurve::easeInOut(0.3));
    }));
}

void BiasSliderView::selectPresetButton(ExtendedTouchButton* button)
{
    // A button still red from an earlier tap turns plain at once, because its own reset is
    // cancelled below.
    if (lastSelectedButton_)
        lastSelectedButton_->setBackground(plainPresetBackground());
    button->setBackground(KiploTheme::red());
    lastSelectedButton_ = button;
    // A new tap takes over the flash: the earlier tap's reset would cut this one short.
    if (pendingPlain_)
        pendingPlain_->cancel();
    pendingPlain_ = std::make_shared<DispatchWorkItem>(OwnerGuard(this).guard([this] {
        if (lastSelectedButton_)
            lastSelectedButton_->setBackground(plainPresetBackground());
    }));
    MainQueue::asyncAfter(0.5, pendingPlain_);
}

void BiasSliderView::presetButtonTapped(ExtendedTouchButton* sender)
{
    if (!sender)
        return;
    selectPresetButton(sender);
    const int tag = sender->property("tag").toInt();
    // Tag 3 selects −3; a tag outside the table has flashed its button but turns no wheel.
    if (tag < 0 || std::size_t(tag) >= kBiasPresets.size())
        return;
    selectValue(kBiasPresets[std::size_t(tag)].value);
}

void BiasSliderView::finishAnimations()
{
    // The wheel goes first, so a fade started by its last movement is finished as well. The hide
    // timer keeps running.
    Kiplo_VPickerView::finishAnimations();
    columnAlpha_.finish();
}

} // namespace kiplo
