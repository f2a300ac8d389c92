/*
 * Shows a widget in a card that slides up over a darkened host, and keeps a Boolean binding in
 * step with it. The card's place is computed in layoutCard from two numbers: shown_, the risen
 * fraction run by a ClockValue, and drag_, the pointer's offset. Clock frames, drags and host
 * resizes all lead there. Escape, a click on the veil, a long drag and a false from the owner all
 * end in close, which runs once, sinks the card and then deletes the sheet.
 */
#include "ui/controls/BoundSheet.h"

#include "ui/controls/ClockValue.h"
#include "ui/controls/DragTracker.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>

#include <algorithm>

namespace kiplo {

namespace {

// A rectangle of `size` with its top corners rounded.
QPainterPath cardShape(QSizeF size)
{
    // The radius shrinks for a small card, so that the two arcs never overlap: a card 16 wide gets
    // corners of 8.
    const double c = std::min({BoundSheet::kCorner, size.width() / 2, size.height()});
    QPainterPath path;
    path.moveTo(0, size.height());
    path.lineTo(0, c);
    path.arcTo(QRectF(0, 0, 2 * c, 2 * c), 180, -90);
    path.lineTo(size.width() - c, 0);
    path.arcTo(QRectF(size.width() - 2 * c, 0, 2 * c, 2 * c), 90, -90);
    path.lineTo(size.width(), size.height());
    path.closeSubpath();
    return path;
}

// The card: black, its top corners rounded; the content is cut to the same shape.
class SheetCard : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // The mask also clips the child widgets, which painting alone would not do. It depends on the
    // size only, so moving the card needs no new one.
    void resizeEvent(QResizeEvent*) override { setMask(QRegion(cardShape(size()).toFillPolygon().toPolygon())); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(cardShape(size()), Qt::black);
    }
};

} // namespace

BoundSheet* BoundSheet::present(QWidget* host, Binding<bool> isPresented, QWidget* content)
{
    if (!content)
        return nullptr;
    // The caller has already handed the content over, so it is deleted here rather than leaked.
    if (!host) {
        delete content;
        return nullptr;
    }
    auto* sheet = new BoundSheet(host, std::move(isPresented), content);
    sheet->show();
    sheet->raise();
    sheet->setFocus();
    return sheet;
}

BoundSheet::BoundSheet(QWidget* host, Binding<bool> isPresented, QWidget* content)
    : QWidget(host), isPresented_(std::move(isPresented)), content_(content)
{
    setObjectName(QStringLiteral("BoundSheet"));
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(host->rect());
    host->installEventFilter(this);

    card_ = new SheetCard(this);
    card_->setObjectName(QStringLiteral("sheetCard"));
    scroll_ = new QScrollArea(card_);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll_->setAutoFillBackground(false);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setWidget(content_);

    // The card moves under the pointer while it is dragged: distances are measured on the screen.
    DragTrackerOptions options;
    options.axis = DragAxis::vertical;
    options.screenDistances = true;
    DragHandlers handlers;
    handlers.changed = [this](double down) { dragged(down); };
    handlers.ended = [this](double down) { dragEnded(down); };
    GestureWatcher::of(card_).trackDrags(options, handlers);

    // The callback lays out the card, so the card and the scroll area must exist before it can
    // run; layoutCard in turn reads shown_, so its first call comes after this.
    shown_ = std::make_unique<ClockValue>(0, [this] {
        layoutCard();
        update();
    });
    layoutCard();
    // True is written before observing starts, so the sheet is not told of its own write.
    if (!isPresented_.get())
        isPresented_.set(true);
    observation_ = isPresented_.observe([this](bool presented) {
        if (!presented)
            close(false);
    });
    shown_->animateTo(1, AnimationCurve::easeInOut(kSeconds));
}

// Defined here, where ClockValue is a complete type, as the unique_ptr needs. Destroying shown_
// stops its timers, so no frame reaches a dead sheet.
BoundSheet::~BoundSheet() = default;

QSize BoundSheet::contentSize() const
{
    // What the content asks for, within the least and most it takes (a widget of a fixed size
    // without a layout gives no hint), its height at the width the card gives it.
    QSize hint = content_->sizeHint();
    if (!hint.isValid())
        hint = content_->size();
    hint = hint.expandedTo(content_->minimumSizeHint()).expandedTo(content_->minimumSize()).boundedTo(content_->maximumSize());
    // The inner max keeps the clamp's bounds in order for a host narrower than the margin. A
    // content asking for 500 in a host 400 wide gets 360, and its height is then asked for at 360.
    const int w = std::clamp(hint.width(), 1, std::max(1, width() - kMargin));
    return QSize(w, content_->hasHeightForWidth() ? content_->heightForWidth(w) : hint.height());
}

