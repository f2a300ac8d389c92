/*
 * Builds a modal-looking card as a child widget that covers its host and follows its size. Clicks,
 * trigger and Escape lead to run, which closes the alert once, reports the closing and then calls
 * the chosen action's handler. Actions and buttons sit in two lists with the same indices, so one
 * index identifies both. The overlay paints the dimming and the card's background itself, and the
 * card widget holds the labels and buttons.
 */
#include "ui/controls/AlertOverlay.h"

#include "ui/controls/PaintedButton.h"
#include "ui/style/ViewStyle.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace kiplo {

namespace {

constexpr int kCardWidth = 270;

// An action's button: its title in the role's colour, on a faint fill while held.
PaintedButton* makeAlertButton(const QString& title, AlertOverlay::Role role, QWidget* parent)
{
    auto* b = new PaintedButton({}, parent);
    b->setText(title);
    b->setFixedHeight(44);
    b->setFont(style::systemFont(17, role == AlertOverlay::Role::cancel ? QFont::DemiBold : QFont::Normal));
    // The painter reads the button's text, font and pressed state at paint time, so later changes
    // to them show without setting a new painter.
    b->setPainter([b, role](QPainter& p, const QRectF& frame) {
        if (b->isDown())
            p.fillRect(frame, style::white(0.08));
        p.setPen(role == AlertOverlay::Role::destructive ? QColor(0xFF, 0x45, 0x3A) : QColor(0x0A, 0x84, 0xFF));
        p.setFont(b->font());
        p.drawText(frame, Qt::AlignCenter, b->text());
    });
    return b;
}

} // namespace

AlertOverlay* AlertOverlay::present(QWidget* host, const QString& title, const QString& message,
                                    std::vector<Action> actions)
{
    // The host becomes the parent and owns the alert, so the returned pointer is valid until the
    // alert closes or the host is destroyed.
    auto* alert = new AlertOverlay(host, title, message, std::move(actions));
    alert->show();
    alert->raise();
    // Key events go to the focused widget, so without this Escape would not reach keyPressEvent.
    alert->setFocus();
    return alert;
}

AlertOverlay::AlertOverlay(QWidget* host, const QString& title, const QString& message, std::vector<Action> actions)
    : QWidget(host), title_(title), message_(message), actions_(std::move(actions))
{
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(host->rect());
    // A child widget does not follow its parent's size by itself; the filter lets eventFilter see
    // the host's resizes. The host must not be null.
    host->installEventFilter(this);

    card_ = new QWidget(this);
    card_->setFixedWidth(kCardWidth);
    auto* layout = new QVBoxLayout(card_);
    layout->setContentsMargins(0, 19, 0, 0);
    layout->setSpacing(0);
    auto label = [&](const QString& text, double size, QFont::Weight weight) {
        auto* l = new QLabel(text, card_);
        l->setFont(style::systemFont(size, weight));
        l->setWordWrap(true);
        l->setAlignment(Qt::AlignHCenter);
        l->setContentsMargins(16, 0, 16, 0);
        l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        return l;
    };
    layout->addWidget(label(title, 17, QFont::DemiBold));
    if (!message.isEmpty()) {
        layout->addSpacing(4);
        layout->addWidget(label(message, 13, QFont::Normal));
    }
    layout->addSpacing(19);
    auto* rule = new QWidget(card_);
    rule->setFixedHeight(1);
    rule->setStyleSheet(QStringLiteral("background: %1;").arg(style::css(style::white(0.15))));
    layout->addWidget(rule);
    auto* row = new QHBoxLayout;
    row->setSpacing(0);
    for (std::size_t i = 0; i < actions_.size(); ++i) {
        if (i > 0) {
            auto* divider = new QWidget(card_);
            divider->setFixedWidth(1);
            divider->setStyleSheet(QStringLiteral("background: %1;").arg(style::css(style::white(0.15))));
            row->addWidget(divider);
        }
        auto* b = makeAlertButton(actions_[i].title, actions_[i].role, card_);
        // The index is captured, not the action, so actions_ must keep its order and size after
        // construction.
        connect(b, &QAbstractButton::clicked, this, [this, i] { run(i); });
        buttons_.push_back(b);
        // Equal stretch shares the row evenly among the buttons, and the dividers keep their one
        // pixel.
        row->addWidget(b, 1);
    }
    layout->addLayout(row);
    // The card's height depends on how the labels wrap at the fixed width, so it is sized before
    // it is centred.
    card_->adjustSize();
    card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
}

QAbstractButton* AlertOverlay::button(const QString& title) const
{
    // With duplicate titles the first one wins, here and in trigger.
    for (std::size_t i = 0; i < actions_.size(); ++i)
        if (actions_[i].title == title)
            return buttons_[i];
    return nullptr;
}

void AlertOverlay::trigger(const QString& title)
{
    for (std::size_t i = 0; i < actions_.size(); ++i)
        if (actions_[i].title == title)
            return run(i);
}

void AlertOverlay::run(std::size_t index)
{
    // A second click or trigger can arrive before the deferred deletion; the flag keeps the
    // handler from running twice.
    if (closed_)
        return;
    closed_ = true;
    // A local copy, so the call at the end does not depend on actions_ after onClosed has run.
    auto handler = actions_[index].handler;
    hide();
    if (parentWidget())
        parentWidget()->removeEventFilter(this);
    // Deletion is deferred because this often runs inside the clicked signal of a child button,
    // which an immediate delete would destroy during its own signal.
    deleteLater();
    // Comes before the handler, so a handler that presents another alert finds this one already
    // reported as closed.
    if (onClosed)
        onClosed();
    if (handler)
        handler();
}

bool AlertOverlay::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        // Qt sends the resize event after the geometry has changed, so the host's rect is already
        // the new one. The event is then passed on and the host still handles it.
        setGeometry(parentWidget()->rect());
        card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
    }
    return QWidget::eventFilter(watched, event);
}

void AlertOverlay::keyPressEvent(QKeyEvent* event)
{
    // The first cancel action is taken. Without one, Escape goes to the base class and the alert
    // stays open.
    if (event->key() == Qt::Key_Escape) {
        for (std::size_t i = 0; i < actions_.size(); ++i)
            if (actions_[i].role == Role::cancel)
                return run(i);
    }
    QWidget::keyPressEvent(event);
}

void AlertOverlay::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // An alpha of 102 out of 255 dims the host by 40 %.
    p.fillRect(rect(), QColor(0, 0, 0, 102));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x2C, 0x2C, 0x2E, 245));
    // The card is a direct child, so its geometry is already in the overlay's coordinates and the
    // background follows it when it is centred again.
    p.drawRoundedRect(QRectF(card_->geometry()), 14, 14);
}

} // namespace kiplo
