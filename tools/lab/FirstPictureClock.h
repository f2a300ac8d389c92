#pragma once
// The moments of a start-up as a person sees them: when a window first lies on the screen
// (its first expose) and when a view first paints a picture. Both are read on the main thread,
// in milliseconds since the clock's start.

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <QString>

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

// The floor of a start-up: a bare window of `size` made and shown, then the photo at `path`
// decoded on the main thread at the window's pixel size and painted in it. Times in ms since the
// window's making; none when the photo does not decode or nothing showed within 30 s.
struct BareWindowStart {
    double shownMs = 0, pictureMs = 0;
    double windowToPictureMs() const { return pictureMs - shownMs; }
};
std::optional<BareWindowStart> startBareWindow(const QString& path, QSize size);

} // namespace kiplo::lab
