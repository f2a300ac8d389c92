#pragma once
// The full-view player of one recorded video: the movie in a loop over black, a translucent bar
// at the bottom with the play/pause button and the running time, and share and close buttons at
// the top right. While it is shown the camera screen's volume-key flag is off. The caller sets
// `videoURL` and presents it through the main navigator; the navigator's appearance starts
// playback. Without a playable file it stays black at "00:00" and says why in the log.

#include "media/video/Player.h"
#include "platform/Cancellable.h"
#include "platform/ui/Navigator.h"

#include <QLabel>
#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>


namespace kiplo {

class PlayerLayerView;
class RoundSymbolButton;

class RecordVideoViewController : public QWidget, public ScreenEvents {
    Q_OBJECT
public:
    explicit RecordVideoViewController(QWidget* parent = nullptr);
    ~RecordVideoViewController() override;

    // Empty until the view loads.
    std::shared_ptr<media::Player> player;
    PlayerLayerView* playerLayer = nullptr;
    QWidget* bottomControlView = nullptr;
    RoundSymbolButton* playPauseButton = nullptr;
    // The movie to play; set before the view loads.
    std::optional<QString> videoURL;

    // At the first showing, and when the navigator shows it.
    void viewDidLoad();
    void viewDidAppear();

    void playPauseButtonTapped();
    void shareButtonTapped();
    void closeButtonTapped();
    // The play/pause button's selected state (it then shows "pause.fill").
    bool isPlayPauseSelected() const { return playPauseSelected_; }

    RoundSymbolButton* shareButton() const { return shareButton_; }
    RoundSymbolButton* closeButton() const { return closeButton_; }
    QLabel* timeLabel() const { return timeLabel_; }
    // "%02d:%02d" of the whole minutes and the remaining seconds of `seconds` (truncated to a
    // whole second); none for a time that is not finite.
    static std::optional<QString> timeText(double seconds);

    void screenDidAppear() override { viewDidAppear(); }

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutViews();
    void setPlayPauseSelected(bool selected);

    bool loaded_ = false;
    bool playPauseSelected_ = false;
    RoundSymbolButton* shareButton_ = nullptr;
    RoundSymbolButton* closeButton_ = nullptr;
    QPointer<QLabel> timeLabel_;
    Cancellable endObserver_;
    Cancellable itemStatus_;
    media::TimeObserverToken timeObserver_;
};

} // namespace kiplo
