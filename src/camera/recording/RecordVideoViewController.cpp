/*
 * Plays one movie file in a loop under a bar with a play/pause button and a time label, next to
 * share and close buttons. viewDidLoad builds the player, views and observers once, at the first
 * show or appearance, whichever comes first, so videoURL must be set by then. Playback itself
 * starts in viewDidAppear. The button's state lives in playPauseSelected_ and is not read from the
 * player, so code that starts or pauses playback must keep the two in step.
 */
#include "camera/recording/RecordVideoViewController.h"

#include "camera/LiveCameraScreen.h"
#include "platform/Bundle.h"
#include "platform/Log.h"
#include "platform/NotificationCenter.h"
#include "ui/controls/PlayerLayerView.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/controls/ShareSheet.h"
#include "ui/util/ViewUtils.h"

#include <QFileInfo>
#include <QLabel>

#include <cmath>

namespace kiplo {

namespace {

constexpr int kBarHeight = 80;

RoundSymbolButtonStyle symbolButton(const QString& symbol, double symbolSize, int side)
{
    RoundSymbolButtonStyle style;
    style.symbol = symbol;
    style.symbolSize = symbolSize;
    style.symbolColor = Qt::white;
    style.size = QSize(side, side);
    return style;
}

} // namespace

RecordVideoViewController::RecordVideoViewController(QWidget* parent) : QWidget(parent)
{
    setObjectName("RecordVideoViewController");
}

RecordVideoViewController::~RecordVideoViewController()
{
    // The player is shared and may outlive this view, so its time observer is taken off here;
    // without a load there is neither.
    if (player && timeObserver_)
        player->removeTimeObserver(timeObserver_);
}

std::optional<QString> RecordVideoViewController::timeText(double seconds)
{
    if (!std::isfinite(seconds))
        return std::nullopt;
    // The cast drops the fraction and minutes are not wrapped into hours: 75.9 gives "01:15", 3725
    // gives "62:05".
    const auto whole = static_cast<long long>(seconds);
    return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60);
}

void RecordVideoViewController::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!loaded_)
        viewDidLoad();
}

void RecordVideoViewController::viewDidLoad()
{
    if (loaded_)
        return;
    // Set before anything is built, because layoutViews, called near the end, does nothing while
    // this is false.
    loaded_ = true;
    // closeButtonTapped turns this on again.
    live_camera::setVolumeTouchEnable(false);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::black);
    setPalette(palette);

    // The player and its layer.
    const QString path = videoURL.value_or(QString());
    auto item = std::make_shared<media::PlayerItem>(path.toStdString());
    player = std::make_shared<media::Player>(item);
    playerLayer = new PlayerLayerView(player, this);
    // The handler sits on the item's own status, so it takes a plain pointer: a shared one could
    // keep the item alive through itself.
    itemStatus_ = item->status.subscribeDropFirst([item = item.get(), path](media::PlayerItemStatus status) {
        if (status == media::PlayerItemStatus::failed)
            log("RecordVideoViewController: cannot play " + (path.isEmpty() ? QString("(no video)") : path) + ": " +
                QString::fromStdString(item->error()));
    });

    // The bar and the buttons.
    bottomControlView = new QWidget(this);
    bottomControlView->setAttribute(Qt::WA_StyledBackground);
    bottomControlView->setStyleSheet("background-color: rgba(0, 0, 0, 128);");
    playPauseButton = new RoundSymbolButton(symbolButton("play.fill", 20, 40), bottomControlView);
    connect(playPauseButton, &QAbstractButton::clicked, this, [this] { playPauseButtonTapped(); });
    // Child of the view, not of the bar, so layoutViews places it in the view's coordinates.
    shareButton_ = new RoundSymbolButton(symbolButton("square.and.arrow.up", 18, 30), this);
    connect(shareButton_, &QAbstractButton::clicked, this, [this] { shareButtonTapped(); });
    closeButton_ = new RoundSymbolButton(symbolButton("xmark", 17, 34), this);
    connect(closeButton_, &QAbstractButton::clicked, this, [this] { closeButtonTapped(); });

    // The loop: back to the start at the end of the item.
    endObserver_ = NotificationCenter::defaultCenter().addObserverOnMain(
        media::kPlayerItemDidPlayToEndTime, [this, item](const Notification& n) {
            // The notification is not tied to one player, so the item it carries is compared with
            // ours; an object of another type gives null and is ignored too.
            const auto* ended = std::any_cast<std::shared_ptr<media::PlayerItem>>(&n.object);
            if (!ended || *ended != item)
                return;
            player->seek(media::MediaTime::zero());
            player->play();
        });

    // The time label, at "00:00" until playback reports.
    timeLabel_ = new QLabel(*timeText(0), bottomControlView);
    timeLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    timeLabel_->setFont(Bundle::font("NN1050", 16));
    // The bar's style sheet names no selector and so reaches its children; without "transparent"
    // the label would paint the half-black again behind its text.
    timeLabel_->setStyleSheet("color: white; background: transparent;");

    // Every second of playback.
    timeObserver_ = player->addPeriodicTimeObserver(
        media::MediaTime(1'000'000'000, 1'000'000'000), [label = timeLabel_](media::MediaTime time) {
            // The handler holds a guarded pointer, which turns null once the label is deleted.
            if (!label)
                return;
            // An invalid time becomes NAN, for which timeText gives nothing, so the label keeps
            // its last text.
            if (const auto text = timeText(time.isValid() ? time.seconds() : NAN))
                label->setText(*text);
        });
    layoutViews();
    // Made while the screen shows itself: they show with it.
    for (QWidget* view : std::initializer_list<QWidget*>{playerLayer, bottomControlView, playPauseButton, shareButton_,
                                                         closeButton_, timeLabel_})
        view->show();
}

