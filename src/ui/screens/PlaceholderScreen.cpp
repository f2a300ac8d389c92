/*
 * Shows a black screen with a centred white name and a round close button, and runs the closing
 * sequence behind that button. present() makes the screen, gives it its notifications and closing
 * action, and hands it to the navigator. Closing posts the notifications in order, dismisses the
 * screen if it still exists, then runs the action. The constructor only creates the label and
 * button; resizeEvent() places them.
 */
#include "ui/screens/PlaceholderScreen.h"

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
constexpr int kCloseSize = 44;
constexpr int kCloseMargin = 12;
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

void PlaceholderScreen::closeScreen()
{
    if (closed_)
        return;
    // Set before anything is posted, so a second click or an observer that calls back in here
    // finds the close already under way.
    closed_ = true;
    QPointer<PlaceholderScreen> self(this);
    // Copied to the stack because an observer may delete the screen, and onClose_ with it; the
    // action still runs then. For the same reason the loop leaves before it touches notifications_
    // again.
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

void PlaceholderScreen::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
}

void PlaceholderScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Inset by 56 on both sides, so the title stays centred and clear of the button: at width 400
    // it spans 288 from x 56, and the button sits at x 344.
    title_->setGeometry(rect().adjusted(kCloseSize + kCloseMargin, 0, -(kCloseSize + kCloseMargin), 0));
    close_->move(width() - kCloseSize - kCloseMargin, kCloseMargin);
}

} // namespace kiplo
