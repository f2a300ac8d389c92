/*
 * Builds the camera screen's menu panel, keeps it placed as the window changes, and turns a tap on
 * a tile into a paused camera and a presented screen. touch_albumButton creates the panel as a
 * child of the host, with tiles, separators and close button as its own children; placePanel later
 * finds those again by type, object name and order. The tile handlers pass the presenter's result
 * to opened, which resumes the camera on null. popUpMenuView stays set until the fade has ended
 * and the panel is deleted, so a second panel cannot be built over one that is still fading.
 */
#include "camera/menu/ModeMenu.h"

#include "camera/layout/CameraOutlets.h"
#include "camera/menu/ModeMenuGeometry.h"
#include "camera/menu/ModeMenuTile.h"
#include "platform/Log.h"
#include "platform/MainQueue.h"
#include "platform/MainThreadHop.h"
#include "platform/NotificationCenter.h"
#include "platform/ui/Navigator.h"
#include "ui/controls/RoundSymbolButton.h"
#include "ui/util/ViewAlpha.h"
#include "ui/util/ViewUtils.h"

#include <QAbstractButton>
#include <QEvent>
#include <QPointer>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kiplo {

namespace {

constexpr const char* kEditorDidDisappear = "KiploEditView_Photo_DidDisappear";
constexpr double kFadeStep = 1.0 / 60;

// Maps a tile to the handler its tap runs. The result is called unchecked through ->*, so each
// entry of kModeTiles needs a case here; the null return is reached only by a value outside the
// enumerators.
void (ModeMenu::*actionOf(menu::ModeTile tile))()
{
    switch (tile) {
    case menu::ModeTile::photo: return &ModeMenu::editPhotoButtonTapped;
    case menu::ModeTile::video: return &ModeMenu::editVideoButtonTapped;
    case menu::ModeTile::gallery: return &ModeMenu::galleryButtonTapped;
    case menu::ModeTile::collage: return &ModeMenu::collageButtonTapped;
    case menu::ModeTile::ai: return &ModeMenu::aiButtonTapped;
    case menu::ModeTile::focus: return &ModeMenu::depthEditorButtonTapped;
    }
    return nullptr;
}

// A frame in whole points, its origin rounded.
QRect tileRect(const QRectF& r) { return QRect(int(std::lround(r.x())), int(std::lround(r.y())), int(r.width()), int(r.height())); }

// A hairline of white fading in and out along its length (0, 0.3, 0.3, 0). A line thinner than a
// point covers the one point it lies on; its exact frame is kept as the property "frame".
QWidget* separator(QWidget* panel, const QRectF& frame, bool vertical)
{
    auto* line = new QWidget(panel);
    line->setObjectName(QStringLiteral("separator"));
    line->setProperty("frame", frame);
    line->setProperty("vertical", vertical);
    line->setGeometry(frame.toAlignedRect());
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QColor clear(255, 255, 255, 0), light = QColor::fromRgbF(1, 1, 1, 0.3f);
    // The end points are fractions of the line's own size: top centre to bottom centre for a
    // vertical line, left to right for a horizontal one.
    applyGradient(line, {clear, light, light, clear}, vertical ? QPointF(0.5, 0) : QPointF(0, 0.5),
                  vertical ? QPointF(0.5, 1) : QPointF(1, 0.5));
    return line;
}

// The panel's frame on the host: menuView's, unless that cannot hold the grid with the close
// button clear of it; then the whole host.
QRect panelFrame(const QWidget& menuView, const QWidget& host)
{
    // The geometry is in the coordinates of menuView's parent and is used on the host unconverted,
    // so both must share an origin.
    const QRect area = menuView.geometry();
    return menu::holdsGridAndClose(QSizeF(area.size())) ? area : host.rect();
}

// The panel at `frame`, its tiles, separators and close button placed for its size.
void placePanel(QWidget* panel, const QRect& frame)
{
    panel->setGeometry(frame);
    const menu::ModeMenuGeometry g = menu::modeMenuGeometry(QSizeF(frame.size()));
    std::size_t tile = 0, vertical = 0;
    // Children come in the order they were added, so the n-th tile takes the n-th frame and the
    // vertical separators take theirs left to right. Raising or re-adding a single tile would
    // change that order and swap frames.
    for (QObject* child : panel->children()) {
        if (auto* t = qobject_cast<menu::ModeMenuTile*>(child); t && tile < g.tiles.size()) {
            t->setGeometry(tileRect(g.tiles[tile++]));
        } else if (child->objectName() == QLatin1String("separator")) {
            auto* line = static_cast<QWidget*>(child);
            const QRectF lineFrame = line->property("vertical").toBool() && vertical < g.verticalSeparators.size()
                ? g.verticalSeparators[vertical++]
                : g.horizontalSeparator;
            line->setProperty("frame", lineFrame);
            line->setGeometry(lineFrame.toAlignedRect());
        } else if (child->objectName() == QLatin1String("closeButton")) {
            // Only the position changes; the button keeps the size its style gave it.
            static_cast<QWidget*>(child)->move(tileRect(g.closeButton).topLeft());
        }
    }
}

// Places the panel again whenever the host or menuView changes its size or place (a window
// resized with the menu up). A child of the panel: it goes with it.
class PanelFollower : public QObject {
public:
    // The filter watches menuView and the host, not the panel, so placing the panel does not
    // trigger it again. The host is the panel's parent and may be held by reference; menuView may
    // go first, hence the QPointer.
    PanelFollower(QWidget* panel, QWidget* menuView, QWidget& host)
        : QObject(panel), panel_(panel), menuView_(menuView), host_(host)
    {
        menuView->installEventFilter(this);
        host.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const bool moved = event->type() == QEvent::Resize || event->type() == QEvent::Move;
        // Qt sends these events after the widget has taken its new geometry, so panelFrame already
        // reads the new values and may switch between menuView's area and the whole host.
        if (moved && (watched == menuView_ || watched == &host_) && menuView_)
            placePanel(panel_, panelFrame(*menuView_, host_));
        // False lets the event go on to the watched widget, which still needs it for its own
        // layout.
        return false;
    }

private:
    QWidget* panel_;
    QPointer<QWidget> menuView_;
    QWidget& host_;
};

} // namespace

