/*
 * Lays out and paints a title, a close button and optional pictures on black, and runs the closing
 * sequence once. The title and button are child widgets placed on resize, while pictures are
 * painted directly, each where pictureRect() puts it for the current size. present() configures a
 * screen fully before handing it to the navigator; a click on the button then leads to
 * closeScreen().
 */
#include "PlaceholderScreen.h"

#include "platform/NotificationCenter.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewUtils.h"

#include <QLabel>
#include <QPainter>
#include <QPointer>

namespace kiplo {

namespace {
// Shared by the button, title and picture layout, so a change here moves all three together.
constexpr int kCloseSize = 44;
constexpr int kCloseMargin = 12;
constexpr int kTitleHeight = 28;
} // namespace

PlaceholderScreen::PlaceholderScreen(QString name, QWidget* parent) : QWidget(parent), name_(std::move(name))
{
    setObjectName(name_);
    title_ = new QLabel(name_, this);
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);
    title_->setFont(KiploViewTheme::font(18));
    QPalette pal = title_->palette();
    pal.setColor(QPalette::WindowText, Qt::white);
    title_->setPalette(pal);

    RoundSymbolButtonStyle style;
    style.symbol = "xmark";
    style.symbolSize = 18;
    style.fill = QColor(255, 255, 255, 38);
    style.pressedFill = QColor(255, 255, 255, 60);
    style.circle = true;
    style.size = QSize(kCloseSize, kCloseSize);
    auto* button = new RoundSymbolButton(style, this);
    button->setAccessibleName("Close");
    connect(button, &QAbstractButton::clicked, this, [this] { closeScreen(); });
    close_ = button;
}

PlaceholderScreen::~PlaceholderScreen() = default;

// closed_ is set before posting, so an observer that calls closeScreen() again returns at once.
// Posting may also delete this screen: self notices that, the remaining notifications and the
// dismissal are skipped, and the local copy of the action can still run.
void PlaceholderScreen::closeScreen()
{
    if (closed_)
        return;
    closed_ = true;
    QPointer<PlaceholderScreen> self(this);
    auto action = onClose_;
    for (const std::string& n : notifications_) {
        NotificationCenter::defaultCenter().post(n);
        if (!self)
            break; // an observer closed it already
    }
    if (self)
        dismissScreen(this);
    if (action)
        action();
}

PlaceholderScreen* PlaceholderScreen::present(Navigator& navigator, const QString& name,
                                              std::vector<std::string> closingNotifications,
                                              std::function<void()> onClose)
{
    auto* screen = new PlaceholderScreen(name);
    screen->setClosingNotifications(std::move(closingNotifications));
    screen->setOnClose(std::move(onClose));
    navigator.present(screen, name);
    return screen;
}

void PlaceholderScreen::setPictures(std::vector<QImage> pictures)
{
    pictures_ = std::move(pictures);
    // Having pictures or none decides where the title stands, and no resize event comes to move
    // it.
    layoutTitle();
    update();
}

QRect PlaceholderScreen::pictureRect(std::size_t i) const
{
    if (i >= pictures_.size() || pictures_[i].isNull())
        return {};
    // The space below the title band, shared out in equal columns with a margin around each.
    const int top = kCloseSize + 2 * kCloseMargin + kTitleHeight;
    const QRect area(kCloseMargin, top, width() - 2 * kCloseMargin, height() - top - kCloseMargin);
    const int columns = int(pictures_.size());
    // Two pictures at 390 by 844: the area is 366 by 736 from (12, 96), each column is (366 - 12)
    // / 2 = 177 wide, and they start at x 12 and 201.
    const int columnWidth = (area.width() - (columns - 1) * kCloseMargin) / columns;
    const QRect column(area.left() + int(i) * (columnWidth + kCloseMargin), area.top(), columnWidth, area.height());
    if (column.width() <= 0 || column.height() <= 0)
        return {};
    const QSize fitted = pictures_[i].size().scaled(column.size(), Qt::KeepAspectRatio);
    return QRect(QPoint(column.left() + (column.width() - fitted.width()) / 2, column.top() + (column.height() - fitted.height()) / 2),
                 fitted);
}

void PlaceholderScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // A null picture is skipped but still counts as a column, so its share stays black.
    for (std::size_t i = 0; i < pictures_.size(); ++i)
        if (const QRect at = pictureRect(i); !at.isEmpty())
            p.drawImage(at, pictures_[i]);
}

void PlaceholderScreen::layoutTitle()
{
    // With pictures the name stands in a band at the top; alone it stands in the middle.
    const QRect band = pictures_.empty() ? rect() : QRect(0, kCloseSize + 2 * kCloseMargin, width(), kTitleHeight);
    // Both sides give up 56 pixels, though the button is only on the right, to keep the text
    // centred; at width 390 the title stops at x 334, where the button starts.
    title_->setGeometry(band.adjusted(kCloseSize + kCloseMargin, 0, -(kCloseSize + kCloseMargin), 0));
}

void PlaceholderScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutTitle();
    close_->move(width() - kCloseSize - kCloseMargin, kCloseMargin);
}

} // namespace kiplo
