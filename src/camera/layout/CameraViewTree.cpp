/*
 * Makes the widgets of the camera screen under one root and hands them out as plain pointers in
 * the outlets, while Qt parenthood owns them. Siblings made later lie above earlier ones, so the
 * order of creation is also the stacking order. Most views get no position here: MainLayout places
 * them, but first reads back some of the sizes set here and keeps them for each later layout. The
 * dials do not report anywhere until MainLayout gives them their delegates.
 */
#include "camera/layout/CameraViewTree.h"

#include "camera/PartInterfaces.h"
#include "camera/film/FilterViewController.h"
#include "camera/layout/CameraOutlets.h"
#include "camera/layout/PreviewBackdrop.h"
#include "camera/layout/WhiteBalanceController.h"
#include "camera/session/CameraSelectViewController.h"
#include "controls/BiasSliderView.h"
#include "controls/PickerDials.h"
#include "controls/RotatingCircleView.h"
#include "gpu/ImageView.h"
#include "platform/Bundle.h"
#include "ui/controls/BundleImage.h"
#include "ui/controls/CustomSlider.h"
#include "ui/theme/KiploTheme.h"
#include "ui/util/ViewAlpha.h"

#include <QLabel>
#include <QPainter>

namespace kiplo {

namespace {

// The left menu's buttons (and the settings button, alike): the column's width, each this high,
// the picture fitted in a square.
constexpr int kLeftColumnWidth = 60;
// Nine buttons of this height make a wrapper of 342 points, which a column of 366 centres with 12
// points left above and below.
constexpr int kMenuButtonHeight = 38;
constexpr double kMenuPicture = 26;
// The shutter and the saving notice.
constexpr int kShutterSide = 66;
// MainLayout repeats these numbers as kBadgeWidth and kBadgeHeight when it places the notice and
// the badge, so change them together.
constexpr QSize kSaveNotice(60, 20);
constexpr QSize kModeBadge(35, 18);
// The backdrop's and the left column's corners.
constexpr double kBackdropRadius = 4;
constexpr double kColumnRadius = 6;

QWidget* plainView(QWidget* parent, const char* name)
{
    auto* view = new QWidget(parent);
    view->setObjectName(QString::fromLatin1(name));
    return view;
}

// A plain child widget does not paint its palette's window colour unless auto-fill is on. The
// palette is changed as a copy and must be set back to take effect.
void fillBlack(QWidget* view)
{
    view->setAutoFillBackground(true);
    QPalette pal = view->palette();
    pal.setColor(QPalette::Window, Qt::black);
    view->setPalette(pal);
}

QLabel* textLabel(QWidget* parent, const char* name, Qt::Alignment alignment)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(alignment);
    label->setFont(Bundle::font(QStringLiteral("DINAlternate-Bold"), 12));
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}

// Takes its width from the wrapper, which must therefore have its size before the first button is
// made. The index is the row: index 3 puts the button at y = 114.
BundleImageButton* menuButton(QWidget* wrapper, int index, const char* name, const BundlePicture& picture)
{
    auto* button = new BundleImageButton(QSize(wrapper->width(), kMenuButtonHeight), picture, wrapper);
    button->setObjectName(QString::fromLatin1(name));
    button->setPictureSize(QSizeF(kMenuPicture, kMenuPicture));
    button->move(0, index * kMenuButtonHeight);
    return button;
}

// For the 66-point shutter r is 33: the ring's 3-point pen, centred on radius 31, covers 29.5 to
// 32.5 and so stays inside the frame. The disc has radius 25, which leaves a gap of 4.5 points,
// and turns grey while the button is down.
void paintShutter(QPainter& p, const QRectF& frame, bool down)
{
    const QPointF c = frame.center();
    const double r = frame.width() / 2;
    p.setPen(QPen(Qt::white, 3));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(c, r - 2, r - 2);
    p.setPen(Qt::NoPen);
    p.setBrush(down ? QColor(200, 200, 200) : QColor(Qt::white));
    p.drawEllipse(c, r - 8, r - 8);
}

} // namespace