// Everything but the owner guard is kept by reference and must outlive the menu. The presenter
// table is read at each tap, so an entry replaced later takes effect from the next tap on.
ModeMenu::ModeMenu(const CameraOutlets& outlets, CameraAccess& session, ScreenResume& resume,
                   menu::ScreenPresenters& table, QWidget& host, OwnerGuard owner)
    : presenters(table), outlets_(outlets), session_(session), resume_(resume), host_(host), owner_(std::move(owner))
{
}

void ModeMenu::touch_albumButton()
{
    if (popUpMenuView || !outlets_.menuView)
        return;
    auto* panel = new QWidget(&host_);
    panel->setObjectName(QStringLiteral("popUpMenuView"));
    // A plain child widget does not paint its palette's window colour unless this is set; without
    // it the dark backing would be missing.
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, QColor::fromRgbF(0, 0, 0, 0.9f));
    panel->setPalette(pal);
    popUpMenuView = panel;

    new PanelFollower(panel, outlets_.menuView, host_);
    const QRect frame = panelFrame(*outlets_.menuView, host_);
    const menu::ModeMenuGeometry g = menu::modeMenuGeometry(QSizeF(frame.size()));
    for (std::size_t i = 0; i < menu::kModeTiles.size(); ++i) {
        const menu::ModeTileSpec& spec = menu::kModeTiles[i];
        QWidget* tile = makeModeMenuItem(QString::fromLatin1(spec.title), QString::fromLatin1(spec.symbol),
                                         [this, action = actionOf(spec.tile)] { (this->*action)(); }, g.tiles[i]);
        // Tiles join the panel in kModeTiles order, which placePanel relies on, and before the
        // panel is shown, so that they appear together with it.
        tile->setParent(panel);
    }
    for (const QRectF& line : g.verticalSeparators)
        separator(panel, line, true);
    separator(panel, g.horizontalSeparator, false);

    RoundSymbolButtonStyle style;
    style.symbol = QStringLiteral("xmark");
    style.symbolColor = QColor::fromRgbF(1, 1, 1, 0.8f);
    style.fill = QColor::fromRgbF(0, 0, 0, 0.6f);
    style.outline = QColor::fromRgbF(1, 1, 1, 0.1f);
    style.outlineWidth = 0.5;
    style.size = g.closeButton.size().toSize();
    auto* close = new RoundSymbolButton(style, panel);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setAccessibleName(QStringLiteral("Close"));
    close->move(tileRect(g.closeButton).topLeft());
    // With the host as context, the connection ends when either the button or the host is
    // destroyed.
    QObject::connect(close, &QAbstractButton::clicked, &host_, [this] { closeButtonTapped(); });
    // The children already have frames for this size; this call is what gives the panel itself its
    // geometry.
    placePanel(panel, frame);

    panel->show();
    panel->raise();
}

