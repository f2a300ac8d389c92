#pragma once
// VideoRecordUI: the recording indicator over the preview. A red time box (70 × 26, minutes ":"
// seconds) 10 pt below the top, centred, with a blinking red dot 10 pt after it; the view's own
// background is black while a recording is being prepared and clear once frames are written.
// It ignores touches and starts hidden (alpha 0).
//
// blinkDot(), fadeOut() and stopTimer() may be called from any thread (the frame loop calls them
// from its frame queue); each does its work on the main queue. The count runs on a one-second
// main-queue timer.

#include <QColor>
#include <QWidget>

#include <memory>

class QLabel;

namespace kiplo {

class AnimatedValue;
class Timer;

class VideoRecordUI : public QWidget {
    Q_OBJECT
public:
    // The time box.
    static constexpr int kBoxWidth = 70;
    static constexpr int kBoxHeight = 26;
    static constexpr int kBoxTop = 10;
    static constexpr int kDotSide = 10;
    static constexpr int kDotGap = 10;
    static constexpr double kTick = 1.0;
    static constexpr double kBackgroundFade = 0.15;
    static constexpr double kDotBlink = 0.5;

    explicit VideoRecordUI(QWidget* parent = nullptr);
    ~VideoRecordUI() override;

    // Shows the indicator and starts counting from 00:00; nothing while it is shown.
    void blinkDot();
    // The dark background cleared (the writer has begun writing).
    void fadeOut();
    // Hides the indicator and stops counting.
    void stopTimer();

    // Internal steps, main thread.
    void startTimer();
    void updateTimeLabel();

    double recordingTime() const { return recordingTime_; }
    bool isCounting() const;
    QLabel* minutesLabel() const { return minutesLabel_; }
    QLabel* secondsLabel() const { return secondsLabel_; }
    QWidget* blinkingDot() const { return blinkingDot_; }
    QWidget* timeLabelContainer() const { return timeLabelContainer_; }
    // The background as painted now (alpha 0: clear).
    QColor backgroundColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutParts();
    void tick();

    double recordingTime_ = 0;
    std::shared_ptr<Timer> timer_;
    QLabel* minutesLabel_ = nullptr;
    QLabel* colonLabel_ = nullptr;
    QLabel* secondsLabel_ = nullptr;
    QWidget* blinkingDot_ = nullptr;
    QWidget* timeLabelContainer_ = nullptr;
    // 0 clear … 1 black.
    AnimatedValue* background_ = nullptr;
    AnimatedValue* dotAlpha_ = nullptr;
};

} // namespace kiplo
