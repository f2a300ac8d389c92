#pragma once
// The camera screen's mode menu and the screens it opens. The album button lays a panel of six
// tiles (photo editor, video editor, gallery, collage maker, AI edit hub, depth editor) over the
// camera area, with menuView's frame, black at 0.9 (over the whole screen where the camera area
// cannot hold the tiles with the close button clear of them, as in a portrait window; placed
// again as the window's size changes); it stays up until its close button fades it out. Every tile pauses the camera (preview cleared, session stopped on a worker) and presents
// its screen through the presenter table; the navigator's word that the screen has closed
// resumes the camera (the start-up's resumeAfterScreenClosed), the panel still up. A screen
// that cannot be presented resumes the camera at once. Main thread.

#include "camera/PartInterfaces.h"
#include "camera/menu/ScreenPresenters.h"
#include "platform/MainThreadHop.h"

#include <QPointer>
#include <QRectF>
#include <QString>

#include <functional>

class QWidget;

namespace kiplo {

struct CameraOutlets;

class ModeMenu {
public:
    using Action = std::function<void()>;

    // `presenters`: the camera screen's table of the screens it opens; `host`: the screen the
    // panel lies on.
    ModeMenu(const CameraOutlets& outlets, CameraAccess& session, ScreenResume& resume, menu::ScreenPresenters& presenters,
             QWidget& host, OwnerGuard owner);

    // The screens the tiles open.
    menu::ScreenPresenters& presenters;
    // The panel while it is shown (on the root view, with menuView's frame or the root's).
    QWidget* popUpMenuView = nullptr;

    // The album button: nothing while the panel is up or without menuView; else a new panel.
    void touch_albumButton();
    // Fades the panel out over 0.25 s, then removes it and clears popUpMenuView.
    void closeButtonTapped();
    // One tile, 100 × 100 at `frame` (no parent yet): icon, title and a tap calling `action`.
    QWidget* makeModeMenuItem(const QString& title, const QString& symbol, Action action, const QRectF& frame);

    void editPhotoButtonTapped();
    void editVideoButtonTapped();
    void galleryButtonTapped();
    void collageButtonTapped();
    void aiButtonTapped();
    void depthEditorButtonTapped();

private:
    // A presenter's answer: without a screen no closing will come, so the camera
    // resumes now.
    void opened(QWidget* screen, const char* action);

    const CameraOutlets& outlets_;
    CameraAccess& session_;
    ScreenResume& resume_;
    QWidget& host_;
    OwnerGuard owner_;
    // The panel fading out, if any.
    QPointer<QWidget> closing_;
};

} // namespace kiplo