// The caller owns the returned tile until it gives it a parent. An empty action makes a tile whose
// tap does nothing.
QWidget* ModeMenu::makeModeMenuItem(const QString& title, const QString& symbol, Action action, const QRectF& frame)
{
    auto* tile = new menu::ModeMenuTile(title, symbol, [action] {
        if (action)
            action();
    });
    tile->setObjectName(title);
    tile->setGeometry(tileRect(frame));
    return tile;
}

void ModeMenu::closeButtonTapped()
{
    QWidget* panel = popUpMenuView;
    // The null test comes first because closing_ is null too when nothing is fading. A second tap
    // during the fade stops here, so only one timer and one deletion are set up. As a QPointer,
    // closing_ clears itself when the panel dies, so a later panel at the same address is not
    // taken for one already closing.
    if (!panel || closing_ == panel)
        return;
    closing_ = panel;
    // Nothing on the panel answers while it fades.
    panel->setEnabled(false);
    const double start = MainQueue::now();
    // Opacity follows the elapsed time and not the number of ticks, so late ticks do not lengthen
    // the fade: 0.125 s after the start it is 1 − 0.125 / 0.25 = 0.5. The clamp keeps a tick after
    // 0.25 s from giving a negative value. The guard stops the timer if the panel is destroyed
    // early, for example along with its host.
    auto fade = Timer::scheduled(kFadeStep, true, [guard = OwnerGuard(panel), panel, start](Timer& timer) {
        if (!guard.alive())
            return timer.invalidate();
        setAlpha(panel, 1 - std::clamp((MainQueue::now() - start) / menu::kCloseFadeSeconds, 0.0, 1.0));
    });
    runOnMainAfter(panel, menu::kCloseFadeSeconds, [this, panel, fade] {
        // The timer stops before the panel is deleted, since its callback holds a raw pointer to
        // it. Clearing popUpMenuView lets the album button build a new panel.
        fade->invalidate();
        if (popUpMenuView == panel)
            popUpMenuView = nullptr;
        delete panel;
    });
}

// Does nothing for a real screen, whose closing resumes the camera later. On null it resumes at
// once, so handlers pause the camera before they call the presenter, not after.
void ModeMenu::opened(QWidget* screen, const char* action)
{
    if (screen)
        return;
    log(std::string("⚠️ [ViewController] ") + action + ": the screen could not be opened; the camera resumes");
    resume_.resumeAfterScreenClosed();
}

void ModeMenu::editPhotoButtonTapped()
{
    session_.pauseCamera();
    opened(presenters.photoEditor ? presenters.photoEditor() : nullptr, "editPhotoButtonTapped");
}

void ModeMenu::editVideoButtonTapped()
{
    log("editVideoButtonTapped");
    session_.pauseCamera();
    // Of the six handlers, only this one and aiButtonTapped also set the volume shutter block.
    session_.setVolumeShutterBlock(true);
    opened(presenters.videoEditor ? presenters.videoEditor() : nullptr, "editVideoButtonTapped");
}

void ModeMenu::galleryButtonTapped()
{
    // The gallery runs the pause itself, first.
    opened(presenters.gallery ? presenters.gallery([this] { session_.pauseCamera(); }) : nullptr, "galleryButtonTapped");
}

void ModeMenu::collageButtonTapped()
{
    session_.pauseCamera();
    // The collage maker closes through its opener: dismissed, then the notification, unless the
    // camera screen has gone meanwhile.
    auto shown = std::make_shared<QPointer<QWidget>>();
    // The close callback has to be built before the collage widget exists, so it shares a slot
    // that is filled once the presenter returns. The slot holds a QPointer and reads null if the
    // widget has been deleted by then. Without a navigator there is nothing to dismiss and the
    // notification is posted directly.
    menu::CollageRequest request;
    request.selectedType = CollageType::basic;
    request.onShareImage = [](const QString& url) { menu::shareCollage(url); };
    request.onClose = owner_.guard([shown] {
        const auto posted = [] { NotificationCenter::defaultCenter().post(kEditorDidDisappear); };
        if (Navigator* navigator = Navigator::main())
            navigator->dismiss(shown->data(), posted);
        else
            posted();
    });
    QWidget* collage = presenters.collage ? presenters.collage(std::move(request)) : nullptr;
    *shown = collage;
    opened(collage, "collageButtonTapped");
}

void ModeMenu::aiButtonTapped()
{
    session_.pauseCamera();
    session_.setVolumeShutterBlock(true);
    opened(presenters.aiEditHub ? presenters.aiEditHub() : nullptr, "aiButtonTapped");
}

void ModeMenu::depthEditorButtonTapped()
{
    session_.pauseCamera();
    opened(presenters.depthEditor ? presenters.depthEditor() : nullptr, "depthEditorButtonTapped");
}

} // namespace kiplo