void RecordVideoViewController::viewDidAppear()
{
    // The navigator may report the appearance before the first show event; the player must exist
    // before play.
    if (!loaded_)
        viewDidLoad();
    player->play();
    setPlayPauseSelected(true);
}

void RecordVideoViewController::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutViews();
}

void RecordVideoViewController::layoutViews()
{
    // A resize can arrive before the load, when the child views are still null.
    if (!loaded_)
        return;
    const int w = width(), h = height();
    playerLayer->setGeometry(rect());
    bottomControlView->setGeometry(0, h - kBarHeight, w, kBarHeight);
    playPauseButton->move(40, 20);
    shareButton_->move(w - 120, 20);
    closeButton_->move(w - 70, 20);
    // Needs the bar's new width from above. The label ends 40 from the right edge, matching the
    // play button's 40 on the left.
    timeLabel_->setGeometry(bottomControlView->width() - 100, 20, 60, 40);
    // The bar goes above the movie, then the buttons above the bar, which they would overlap in a
    // view less than 134 high.
    bottomControlView->raise();
    shareButton_->raise();
    closeButton_->raise();
}

void RecordVideoViewController::setPlayPauseSelected(bool selected)
{
    playPauseSelected_ = selected;
    if (playPauseButton)
        playPauseButton->setStyle(symbolButton(selected ? "pause.fill" : "play.fill", 20, 40));
}

void RecordVideoViewController::playPauseButtonTapped()
{
    if (playPauseSelected_)
        player->pause();
    else
        player->play();
    setPlayPauseSelected(!playPauseSelected_);
}

void RecordVideoViewController::shareButtonTapped()
{
    // Only a movie that plays is shared.
    const auto& item = player ? player->currentItem() : nullptr;
    // The file is looked up again at the tap, since it may have gone after the player opened it.
    if (!videoURL || !item || item->status.value() != media::PlayerItemStatus::readyToPlay ||
        !QFileInfo(*videoURL).isFile())
        return;
    ShareSheet::present(this, ShareItem::file(*videoURL));
}

void RecordVideoViewController::closeButtonTapped()
{
    dismissScreen(this);
    // Touches no member, so it does not depend on this view after the dismissal.
    live_camera::setVolumeTouchEnable(true);
}

} // namespace kiplo
