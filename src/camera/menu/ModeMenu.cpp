#include "camera/menu/ModeMenu.h"

#include "camera/ViewController.h"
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

#include <algorithm>
#include <cmath>
#include <memory>

namespace kiplo {

namespace {

constexpr const char* kEditorDidDisappear = "KiploEditView_Photo_DidDisappear";
constexpr double kFadeStep = 1.0 / 60;

ModeMenu::Action actionOf(menu::ModeTile tile)
{
    switch (tile) {
    case menu::ModeTile::photo: return &ViewController::editPhotoButtonTapped;
    case menu::ModeTile::video: return &ViewController::editVideoButtonTapped;
    case menu::ModeTile::gallery: return &ViewController::galleryButtonTapped;
    case menu::ModeTile::collage: return &ViewController::collageButtonTapped;
    case menu::ModeTile::ai: return &ViewController::aiButtonTapped;
    case menu::ModeTile::focus: return &ViewController::depthEditorButtonTapped;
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
    line->setGeometry(frame.toAlignedRect());
    line->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QColor clear(255, 255, 255, 0), light = QColor::fromRgbF(1, 1, 1, 0.3f);
    applyGradient(line, {clear, light, light, clear}, vertical ? QPointF(0.5, 0) : QPointF(0, 0.5),
                  vertical ? QPointF(0.5, 1) : QPointF(1, 0.5));
    return line;
}

} // namespace

ModeMenu::ModeMenu(ViewController& screen) : screen_(screen) {}

void ModeMenu::touch_albumButton()
{
    ViewController& s = screen_;
    if (s.popUpMenuView || !s.menuView)
        return;
    auto* panel = new QWidget(&s);
    panel->setObjectName(QStringLiteral("popUpMenuView"));
    panel->setGeometry(s.menuView->geometry());
    panel->setAutoFillBackground(true);
    QPalette pal = panel->palette();
    pal.setColor(QPalette::Window, QColor::fromRgbF(0, 0, 0, 0.9f));
    panel->setPalette(pal);
    s.popUpMenuView = panel;

    const menu::ModeMenuGeometry g = menu::modeMenuGeometry(QSizeF(panel->size()));
    for (std::size_t i = 0; i < menu::kModeTiles.size(); ++i) {
        const menu::ModeTileSpec& spec = menu::kModeTiles[i];
        QWidget* tile = makeModeMenuItem(QString::fromLatin1(spec.title), QString::fromLatin1(spec.symbol),
                                         actionOf(spec.tile), g.tiles[i]);
        tile->setParent(panel);
    }
    for (const QRectF& frame : g.verticalSeparators)
        separator(panel, frame, true);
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
    QObject::connect(close, &QAbstractButton::clicked, &s, [&s] { s.closeButtonTapped(); });

    panel->show();
    panel->raise();
}

QWidget* ModeMenu::makeModeMenuItem(const QString& title, const QString& symbol, Action action, const QRectF& frame)
{
    ViewController& s = screen_;
    auto* tile = new menu::ModeMenuTile(title, symbol, [&s, action] {
        if (action)
            (s.*action)();
    });
    tile->setObjectName(title);
    tile->setGeometry(tileRect(frame));
    return tile;
}

void ModeMenu::closeButtonTapped()
{
    QWidget* panel = screen_.popUpMenuView;
    if (!panel || closing_ == panel)
        return;
    closing_ = panel;
    // Nothing on the panel answers while it fades.
    panel->setEnabled(false);
    const double start = MainQueue::now();
    auto fade = Timer::scheduled(kFadeStep, true, [guard = OwnerGuard(panel), panel, start](Timer& timer) {
        if (!guard.alive())
            return timer.invalidate();
        setAlpha(panel, 1 - std::clamp((MainQueue::now() - start) / menu::kCloseFadeSeconds, 0.0, 1.0));
    });
    ViewController& s = screen_;
    runOnMainAfter(panel, menu::kCloseFadeSeconds, [&s, panel, fade] {
        fade->invalidate();
        if (s.popUpMenuView == panel)
            s.popUpMenuView = nullptr;
        delete panel;
    });
}

void ModeMenu::opened(QWidget* screen, const char* action)
{
    if (screen)
        return;
    log(std::string("⚠️ [ViewController] ") + action + ": the screen could not be opened; the camera resumes");
    screen_.resumeAfterScreenClosed();
}

void ModeMenu::editPhotoButtonTapped()
{
    screen_.pauseCamera();
    opened(presenters.photoEditor ? presenters.photoEditor() : nullptr, "editPhotoButtonTapped");
}

void ModeMenu::editVideoButtonTapped()
{
    log("editVideoButtonTapped");
    screen_.pauseCamera();
    screen_.volumeShutterBlock = true;
    opened(presenters.videoEditor ? presenters.videoEditor() : nullptr, "editVideoButtonTapped");
}

void ModeMenu::galleryButtonTapped()
{
    ViewController& s = screen_;
    // The gallery runs the pause itself, first.
    opened(presenters.gallery ? presenters.gallery([&s] { s.pauseCamera(); }) : nullptr, "galleryButtonTapped");
}

void ModeMenu::collageButtonTapped()
{
    ViewController& s = screen_;
    s.pauseCamera();
    // The collage maker closes through its opener: dismissed, then the notification, unless the
    // camera screen has gone meanwhile.
    auto shown = std::make_shared<QPointer<QWidget>>();
    menu::CollageRequest request;
    request.selectedType = menu::CollageType::basic;
    request.onShareImage = [](const QString& url) { menu::shareCollage(url); };
    request.onClose = s.owner().guard([shown] {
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
    screen_.pauseCamera();
    screen_.volumeShutterBlock = true;
    opened(presenters.aiEditHub ? presenters.aiEditHub() : nullptr, "aiButtonTapped");
}

void ModeMenu::depthEditorButtonTapped()
{
    screen_.pauseCamera();
    opened(presenters.depthEditor ? presenters.depthEditor() : nullptr, "depthEditorButtonTapped");
}

} // namespace kiplo
