#pragma once
// The self-timer's countdown: a number counting down by one every step (1 s by default) inside
// a thin ring that empties as the count runs out, on a clear ground. The owner sets the font and
// colour, starts it and is told once when the count reaches zero (the view stays; its owner
// removes it). Steps run on the main-queue clock. Main thread.

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>

namespace kiplo {

class Timer;

class CountdownTimerView : public QWidget {
    Q_OBJECT
public:
    explicit CountdownTimerView(QWidget* parent = nullptr);
    ~CountdownTimerView() override;

    QColor color() const { return color_; }
    void setColor(const QColor& color);

    // Counts down from `from` (at least 1), one every `step` seconds; a count already running
    // starts over.
    void start(int from, double step = 1.0);
    void stop();
    // The number on show (0 once the count has run out or before a start).
    int remaining() const { return remaining_; }
    int startedFrom() const { return from_; }
    bool isRunning() const;

    // Told once when the count reaches zero.
    std::function<void()> timerDidEnd;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void tick();

    QColor color_ = Qt::white;
    int from_ = 0;
    int remaining_ = 0;
    std::shared_ptr<Timer> timer_;
};

} // namespace kiplo
