/*
 * Builds a scrolling, vertically centred grid of icon buttons from a table of options and connects
 * each button to its option's action. The constructor fills the table, setupView creates the
 * scroll area and an empty column, and setupOptions puts the rows into that column, so the order
 * of these steps matters. The actions are static and pass straight on to OutsideLinks, and the
 * page keeps no state about them. MoreOptionButton measures and paints itself with the font set in
 * its constructor.
 */
#include "settings/legacy/Setting_more.h"

#include "platform/Bundle.h"
#include "settings/links/OutsideLinks.h"
#include "ui/controls/PaintedButton.h"
#include "ui/theme/DinAlternateFonts.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace kiplo {

// ---- MoreOptionButton

MoreOptionButton::MoreOptionButton(QWidget* parent)
    : PaintedButton([this](QPainter& p, const QRectF& frame) { paintFace(p, frame); }, parent)
{
    applyFont(this, dinAlternateBoldFont18());
}

// Reserves the symbol's room even without an icon: a title 70 wide gives 22 + 8 + 70 = 100. The
// height is the larger of the symbol and the text line.
QSize MoreOptionButton::sizeHint() const
{
    const QFontMetrics metrics(font());
    return {int(std::ceil(kSymbolSize)) + kSpacing + metrics.horizontalAdvance(text()), std::max(int(kSymbolSize), metrics.height())};
}

// The opacity is set first so that a press dims symbol and title alike. With an icon the title
// starts at 30, otherwise at 0, and is cut with an ellipsis when the remaining width is too small.
void MoreOptionButton::paintFace(QPainter& p, const QRectF& frame) const
{
    p.setOpacity(isDown() ? 0.5 : 1.0);
    double x = 0;
    if (!buttonIcon.isEmpty()) {
        drawSymbol(p, buttonIcon, kSymbolSize, Qt::white, QPointF(kSymbolSize / 2, frame.height() / 2));
        x = kSymbolSize + kSpacing;
    }
    p.setPen(Qt::white);
    p.setFont(font());
    const QRectF room(x, 0, std::max(0.0, frame.width() - x), frame.height());
    p.drawText(room, Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(font()).elidedText(text(), Qt::ElideRight, int(room.width())));
}

// ---- Setting_more

Setting_more::Setting_more(QWidget* parent)
    : SettingSubView(parent), scrollView(new QScrollArea), stackView(new QWidget),
      optionsData{{QStringLiteral("star.circle.fill"), QStringLiteral("App Review"), &Setting_more::review},
                  {QStringLiteral("circle.circle.fill"), QStringLiteral("Instagram"), &Setting_more::instagram},
                  {QStringLiteral("envelope.circle.fill"), QStringLiteral("Feedback Email"), &Setting_more::feedback},
                  {QStringLiteral("shield.checkered"), QStringLiteral("Tracking Permission"),
                   &Setting_more::requestTrackingPermission}}
{
    setupView();
    setupOptions();
}

BundlePicture Setting_more::menuIcon() const { return BundlePicture::symbol(QStringLiteral("ellipsis.circle")); }

void Setting_more::setupView()
{
    scrollView->setParent(this);
    scrollView->setFrameShape(QFrame::NoFrame);
    scrollView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollView->setStyleSheet(QStringLiteral("background: transparent;"));
    scrollView->viewport()->setAutoFillBackground(false);
    // Lets the column grow to the viewport's height, which gives the two stretches below space to
    // share. When the rows need more height, the stretches shrink to nothing and the page scrolls.
    scrollView->setWidgetResizable(true);
    scrollView->setWidget(stackView);
    // Has to come after setWidget, which switches background filling on.
    stackView->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(stackView);
    column->setContentsMargins(0, kSpacing, 0, kSpacing);
    column->setSpacing(kSpacing);
    // Centred vertically in the scroll view.
    column->addStretch(1);
    column->addStretch(1);
}

// Starts a new row at every even index, so options 0 and 1 share the first row and 2 and 3 the
// second. Needs the layout that setupView installed.
void Setting_more::setupOptions()
{
    auto* column = static_cast<QVBoxLayout*>(stackView->layout());
    QHBoxLayout* row = nullptr;
    for (std::size_t i = 0; i < optionsData.size(); ++i) {
        const Option& option = optionsData[i];
        if (i % 2 == 0) {
            auto* holder = new QWidget;
            holder->setFixedHeight(kRowHeight);
            row = new QHBoxLayout(holder);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(kSpacing);
            rows_.push_back(row);
            // Inserting before the last item keeps the rows in order between the stretches: the
            // first goes to index 1, the second to index 2.
            column->insertWidget(column->count() - 1, holder);
        }
        auto* button = new MoreOptionButton;
        button->buttonText = Bundle::localizedString(option.title);
        button->setText(button->buttonText);
        button->buttonIcon = option.icon;
        // Ignoring the title's width lets the equal stretch factors split the row in half, however
        // long the titles are.
        button->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
        // The handler holds its own copy of the action and doesn't refer back to optionsData.
        connect(button, &QAbstractButton::clicked, this, [action = option.action] { action(); });
        row->addWidget(button, 1);
        buttons_.push_back(button);
        // A last option alone keeps half the row.
        if (i % 2 == 0 && i + 1 == optionsData.size()) {
            auto* filler = new QWidget;
            filler->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Expanding);
            row->addWidget(filler, 1);
        }
    }
}

// Accepts either the table's key or the title as displayed, and returns the first match in option
// order, or null if there is none.
MoreOptionButton* Setting_more::button(const QString& title) const
{
    for (MoreOptionButton* b : buttons_)
        if (b->buttonText == Bundle::localizedString(title) || b->buttonText == title)
            return b;
    return nullptr;
}

// A page 600 wide gives a scroll view 480 wide; below 120 the width stays at 0 instead of going
// negative.
void Setting_more::resizeEvent(QResizeEvent*)
{
    scrollView->setGeometry(kInset, 0, std::max(0, width() - 2 * kInset), height());
}

void Setting_more::review() { OutsideLinks::openStoreReview(); }

void Setting_more::instagram() { OutsideLinks::openInstagram(); }

void Setting_more::feedback() { OutsideLinks::composeFeedbackMail(QString::fromLatin1(OutsideLinks::kFeedbackSubject)); }

void Setting_more::requestTrackingPermission() { OutsideLinks::requestTrackingPermission(); }

} // namespace kiplo
