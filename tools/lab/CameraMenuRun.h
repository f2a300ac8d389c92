#pragma once
// camera-preview's --menu and --tile N: taps the camera screen's album button through the window
// and, with a tile, taps that tile, prints "camera-preview: tile N opened <screen name>", closes
// the screen 1 s later through its own close button and, 2 s after that, prints
// "camera-preview: resumed, session running yes|no, picture moving N ms after the close|no" (when
// the preview, looked at every 100 ms, first differed from the first look at a picture the camera
// gave after the close).

#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <optional>

class QWidget;

namespace kiplo {
class ViewController;
}

namespace kiplo::lab {

class CameraMenuRun {
public:
    CameraMenuRun(QWidget& window, ViewController& screen, std::optional<int> tile);

    // Starts the taps; `finished` runs once the run has nothing more to do.
    void start(std::function<void()> finished);
    bool isFinished() const { return finished_; }

private:
    void closeOpenedScreen();
    void lookAtPreview();
    void finish();

    QWidget& window_;
    ViewController& screen_;
    std::optional<int> tile_;
    QPointer<QWidget> opened_;
    QElapsedTimer sinceClose_;
    QTimer looks_;
    bool renderedSinceClose_ = false;
    QImage lookedAt_; // the first look at the preview after the close
    std::optional<qint64> movedAfterMs_;
    std::function<void()> onFinished_;
    bool finished_ = false;
};

} // namespace kiplo::lab