void buildCameraViewTree(QWidget& root, CameraOutlets& s, BundleImageView*& focusMark, const CameraAccess& session,
                         CameraSelectViewController::Host lens)
{
    // ---- the root's views, back to front
    s.displayBG = new BundleImageView({}, &root);
    s.displayBG->setObjectName(QStringLiteral("displayBG"));
    s.displayBG->setFill(KiploTheme::surface(), kBackdropRadius);

    s.leftMenu = plainView(&root, "leftMenu");
    // The width counts at once, since the wrapper below copies it. The height lasts only until the
    // first layout, which sets that of the camera area.
    s.leftMenu->resize(kLeftColumnWidth, 366);
    s.leftMenuBg = new BundleImageView({}, s.leftMenu);
    s.leftMenuBg->setObjectName(QStringLiteral("leftMenuBg"));
    s.leftMenuBg->setFill(KiploTheme::surface(), kColumnRadius);
    s.leftMenuWrapper = plainView(s.leftMenu, "leftMenuWrapper");
    // The 9 must match the number of buttons made below. MainLayout reads this size before its
    // first placing and centres the wrapper by it in the column.
    s.leftMenuWrapper->resize(s.leftMenu->width(), 9 * kMenuButtonHeight);
    // Counts the rows, so each button lands under the one before. MainLayout::leftMenuButtons
    // lists the same buttons and places them again by its own order, so a new or moved button must
    // be changed there too.
    int row = 0;
    s.filterBtn = menuButton(s.leftMenuWrapper, row++, "filterBtn", BundlePicture::symbol(QStringLiteral("film")));
    s.wbBtn = menuButton(s.leftMenuWrapper, row++, "wbBtn", BundlePicture::symbol(QStringLiteral("thermometer.sun")));
    s.cameraFrontBtn =
        menuButton(s.leftMenuWrapper, row++, "cameraFrontBtn", BundlePicture::symbol(QStringLiteral("camera.aperture")));
    s.flashBtn = menuButton(s.leftMenuWrapper, row++, "flashBtn", BundlePicture::image(QStringLiteral("rightBtn_off")));
    s.dateBtn = menuButton(s.leftMenuWrapper, row++, "dateBtn", BundlePicture::image(QStringLiteral("dateBtn_off")));
    s.faceEffectBtn = menuButton(s.leftMenuWrapper, row++, "faceEffectBtn", BundlePicture::image(QStringLiteral("faceBtn_on")));
    s.timerButton = menuButton(s.leftMenuWrapper, row++, "timerButton", BundlePicture::image(QStringLiteral("timer")));
    s.modeBtn = menuButton(s.leftMenuWrapper, row++, "modeBtn", BundlePicture::image(QStringLiteral("modeBtn")));
    s.albumButton =
        menuButton(s.leftMenuWrapper, row++, "albumButton", BundlePicture::symbol(QStringLiteral("photo.on.rectangle")));

    // The shutter column: the shutter, above it the mode badge and the saving notice, below it
    // the settings button.
    s.rightMenu = plainView(&root, "rightMenu");
    // The layout keeps this width while the columns stand beside the camera area, and replaces the
    // height.
    s.rightMenu->resize(115, 366);
    auto* shutter = new PaintedButton(QSize(kShutterSide, kShutterSide), {}, s.rightMenu);
    // Set after construction because the painter asks the button itself whether it is down, and
    // the pointer it captures exists only once the button is made.
    shutter->setPainter([shutter](QPainter& p, const QRectF& frame) { paintShutter(p, frame, shutter->isDown()); });
    shutter->setObjectName(QStringLiteral("shutterButton"));
    s.shutterButton = shutter;
    s.mode_image = new BundleImageView(QStringLiteral("mode_auto"), s.rightMenu);
    s.mode_image->setObjectName(QStringLiteral("mode_image"));
    s.mode_image->resize(kModeBadge);
    // Shares its centre with the mode badge and is made after it, so the notice covers the smaller
    // badge when shown. MainLayout hides it at the first layout.
    s.saveNotiBtn = new PaintedButton(kSaveNotice, [](QPainter& p, const QRectF& frame) {
        p.setPen(Qt::NoPen);
        p.setBrush(KiploTheme::red());
        p.drawRoundedRect(frame, 2, 2);
        p.setPen(Qt::white);
        p.setFont(Bundle::font(QStringLiteral("DINAlternate-Bold"), 11));
        p.drawText(frame, Qt::AlignCenter, QStringLiteral("SAVING"));
    }, s.rightMenu);
    s.saveNotiBtn->setObjectName(QStringLiteral("saveNotiBtn"));
    s.menuBtn = new BundleImageButton(QSize(kLeftColumnWidth, kMenuButtonHeight),
                                      BundlePicture::symbol(QStringLiteral("gearshape.fill")), s.rightMenu);
    s.menuBtn->setObjectName(QStringLiteral("menuBtn"));
    s.menuBtn->setPictureSize(QSizeF(kMenuPicture, kMenuPicture));

    // ---- the camera area
    s.mainView = plainView(&root, "mainView");
    // The preview is inset by 4 points, so this black shows as a rim around it.
    fillBlack(s.mainView);
    s.filterView = new gpu::ImageView(s.mainView);
    s.filterView->setObjectName(QStringLiteral("filterView"));
    s.filterView->setBackgroundColor(Qt::black);
    // As a child of the preview, the mark is positioned in the preview's coordinates and clipped
    // to it. It stays invisible until its alpha is raised.
    focusMark = new BundleImageView(QStringLiteral("focusImg"), s.filterView);
    setAlpha(focusMark, 0);
    s.gridViewWrapper = plainView(s.mainView, "gridViewWrapper");
    // Made before the panels, so the dials lie above it and get the presses that fall on them.
    s.touchArea = plainView(s.mainView, "touchArea");
    s.autoPanel = plainView(s.mainView, "autoPanel");
    // Readouts only: taps go through to the touch area.
    s.autoPanel->setAttribute(Qt::WA_TransparentForMouseEvents);
    s.autoCameraInfoLabel = textLabel(s.autoPanel, "autoCameraInfoLabel", Qt::AlignCenter);
    s.autoCameraSpeedInfoLabel = textLabel(s.autoPanel, "autoCameraSpeedInfoLabel", Qt::AlignCenter);
    s.customPanel = plainView(s.mainView, "customPanel");
    s.iso_slider = new IsoSlider(s.customPanel);
    s.iso_slider->setObjectName(QStringLiteral("iso_slider"));
    s.shutter_slider = new KSlider(s.customPanel);
    s.shutter_slider->setObjectName(QStringLiteral("shutter_slider"));
    s.biasSlider = new BiasSliderView(true, true, std::string("bias"), s.customPanel);
    s.biasSlider->setObjectName(QStringLiteral("biasSlider"));
    s.zoomSlider = new RotatingCircleView(s.customPanel);
    s.zoomSlider->setObjectName(QStringLiteral("zoomSlider"));
    s.bottomView = plainView(s.mainView, "bottomView");
    s.filmLabel = textLabel(s.bottomView, "filmLabel", Qt::AlignLeft | Qt::AlignVCenter);
    // MainLayout does not place this label: it stays at the bottom strip's left end with the size
    // given here.
    s.filmLabel->resize(200, 20);
    s.ratioLabel = textLabel(s.bottomView, "ratioLabel", Qt::AlignRight | Qt::AlignVCenter);
    // The layout keeps this size and works out the label's left edge from its width, so that it
    // ends just before the lens button.
    s.ratioLabel->resize(40, 20);
    s.focusControlView = plainView(s.mainView, "focusControlView");
    // The width is kept by the layout and centred in the camera area; the height is set again
    // there.
    s.focusControlView->resize(200, 20);
    s.focusControl = new CustomSlider(s.focusControlView);
    s.focusControl->setObjectName(QStringLiteral("focusControl"));
    s.focusControl->setRange(0, 1);
    // The lens position goes to the camera where the finger lifts.
    s.focusControl->setContinuous(false);
    auto* portrait = new BundleImageView({}, s.mainView);
    portrait->setPicture(BundlePicture::symbol(QStringLiteral("person.crop.circle")));
    portrait->setObjectName(QStringLiteral("portrait_icon"));
    s.portrait_icon = portrait;
    s.portrait_icon->setAttribute(Qt::WA_TransparentForMouseEvents);

    // The side panels over the preview's left half.
    s.filterPanel = plainView(s.mainView, "filterPanel");
    s.filterViewController = new FilterViewController(s.filterPanel);
    s.cameraSelectView = plainView(s.mainView, "cameraSelectView");
    // The host is moved into the picker, so `lens` must not be used after this line.
    s.cameraSelectViewController = new CameraSelectViewController(s.cameraSelectView, std::move(lens));
    s.WBPanel = plainView(s.mainView, "WBPanel");
    // The size is half the width and the full height of the preview on an 844 × 390 root: (488 −
    // 8) / 2 = 240 and 366 − 8 = 358. MainLayout later fits the controller to its panel.
    s.whiteBalancePanel = new WhiteBalanceController(s.WBPanel, {240, 358}, &session);
    // Alpha is what marks a panel as open or closed: MainLayout::placeIsoReadout counts one as
    // open only at alpha 1.
    for (QWidget* panel : {s.filterPanel, s.cameraSelectView, s.WBPanel})
        setAlpha(panel, 0);
    // Each panel's ground is the preview it covers, frosted: what lies beneath does not show
    // through.
    new PreviewBackdrop(s.filterViewController->filterPanelBg(), s.filterPanel, s.filterView);
    // The backdrops take ground views that belong to the controllers, so the controllers have to
    // be made first.
    new PreviewBackdrop(s.cameraSelectViewController->bgView, s.cameraSelectView, s.filterView);
    new PreviewBackdrop(s.whiteBalancePanel->panelBg, s.WBPanel, s.filterView);

    // The root's last child, so it lies over the camera area, whose frame it shares, and over both
    // columns. MainLayout sets its alpha to 0 at the first layout.
    s.menuView = plainView(&root, "menuView");
}

} // namespace kiplo
