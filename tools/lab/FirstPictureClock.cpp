#include "lab/FirstPictureClock.h"

#include <QCoreApplication>
#include <QEvent>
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
    if (!shown_ && event->type() == QEvent::Expose && window_ && watched == window_->windowHandle() &&
        window_->windowHandle()->isExposed())
        shown_ = now();
    else if (!picture_ && event->type() == QEvent::Paint && watched == view_.data() && hasPicture_ && hasPicture_()) {
        // The paint is done once the event loop turns again.
        picture_ = now();
        QMetaObject::invokeMethod(
            this, [this] { picture_ = now(); }, Qt::QueuedConnection);
    }
    if (shown_ && picture_ && QCoreApplication::instance())
        QCoreApplication::instance()->removeEventFilter(this);
    return false;
}

} // namespace kiplo::lab
