#pragma once
// The moments of a start-up as a person sees them: when a window first lies on the screen
// (its first expose) and when a view first paints a picture. Both are read on the main thread,
// in milliseconds since the clock's start.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace kiplo::lab {

class FirstPictureClock : public QObject {
public:
    // The clock starts at once; what it watches may be made later.
    FirstPictureClock();
    ~FirstPictureClock() override;

    // `hasPicture` says whether `view` has a picture to paint; its first paint with one is the
    // first picture.
    void watch(QWidget& window, QWidget& view, std::function<bool()> hasPicture);
    double elapsedMs() const { return now(); }
    std::optional<double> windowShownMs() const { return shown_; }
    std::optional<double> firstPictureMs() const { return picture_; }
    // The first picture's time after the window showed.
    std::optional<double> windowToPictureMs() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double now() const { return double(clock_.nsecsElapsed()) / 1e6; }

    QPointer<QWidget> window_, view_;
    std::function<bool()> hasPicture_;
    QElapsedTimer clock_;
    std::optional<double> shown_, picture_;
};

} // namespace kiplo::lab