QRect BoundSheet::cardRect() const { return cardRect(contentSize()); }

QRect BoundSheet::cardRect(QSize content) const
{
    // In a host of 400 by 800, a content of 360 by 900 is cut to 760 and rests at (20, 40), its
    // bottom edge on the host's.
    const int h = std::clamp(content.height(), 1, std::max(1, height() - kMargin));
    return QRect((width() - content.width()) / 2, height() - h, content.width(), h);
}

QRect BoundSheet::cardGeometry() const { return card_->geometry(); }

void BoundSheet::layoutCard()
{
    const QSize content = contentSize();
    const QRect rest = cardRect(content);
    // At shown 0 the card lies a full height down, just below the host; at 0.5 a card 300 high is
    // 150 down, plus any drag.
    const double down = (1 - shown_->value()) * rest.height() + drag_;
    // A content that fits has no scroll bar: one shown once would narrow a wrapping content
    // until it no longer fits.
    scroll_->setVerticalScrollBarPolicy(content.height() <= rest.height() ? Qt::ScrollBarAlwaysOff
                                                                               : Qt::ScrollBarAsNeeded);
    card_->setGeometry(rest.translated(0, int(std::lround(down))));
    scroll_->setGeometry(card_->rect());
}

void BoundSheet::dragged(double down)
{
    if (closing_)
        return;
    // An upward drag counts as 0, so the card cannot be lifted off the bottom edge.
    drag_ = std::max(0.0, down);
    layoutCard();
    update();
}

void BoundSheet::dragEnded(double down)
{
    if (closing_)
        return;
    if (down >= kDismissDrag)
        return dismiss();
    // Back up, from where the finger left it.
    const double height = std::max(1, cardRect().height());
    shown_->set(std::clamp(shown_->value() - drag_ / height, 0.0, 1.0));
    drag_ = 0;
    shown_->animateTo(1, AnimationCurve::easeInOut(kSeconds));
}

void BoundSheet::dismiss() { close(true); }

// `writeFalse` is false when the owner's own write started the closing, as the binding then holds
// false already. The closing_ flag makes later calls do nothing, so a second Escape neither
// restarts the sinking nor writes again.
void BoundSheet::close(bool writeFalse)
{
    if (closing_)
        return;
    closing_ = true;
    // Observation ends before the write below, which would otherwise come back through the
    // observer.
    observation_.cancel();
    // While the card sinks, clicks pass through to the host, and the disabled card takes no input.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    card_->setEnabled(false);
    if (writeFalse)
        isPresented_.set(false);
    // The sinking starts where the card is, dragged or still rising.
    const double height = std::max(1, cardRect().height());
    shown_->set(std::clamp(shown_->value() - drag_ / height, 0.0, 1.0));
    drag_ = 0;
    shown_->animateTo(0, AnimationCurve::easeInOut(kSeconds), [this] {
        hide();
        if (parentWidget())
            parentWidget()->removeEventFilter(this);
        // Emptied before the call, so the handler runs at most once.
        if (auto told = std::exchange(onDismissed, nullptr))
            told();
        deleteLater();
    });
}

bool BoundSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        // The new geometry must come first, as layoutCard measures the sheet's own width and
        // height. The event itself goes on to the host.
        setGeometry(parentWidget()->rect());
        layoutCard();
    }
    return QWidget::eventFilter(watched, event);
}

void BoundSheet::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    QColor veil(Qt::black);
    // The veil fades with the card: risen fully and dragged 75 of 300 points, it is drawn at 0.75
    // * 0.4 = 0.3.
    veil.setAlphaF(float(kVeilOpacity * std::clamp(shown_->value() - drag_ / std::max(1, cardRect().height()), 0.0, 1.0)));
    p.fillRect(rect(), veil);
}

void BoundSheet::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void BoundSheet::mousePressEvent(QMouseEvent* event)
{
    // A click counts only if it both starts and ends on the veil, so a press that slides onto the
    // card closes nothing. Accepting the event keeps it from the host beneath.
    veilPressed_ = event->button() == Qt::LeftButton && !card_->geometry().contains(event->position().toPoint());
    event->accept();
}

void BoundSheet::mouseReleaseEvent(QMouseEvent* event)
{
    const bool onVeil = veilPressed_ && !card_->geometry().contains(event->position().toPoint());
    veilPressed_ = false;
    event->accept();
    if (onVeil)
        dismiss();
}

} // namespace kiplo
