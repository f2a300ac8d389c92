/*
 * Times a window's first expose and a view's first paint with a picture by filtering the
 * application's events. watch() names the two widgets and installs the filter, eventFilter()
 * stamps each moment once, and the filter removes itself when both are known. startBareWindow()
 * uses the same clock on a plain window to get a baseline: it waits for the expose, then decodes
 * the photo, then waits for the paint. All of it needs a running application object and its event
 * loop.
 */
#include "lab/FirstPictureClock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QImageReader>
#include <QPainter>
#include <QTimer>
#include <QWindow>

namespace kiplo::lab {

FirstPictureClock::FirstPictureClock() { clock_.start(); }

void FirstPictureClock::watch(QWidget& window, QWidget& view, std::function<bool()> hasPicture)
{
    window_ = &window;
    view_ = &view;
    hasPicture_ = std::move(hasPicture);
    // The window's platform window exists only once it shows: its expose is caught application-wide.
    QCoreApplication::instance()->installEventFilter(this);
}

// The application object may already be gone when the clock is destroyed, hence the test.
FirstPictureClock::~FirstPictureClock()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

std::optional<double> FirstPictureClock::windowToPictureMs() const
{
    if (!shown_ || !picture_)
        return std::nullopt;
    return *picture_ - *shown_;
}

bool FirstPictureClock::eventFilter(QObject* watched, QEvent* event)
{
    // An expose event also comes when a window stops being visible, so isExposed() has to confirm
    // it.
    if (!shown_ && event->type() == QEvent::Expose && window_ && watched == window_->windowHandle() &&
        window_->windowHandle()->isExposed())
        shown_ = now();
    else if (!picture_ && event->type() == QEvent::Paint && watched == view_.data() && hasPicture_ && hasPicture_()) {
        // The paint is done once the event loop turns again.
        picture_ = now();
        // The filter runs before the view gets its paint event. The first stamp keeps later paints
        // out of this branch, and the queued one replaces it after the paint. With `this` as
        // context, the call is dropped if the clock is destroyed first.
        QMetaObject::invokeMethod(
            this, [this] { picture_ = now(); }, Qt::QueuedConnection);
    }
    if (shown_ && picture_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    // The events are only observed, so they go on to their receivers.
    return false;
}

namespace {

// A window that paints one picture, filling it.
class BareWindow : public QWidget {
public:
    QImage picture;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::black);
        if (!picture.isNull())
            painter.drawImage(rect(), picture);
    }
};

// Runs the event loop until `done` or 30 s.
bool waitFor(const std::function<bool()>& done)
{
    // Asks `done` every millisecond while events are handled. The loop is not entered if it
    // already holds, and asking once more at the end tells success from the time limit.
    QEventLoop loop;
    QTimer poll, limit;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    poll.start(1);
    limit.setSingleShot(true);
    limit.start(30000);
    if (!done())
        loop.exec();
    return done();
}

} // namespace

std::optional<BareWindowStart> startBareWindow(const QString& path, QSize size)
{
    FirstPictureClock clock;
    BareWindow window;
    window.resize(size);
    clock.watch(window, window, [&window] { return !window.picture.isNull(); });
    window.show();
    if (!waitFor([&] { return clock.windowShownMs().has_value(); }))
        return std::nullopt;
    // Decoding starts only after the expose, so its time lies between the two stamps.
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Decodes just enough pixels to cover the window: 400 × 300 at a pixel ratio of 2 asks for 800
    // × 600, so a 4000 × 2000 photo is read at 1200 × 600.
    const QSize pixels = window.size() * window.devicePixelRatio();
    if (reader.size().isValid())
        reader.setScaledSize(reader.size().scaled(pixels, Qt::KeepAspectRatioByExpanding));
    window.picture = reader.read();
    if (window.picture.isNull())
        return std::nullopt;
    window.update();
    if (!waitFor([&] { return clock.firstPictureMs().has_value(); }))
        return std::nullopt;
    // The paint's own end: the queued stamp after it.
    QCoreApplication::processEvents();
    return BareWindowStart{*clock.windowShownMs(), *clock.firstPictureMs()};
}

} // namespace kiplo::lab
