/*
 * Draws the outlined buttons of a finished result and stacks them in a column. Each button class
 * hands its symbol, text and colour to ResultButton, which stores them and installs a painter that
 * calls CommonButtonStyle::paint() with the button's current enabled state. A click runs the
 * stored action. ResultViewButtonGroup builds its buttons once, and setProcessing() later switches
 * them together.
 */
#include "ai/screens/widgets/ResultButtons.h"

#include "platform/Bundle.h"
#include "ui/style/ViewStyle.h"
#include "ui/theme/KiploTheme.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

namespace kiplo {

// Symbol and text are centred as one block, so both widths are measured before anything is drawn.
// The painter's state is saved and restored because opacity, font, pen and brush change here.
void CommonButtonStyle::paint(QPainter& p, const QRectF& frame, const QString& symbol, const QString& text,
                              const QColor& colour, bool enabled)
{
    p.save();
    p.setOpacity(enabled ? 1.0 : kDisabledOpacity);
    const QFont font = style::tracked(KiploViewTheme::font(kFontSize), kTracking);
    const QFontMetricsF metrics(font);
    const QString shown = text.toUpper();
    // The tracking after the last letter is no part of the text's width.
    const double textWidth = std::max(0.0, metrics.horizontalAdvance(shown) - kTracking);
    // Loaded here for its width; with a null image neither the symbol nor its spacing takes room.
    const QImage image = Bundle::symbol(symbol, kSymbolSize, colour);
    const double symbolWidth = image.isNull() ? 0 : image.width();
    const double total = symbolWidth + (symbolWidth > 0 ? kSpacing : 0) + textWidth;
    // With a symbol 12 wide and a text 40 wide in a frame from 0 to 140, total is 58, the symbol
    // starts at 70 - 29 = 41 and the text at 59.
    double x = frame.center().x() - total / 2;
    if (symbolWidth > 0) {
        drawSymbol(p, symbol, kSymbolSize, colour, QPointF(x + symbolWidth / 2, frame.center().y()));
        x += symbolWidth + kSpacing;
    }
    p.setFont(font);
    p.setPen(colour);
    // drawText takes the baseline, so the ascent is added to the top of the centred line.
    p.drawText(QPointF(x, frame.center().y() - metrics.height() / 2 + metrics.ascent()), shown);
    // A plain rectangle, its 1-point line inside the frame.
    p.setPen(QPen(QColor::fromRgbF(1, 1, 1, float(kOutlineOpacity)), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame.adjusted(0.5, 0.5, -0.5, -0.5));
    p.restore();
}

ResultButton::ResultButton(QString symbol, QString text, QColor colour, std::function<void()> action, bool isDisabled,
                           QWidget* parent)
    : PaintedButton(CommonButtonStyle::kSize, {}, parent), symbol_(std::move(symbol)), text_(std::move(text)),
      colour_(colour), action_(std::move(action))
{
    // The key, not the localized text, names the object; the painter below looks the text up on
    // each paint.
    setObjectName(text_);
    setEnabled(!isDisabled);
    setPainter([this](QPainter& p, const QRectF& frame) {
        CommonButtonStyle::paint(p, frame, symbol_, Bundle::localizedString(text_), colour_, isEnabled());
    });
    // An empty action is allowed: the click then does nothing.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (action_)
            action_();
    });
}

SaveButton::SaveButton(std::function<void()> action, bool isDisabled, QWidget* parent)
    : ResultButton(QStringLiteral("square.and.arrow.down"), QStringLiteral("SAVE"), Qt::white, std::move(action),
                   isDisabled, parent)
{
}

ShareButton::ShareButton(std::function<void()> action, bool isDisabled, QWidget* parent)
    : ResultButton(QStringLiteral("square.and.arrow.up"), QStringLiteral("SHARE"), Qt::white, std::move(action),
                   isDisabled, parent)
{
}

RestartButton::RestartButton(std::function<void()> action, bool isDisabled, QWidget* parent)
    : ResultButton(QStringLiteral("arrow.counterclockwise"), QStringLiteral("RESTART"), Qt::white, std::move(action),
                   isDisabled, parent)
{
}

BackButton::BackButton(std::function<void()> action, bool isDisabled, QWidget* parent)
    : ResultButton(QStringLiteral("arrow.left"), QStringLiteral("BACK"), QColor::fromRgbF(1, 1, 1, 0.8f),
                   std::move(action), isDisabled, parent)
{
}

ResultViewButtonGroup::ResultViewButtonGroup(std::function<void()> onSave, std::function<void()> onShare,
                                             bool showRestart, std::function<void()> onRestart, bool isProcessing,
                                             QWidget* parent)
    : QWidget(parent), processing_(isProcessing)
{
    setObjectName(QStringLiteral("ResultViewButtonGroup"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kGroupSpacing);
    auto* pair = new QVBoxLayout;
    pair->setSpacing(kPairSpacing);
    save_ = new SaveButton(std::move(onSave), isProcessing, this);
    share_ = new ShareButton(std::move(onShare), isProcessing, this);
    pair->addWidget(save_, 0, Qt::AlignHCenter);
    pair->addWidget(share_, 0, Qt::AlignHCenter);
    column->addLayout(pair);
    // Unless both hold, restart_ stays null, which setProcessing() and users of restartButton()
    // have to allow for.
    if (showRestart && onRestart) {
        // An empty view 20 high: the column's spacing falls on both sides of it.
        auto* gap = new QWidget(this);
        gap->setFixedHeight(kRestartGap);
        column->addWidget(gap);
        restart_ = new RestartButton(std::move(onRestart), isProcessing, this);
        column->addWidget(restart_, 0, Qt::AlignHCenter);
    }
    // Fixed last, once the layout holds all its buttons: at 36 high each, that is 36 + 10 + 36 =
    // 82, or 82 + 60 + 36 = 178 with RESTART.
    setFixedSize(sizeHint());
}

void ResultViewButtonGroup::setProcessing(bool isProcessing)
{
    processing_ = isProcessing;
    // The casts give the list one element type, since the three pointers differ in class.
    for (ResultButton* button : {static_cast<ResultButton*>(save_), static_cast<ResultButton*>(share_),
                                 static_cast<ResultButton*>(restart_)})
        if (button)
            button->setDisabled(isProcessing);
}

} // namespace kiplo
