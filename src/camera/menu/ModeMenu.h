#pragma once
// The camera screen's mode menu and the screens it opens. The album button lays a panel of six
// tiles (photo editor, video editor, gallery, collage maker, AI edit hub, depth editor) over the
// camera area, with menuView's frame, black at 0.9; it stays up until its close button fades it
// out. Every tile pauses the camera (preview cleared, session stopped on a worker) and presents
// its screen through the presenter table; the screen's closing notification resumes the camera
// (ViewController::resumeAfterScreenClosed), the panel still up. A screen that cannot be
// presented resumes the camera at once. Main thread.

#include "camera/menu/ScreenPresenters.h"

#include <QPointer>
#include <QRectF>
#include <QString>

class QWidget;

namespace kiplo {

class ViewController;

class ModeMenu {
public:
    using Action = void (ViewController::*)();

    explicit ModeMenu(ViewController& screen);

    // The screens the tiles open (the real ones or their stand-ins by default).
    menu::ScreenPresenters presenters = menu::ScreenPresenters::defaults();

    // The album button: nothing while the panel is up or without menuView; else a new panel.
    void touch_albumButton();
    // Fades the panel out over 0.25 s, then removes it and clears popUpMenuView.
    void closeButtonTapped();
    // One tile, 100 × 100 at `frame` (no parent yet): icon, title and a tap calling `action` on the
    // screen.
    QWidget* makeModeMenuItem(const QString& title, const QString& symbol, Action action, const QRectF& frame);

    void editPhotoButtonTapped();
    void editVideoButtonTapped();
    void galleryButtonTapped();
    void collageButtonTapped();
    void aiButtonTapped();
    void depthEditorButtonTapped();

private:
    // A presenter's answer: without a screen no closing notification will come, so the camera
    // resumes now.
    void opened(QWidget* screen, const char* action);

    ViewController& screen_;
    // The panel fading out, if any.
    QPointer<QWidget> closing_;
};

} // namespace kiplo
